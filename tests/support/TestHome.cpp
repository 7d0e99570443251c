#include "TestHome.h"

#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QThreadPool>

TestHome::TestHome()
{
    m_hadPrevious = qEnvironmentVariableIsSet("KESTRELLE_HOME");
    m_previous = qgetenv("KESTRELLE_HOME");
    qputenv("KESTRELLE_HOME", m_dir.path().toLocal8Bit());
    rehome();
}

void TestHome::rehome()
{
    // Work on the global pool (the start-up read of the sources among it) reads the settings and
    // the folders: it ends before they are swapped under it.
    QThreadPool::globalInstance()->waitForDone();
    // The folders and the settings store resolve their home once; they follow the change here.
    KSFolders::reset();
    KSUserDefaults::resetStandard();
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("KESTRELLE_HOME", m_previous);
    else
        qunsetenv("KESTRELLE_HOME");
    rehome();
}

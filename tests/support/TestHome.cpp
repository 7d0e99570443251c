#include "TestHome.h"

TestHome::TestHome()
{
    m_hadPrevious = qEnvironmentVariableIsSet("KESTRELLE_HOME");
    m_previous = qgetenv("KESTRELLE_HOME");
    qputenv("KESTRELLE_HOME", m_dir.path().toLocal8Bit());
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("KESTRELLE_HOME", m_previous);
    else
        qunsetenv("KESTRELLE_HOME");
}

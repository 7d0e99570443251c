#include "FuzzSetup.h"

#include "app/KSShared.h"
#include "engine/VZHtmlDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace fuzzsetup {

namespace {
    QTemporaryDir* homeDir = nullptr;
}

void initialise(int* argc, char*** argv)
{
    homeDir = new QTemporaryDir();
    qputenv("KESTRELLE_HOME", QFile::encodeName(homeDir->path()));
    new QCoreApplication(*argc, *argv);
    // The shared services are made on first use and live as long as the process.
    new KSSharedScope;
    VZHtmlDocument::initialiseParser();
}

QString home()
{
    return homeDir->path();
}

} // namespace fuzzsetup

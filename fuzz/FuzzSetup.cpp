#include "FuzzSetup.h"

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
    VZHtmlDocument::initialiseParser();
}

QString home()
{
    return homeDir->path();
}

} // namespace fuzzsetup

// An archive handed over by another application becomes the source collection: any bytes must
// end in an import or a refusal, with nothing written outside the documents folder and the
// collection in place either kept whole or replaced whole.
#include "FuzzSetup.h"

#include "shell/VZOpenFileImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsetup::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir place(fuzzsetup::home() + QStringLiteral("/case-XXXXXX"));
    const QString documents = place.path() + QStringLiteral("/Documents");
    const QString old = documents + QStringLiteral("/DownJson/old.json");
    QDir().mkpath(documents + QStringLiteral("/DownJson"));
    {
        QFile f(old);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write("old");
    }
    const QString zip = place.path() + QStringLiteral("/rules-new.zip");
    {
        QFile f(zip);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const bool imported = VZOpenFileImport::importArchive(zip, QStringLiteral("rules-new.zip"), documents);
    // Refused: the old collection is untouched. Either way nothing is left beside it.
    if (!imported && !QFile::exists(old))
        std::abort();
    const QStringList left
        = QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (left != QStringList { QStringLiteral("DownJson") })
        std::abort();
    const QStringList outside
        = QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (outside.size() != 2)
        std::abort();
    return 0;
}

#include "data/VZSourceCollection.h"

#include "data/VZSafePath.h"
#include "data/VZSourceFile.h"
#include "data/VZZipArchive.h"

#include <QDirIterator>

bool VZSourceCollection::admit(qsizetype values, QString* reason)
{
    QString why;
    if (m_sources + 1 > MaximumSources)
        why = QStringLiteral("合集的源多于 %1 个").arg(MaximumSources);
    else if (m_values + values > MaximumValues)
        why = QStringLiteral("合集的规则值共多于 %1 个").arg(MaximumValues);
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return false;
    }
    ++m_sources;
    m_values += values;
    return true;
}

VZSourceCollection::Verdict VZSourceCollection::check(const QString& folder, QString* reason)
{
    VZSourceCollection collection;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // As the store reads: a writer's temporary file is not a source.
        if (!it.fileInfo().isFile() || it.fileInfo().isSymLink() || !VZPathIsInside(path, folder)
            || VZSourceFile::isTemporaryName(it.fileName()))
            continue;
        qsizetype values = 0;
        if (VZSourceFile::read(path, nullptr, &values) && !collection.admit(values, reason))
            return Verdict::PastLimits;
    }
    return collection.sources() > 0 ? Verdict::Holds : Verdict::Empty;
}

VZSourceCollection::Verdict VZSourceCollection::checkArchive(const QString& zipPath, QString* reason)
{
    QList<VZZipArchive::Entry> entries;
    if (!VZZipArchive::checkEntries(zipPath, &entries))
        return Verdict::Holds;
    qsizetype files = 0;
    for (const VZZipArchive::Entry& entry : entries)
        files += entry.isDirectory ? 0 : 1;
    if (files <= MaximumSources)
        return Verdict::Holds;
    if (reason)
        *reason = QStringLiteral("合集的文件多于 %1 个").arg(MaximumSources);
    return Verdict::PastLimits;
}

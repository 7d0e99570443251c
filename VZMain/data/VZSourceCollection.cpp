/*
 * Enforces limits on a whole collection of sources. A VZSourceCollection counts sources, JSON
 * values and bytes against one of two Limits sets and refuses the source that would pass any of
 * them. check walks a folder's regular files and reads each with VZSourceFile. It admits the
 * readable ones on top of a starting collection such as userOwn and records the files passed over
 * in a Reading. checkArchive applies the source count to a zip's directory before unpacking.
 * removeRefusedSources and passedOverMessage then act on that Reading.
 */
#include "data/VZSourceCollection.h"

#include "data/VZCommon.h"
#include "data/VZSafePath.h"
#include "data/VZZipArchive.h"

#include <QDirIterator>
#include <QFile>

namespace {

// Calls visit(path, file name) for the regular files below folder that the store would read
// (links, files outside it and writers' temporary files passed over) until it returns false.
template <class Visit> void eachSourceFile(const QString& folder, Visit visit)
{
    // System lists special files too, and the isFile test below drops them. A link is dropped even
    // when it points to a file.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile() || it.fileInfo().isSymLink() || !VZPathIsInside(path, folder)
            || VZSourceFile::isTemporaryName(it.fileName()))
            continue;
        if (!visit(path, it.fileName()))
            return;
    }
}

QString besideText(qsizetype ownSources)
{
    // Added to a refusal when the user's own sources counted toward the limit, so a smaller
    // collection's refusal can be understood.
    return ownSources > 0 ? QStringLiteral("（连同您自己的 %1 个源）").arg(ownSources) : QString();
}

}

// Installed keeps the same source count but widens values and bytes.
const VZSourceCollection::Limits VZSourceCollection::Incoming { MaximumSources, MaximumValues, MaximumBytes,
    u"合集" };
// Earlier versions read every installed source whatever they held together. Half as much again as a
// collection let in: source management over all of it at once stays within 200 MB (a million
// values and 64 MB took 224 MB).
const VZSourceCollection::Limits VZSourceCollection::Installed { MaximumSources, 600'000, 48 * 1024 * 1024,
    u"已安装的源" };

bool VZSourceCollection::admit(const VZSourceFile::Weight& weight, QString* reason)
{
    const QString what = QString::fromUtf16(m_limits->what);
    QString why;
    // Sources, values and bytes are checked in that order, and only the first exceeded is
    // reported. Example with Incoming: at 1,999 sources and 399,900 values, a source of 200 values
    // passes the source test but 400,100 > 400,000 fails, and nothing is counted.
    if (m_sources + 1 > m_limits->sources)
        why = QStringLiteral("%1的源多于 %2 个").arg(what).arg(m_limits->sources);
    else if (m_values + weight.values > m_limits->values)
        why = QStringLiteral("%1的规则值共多于 %2 个").arg(what).arg(m_limits->values);
    else if (m_bytes + weight.bytes > m_limits->bytes)
        why = QStringLiteral("%1的规则共大于 %2 MB").arg(what).arg(m_limits->bytes / (1024 * 1024));
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return false;
    }
    // Counted only after every test passed, so a refused source leaves the totals unchanged.
    ++m_sources;
    m_values += weight.values;
    m_bytes += weight.bytes;
    return true;
}

VZSourceCollection::Verdict VZSourceCollection::check(const QString& folder, QString* reason)
{
    return check(folder, reason, VZSourceCollection());
}

VZSourceCollection::Verdict VZSourceCollection::check(
    const QString& folder, QString* reason, const VZSourceCollection& beside, Reading* reading)
{
    // A copy: beside's counts and Limits are the starting point, and the caller's object is left
    // unchanged.
    VZSourceCollection collection = beside;
    Reading found;
    bool past = false;
    eachSourceFile(folder, [&](const QString& path, const QString& fileName) {
        VZSourceFile::Weight weight;
        QString error;
        if (!VZSourceFile::read(path, &error, &weight)) {
            // passedOver counts every unreadable file, but only the first is named. One refused
            // past its own limits is also kept for removal.
            if (found.passedOver++ == 0)
                found.firstPassedOver = fileName + QStringLiteral("：") + error;
            if (weight.pastLimits)
                found.refusedSources.append(path);
            // A file that is no source does not stop the walk.
            return true;
        }
        if (!collection.admit(weight, reason)) {
            if (reason)
                *reason += besideText(beside.sources());
            past = true;
            // Ends the walk at once; reading is then left unwritten.
            return false;
        }
        ++found.sources;
        return true;
    });
    if (past)
        return Verdict::PastLimits;
    if (reading)
        *reading = found;
    // Empty means no file was a source, even when some were passed over.
    return found.sources > 0 ? Verdict::Holds : Verdict::Empty;
}

VZSourceCollection VZSourceCollection::userOwn(const QString& documentsPath)
{
    VZSourceCollection own;
    for (const QString& name : { VZUserCreateJsonFolder, VZUserImportJsonFolder }) {
        eachSourceFile(documentsPath + QLatin1Char('/') + name, [&own](const QString& path, const QString&) {
            VZSourceFile::Weight weight;
            // The user's own are counted whole, even past the limits: they always stay.
            if (VZSourceFile::read(path, nullptr, &weight, VZSourceFile::Installed)) {
                ++own.m_sources;
                own.m_values += weight.values;
                own.m_bytes += weight.bytes;
            }
            return true;
        });
    }
    return own;
}

VZSourceCollection::Verdict VZSourceCollection::checkArchive(
    const QString& zipPath, QString* reason, qsizetype besideSources)
{
    QList<VZZipArchive::Entry> entries;
    if (!VZZipArchive::checkEntries(zipPath, &entries))
        return Verdict::Holds;
    qsizetype files = 0;
    for (const VZZipArchive::Entry& entry : entries)
        files += entry.isDirectory ? 0 : 1;
    if (files + besideSources <= MaximumSources)
        return Verdict::Holds;
    if (reason)
        *reason = QStringLiteral("合集的文件多于 %1 个").arg(MaximumSources) + besideText(besideSources);
    return Verdict::PastLimits;
}

void VZSourceCollection::removeRefusedSources(const Reading& reading)
{
    for (const QString& path : reading.refusedSources)
        QFile::remove(path);
}

QString VZSourceCollection::passedOverMessage(const Reading& reading)
{
    if (reading.passedOver == 0)
        return QString();
    // For example, 12 sources read and 3 files passed over fill in 12 and 3, and the first file's
    // reason follows on a new line.
    return QStringLiteral("已导入 %1 个源，%2 个文件不是可用的源，已略过。\n例如 %3")
        .arg(reading.sources)
        .arg(reading.passedOver)
        .arg(reading.firstPassedOver);
}

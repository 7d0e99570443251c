/*
 * Stores a title's chapter list as a text file under the documents folder's Download directory and
 * reads it back. write saves only for a title the database reports as a favourite, commits the
 * file through QSaveFile, then stores the relative folder in the record and in the database. read
 * asks the database for that folder. Every folder passes through absoluteFolder, which accepts
 * only relative paths that stay inside the download root after cleaning.
 */
#include "browse/detail/VZChapterListCache.h"

#include "data/VZDataBase.h"
#include "data/VZSafePath.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString kSeparator = QStringLiteral(":::");
const QString kDownload = QStringLiteral("Download");

QString downloadRoot()
{
    return KSFolders::documentsPath() + QLatin1Char('/') + kDownload;
}

}

QByteArray VZChapterListCache::encode(const QList<VZChapterModelPtr>& chapters)
{
    QString text;
    for (const VZChapterModelPtr& chapter : chapters) {
        // Null chapters are skipped. A name or address containing ":::" or a carriage return does
        // not decode back into the same record.
        if (!chapter)
            continue;
        text += chapter->vzchapter_Name + kSeparator + chapter->vzchapter_Url + QLatin1Char('\r');
    }
    return text.toUtf8();
}

QList<VZChapterModelPtr> VZChapterListCache::decode(const QByteArray& text)
{
    QList<VZChapterModelPtr> chapters;
    const QStringList records = QString::fromUtf8(text).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    for (const QString& record : records) {
        const QStringList parts = record.split(kSeparator);
        // "Ch 1:::/c/1" splits into two parts and is kept; "a:::b:::c" splits into three and is
        // dropped.
        if (parts.size() != 2)
            continue;
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzchapter_Name = parts.at(0);
        chapter->vzchapter_Url = parts.at(1);
        chapters.append(chapter);
    }
    return chapters;
}

QString VZChapterListCache::relativeFolder(const VZListModel& title)
{
    return QStringLiteral("%1/%2/%3")
        .arg(kDownload, QString::number(title.vzclassId), VZSafePathComponent(title.vzcomic_Name));
}

QString VZChapterListCache::absoluteFolder(const QString& relative)
{
    // Empty and absolute paths are refused at once, so a remembered folder can only lie below the
    // documents folder.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return QString();
    const QString folder = QDir::cleanPath(KSFolders::documentsPath() + QLatin1Char('/') + relative);
    // cleanPath folds away "..", so "Download/../x" resolves outside the root and is refused.
    return VZPathIsInside(folder, downloadRoot()) ? folder : QString();
}

QString VZChapterListCache::write(VZListModel& title, const QList<VZChapterModelPtr>& chapters)
{
    // The database answers 1 for a favourite; any other answer writes nothing and returns an empty
    // text.
    if (VZDataBase::VZ_Class_SelectComicDbCollectModel(title) != 1)
        return QString();
    const QString relative = relativeFolder(title);
    const QString folder = absoluteFolder(relative);
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + FileName;
    // A symbolic link in the file's place is removed first, so the save does not write through it.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(encode(chapters));
        file.commit();
    }
    // The folder is remembered even when open or commit did not succeed.
    title.vzChapterPath = relative;
    VZDataBase::VZ_Class_UpdateChapterTable(title);
    return relative;
}

QList<VZChapterModelPtr> VZChapterListCache::read(const VZListModel& title, QString* folder)
{
    const QString relative = VZDataBase::VZ_Class_selectChapterPath(title);
    if (folder)
        *folder = relative;
    const QString absolute = absoluteFolder(relative);
    if (absolute.isEmpty())
        return {};
    const QString path = absolute + QLatin1Char('/') + FileName;
    // The path is checked against the root again once the file name is joined on.
    if (!VZPathIsInside(path, downloadRoot()))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 MiB is read, so a longer file is decoded from its first part only.
    return decode(file.read(64 * 1024 * 1024));
}

/*
 * Backs up and restores the title and download tables as archived documents in a cloud folder set
 * in the user defaults. Saving resolves the file's path inside that folder, archives the records
 * under a key, overwrites the document and logs the outcome. getNewDocument posts a restore to the
 * main queue, and the m_query counter lets only the latest posted request run. The restore scans
 * the folder, unarchives each matching document and saves its records through the database. Status
 * messages go through a replaceable presenter and stay silent for start-up restores.
 */
#include "library/VZiCloudHandle.h"

#include "app/KSDispatch.h"
#include "data/VZDataBase.h"
#include "data/VZSafePath.h"
#include "library/VZDocument.h"
#include "library/VZLibraryLog.h"
#include "records/VZRecordArchive.h"
#include "store/KSUserDefaults.h"
#include "ui/KSStatusOverlay.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

namespace {

const QString TitlesFile = QStringLiteral("ldata.txt");
const QString DownloadsFile = QStringLiteral("ddata.txt");

template <class R>
void saveDocument(const QString& fileName, const QList<std::shared_ptr<R>>& records, const QString& key)
{
    const QString path = VZiCloudHandle::getUbiquityContauneURLWithFileName(fileName);
    // A null path means no cloud folder is set or the joined path fell outside it; in either case
    // nothing is written.
    if (path.isNull())
        return;
    VZDocument document(path);
    document.myData = VZRecordArchive::archivedData<R>(key, records);
    // Existence is checked before saving, so the log can tell a replaced document from a new one.
    const bool overwriting = QFile::exists(path);
    const bool saved = document.saveToURL();
    if (overwriting)
        qCInfo(lcVZLibrary).noquote() << (saved ? "修改文档成功" : "修改文档失败");
    else
        qCInfo(lcVZLibrary).noquote() << (saved ? "创建文档成功" : "创建文档失败");
}

// Saves every record of a document; false, with nothing saved, when the document cannot be read
// or is not an archive of records.
template <class R> bool restoreDocument(const QString& path, const QString& key, bool (*save)(const R&))
{
    VZDocument document(path);
    if (!document.openDocument())
        return false;
    QString error;
    const auto records = VZRecordArchive::unarchive<R>(document.myData, key, &error);
    if (!records) {
        qCInfo(lcVZLibrary).noquote() << "cloud document" << path << "is not an archive:" << error;
        return false;
    }
    for (const auto& record : *records)
        save(*record);
    return true;
}

} // namespace

VZiCloudHandle* VZiCloudHandle::DefaultVZiCloudHandle()
{
    // The function-local static is created only once, even if first calls come in at the same
    // time. It is moved to the application's thread when an application exists.
    static VZiCloudHandle* const handle = [] {
        auto* made = new VZiCloudHandle();
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return handle;
}

VZiCloudHandle::VZiCloudHandle(QObject* parent)
    : QObject(parent)
    , m_presenter([](const QString& text, bool success) {
        if (success)
            KSStatusOverlay::showSuccess(text);
        else
            KSStatusOverlay::showError(text);
        KSStatusOverlay::dismissWithDelay(1.5);
    })
{
}

QString VZiCloudHandle::getUbiquityContauneURLWithFileName(const QString& fileName)
{
    const QString folder = KSUserDefaults::standard().stringForKey(CloudFolderKey);
    if (folder.isEmpty()) {
        qCInfo(lcVZLibrary).noquote() << "尚未开启iCloud功能";
        return QString();
    }
    const QString path = QDir(folder).filePath(VZSafePathComponent(fileName));
    // The name goes through VZSafePathComponent, and the joined path is returned only when
    // VZPathIsInside accepts it for the folder; otherwise a null text is returned.
    return VZPathIsInside(path, folder) ? path : QString();
}

void VZiCloudHandle::createDocumentWithFileName(
    const QString& fileName, const QList<VZListModelPtr>& saveData, const QString& key)
{
    saveDocument(fileName, saveData, key);
}

void VZiCloudHandle::createDocumentWithFileName(
    const QString& fileName, const QList<VZChapterModelPtr>& saveData, const QString& key)
{
    saveDocument(fileName, saveData, key);
}

void VZiCloudHandle::getNewDocument(bool isAppDel)
{
    m_isAppDel = isAppDel;
    // Example: two calls before the queue runs take queries 1 and 2. The first posted closure sees
    // m_query 2 and does nothing, and the second runs the restore. The isAppDel of the last call
    // is the one used.
    const quint64 query = ++m_query;
    KSDispatch::mainAsync(QPointer<VZiCloudHandle>(this), [this, query] {
        if (query == m_query)
            finishedGetNewDocument();
    });
}

void VZiCloudHandle::finishedGetNewDocument()
{
    // Raising m_query here also cancels any restore already posted, so a direct call is not
    // followed by a second run.
    ++m_query;
    QStringList found;
    const QString folder = KSUserDefaults::standard().stringForKey(CloudFolderKey);
    if (!folder.isEmpty()) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            if (name.endsWith(TitlesFile) || name.endsWith(DownloadsFile))
                found << QDir(folder).filePath(name);
        }
    }
    for (const QString& path : std::as_const(found)) {
        // The file's suffix picks both the archive key and the database save: titles under
        // saveData, download rows under saveDownData.
        const bool restored = path.endsWith(TitlesFile)
            ? restoreDocument<VZListModel>(
                path, QStringLiteral("saveData"), &VZDataBase::VZ_Class_UpdateComicDbModel)
            : restoreDocument<VZChapterModel>(
                path, QStringLiteral("saveDownData"), &VZDataBase::VZ_Class_UpdateDownChapter);
        // Each document found shows its own success or failure status.
        if (restored)
            show(QStringLiteral("阅读数据已恢复！"), true);
        else
            show(QStringLiteral("恢复失败，存储文件异常！"), false);
    }
    // The missing-backup status is shown only when no document matched.
    if (found.isEmpty())
        show(QStringLiteral("恢复失败，没有找到备份数据！"), false);
}

void VZiCloudHandle::setStatusPresenter(StatusPresenter presenter)
{
    m_presenter = std::move(presenter);
}

void VZiCloudHandle::show(const QString& text, bool success) const
{
    // Start-up restores stay silent, and a null presenter also shows nothing.
    if (m_isAppDel)
        return;
    if (m_presenter)
        m_presenter(text, success);
}

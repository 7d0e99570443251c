#include "shell/VZOpenFileImport.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZRegularFile.h"
#include "data/VZSafePath.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "data/VZZipArchive.h"
#include "screenbase/VZPrompts.h"
#include "shell/VZShellLog.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

const QString VZOpenFileImport::kReplaceQuestion = QStringLiteral("文件已存在是否替换?");
const QString VZOpenFileImport::kSucceeded = QStringLiteral("文件导入成功");
const QString VZOpenFileImport::kFailed = QStringLiteral("文件导入失败");
const QString VZOpenFileImport::kScratchPrefix = QStringLiteral(".VZImport-");

namespace {

const QString kDownJson = QStringLiteral("DownJson");
const QString kUserImportJson = QStringLiteral("UserImportJson");
const QString kDatabaseName = QStringLiteral("comicSQ.sqlite");
const QString kScratchTemplate = QStringLiteral("/.VZImport-XXXXXX");
// Inside a scratch folder: the new collection while it is copied, the same once complete, and
// the old collection once moved out of the way. A kill leaves at most these behind.
const QString kIncoming = QStringLiteral("incoming");
const QString kReady = QStringLiteral("ready");
const QString kPrevious = QStringLiteral("previous");

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

struct Database {
    sqlite3* handle = nullptr;
    ~Database() { sqlite3_close_v2(handle); }
    bool open(const QString& path, int flags)
    {
        return sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr) == SQLITE_OK;
    }
    QString message() const { return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString(); }
};

// First column of the first row, or a null string when the statement fails.
QString firstValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return QString();
    QString value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        value = text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("");
    }
    sqlite3_finalize(stmt);
    return value;
}

bool checkDatabase(const QString& path, bool requireComicTable, QString* error)
{
    Database db;
    if (!db.open(path, SQLITE_OPEN_READONLY))
        return fail(error, QStringLiteral("cannot open the database: ") + db.message());
    // A file that is not a database only shows it when something is read.
    const QString tables = firstValue(db.handle, "SELECT count(*) FROM sqlite_master");
    if (tables.isNull())
        return fail(error, QStringLiteral("not a database: ") + db.message());
    if (requireComicTable
        && firstValue(db.handle, "SELECT name FROM sqlite_master WHERE type='table' AND name='comicSQ'")
               .isNull())
        return fail(error, QStringLiteral("the database has no table comicSQ"));
    const QString check = firstValue(db.handle, "PRAGMA quick_check");
    if (check != QLatin1String("ok"))
        return fail(error, QStringLiteral("the database fails its check: ") + check);
    return true;
}

bool backupInto(sqlite3* source, const QString& targetPath, QString* error)
{
    Database target;
    if (!target.open(targetPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        return fail(error, QStringLiteral("cannot open the target database: ") + target.message());
    sqlite3_busy_timeout(target.handle, 5000);
    sqlite3_backup* backup = sqlite3_backup_init(target.handle, "main", source, "main");
    if (!backup)
        return fail(error, QStringLiteral("cannot copy the database: ") + target.message());
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(
            error, QStringLiteral("cannot copy the database: ") + QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Replaces target with a copy of source; the old target stays until the copy is complete.
bool copyFileReplacing(const QString& source, const QString& target, QString* error)
{
    QFile in;
    if (!VZOpenRegularFile(source, in, error))
        return false;
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write ") + target);
    char buffer[64 * 1024];
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        if (out.write(buffer, n) != n)
            return fail(error, QStringLiteral("cannot write ") + target);
    }
    if (in.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("cannot read ") + source);
    if (!out.commit())
        return fail(error, QStringLiteral("cannot write ") + target);
    return true;
}

// Copies a file or a folder with its contents; links are refused.
bool copyTree(const QString& source, const QString& target, QString* error)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        return fail(error, QStringLiteral("refused link ") + source);
    if (info.isFile())
        return copyFileReplacing(source, target, error);
    if (!info.isDir())
        return fail(error, QStringLiteral("cannot copy ") + source);
    if (!QDir().mkdir(target))
        return fail(error, QStringLiteral("cannot make ") + target);
    const QStringList names = QDir(source).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!copyTree(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name, error))
            return false;
    }
    return true;
}

QString archiveFolderName(const QString& fileName)
{
    QString name = fileName.contains(QLatin1Char('-')) ? fileName.section(QLatin1Char('-'), 0, 0) : fileName;
    name.remove(QStringLiteral(".zip"));
    return name;
}

bool pathExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The scratch folders of imports directly in folder; links are passed over.
QFileInfoList scratchFolders(const QString& folder)
{
    QFileInfoList found;
    if (folder.isEmpty())
        return found;
    // Also the one folder in which imports by address keep theirs (".VZImport").
    const QFileInfoList all = QDir(folder).entryInfoList(
        { VZOpenFileImport::kScratchPrefix + QLatin1Char('*'), VZOpenFileImport::kScratchPrefix.chopped(1) },
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : all) {
        if (!info.isSymLink())
            found << info;
    }
    return found;
}

// Archive imports run one at a time, each swapping "DownJson" as a whole.
QMutex archiveImports;

}

bool VZOpenFileImport::importArchive(const QString& zipPath, const QString& fileName,
    const QString& documents, QString* error, bool* refused, QString* notice)
{
    QMutexLocker serial(&archiveImports);
    QTemporaryDir scratch(documents + kScratchTemplate);
    if (!scratch.isValid())
        return fail(error, QStringLiteral("cannot make a temporary folder"));
    const QString unpacked = scratch.path() + QStringLiteral("/unzip");
    const auto pastLimits = [refused] {
        if (refused)
            *refused = true;
        return false;
    };
    // The user's own sources stay beside the new collection: they count against its limits.
    const VZSourceCollection own = VZSourceCollection::userOwn(documents);
    if (VZSourceCollection::checkArchive(zipPath, error, own.sources())
        == VZSourceCollection::Verdict::PastLimits)
        return pastLimits();
    if (!VZZipArchive::unzipFileAtPath(zipPath, unpacked, error, VZOpenFileImport::collectionLimits()))
        return false;
    const QString collection = unpacked + QLatin1Char('/') + VZSafePathComponent(archiveFolderName(fileName));
    VZSourceCollection::Reading reading;
    if (QFileInfo(collection).isDir()
        && VZSourceCollection::check(collection, error, own, &reading)
            == VZSourceCollection::Verdict::PastLimits)
        return pastLimits();
    VZSourceCollection::removeRefusedSources(reading);
    if (!VZOpenFileImport::replaceDownJson(collection, documents, {}, error))
        return false;
    if (notice)
        *notice = VZSourceCollection::passedOverMessage(reading);
    return true;
}

namespace {

// A file that deciphers as a source file but is refused (past its limits, or no source record)
// would sit in its folder unread: it is refused instead, with its reason.
bool refusedSource(const QString& received, QString* error)
{
    const std::optional<QByteArray> bytes
        = VZReadRegularFile(received, VZSourceFile::MaximumFileSize, nullptr);
    if (!bytes || !VZSourceFile::decipher(*bytes))
        return false; // not a source file: stored as it is
    return !VZSourceFile::readData(*bytes, error);
}

// What the user is told when the import fails: the title of a refusal, or empty.
struct Failure {
    QString error;
    QString refusal;
    QString notice; // after a success: what was passed over
};

bool place(VZOpenFileImport::Kind kind, const QString& received, const QString& fileName,
    const QString& target, const QString& documents, Failure* failure)
{
    QString* error = &failure->error;
    if (!VZIsRegularFile(received))
        return fail(error, QStringLiteral("not a file: ") + received);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return fail(error, QStringLiteral("cannot make ") + QFileInfo(target).path());
    if (kind != VZOpenFileImport::Kind::Archive && sameFile(received, target))
        return true; // already where it belongs
    switch (kind) {
    case VZOpenFileImport::Kind::Database:
        return VZOpenFileImport::importDatabase(received, target, fileName == kDatabaseName, error);
    case VZOpenFileImport::Kind::SourceFile:
        if (refusedSource(received, error)) {
            failure->refusal = VZPrompts::kSourceRefused;
            return false;
        }
        return copyFileReplacing(received, target, error);
    case VZOpenFileImport::Kind::Archive: {
        bool refused = false;
        const bool ok = VZOpenFileImport::importArchive(
            received, fileName, documents, error, &refused, &failure->notice);
        if (refused)
            failure->refusal = VZPrompts::kCollectionRefused;
        return ok;
    }
    }
    return false;
}

void report(VZOpenFileImportUI& ui, bool ok, const Failure& failure)
{
    if (!ok) {
        qCInfo(lcVZShell).noquote() << "file import failed:" << failure.error;
        ui.showError(VZOpenFileImport::kFailed, VZOpenFileImport::kMessageSeconds);
        if (!failure.refusal.isEmpty())
            ui.showRefusal(failure.refusal, failure.error);
        return;
    }
    VZCommon::sourcesInstalled();
    ui.showSuccess(VZOpenFileImport::kSucceeded, VZOpenFileImport::kMessageSeconds);
    // Files of the archive that are no source would otherwise vanish without a word.
    if (!failure.notice.isEmpty())
        ui.showRefusal(VZSourceCollection::kPassedOverTitle, failure.notice);
}

}

VZOpenFileImport::Kind VZOpenFileImport::kindForName(const QString& addressText)
{
    if (addressText.endsWith(QLatin1String(".sqlite")))
        return Kind::Database;
    if (addressText.endsWith(QLatin1String(".zip")))
        return Kind::Archive;
    return Kind::SourceFile;
}

VZOpenFileImport::Outcome VZOpenFileImport::openURL(
    const QUrl& url, VZOpenFileImportUI& ui, const QString& documentsPath)
{
    if (url.isEmpty())
        return Outcome::Ignored;
    const QString documents = documentsPath.isEmpty() ? KSFolders::documentsPath() : documentsPath;
    const QString addressText = QUrl::fromPercentEncoding(url.toEncoded());
    const Kind kind = kindForName(addressText);
    // Anything but a local file leaves a path that names no file, so the import fails.
    const QString received = url.isLocalFile() ? url.toLocalFile() : addressText;
    const QString fileName = received.section(QLatin1Char('/'), -1);
    const QString folder
        = kind == Kind::SourceFile ? documents + QLatin1Char('/') + kUserImportJson : documents;
    const QString target = folder + QLatin1Char('/') + VZSafePathComponent(fileName);

    if (kind != Kind::Archive && QFileInfo(target).exists()) {
        ui.askReplace(kReplaceQuestion, [&ui, kind, received, fileName, target, documents](bool replace) {
            if (!replace)
                return;
            Failure failure;
            const bool ok = place(kind, received, fileName, target, documents, &failure);
            report(ui, ok, failure);
        });
        return Outcome::AskedToReplace;
    }
    if (kind == Kind::Archive) {
        // Unpacking a large archive takes a while: the interface goes on meanwhile.
        KSDispatch::globalAsync([&ui, kind, received, fileName, target, documents] {
            Failure failure;
            const bool ok = place(kind, received, fileName, target, documents, &failure);
            KSDispatch::mainAsync([&ui, ok, failure] { report(ui, ok, failure); });
        });
        return Outcome::Started;
    }
    Failure failure;
    const bool ok = place(kind, received, fileName, target, documents, &failure);
    report(ui, ok, failure);
    return ok ? Outcome::Imported : Outcome::Failed;
}

VZZipLimits VZOpenFileImport::collectionLimits()
{
    VZZipLimits limits;
    limits.maxEntries = 10000;
    limits.maxEntryBytes = VZSourceFile::MaximumFileSize;
    limits.maxTotalBytes = 128LL * 1024 * 1024;
    return limits;
}

bool VZOpenFileImport::holdsSource(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isFile() && !it.fileInfo().isSymLink() && VZSourceFile::read(path))
            return true;
    }
    return false;
}

QString VZOpenFileImport::downJsonEntryName(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArrayLiteral("!$&'()*+,/:;=?@")));
}

bool VZOpenFileImport::replaceDownJson(const QString& collectionFolder, const QString& documentsPath,
    const std::function<void(int index, int count)>& progress, QString* error)
{
    const QFileInfo collection(collectionFolder);
    if (!collection.isDir() || collection.isSymLink())
        return fail(
            error, QStringLiteral("no folder ") + collection.fileName() + QStringLiteral(" in the archive"));
    const QFileInfoList entries
        = QDir(collectionFolder)
              .entryInfoList(
                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (entries.isEmpty())
        return fail(
            error, QStringLiteral("the folder ") + collection.fileName() + QStringLiteral(" is empty"));
    // A collection that the store could not read a single source from would leave the user
    // with none: the one in place stays.
    if (!holdsSource(collectionFolder))
        return fail(error,
            QStringLiteral("the folder ") + collection.fileName() + QStringLiteral(" holds no source file"));

    QDir().mkpath(documentsPath);
    QTemporaryDir scratch(documentsPath + kScratchTemplate);
    if (!scratch.isValid())
        return fail(error, QStringLiteral("cannot make a temporary folder"));
    const QString incoming = scratch.path() + QLatin1Char('/') + kIncoming;
    if (!QDir().mkdir(incoming))
        return fail(error, QStringLiteral("cannot make ") + incoming);
    for (int i = 0; i < entries.size(); ++i) {
        if (progress)
            progress(i + 1, int(entries.size()));
        const QString name = VZSafePathComponent(downJsonEntryName(entries.at(i).fileName()));
        const QString target = incoming + QLatin1Char('/') + name;
        if (!VZPathIsInside(target, incoming) || QFileInfo::exists(target))
            return fail(error, QStringLiteral("refused entry ") + entries.at(i).fileName());
        if (!copyTree(entries.at(i).filePath(), target, error))
            return false;
    }
    // Only a complete copy is ever named "ready", so a start after a kill can trust it.
    const QString fresh = scratch.path() + QLatin1Char('/') + kReady;
    if (!renamePath(incoming, fresh))
        return fail(error, QStringLiteral("cannot make ") + fresh);

    // Swap: the old collection moves into the scratch folder and goes with it. A kill between
    // the two renames is mended at the next start (recoverInterruptedImports).
    const QString live = documentsPath + QLatin1Char('/') + kDownJson;
    const QString old = scratch.path() + QLatin1Char('/') + kPrevious;
    const bool hadLive = pathExists(live);
    if (hadLive && !renamePath(live, old))
        return fail(error, QStringLiteral("cannot move the old ") + kDownJson);
    if (!renamePath(fresh, live)) {
        if (hadLive)
            renamePath(old, live);
        return fail(error, QStringLiteral("cannot put the new ") + kDownJson + QStringLiteral(" in place"));
    }
    return true;
}

void VZOpenFileImport::recoverInterruptedImports(const QString& documentsPath, const QString& cachesPath)
{
    const QString live = documentsPath + QLatin1Char('/') + kDownJson;
    const QFileInfoList documentScratch = scratchFolders(documentsPath);
    if (!pathExists(live)) {
        // The old collection, once moved out, is whole; a new one is whole once named "ready".
        // The old one is what the user had, so it comes first; of several, the latest.
        for (const QString& kept : { kPrevious, kReady }) {
            QString chosen;
            QDateTime newest;
            for (const QFileInfo& folder : documentScratch) {
                const QString candidate = folder.filePath() + QLatin1Char('/') + kept;
                if (pathExists(candidate) && (chosen.isEmpty() || folder.lastModified() > newest)) {
                    chosen = candidate;
                    newest = folder.lastModified();
                }
            }
            if (chosen.isEmpty())
                continue;
            if (renamePath(chosen, live))
                qCInfo(lcVZShell) << "the collection of an interrupted import is back in place";
            else
                qCWarning(lcVZShell) << "cannot put back the collection of an interrupted import";
            break;
        }
    }
    for (const QFileInfo& folder : documentScratch + scratchFolders(cachesPath)) {
        // A collection that could not be put back is not thrown away.
        if (!pathExists(live) && pathExists(folder.filePath() + QLatin1Char('/') + kPrevious))
            continue;
        QDir(folder.filePath()).removeRecursively();
    }
    // Files of source-editor saves killed before their rename.
    for (const QString& name : { kDownJson, VZUserCreateJsonFolder, VZUserImportJsonFolder })
        VZSourceFile::removeTemporaryFiles(documentsPath + QLatin1Char('/') + name);
}

bool VZOpenFileImport::importDatabase(
    const QString& source, const QString& target, bool requireComicTable, QString* error)
{
    if (!checkDatabase(source, requireComicTable, error))
        return false;
    Database from;
    if (!from.open(source, SQLITE_OPEN_READONLY))
        return fail(error, QStringLiteral("cannot open the database: ") + from.message());

    // A database in place is overwritten in one transaction, under SQLite's locks.
    if (QFileInfo(target).isFile() && checkDatabase(target, false, nullptr))
        return backupInto(from.handle, target, error);

    // Otherwise the copy is made aside and renamed over whatever stood there.
    QString aside;
    for (int i = 0; aside.isEmpty() || QFileInfo::exists(aside); ++i)
        aside = target + QStringLiteral(".importing-%1").arg(i);
    if (!backupInto(from.handle, aside, error)) {
        QFile::remove(aside);
        return false;
    }
    if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(aside);
        return fail(error, QStringLiteral("cannot put the database in place"));
    }
    return true;
}

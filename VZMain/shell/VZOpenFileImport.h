#pragma once

#include "data/VZZipArchive.h"

#include <QString>
#include <QUrl>

#include <functional>

// What the file import needs of the screen: the replace question and the two messages.
class VZOpenFileImportUI {
public:
    virtual ~VZOpenFileImportUI() = default;
    // Presents the alert `title` with "是" (destructive) and "否" (cancel); answer(true) for "是".
    // The answer may come later; the UI object must outlive it.
    virtual void askReplace(const QString& title, std::function<void(bool replace)> answer) = 0;
    // Transient overlays, dismissed after `seconds`.
    virtual void showSuccess(const QString& text, double seconds) = 0;
    virtual void showError(const QString& text, double seconds) = 0;
    // Sources refused for passing their limits: title says what, reason why; the user must be
    // able to read it, so it stays until dismissed.
    virtual void showRefusal(const QString& title, const QString& reason) = 0;
};

// Places a file handed over by another application: a ".sqlite" file into the documents folder
// ("comicSQ.sqlite" replaces the database), a ".zip" archive of source files as the new
// "DownJson", any other file into "UserImportJson". What is stored is never lost to a bad file:
// databases are checked and copied in with SQLite's backup, archives are unpacked into a fresh
// temporary folder and the new "DownJson" is swapped in only when complete.
class VZOpenFileImport {
public:
    enum class Kind { Database, Archive, SourceFile };
    // Started: an archive is being unpacked off the GUI thread; ui hears the result later.
    enum class Outcome { Ignored, Imported, Failed, AskedToReplace, Started };

    static const QString kReplaceQuestion; // "文件已存在是否替换?"
    static const QString kSucceeded; // "文件导入成功"
    static const QString kFailed; // "文件导入失败"
    static constexpr double kMessageSeconds = 1.5;

    // Imports the file at url into documentsPath (the application's documents folder when empty).
    // A replace question answered later, and an archive, report through ui then; ui must outlive
    // the import.
    static Outcome openURL(const QUrl& url, VZOpenFileImportUI& ui, const QString& documentsPath = QString());

    static Kind kindForName(const QString& addressText);

    // Replaces the contents of <documentsPath>/DownJson with the entries of collectionFolder,
    // each under its name percent-encoded as in a URL query. The new folder is built aside and
    // swapped in only when every entry copied; otherwise "DownJson" stays as it was. A folder
    // in which no file reads as a source replaces nothing.
    // progress(i, n) runs before the copy of entry i (from 1) of n.
    static bool replaceDownJson(const QString& collectionFolder, const QString& documentsPath,
        const std::function<void(int index, int count)>& progress = {}, QString* error = nullptr);
    static QString downJsonEntryName(const QString& name);
    // An import's scratch folders are named this followed by six characters; imports by address
    // keep theirs inside one folder of the caches named this without the "-".
    static const QString kScratchPrefix; // ".VZImport-"
    // At start, before the store is read and before any import: puts back a collection that an
    // import killed during its swap left aside (the old one when it was moved out, else a new
    // one already complete), then removes the scratch folders earlier imports left in
    // documentsPath and cachesPath, and the temporary files of interrupted source saves.
    static void recoverInterruptedImports(const QString& documentsPath, const QString& cachesPath);
    // Unpacks the archive at zipPath (handed over as fileName) and makes the folder named like
    // it the new "DownJson" of documentsPath. Any thread; imports run one at a time. A collection
    // past the limits of one, counted with the user's own sources beside it, is refused (refused
    // set, error for the user). notice gets what the user is told of files passed over.
    static bool importArchive(const QString& zipPath, const QString& fileName, const QString& documentsPath,
        QString* error = nullptr, bool* refused = nullptr, QString* notice = nullptr);
    // True when some regular file below folder reads as a source.
    static bool holdsSource(const QString& folder);
    // What an archive of sources may unpack to: entries no larger than a source file may be.
    static VZZipLimits collectionLimits();

    // Copies the SQLite database at source to target with SQLite's backup, after checking that it
    // opens and passes quick_check (and, with requireComicTable, holds the table comicSQ). A
    // failure leaves target as it was.
    static bool importDatabase(
        const QString& source, const QString& target, bool requireComicTable, QString* error = nullptr);
};

#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QString>
#include <QStringList>

// The user's titles (favourites and history), cached chapter-list folders and downloads, kept in
// "comicSQ.sqlite" in the documents folder. Holds no state: every operation opens its own
// connection, runs its statements and closes it, so it may be called from any thread. A file
// that cannot be opened gives each operation its empty result.
class VZDataBase {
public:
    using ListModels = QList<VZListModelPtr>;
    using ChapterModels = QList<VZChapterModelPtr>;

    // File
    static QString VZ_Class_DocumentDirPath();
    // The same path, after putting the initial file there when none exists.
    static QString VZ_Class_GetComicSQFilePath();
    // When no file is at `path`, copies `initialFile` there, or, when that cannot be copied,
    // makes a file holding table comicSQ. False when there is still no file.
    static bool prepareFile(const QString& path, const QString& initialFile);

    // Titles
    static ListModels VZ_Class_GetAllCollectArr();
    static ListModels VZ_Class_GetComicSQCollectBookArr();
    static ListModels VZ_Class_GetComicSQCollectArr();
    // ok (when given) tells whether the table could be read; an error also answers an empty list.
    static ListModels VZ_Class_GetComicSQAllArr(bool* ok = nullptr);
    static VZListModelPtr VZ_Class_GetComicSQOneModel(const VZListModel& model);
    static QString VZ_Class_SelectComicDbModel(const VZListModel& model);
    static qint64 VZ_Class_SelectComicDbCollectModel(const VZListModel& model);
    static bool VZ_Class_UpdateComicDbModel(const VZListModel& model);
    // A reader's save: only the reading columns of the title's row (chapter and page read, reading
    // time and way, new chapters seen), so counts an update check wrote meanwhile survive; the
    // whole record is inserted when there is no row yet.
    static bool VZ_Class_UpdateComicDbPosition(const VZListModel& model);
    static bool VZ_Class_InsertComicDbModel(const VZListModel& model);
    static bool VZ_Class_DeleteComicDbOneModel(const VZListModel& model);
    // Ends a favourite: only the mark is cleared, so the reading place and the history entry stay.
    static bool VZ_Class_UncollectComicDbModel(const VZListModel& model);
    static bool VZ_Class_DeleteComicDbBrowseModel();
    static bool VZ_Class_DeleteConfigDb100();
    static QString VZ_Class_etChineseFirstWord(const QString& name);

    // Columns
    static bool VZ_Class_InsterTableColumn();
    static bool VZ_Class_InsterTableColumn(
        const QString& column, const QString& tableName, const QString& typeStr);

    // Chapter-list folders
    static bool VZ_Class_CreateChapterTable();
    static QString VZ_Class_selectChapterPath(const VZListModel& model);
    static bool VZ_Class_insertChapterTable(const VZListModel& model);
    static bool VZ_Class_UpdateChapterTable(const VZListModel& model);
    static bool VZ_Class_RemoveChapterTable(const VZListModel& model);

    // Downloads
    static bool VZ_Class_CreateDownTable();
    static ChapterModels VZ_Class_selectAllDownTableChapterArr(bool* ok = nullptr);
    static ChapterModels VZ_Class_selectAllDowningChapterArr();
    static ChapterModels VZ_Class_selectDownChapterArr(const VZListModel& model);
    static ChapterModels VZ_Class_selectFinishedDownChapterArr(const VZListModel& model);
    static QString VZ_Class_selectChapterName(const VZChapterModel& model);
    static QStringList VZ_Class_selectDownComicUrl();
    static VZChapterModelPtr VZ_Class_selectDownChapter(const VZChapterModel& model);
    static bool VZ_Class_insertDownChapter(const VZChapterModel& model);
    static bool VZ_Class_UpdateDownChapter(const VZChapterModel& model);
    static bool VZ_Class_RemoveDownChapter(const VZChapterModel& model);
    static bool VZ_Class_RemoveAllDownArr();
    static bool VZ_Class_RemoveAllDownTable();
    static bool VZ_Class_RemoveOneComicAllDown(const VZChapterModel& model);

    // Most history rows kept; one insert removes at most one beyond it.
    static constexpr int HistoryLimit = 100;
    // The columns of table comicSQ with their declared types, in declaration order.
    struct Column {
        const char* name;
        const char* type;
    };
    static const QList<Column>& comicColumns();
};

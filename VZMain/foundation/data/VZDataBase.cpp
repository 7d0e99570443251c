/*
 * Keeps titles, chapter folders and chapter downloads in one SQLite file in the documents folder,
 * through VZDataBase's static methods. Each read or write gets the path from
 * VZ_Class_GetComicSQFilePath and then opens its own short-lived VZDataBaseConnection. That path
 * call, under a shared mutex, makes a missing file by copying the bundled initial file or else by
 * creating table comicSQ. Inserts and upserts run in one transaction through inTransaction: they
 * first add a missing table or missing comicSQ columns, then choose update or insert by looking up
 * the key inside that same transaction. Rows become VZListModel and VZChapterModel objects through
 * titleFromRow and chapterFromRow.
 */
#include "foundation/data/VZDataBase.h"

#include "foundation/data/VZDataBaseConnection.h"
#include "foundation/data/VZDefaults.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

// Joined to the documents folder by VZ_Class_DocumentDirPath.
const char* const kFileName = "comicSQ.sqlite";

// The initial file shipped as resources/data/comicSQ.sqlite holds table comicSQ only, made with
//   sqlite3 resources/data/comicSQ.sqlite "create table comicSQ (name text, image text,
//     detailUrl text, classid integer, chapterSelect text, pageSelect integer,
//     chapterTotal integer, chapterUpdate integer, favorite integer, lookTime integer,
//     sortname text, stime integer, ctime integer, author text, intro text, wimage text,
//     isupdate text, utime text, yuanName text, lookType integer, type integer)"
// which is the statement comicTableStatement() builds from comicColumns().
const char* const kInitialResource = ":/data/comicSQ.sqlite";

// Holds one chapter folder per title, matched by comicUrl. It is run only when ensureChapterTable
// finds no such table.
const char* const kCreateChapterTable
    = "create table chapterTable (comicName text, comicUrl text, classid integer, chapterPath text)";
// Rows are matched by chapterUrl in the update, lookup and single-row delete statements.
// ensureDownTable also adds classid separately, for a table that was made without it.
const char* const kCreateDownTable
    = "create table downloadTable (comicName text, comicUrl text, chapterName text, chapterPreUrl text, "
      "chapterUrl text, filedUrl text, chapterState integer, chapterStart integer, chapterEnd integer, "
      "chapterLoc integer, classid integer)";

// Favourites by VZDefault_Sort_Collect_Refresh: 0 update text, 1 reading time, 2 stored, 3 sort letter.
const char* const kAllFavourites[] = {
    "select * from comicSQ where favorite = 1 order by utime desc",
    "select * from comicSQ where favorite = 1 order by lookTime desc",
    "select * from comicSQ where favorite = 1",
    "select * from comicSQ where favorite = 1 order by sortname",
};
// The same four orders, limited to type 2.
const char* const kFavouriteNovels[] = {
    "select * from comicSQ where favorite = 1 and type = 2 order by utime desc",
    "select * from comicSQ where favorite = 1 and type = 2 order by lookTime desc",
    "select * from comicSQ where favorite = 1 and type = 2",
    "select * from comicSQ where favorite = 1 and type = 2 order by sortname",
};
// The same four orders, limited to type 0 or 1.
const char* const kFavouriteComics[] = {
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by utime desc",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by lookTime desc",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0)",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by sortname",
};

// Twenty placeholders, bound in this column order by insertTitle. ctime is not among them, so a
// new row gets no ctime here.
const char* const kInsertTitle
    = "insert into comicSQ (name,image,detailUrl,classid,chapterSelect,pageSelect,chapterTotal,chapterUpdate,"
      "favorite,lookTime,sortname,stime,author,intro,wimage,isupdate,utime,yuanName,lookType,type) values "
      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Changes the reading state of the row matched by detailUrl. name, image, classid, sortname,
// author and wimage are left as stored.
const char* const kUpdateTitle
    = "update comicSQ set favorite = ?,chapterSelect = ?,pageSelect = ?,chapterTotal = ?,chapterUpdate = ?,"
      "lookTime = ?,stime = ?,isupdate = ?,intro = ?,utime = ?, yuanName = ?, lookType = ?, type = ? "
      "where detailUrl = ?";
// Serves two uses: reading a title's stored name, and, through keyExists, testing whether a
// detailUrl already has a row.
const char* const kStoredName = "select name from comicSQ where detailUrl = ?";

const char* const kInsertChapterFolder
    = "insert into chapterTable (comicName, comicUrl, classid, chapterPath) values (?,?,?,?)";
const char* const kUpdateChapterFolder
    = "update chapterTable set comicName = ?, classid = ?,chapterPath = ? where comicUrl = ?";
// Also the existence probe that VZ_Class_UpdateChapterTable uses before choosing update or insert.
const char* const kChapterFolder = "select chapterPath from chapterTable where comicUrl = ?";

// The column order differs from the table's: chapterUrl comes before chapterName, to match the
// bindings in insertDownload.
const char* const kInsertDownload
    = "insert into downloadTable (comicName, comicUrl, chapterUrl, chapterName, chapterState, chapterStart, "
      "chapterEnd, chapterPreUrl, filedUrl, chapterLoc, classid) values (?,?,?,?,?,?,?,?,?,?,?)";
const char* const kUpdateDownload
    = "update downloadTable set comicName = ?,comicUrl = ?,chapterName = ?,chapterState = ?,chapterStart = ?,"
      "chapterEnd = ?,chapterPreUrl = ?,filedUrl = ?, chapterLoc = ?, classid = ? where chapterUrl = ?";
// Used only as the existence probe for a chapterUrl, both in VZ_Class_selectChapterName and in the
// download upsert.
const char* const kStoredChapterName = "select chapterName from downloadTable where chapterUrl = ?";

// Serialises the first-use copy so that two threads cannot both copy and one overwrite rows the
// other has already written.
QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
}

// Writes each comicColumns entry as "name type", so {"name","text"} gives "name text". These are
// joined inside create table comicSQ (...), so the created table and the column checks come from
// one list.
QString comicTableStatement()
{
    QStringList columns;
    for (const VZDataBase::Column& column : VZDataBase::comicColumns())
        columns << QStringLiteral("%1 %2").arg(QLatin1String(column.name), QLatin1String(column.type));
    return QStringLiteral("create table comicSQ (%1)").arg(columns.join(QStringLiteral(", ")));
}

// Writes nothing when the resource cannot be opened or lacks the SQLite header, which lets
// prepareFile fall back to creating the table.
bool copyInitialFile(const QString& path, const QString& initialFile)
{
    QFile initial(initialFile);
    if (!initial.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = initial.readAll();
    if (!bytes.startsWith(QByteArrayLiteral("SQLite format 3")))
        return false;
    // Written aside and renamed into place, so a half-written copy never becomes the database.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

// Builds the table in path plus ".new" and renames it into place, so path only ever appears with
// comicSQ already in it. Any leftover ".new" file is removed first.
bool createInitialFile(const QString& path)
{
    const QString aside = path + QStringLiteral(".new");
    QFile::remove(aside);
    bool ok;
    {
        VZDataBaseConnection db(aside);
        ok = db.isOpen() && db.execScript(comicTableStatement().toUtf8().constData());
    }
    // QFile::rename does not replace an existing file. If path exists by now, the rename fails and
    // the aside file is deleted.
    ok = ok && QFile::rename(aside, path);
    if (!ok)
        QFile::remove(aside);
    return ok;
}

// Names are lowercased because SQLite matches column names without regard to case. An empty set
// means table_info gave no rows, which ensureComicTable reads as a missing table.
QSet<QString> columnNames(VZDataBaseConnection& db, const QString& table)
{
    QSet<QString> names;
    db.query("select name from pragma_table_info(?)", { table }, [&](const VZDataBaseConnection::Row& row) {
        names.insert(row.text(0).toLower());
        return true;
    });
    return names;
}

// Adds the column when the table lacks it. Names come from our own constants; anything that is not
// a plain word is refused rather than placed into the statement.
bool ensureColumn(VZDataBaseConnection& db, const QString& column, const QString& table, const QString& type)
{
    if (!VZDataBaseConnection::isPlainIdentifier(column) || !VZDataBaseConnection::isPlainIdentifier(table)
        || !VZDataBaseConnection::isPlainIdentifier(type)) {
        qDebug() << "插入失败";
        return false;
    }
    // A column that is already present counts as success, so repeated calls do not change the
    // table.
    if (db.columnExists(table, column))
        return true;
    // The three words were checked above, so this yields, for example, "alter table comicSQ add
    // yuanName text".
    const QString statement = QStringLiteral("alter table %1 add %2 %3").arg(table, column, type);
    const bool ok = db.exec(statement.toUtf8().constData());
    qDebug() << (ok ? "插入成功" : "插入失败");
    return ok;
}

// True only when every comicColumns name is present (compared lowercased). A missing table gives
// an empty set and so false.
bool comicTableIsCurrent(VZDataBaseConnection& db)
{
    const QSet<QString> have = columnNames(db, QStringLiteral("comicSQ"));
    for (const VZDataBase::Column& column : VZDataBase::comicColumns()) {
        if (!have.contains(QString::fromLatin1(column.name).toLower()))
            return false;
    }
    return true;
}

// Brings table comicSQ up to our columns: an older file gains the ones it lacks; with
// createWhenMissing a file without the table gets it.
bool ensureComicTable(VZDataBaseConnection& db, bool createWhenMissing)
{
    const QSet<QString> have = columnNames(db, QStringLiteral("comicSQ"));
    // No columns means no table: it is created only when asked for, otherwise the result is false.
    if (have.isEmpty())
        return createWhenMissing && db.exec(comicTableStatement().toUtf8().constData());
    bool ok = true;
    for (const VZDataBase::Column& column : VZDataBase::comicColumns()) {
        // ensureColumn runs before "&& ok", so every missing column is still tried after one
        // fails, and ok stays false from then on.
        if (!have.contains(QString::fromLatin1(column.name).toLower()))
            ok = ensureColumn(db, QString::fromLatin1(column.name), QStringLiteral("comicSQ"),
                     QString::fromLatin1(column.type))
                && ok;
    }
    return ok;
}

bool ensureChapterTable(VZDataBaseConnection& db)
{
    // Only checks that the table exists; the columns of an existing chapterTable are not compared.
    return db.tableExists(QStringLiteral("chapterTable")) || db.exec(kCreateChapterTable);
}

bool ensureDownTable(VZDataBaseConnection& db)
{
    if (!db.tableExists(QStringLiteral("downloadTable")) && !db.exec(kCreateDownTable))
        return false;
    return ensureColumn(
        db, QStringLiteral("classid"), QStringLiteral("downloadTable"), QStringLiteral("integer"));
}

// Reads each field by column name, so rows from select * map the same whatever the column order in
// the file.
VZListModelPtr titleFromRow(const VZDataBaseConnection::Row& row)
{
    auto model = std::make_shared<VZListModel>();
    model->vzcomic_Name = row.text("name");
    model->vzcomic_Img = row.text("image");
    model->vzcomic_Detail_Url = row.text("detailUrl");
    model->vzclassId = row.integer("classid");
    model->vzchapterSelectName = row.text("chapterSelect");
    model->vzpageSelectNum = row.integer("pageSelect");
    model->vzchapter_Count = row.integer("chapterTotal");
    model->vzchapterUpdateCount = row.integer("chapterUpdate");
    model->collect = row.integer("favorite");
    model->vzlook_Time = row.integer("lookTime");
    model->vzsort_name = row.text("sortname");
    model->stime = row.integer("stime");
    model->ctime = row.integer("ctime");
    model->vzcomic_Author = row.text("author");
    model->vzcomic_Intro = row.text("intro");
    model->vzcomicWImg = row.text("wimage");
    model->isupdate = row.text("isupdate");
    model->vzcomic_Update = row.text("utime");
    model->vzconfigName = row.text("yuanName");
    model->vzLookType = row.integer("lookType");
    model->type = row.integer("type");
    return model;
}

// chapterPreUrl fills vzconfigUrl and chapterLoc fills vz_loc; the other columns map to
// same-meaning fields.
VZChapterModelPtr chapterFromRow(const VZDataBaseConnection::Row& row)
{
    auto model = std::make_shared<VZChapterModel>();
    model->vz_comicName = row.text("comicName");
    model->vz_comicUrl = row.text("comicUrl");
    model->vzchapter_Name = row.text("chapterName");
    model->vzconfigUrl = row.text("chapterPreUrl");
    model->vzchapter_Url = row.text("chapterUrl");
    model->vz_filedUrl = row.text("filedUrl");
    model->vzload_State = row.integer("chapterState");
    model->vzstart_Num = row.integer("chapterStart");
    model->vzend_Num = row.integer("chapterEnd");
    model->vz_loc = row.integer("chapterLoc");
    model->vzclassId = row.integer("classid");
    return model;
}

VZDataBase::ListModels titles(const char* sql, VZDataBaseConnection::Values params = {})
{
    VZDataBase::ListModels result;
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    // The callback returns true to ask for the next row, so every matching row is collected.
    db.query(sql, params, [&](const VZDataBaseConnection::Row& row) {
        result << titleFromRow(row);
        return true;
    });
    return result;
}

VZDataBase::ChapterModels chapters(const char* sql, VZDataBaseConnection::Values params = {})
{
    VZDataBase::ChapterModels result;
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    db.query(sql, params, [&](const VZDataBaseConnection::Row& row) {
        result << chapterFromRow(row);
        return true;
    });
    return result;
}

// The stored sort setting picks one of the four statements; for example, 1 selects the lookTime
// desc order. A value below 0 or above 3 returns an empty list instead of indexing past the array.
VZDataBase::ListModels favourites(const char* const (&statements)[4])
{
    const qint64 order = KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh);
    if (order < 0 || order > 3)
        return {};
    return titles(statements[order]);
}

// One statement on its own connection, with no transaction and no table checks. Every caller uses
// it for a delete.
bool run(const char* sql, VZDataBaseConnection::Values params = {})
{
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    return db.exec(sql, params);
}

// Runs `body` in one write transaction on a fresh connection; commits only when it succeeds.
bool inTransaction(const std::function<bool(VZDataBaseConnection&)>& body)
{
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    VZDataBaseTransaction transaction(db);
    // Short-circuits: an inactive transaction skips body, and a body that returns false skips
    // commit, so its writes are not committed.
    return transaction.isActive() && body(db) && transaction.commit();
}

// sortname is derived here rather than taken from the model. It is VZ_Class_etChineseFirstWord of
// the name, so "order by sortname" groups titles by first letter.
bool insertTitle(VZDataBaseConnection& db, const VZListModel& m)
{
    return db.exec(kInsertTitle,
        { m.vzcomic_Name, m.vzcomic_Img, m.vzcomic_Detail_Url, m.vzclassId, m.vzchapterSelectName,
            m.vzpageSelectNum, m.vzchapter_Count, m.vzchapterUpdateCount, m.collect, m.vzlook_Time,
            VZDataBase::VZ_Class_etChineseFirstWord(m.vzcomic_Name), m.stime, m.vzcomic_Author,
            m.vzcomic_Intro, m.vzcomicWImg, m.isupdate, m.vzcomic_Update, m.vzconfigName, m.vzLookType,
            m.type });
}

bool insertChapterFolder(VZDataBaseConnection& db, const VZListModel& m)
{
    // chapterTable's comicUrl takes the title's detailUrl, the key that the lookups and deletes
    // use.
    return db.exec(
        kInsertChapterFolder, { m.vzcomic_Name, m.vzcomic_Detail_Url, m.vzclassId, m.vzChapterPath });
}

bool insertDownload(VZDataBaseConnection& db, const VZChapterModel& m)
{
    return db.exec(kInsertDownload,
        { m.vz_comicName, m.vz_comicUrl, m.vzchapter_Url, m.vzchapter_Name, m.vzload_State, m.vzstart_Num,
            m.vzend_Num, m.vzconfigUrl, m.vz_filedUrl, m.vz_loc, m.vzclassId });
}

// Whether a row with this key exists; a query error counts as "no" and the write that follows fails.
bool keyExists(VZDataBaseConnection& db, const char* lookup, const QString& key)
{
    bool found = false;
    // The returned text is discarded and only found is used, so a matching row whose looked-up
    // column is null still counts as existing.
    db.queryText(lookup, { key }, &found);
    return found;
}

} // namespace

// The single list from which the create statement, the completeness check and the added columns
// all come. A column added here reaches existing files the next time ensureComicTable runs: on an
// insert, an upsert or a favourite lookup.
const QList<VZDataBase::Column>& VZDataBase::comicColumns()
{
    static const QList<Column> columns = {
        { "name", "text" },
        { "image", "text" },
        { "detailUrl", "text" },
        { "classid", "integer" },
        { "chapterSelect", "text" },
        { "pageSelect", "integer" },
        { "chapterTotal", "integer" },
        { "chapterUpdate", "integer" },
        { "favorite", "integer" },
        { "lookTime", "integer" },
        { "sortname", "text" },
        { "stime", "integer" },
        { "ctime", "integer" },
        { "author", "text" },
        { "intro", "text" },
        { "wimage", "text" },
        { "isupdate", "text" },
        { "utime", "text" },
        { "yuanName", "text" },
        { "lookType", "integer" },
        { "type", "integer" },
    };
    return columns;
}

QString VZDataBase::VZ_Class_DocumentDirPath()
{
    // Only builds the path; the file is not touched here.
    return KSFolders::documentsPath() + QLatin1Char('/') + QLatin1String(kFileName);
}

QString VZDataBase::VZ_Class_GetComicSQFilePath()
{
    const QString path = VZ_Class_DocumentDirPath();
    // The path is returned whether or not prepareFile managed to make the file.
    prepareFile(path, QString::fromLatin1(kInitialResource));
    return path;
}

bool VZDataBase::prepareFile(const QString& path, const QString& initialFile)
{
    QMutexLocker lock(&fileMutex());
    // An existing file is accepted as it is; missing tables and columns are added later by the
    // write paths.
    if (QFileInfo::exists(path) || copyInitialFile(path, initialFile))
        return true;
    // Without the initial copy an empty file would never gain table comicSQ.
    if (createInitialFile(path))
        return true;
    qDebug() << "database file could not be made:" << path;
    return false;
}

VZDataBase::ListModels VZDataBase::VZ_Class_GetAllCollectArr()
{
    return favourites(kAllFavourites);
}

VZDataBase::ListModels VZDataBase::VZ_Class_GetComicSQCollectBookArr()
{
    return favourites(kFavouriteNovels);
}

VZDataBase::ListModels VZDataBase::VZ_Class_GetComicSQCollectArr()
{
    return favourites(kFavouriteComics);
}

VZDataBase::ListModels VZDataBase::VZ_Class_GetComicSQAllArr()
{
    return titles("select * from comicSQ order by lookTime desc");
}

// Returns an empty model, not null, when detailUrl has no row. In the returned object only, the
// caller's type (when 1 or more) and a non-empty update text replace the stored values; nothing is
// written back.
VZListModelPtr VZDataBase::VZ_Class_GetComicSQOneModel(const VZListModel& model)
{
    const ListModels rows = titles("select * from comicSQ where detailUrl = ?", { model.vzcomic_Detail_Url });
    if (rows.isEmpty())
        return std::make_shared<VZListModel>();
    VZListModelPtr result = rows.first();
    if (model.type >= 1)
        result->type = model.type;
    if (!model.vzcomic_Update.isEmpty())
        result->vzcomic_Update = model.vzcomic_Update;
    return result;
}

QString VZDataBase::VZ_Class_SelectComicDbModel(const VZListModel& model)
{
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
    return db.queryText(kStoredName, { model.vzcomic_Detail_Url });
}

qint64 VZDataBase::VZ_Class_SelectComicDbCollectModel(const VZListModel& model)
{
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
    // Adds missing comicSQ columns before reading, but never creates the table, because
    // createWhenMissing is false. A failure there is not reported and the read still runs.
    if (!comicTableIsCurrent(db)) {
        VZDataBaseTransaction transaction(db);
        if (transaction.isActive() && ensureComicTable(db, false))
            transaction.commit();
    }
    // favorite is 1 for a favourite, as in the favourite queries above.
    return db.queryInteger("select favorite from comicSQ where detailUrl = ?", { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_UpdateComicDbModel(const VZListModel& model)
{
    // The key alone decides whether the row exists (a stored row may have no name), and the check
    // and the write share one transaction so two savers cannot both insert.
    bool inserted = false;
    const bool ok = inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureComicTable(db, true))
            return false;
        if (keyExists(db, kStoredName, model.vzcomic_Detail_Url)) {
            return db.exec(kUpdateTitle,
                { model.collect, model.vzchapterSelectName, model.vzpageSelectNum, model.vzchapter_Count,
                    model.vzchapterUpdateCount, model.vzlook_Time, model.stime, model.isupdate,
                    model.vzcomic_Intro, model.vzcomic_Update, model.vzconfigName, model.vzLookType,
                    model.type, model.vzcomic_Detail_Url });
        }
        // The flag is set inside the transaction but read only after it commits, so the history
        // trim follows only a real insert.
        inserted = true;
        return insertTitle(db, model);
    });
    // The trim runs in a separate transaction on a new connection, after this one has committed.
    if (ok && inserted)
        VZ_Class_DeleteConfigDb100();
    return ok;
}

bool VZDataBase::VZ_Class_InsertComicDbModel(const VZListModel& model)
{
    // Unlike VZ_Class_UpdateComicDbModel, this always inserts, with no lookup by detailUrl.
    const bool ok = inTransaction(
        [&](VZDataBaseConnection& db) { return ensureComicTable(db, true) && insertTitle(db, model); });
    if (ok)
        VZ_Class_DeleteConfigDb100();
    return ok;
}

bool VZDataBase::VZ_Class_DeleteComicDbOneModel(const VZListModel& model)
{
    return run("delete from comicSQ where detailUrl = ?", { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_DeleteComicDbBrowseModel()
{
    // Clears browsing history and keeps favourites.
    return run("delete from comicSQ where favorite = 0");
}

bool VZDataBase::VZ_Class_DeleteConfigDb100()
{
    // Trims browsing history (favorite = 0) by at most one row per call. When the count is above
    // HistoryLimit, the row with the smallest lookTime goes. For example, at HistoryLimit plus two
    // rows, one call leaves one row over the limit. Each insert calls this once, so after the
    // limit is reached the count no longer grows.
    return inTransaction([](VZDataBaseConnection& db) {
        bool found = false;
        qint64 count = 0;
        db.query("SELECT COUNT(*) count FROM comicSQ where favorite = 0", {},
            [&](const VZDataBaseConnection::Row& row) {
                found = true;
                count = row.integer("count");
                // Returning false stops after the single count row.
                return false;
            });
        // No count row means the count query failed, and that fails the transaction.
        if (!found)
            return false;
        if (count <= HistoryLimit)
            return true;
        const QString oldest
            = db.queryText("select detailUrl from comicSQ where favorite = 0 order by lookTime asc");
        // An empty result means there is nothing to delete. Otherwise every row with that
        // detailUrl is removed.
        return oldest.isEmpty() || db.exec("delete from comicSQ where detailUrl = ?", { oldest });
    });
}

// Gives the lowercase first Latin character of a name, used as sortname. A name starting with 中
// goes to "zhōng", loses its tone mark and gives "z"; "Apple" gives "a". Empty input, or text that
// transliterates to nothing, gives "z".
QString VZDataBase::VZ_Class_etChineseFirstWord(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("z");
    // Han to pinyin, then the tone marks (and any other diacritics) dropped.
    static QMutex mutex;
    // Built once on first use. If ICU cannot build it, it stays null and names are used
    // untransliterated.
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD,
            parseError, status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    // Copies the QString's UTF-16 units into an ICU string that the transliterator can change in
    // place.
    icu::UnicodeString text(reinterpret_cast<const UChar*>(name.utf16()), static_cast<int32_t>(name.size()));
    if (transliterator) {
        // The one shared transliterator is used by one thread at a time.
        QMutexLocker lock(&mutex);
        transliterator->transliterate(text);
    }
    // Lowercased so that sortname ordering ignores case.
    const QString latin = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()).toLower();
    if (latin.isEmpty())
        return QStringLiteral("z");
    // The first character, kept whole when it lies outside the basic plane.
    const int length = latin.at(0).isHighSurrogate() && latin.size() > 1 ? 2 : 1;
    return latin.left(length);
}

bool VZDataBase::VZ_Class_InsterTableColumn()
{
    // Ensures comicSQ has the yuanName column, typed text.
    return VZ_Class_InsterTableColumn(
        QStringLiteral("yuanName"), QStringLiteral("comicSQ"), QStringLiteral("text"));
}

bool VZDataBase::VZ_Class_InsterTableColumn(
    const QString& column, const QString& tableName, const QString& typeStr)
{
    // Adds the column in its own transaction. Names that are not plain identifiers are refused by
    // ensureColumn.
    return inTransaction(
        [&](VZDataBaseConnection& db) { return ensureColumn(db, column, tableName, typeStr); });
}

bool VZDataBase::VZ_Class_CreateChapterTable()
{
    return inTransaction(ensureChapterTable);
}

QString VZDataBase::VZ_Class_selectChapterPath(const VZListModel& model)
{
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
    // Does not create chapterTable; reading a title with no stored folder gives whatever queryText
    // returns for no row.
    return db.queryText(kChapterFolder, { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_insertChapterTable(const VZListModel& model)
{
    return inTransaction(
        [&](VZDataBaseConnection& db) { return ensureChapterTable(db) && insertChapterFolder(db, model); });
}

bool VZDataBase::VZ_Class_UpdateChapterTable(const VZListModel& model)
{
    // Upsert keyed by the title's detailUrl; the lookup and the write share one transaction.
    return inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureChapterTable(db))
            return false;
        if (keyExists(db, kChapterFolder, model.vzcomic_Detail_Url)) {
            return db.exec(kUpdateChapterFolder,
                { model.vzcomic_Name, model.vzclassId, model.vzChapterPath, model.vzcomic_Detail_Url });
        }
        return insertChapterFolder(db, model);
    });
}

bool VZDataBase::VZ_Class_RemoveChapterTable(const VZListModel& model)
{
    return run("delete from chapterTable where comicUrl = ?", { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_CreateDownTable()
{
    return inTransaction(ensureDownTable);
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectAllDownTableChapterArr()
{
    return chapters("select * from downloadTable");
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectAllDowningChapterArr()
{
    // chapterState 1 marks rows that VZ_Class_RemoveAllDownArr deletes, while 2 is what
    // VZ_Class_selectFinishedDownChapterArr reads as finished.
    return chapters("select * from downloadTable where chapterState = 1");
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectDownChapterArr(const VZListModel& model)
{
    // Ordered by chapterLoc, so chapters come back in their stored position order.
    return chapters(
        "select * from downloadTable where comicUrl = ? order by chapterLoc", { model.vzcomic_Detail_Url });
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectFinishedDownChapterArr(const VZListModel& model)
{
    return chapters("select * from downloadTable where chapterState = 2 and comicUrl = ? order by chapterLoc",
        { model.vzcomic_Detail_Url });
}

QString VZDataBase::VZ_Class_selectChapterName(const VZChapterModel& model)
{
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
    return db.queryText(kStoredChapterName, { model.vzchapter_Url });
}

QStringList VZDataBase::VZ_Class_selectDownComicUrl()
{
    QStringList urls;
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
    // Each comicUrl is kept once, in the order first seen; null values are skipped and empty ones
    // kept.
    db.query("select * from downloadTable", {}, [&](const VZDataBaseConnection::Row& row) {
        const QString url = row.text("comicUrl");
        if (!url.isNull() && !urls.contains(url))
            urls << url;
        return true;
    });
    return urls;
}

VZChapterModelPtr VZDataBase::VZ_Class_selectDownChapter(const VZChapterModel& model)
{
    const ChapterModels rows
        = chapters("select * from downloadTable where chapterUrl = ?", { model.vzchapter_Url });
    // An empty model stands for "no such chapter", so callers never receive null.
    return rows.isEmpty() ? std::make_shared<VZChapterModel>() : rows.first();
}

bool VZDataBase::VZ_Class_insertDownChapter(const VZChapterModel& model)
{
    // A plain insert after ensuring the table, with no lookup by chapterUrl, unlike
    // VZ_Class_UpdateDownChapter.
    return inTransaction(
        [&](VZDataBaseConnection& db) { return ensureDownTable(db) && insertDownload(db, model); });
}

bool VZDataBase::VZ_Class_UpdateDownChapter(const VZChapterModel& model)
{
    // Upsert keyed by chapterUrl, which is bound last to match the where clause of
    // kUpdateDownload.
    return inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureDownTable(db))
            return false;
        if (keyExists(db, kStoredChapterName, model.vzchapter_Url)) {
            return db.exec(kUpdateDownload,
                { model.vz_comicName, model.vz_comicUrl, model.vzchapter_Name, model.vzload_State,
                    model.vzstart_Num, model.vzend_Num, model.vzconfigUrl, model.vz_filedUrl, model.vz_loc,
                    model.vzclassId, model.vzchapter_Url });
        }
        return insertDownload(db, model);
    });
}

bool VZDataBase::VZ_Class_RemoveDownChapter(const VZChapterModel& model)
{
    return run("delete from downloadTable where chapterUrl = ?", { model.vzchapter_Url });
}

bool VZDataBase::VZ_Class_RemoveAllDownArr()
{
    return run("delete from downloadTable where chapterState = 1");
}

bool VZDataBase::VZ_Class_RemoveAllDownTable()
{
    return run("delete from downloadTable");
}

bool VZDataBase::VZ_Class_RemoveOneComicAllDown(const VZChapterModel& model)
{
    // Matches vz_comicUrl, so every download row of that title goes.
    return run("delete from downloadTable where comicUrl = ?", { model.vz_comicUrl });
}

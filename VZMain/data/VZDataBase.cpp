/*
 * Keeps the reading history, favourites, chapter folders and download records in one SQLite file
 * in the documents folder. Every public method opens a fresh VZDataBaseConnection on the path from
 * VZ_Class_GetComicSQFilePath, which first makes the file under a mutex, either by copying the
 * shipped initial file or by creating table comicSQ. The RowField tables pair each column with a
 * VZListModel or VZChapterModel member, and the create, insert and update statements and the row
 * readers are all built from them. Writes run in one transaction that first brings the table and
 * its columns up to date, then checks the key, then updates or inserts. Adding a title row is
 * followed by trimming the non-favourite history.
 */
#include "data/VZDataBase.h"

#include "data/VZDataBaseConnection.h"
#include "data/VZDefaults.h"
#include "data/VZFoundationLog.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

const char* const kFileName = "comicSQ.sqlite";

// The initial file shipped as resources/data/comicSQ.sqlite holds table comicSQ only, made with
//   sqlite3 resources/data/comicSQ.sqlite "create table comicSQ (name text, image text,
//     detailUrl text, classid integer, chapterSelect text, pageSelect integer,
//     chapterTotal integer, chapterUpdate integer, favorite integer, lookTime integer,
//     sortname text, stime integer, ctime integer, author text, intro text, wimage text,
//     isupdate text, utime text, yuanName text, lookType integer, type integer)"
// which is the statement comicTableStatement() builds from comicColumns().
const char* const kInitialResource = ":/data/comicSQ.sqlite";

// Maps a title's detail address to the folder path of its chapters, one row per address.
const char* const kCreateChapterTable
    = "create table chapterTable (comicName text, comicUrl text, classid integer, chapterPath text)";

// Favourites by VZDefault_Sort_Collect_Refresh: 0 update text, 1 reading time, 2 stored, 3 sort letter.
const char* const kAllFavourites[] = {
    "select * from comicSQ where favorite = 1 order by utime desc",
    "select * from comicSQ where favorite = 1 order by lookTime desc",
    "select * from comicSQ where favorite = 1",
    "select * from comicSQ where favorite = 1 order by sortname",
};
// Each of the three arrays follows the same index order as the setting, so one index picks the
// same ordering. Novels are type 2 here; comics below are type 0 or 1.
const char* const kFavouriteNovels[] = {
    "select * from comicSQ where favorite = 1 and type = 2 order by utime desc",
    "select * from comicSQ where favorite = 1 and type = 2 order by lookTime desc",
    "select * from comicSQ where favorite = 1 and type = 2",
    "select * from comicSQ where favorite = 1 and type = 2 order by sortname",
};
const char* const kFavouriteComics[] = {
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by utime desc",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by lookTime desc",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0)",
    "select * from comicSQ where favorite = 1 and (type = 1 or type = 0) order by sortname",
};

// Serves both as the stored-name lookup and, through keyExists, as the test for whether a title
// row exists.
const char* const kStoredName = "select name from comicSQ where detailUrl = ?";

const char* const kInsertChapterFolder
    = "insert into chapterTable (comicName, comicUrl, classid, chapterPath) values (?,?,?,?)";
const char* const kUpdateChapterFolder
    = "update chapterTable set comicName = ?, classid = ?,chapterPath = ? where comicUrl = ?";
const char* const kChapterFolder = "select chapterPath from chapterTable where comicUrl = ?";

// One column of a stored row: its name, its type and the record member it holds (a text or an
// integer). Every statement binds and every row is read through these tables, so a column and
// its member are paired in one place.
template <class Record> struct RowField {
    // Exactly one of text and integer is set by textField or integerField. value and read test
    // text first and otherwise use integer.
    const char* column;
    const char* type;
    QString Record::*text = nullptr;
    qint64 Record::*integer = nullptr;

    VZDataBaseConnection::Value value(const Record& record) const
    {
        if (text)
            return VZDataBaseConnection::Value(record.*text);
        return VZDataBaseConnection::Value(record.*integer);
    }
    void read(Record& record, const VZDataBaseConnection::Row& row) const
    {
        if (text)
            record.*text = row.text(column);
        else
            record.*integer = row.integer(column);
    }
};

template <class Record> RowField<Record> textField(const char* column, QString Record::*member)
{
    return { column, "text", member, nullptr };
}

template <class Record> RowField<Record> integerField(const char* column, qint64 Record::*member)
{
    return { column, "integer", nullptr, member };
}

// Table comicSQ, in the order of its create statement.
const QList<RowField<VZListModel>>& titleFields()
{
    // This order defines the create statement and comicColumns. It must match the shipped file's
    // statement quoted above, or the created and upgraded tables differ from the copied one.
    static const QList<RowField<VZListModel>> fields = {
        textField("name", &VZListModel::vzcomic_Name),
        textField("image", &VZListModel::vzcomic_Img),
        textField("detailUrl", &VZListModel::vzcomic_Detail_Url),
        integerField("classid", &VZListModel::vzclassId),
        textField("chapterSelect", &VZListModel::vzchapterSelectName),
        integerField("pageSelect", &VZListModel::vzpageSelectNum),
        integerField("chapterTotal", &VZListModel::vzchapter_Count),
        integerField("chapterUpdate", &VZListModel::vzchapterUpdateCount),
        integerField("favorite", &VZListModel::collect),
        integerField("lookTime", &VZListModel::vzlook_Time),
        textField("sortname", &VZListModel::vzsort_name),
        integerField("stime", &VZListModel::stime),
        integerField("ctime", &VZListModel::ctime),
        textField("author", &VZListModel::vzcomic_Author),
        textField("intro", &VZListModel::vzcomic_Intro),
        textField("wimage", &VZListModel::vzcomicWImg),
        textField("isupdate", &VZListModel::isupdate),
        textField("utime", &VZListModel::vzcomic_Update),
        textField("yuanName", &VZListModel::vzconfigName),
        integerField("lookType", &VZListModel::vzLookType),
        integerField("type", &VZListModel::type),
    };
    return fields;
}

// Table downloadTable, in the order of its create statement.
const QList<RowField<VZChapterModel>>& downloadFields()
{
    // The create statement of downloadTable, every insert, and the readers of download rows are
    // all built from this list.
    static const QList<RowField<VZChapterModel>> fields = {
        textField("comicName", &VZChapterModel::vz_comicName),
        textField("comicUrl", &VZChapterModel::vz_comicUrl),
        textField("chapterName", &VZChapterModel::vzchapter_Name),
        textField("chapterPreUrl", &VZChapterModel::vzconfigUrl),
        textField("chapterUrl", &VZChapterModel::vzchapter_Url),
        textField("filedUrl", &VZChapterModel::vz_filedUrl),
        integerField("chapterState", &VZChapterModel::vzload_State),
        integerField("chapterStart", &VZChapterModel::vzstart_Num),
        integerField("chapterEnd", &VZChapterModel::vzend_Num),
        integerField("chapterLoc", &VZChapterModel::vz_loc),
        integerField("classid", &VZChapterModel::vzclassId),
    };
    return fields;
}

// The search is linear. A column missing from the table is a programming error and stops the
// process through qFatal.
template <class Record>
const RowField<Record>& fieldNamed(const QList<RowField<Record>>& fields, const char* column)
{
    for (const RowField<Record>& field : fields) {
        if (qstrcmp(field.column, column) == 0)
            return field;
    }
    qFatal("no stored column %s", column);
}

// For example, fields name (text) and classid (integer) of table t give "create table t (name
// text, classid integer)".
template <class Record> QByteArray createStatement(const char* table, const QList<RowField<Record>>& fields)
{
    QByteArrayList columns;
    for (const RowField<Record>& field : fields)
        columns << QByteArray(field.column) + ' ' + field.type;
    return QByteArray("create table ") + table + " (" + columns.join(", ") + ')';
}

// "insert into table (a,b) values (?,?)" and its values, for the named columns.
template <class Record> struct BoundStatement {
    QByteArray sql;
    QByteArrayList columns;

    QList<VZDataBaseConnection::Value> values(
        const Record& record, const QList<RowField<Record>>& fields) const
    {
        QList<VZDataBaseConnection::Value> out;
        for (const QByteArray& column : columns)
            out << fieldNamed(fields, column.constData()).value(record);
        return out;
    }
};

template <class Record>
BoundStatement<Record> insertStatement(const char* table, const QByteArrayList& columns)
{
    // For example, columns a and b give "insert into t (a,b) values (?,?)".
    QByteArrayList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << "?";
    return { QByteArray("insert into ") + table + " (" + columns.join(',') + ") values (" + marks.join(',')
            + ')',
        columns };
}

// "update table set a = ?, b = ? where key = ?"; the key's value is bound last.
template <class Record>
BoundStatement<Record> updateStatement(
    const char* table, const QByteArrayList& columns, const QByteArray& key)
{
    // For example, columns {a, b} and key k give "update t set a = ?, b = ? where k = ?". The
    // bound column list becomes a, b, k, so the values line up with the marks and the key's value
    // comes last.
    return { QByteArray("update ") + table + " set " + columns.join(" = ?, ") + " = ? where " + key + " = ?",
        columns + QByteArrayList { key } };
}

// What a new title row takes: every column but ctime, which only older files filled.
const BoundStatement<VZListModel>& insertTitleStatement()
{
    // ctime is left out, so a newly inserted row never receives a ctime value from its record.
    static const BoundStatement<VZListModel> statement = insertStatement<VZListModel>("comicSQ",
        { "name", "image", "detailUrl", "classid", "chapterSelect", "pageSelect", "chapterTotal",
            "chapterUpdate", "favorite", "lookTime", "sortname", "stime", "author", "intro", "wimage",
            "isupdate", "utime", "yuanName", "lookType", "type" });
    return statement;
}

// What saving a title again changes: its name, covers, source id and sort letter stay.
const BoundStatement<VZListModel>& updateTitleStatement()
{
    // name, image, wimage, classid, sortname, author, ctime and detailUrl are not rewritten.
    static const BoundStatement<VZListModel> statement = updateStatement<VZListModel>("comicSQ",
        { "favorite", "chapterSelect", "pageSelect", "chapterTotal", "chapterUpdate", "lookTime", "stime",
            "isupdate", "intro", "utime", "yuanName", "lookType", "type" },
        "detailUrl");
    return statement;
}

QByteArrayList downloadColumns()
{
    QByteArrayList columns;
    for (const auto& field : downloadFields())
        columns << field.column;
    return columns;
}

const BoundStatement<VZChapterModel>& insertDownloadStatement()
{
    static const BoundStatement<VZChapterModel> statement
        = insertStatement<VZChapterModel>("downloadTable", downloadColumns());
    return statement;
}

const BoundStatement<VZChapterModel>& updateDownloadStatement()
{
    // Every download column except chapterUrl is set, and chapterUrl serves as the key.
    static const BoundStatement<VZChapterModel> statement = [] {
        QByteArrayList columns = downloadColumns();
        columns.removeAll("chapterUrl");
        return updateStatement<VZChapterModel>("downloadTable", columns, "chapterUrl");
    }();
    return statement;
}

const char* const kStoredChapterName = "select chapterName from downloadTable where chapterUrl = ?";

// Serialises the first-use copy so that two threads cannot both copy and one overwrite rows the
// other has already written.
QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
}

QString comicTableStatement()
{
    return QString::fromLatin1(createStatement("comicSQ", titleFields()));
}

bool copyInitialFile(const QString& path, const QString& initialFile)
{
    // A resource that does not start with the SQLite header is refused, so prepareFile falls back
    // to creating the table.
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

bool createInitialFile(const QString& path)
{
    // Any leftover ".new" from an earlier failure is removed first.
    const QString aside = path + QStringLiteral(".new");
    QFile::remove(aside);
    bool ok;
    {
        VZDataBaseConnection db(aside);
        ok = db.isOpen() && db.execScript(comicTableStatement().toUtf8().constData());
    }
    ok = ok && QFile::rename(aside, path);
    if (!ok)
        QFile::remove(aside);
    return ok;
}

QSet<QString> columnNames(VZDataBaseConnection& db, const QString& table)
{
    QSet<QString> names;
    // SQLite column names ignore case, so they are lowered before comparison. A missing table, or
    // a failed query, gives an empty set.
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
        qCInfo(lcVZFoundation) << "插入失败";
        return false;
    }
    // A column that is already present counts as success, and no statement is run.
    if (db.columnExists(table, column))
        return true;
    const QString statement = QStringLiteral("alter table %1 add %2 %3").arg(table, column, type);
    const bool ok = db.exec(statement.toUtf8().constData());
    qCInfo(lcVZFoundation) << (ok ? "插入成功" : "插入失败");
    return ok;
}

bool comicTableIsCurrent(VZDataBaseConnection& db)
{
    // This check only reads. Callers use it to skip opening a write transaction when nothing is
    // missing.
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
    // An empty set is taken to mean the table is absent. Without createWhenMissing, that case
    // fails.
    if (have.isEmpty())
        return createWhenMissing && db.exec(comicTableStatement().toUtf8().constData());
    bool ok = true;
    // "ensureColumn(...) && ok" is written in this order so a failed column does not stop the
    // remaining ones from being added, while the result still records the failure.
    for (const VZDataBase::Column& column : VZDataBase::comicColumns()) {
        if (!have.contains(QString::fromLatin1(column.name).toLower()))
            ok = ensureColumn(db, QString::fromLatin1(column.name), QStringLiteral("comicSQ"),
                     QString::fromLatin1(column.type))
                && ok;
    }
    return ok;
}

bool ensureChapterTable(VZDataBaseConnection& db)
{
    return db.tableExists(QStringLiteral("chapterTable")) || db.exec(kCreateChapterTable);
}

bool ensureDownTable(VZDataBaseConnection& db)
{
    // A freshly created table already has classid from downloadFields. The ensureColumn call below
    // adds it to older tables made without it.
    if (!db.tableExists(QStringLiteral("downloadTable"))
        && !db.exec(createStatement("downloadTable", downloadFields()).constData()))
        return false;
    return ensureColumn(
        db, QStringLiteral("classid"), QStringLiteral("downloadTable"), QStringLiteral("integer"));
}

VZListModelPtr titleFromRow(const VZDataBaseConnection::Row& row)
{
    auto model = std::make_shared<VZListModel>();
    for (const auto& field : titleFields())
        field.read(*model, row);
    return model;
}

VZChapterModelPtr chapterFromRow(const VZDataBaseConnection::Row& row)
{
    auto model = std::make_shared<VZChapterModel>();
    for (const auto& field : downloadFields())
        field.read(*model, row);
    return model;
}

VZDataBase::ListModels titles(const char* sql, VZDataBaseConnection::Values params = {}, bool* ok = nullptr)
{
    VZDataBase::ListModels result;
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    // If the query fails part way, the rows read so far are returned and *ok reports the failure.
    const bool read = db.query(sql, params, [&](const VZDataBaseConnection::Row& row) {
        result << titleFromRow(row);
        return true;
    });
    if (ok)
        *ok = read;
    return result;
}

VZDataBase::ChapterModels chapters(
    const char* sql, VZDataBaseConnection::Values params = {}, bool* ok = nullptr)
{
    VZDataBase::ChapterModels result;
    VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
    const bool read = db.query(sql, params, [&](const VZDataBaseConnection::Row& row) {
        result << chapterFromRow(row);
        return true;
    });
    if (ok)
        *ok = read;
    return result;
}

VZDataBase::ListModels favourites(const char* const (&statements)[4])
{
    // A setting outside 0–3 gives an empty list instead of indexing past the four statements.
    const qint64 order = KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh);
    if (order < 0 || order > 3)
        return {};
    return titles(statements[order]);
}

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
    // The body does not run when the transaction did not begin. It is committed only when the body
    // returns true; otherwise it is left uncommitted.
    return transaction.isActive() && body(db) && transaction.commit();
}

bool insertTitle(VZDataBaseConnection& db, const VZListModel& m)
{
    // The sort letter always follows the name.
    VZListModel row = m;
    row.vzsort_name = VZDataBase::VZ_Class_etChineseFirstWord(m.vzcomic_Name);
    const auto& statement = insertTitleStatement();
    return db.exec(statement.sql.constData(), statement.values(row, titleFields()));
}

bool insertChapterFolder(VZDataBaseConnection& db, const VZListModel& m)
{
    return db.exec(
        kInsertChapterFolder, { m.vzcomic_Name, m.vzcomic_Detail_Url, m.vzclassId, m.vzChapterPath });
}

bool insertDownload(VZDataBaseConnection& db, const VZChapterModel& m)
{
    const auto& statement = insertDownloadStatement();
    return db.exec(statement.sql.constData(), statement.values(m, downloadFields()));
}

// Whether a row with this key exists; a query error counts as "no" and the write that follows fails.
bool keyExists(VZDataBaseConnection& db, const char* lookup, const QString& key)
{
    // The text found does not matter here; only whether a row came back.
    bool found = false;
    db.queryText(lookup, { key }, &found);
    return found;
}

} // namespace

const QList<VZDataBase::Column>& VZDataBase::comicColumns()
{
    // Derived from titleFields, so adding a field there also adds it to the created table and to
    // the upgrade of older files.
    static const QList<Column> columns = [] {
        QList<Column> out;
        for (const auto& field : titleFields())
            out << Column { field.column, field.type };
        return out;
    }();
    return columns;
}

QString VZDataBase::VZ_Class_DocumentDirPath()
{
    return KSFolders::documentsPath() + QLatin1Char('/') + QLatin1String(kFileName);
}

QString VZDataBase::VZ_Class_GetComicSQFilePath()
{
    const QString path = VZ_Class_DocumentDirPath();
    // Every path lookup runs prepareFile, so a file removed while the application runs is made
    // again on next use.
    prepareFile(path, QString::fromLatin1(kInitialResource));
    return path;
}

bool VZDataBase::prepareFile(const QString& path, const QString& initialFile)
{
    QMutexLocker lock(&fileMutex());
    // The lock covers both the existence test and the copy, so a second caller waits and then
    // finds the file already present.
    if (QFileInfo::exists(path) || copyInitialFile(path, initialFile))
        return true;
    // Without the initial copy an empty file would never gain table comicSQ.
    if (createInitialFile(path))
        return true;
    qCInfo(lcVZFoundation) << "database file could not be made:" << path;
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

VZDataBase::ListModels VZDataBase::VZ_Class_GetComicSQAllArr(bool* ok)
{
    return titles("select * from comicSQ order by lookTime desc", {}, ok);
}

VZListModelPtr VZDataBase::VZ_Class_GetComicSQOneModel(const VZListModel& model)
{
    const ListModels rows = titles("select * from comicSQ where detailUrl = ?", { model.vzcomic_Detail_Url });
    // A title with no stored row yields an empty model rather than null. The caller's type
    // replaces the stored one only when it is 1 or more, and its update text only when that text
    // is non-empty.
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
    // An older file may lack the favorite column, so the table is upgraded before reading it. The
    // upgrade is committed only when every column was added.
    if (!comicTableIsCurrent(db)) {
        VZDataBaseTransaction transaction(db);
        if (transaction.isActive() && ensureComicTable(db, false))
            transaction.commit();
    }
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
            const auto& statement = updateTitleStatement();
            return db.exec(statement.sql.constData(), statement.values(model, titleFields()));
        }
        inserted = true;
        return insertTitle(db, model);
    });
    // Trimming runs after the commit in its own transaction, and only when a row was added.
    if (ok && inserted)
        VZ_Class_DeleteConfigDb100();
    return ok;
}

bool VZDataBase::VZ_Class_UpdateComicDbPosition(const VZListModel& model)
{
    bool inserted = false;
    const bool ok = inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureComicTable(db, true))
            return false;
        if (keyExists(db, kStoredName, model.vzcomic_Detail_Url)) {
            // Only the reading position columns change. The rest of the row stays as stored.
            return db.exec(
                "update comicSQ set chapterSelect = ?,pageSelect = ?,chapterUpdate = ?,lookTime = ?,"
                "lookType = ? where detailUrl = ?",
                { model.vzchapterSelectName, model.vzpageSelectNum, model.vzchapterUpdateCount,
                    model.vzlook_Time, model.vzLookType, model.vzcomic_Detail_Url });
        }
        inserted = true;
        return insertTitle(db, model);
    });
    if (ok && inserted)
        VZ_Class_DeleteConfigDb100();
    return ok;
}

bool VZDataBase::VZ_Class_InsertComicDbModel(const VZListModel& model)
{
    // No key check is made, so calling this for a stored address adds a second row with it.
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

bool VZDataBase::VZ_Class_UncollectComicDbModel(const VZListModel& model)
{
    return run("update comicSQ set favorite = 0 where detailUrl = ?", { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_DeleteComicDbBrowseModel()
{
    // Removes the whole history, keeping only favourites.
    return run("delete from comicSQ where favorite = 0");
}

bool VZDataBase::VZ_Class_DeleteConfigDb100()
{
    return inTransaction([](VZDataBaseConnection& db) {
        bool found = false;
        qint64 count = 0;
        // The callback returns false so the query stops after the one count row. No row at all is
        // treated as a failure.
        db.query("SELECT COUNT(*) count FROM comicSQ where favorite = 0", {},
            [&](const VZDataBaseConnection::Row& row) {
                found = true;
                count = row.integer("count");
                return false;
            });
        if (!found)
            return false;
        // At most one row is deleted per call. For example, a count of HistoryLimit + 3 becomes
        // HistoryLimit + 2, so the trim keeps pace only because it runs after each new row.
        if (count <= HistoryLimit)
            return true;
        const QString oldest
            = db.queryText("select detailUrl from comicSQ where favorite = 0 order by lookTime asc");
        // The least recently read non-favourite is removed. An empty address is treated as nothing
        // to remove, and the call succeeds.
        return oldest.isEmpty() || db.exec("delete from comicSQ where detailUrl = ?", { oldest });
    });
}

QString VZDataBase::VZ_Class_etChineseFirstWord(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("z");
    // Han to pinyin, then the tone marks (and any other diacritics) dropped.
    static QMutex mutex;
    // Made once. If creation fails, it stays null, and names are then only lowered without
    // transliteration. The mutex serialises use of this shared object across threads.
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
    icu::UnicodeString text(reinterpret_cast<const UChar*>(name.utf16()), static_cast<int32_t>(name.size()));
    if (transliterator) {
        QMutexLocker lock(&mutex);
        transliterator->transliterate(text);
    }
    // For example, "Émile" loses its accent through NFD and mark removal, lowers to "emile", and
    // gives "e". A result that comes out empty gives "z".
    const QString latin = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()).toLower();
    if (latin.isEmpty())
        return QStringLiteral("z");
    // The first character, kept whole when it lies outside the basic plane.
    const int length = latin.at(0).isHighSurrogate() && latin.size() > 1 ? 2 : 1;
    return latin.left(length);
}

bool VZDataBase::VZ_Class_InsterTableColumn()
{
    // With no arguments, the yuanName text column is added to comicSQ.
    return VZ_Class_InsterTableColumn(
        QStringLiteral("yuanName"), QStringLiteral("comicSQ"), QStringLiteral("text"));
}

bool VZDataBase::VZ_Class_InsterTableColumn(
    const QString& column, const QString& tableName, const QString& typeStr)
{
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
    return db.queryText(kChapterFolder, { model.vzcomic_Detail_Url });
}

bool VZDataBase::VZ_Class_insertChapterTable(const VZListModel& model)
{
    return inTransaction(
        [&](VZDataBaseConnection& db) { return ensureChapterTable(db) && insertChapterFolder(db, model); });
}

bool VZDataBase::VZ_Class_UpdateChapterTable(const VZListModel& model)
{
    return inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureChapterTable(db))
            return false;
        // The lookup uses the title's address as key, so there is at most one folder row per title
        // when all writes go through here.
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

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectAllDownTableChapterArr(bool* ok)
{
    return chapters("select * from downloadTable", {}, ok);
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectAllDowningChapterArr()
{
    return chapters("select * from downloadTable where chapterState = 1");
}

VZDataBase::ChapterModels VZDataBase::VZ_Class_selectDownChapterArr(const VZListModel& model)
{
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
    // Each distinct, non-null comic address is listed once, in table order.
    QStringList urls;
    VZDataBaseConnection db(VZ_Class_GetComicSQFilePath());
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
    // A chapter address with no stored row gives an empty model rather than null.
    return rows.isEmpty() ? std::make_shared<VZChapterModel>() : rows.first();
}

bool VZDataBase::VZ_Class_insertDownChapter(const VZChapterModel& model)
{
    return inTransaction(
        [&](VZDataBaseConnection& db) { return ensureDownTable(db) && insertDownload(db, model); });
}

bool VZDataBase::VZ_Class_UpdateDownChapter(const VZChapterModel& model)
{
    return inTransaction([&](VZDataBaseConnection& db) {
        if (!ensureDownTable(db))
            return false;
        // chapterUrl is the key: an existing row is rewritten in full, and otherwise a new one is
        // inserted.
        if (keyExists(db, kStoredChapterName, model.vzchapter_Url)) {
            const auto& statement = updateDownloadStatement();
            return db.exec(statement.sql.constData(), statement.values(model, downloadFields()));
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
    // Removes the state-1 rows, the same ones VZ_Class_selectAllDowningChapterArr lists.
    return run("delete from downloadTable where chapterState = 1");
}

bool VZDataBase::VZ_Class_RemoveAllDownTable()
{
    return run("delete from downloadTable");
}

bool VZDataBase::VZ_Class_RemoveOneComicAllDown(const VZChapterModel& model)
{
    return run("delete from downloadTable where comicUrl = ?", { model.vz_comicUrl });
}

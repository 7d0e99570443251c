/*
 * Wraps one SQLite handle. The constructor opens or creates the file and sets the busy wait.
 * prepare binds every parameter, and exec, query and the single-value helpers then step and
 * finalize the statement. Each failing step stores SQLite's message in m_lastError through
 * noteError, so lastError reads the most recent failure. Row holds only the live statement handle,
 * so it reads the current step's columns and is good only inside query's callback. Transactions go
 * through exec on the same handle.
 */
#include "data/VZDataBaseConnection.h"
#include "data/VZFoundationLog.h"

#include <QDebug>
#include <QRegularExpression>

#include <sqlite3.h>

VZDataBaseConnection::VZDataBaseConnection(const QString& path)
{
    sqlite3* db = nullptr;
    // Each connection lives on one thread only, so SQLite's own per-connection mutex is not needed.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle, which carries the message; a null handle
        // means SQLite could not allocate one. Either way m_db stays null, so isOpen is false and
        // every later call fails through noteError.
        m_lastError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        qCInfo(lcVZFoundation) << "database open failed:" << path << m_lastError;
        // The failed handle must still be closed; closing a null handle does nothing.
        sqlite3_close(db);
        return;
    }
    // Set before m_db is stored, so an open connection waits up to BusyTimeoutMs for another
    // connection's lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    m_db = db;
}

VZDataBaseConnection::~VZDataBaseConnection()
{
    // sqlite3_close_v2 defers the close while statements are still unfinalized, instead of
    // failing.
    if (m_db)
        sqlite3_close_v2(m_db);
}

void VZDataBaseConnection::noteError()
{
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}

sqlite3_stmt* VZDataBaseConnection::prepare(const char* sql, std::span<const Value> params)
{
    if (!m_db) {
        noteError();
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // Length -1 reads sql up to its NUL, and only the first statement is compiled, so text with
    // several statements goes to execScript. An empty or comment-only text compiles to a null
    // statement, which counts as failure here.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        noteError();
        sqlite3_finalize(statement);
        return nullptr;
    }
    // The counts must match exactly. Example: "where type = 'table' and name = ?" with { table }
    // is 1 against 1. SQLite reports no error for a mismatch, so the message is written directly.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
        m_lastError = QStringLiteral("parameter count mismatch: ") + QString::fromUtf8(sql);
        sqlite3_finalize(statement);
        return nullptr;
    }
    // SQLite parameter indexes start at 1.
    int index = 1;
    for (const Value& value : params) {
        int rc;
        // A Value is either an integer or text. A null QString binds SQL NULL, while an empty but
        // non-null QString binds empty text.
        if (!value.isText()) {
            rc = sqlite3_bind_int64(statement, index, value.integer());
        } else if (value.text().isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            const QByteArray utf8 = value.text().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 goes away
            // at the end of this iteration.
            rc = sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            noteError();
            sqlite3_finalize(statement);
            return nullptr;
        }
        ++index;
    }
    return statement;
}

bool VZDataBaseConnection::exec(const char* sql, Values params)
{
    // The initializer list is turned into a QList, so both overloads share one path.
    return exec(sql, QList<Value>(params));
}

bool VZDataBaseConnection::exec(const char* sql, const QList<Value>& params)
{
    sqlite3_stmt* statement = prepare(sql, std::span<const Value>(params.constData(), params.size()));
    if (!statement)
        return false;
    int rc;
    // Any rows the statement returns are stepped past and dropped; only reaching SQLITE_DONE
    // counts as success.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        noteError();
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

bool VZDataBaseConnection::execScript(const char* sql)
{
    if (!m_db) {
        noteError();
        return false;
    }
    // sqlite3_exec runs the statements in order and stops at the first failure. Earlier statements
    // keep their effects unless a transaction wraps them.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        noteError();
        return false;
    }
    return true;
}

bool VZDataBaseConnection::query(const char* sql, Values params, const std::function<bool(const Row&)>& onRow)
{
    sqlite3_stmt* statement = prepare(sql, std::span<const Value>(params.begin(), params.size()));
    if (!statement)
        return false;
    // One Row serves the whole loop. Each sqlite3_step changes what it reads, and it is dead after
    // finalize.
    const Row row(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!onRow(row)) {
            // Stopping early counts as success, so rc is set to DONE to skip noteError and return
            // true.
            rc = SQLITE_DONE;
            break;
        }
    }
    if (rc != SQLITE_DONE)
        noteError();
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

QString VZDataBaseConnection::queryText(const char* sql, Values params, bool* found)
{
    QString result;
    bool any = false;
    // The callback takes the first row and returns false, so at most one row is stepped. any comes
    // only from a row arriving, so a failed prepare also reads as not found, with a null result.
    query(sql, params, [&](const Row& row) {
        any = true;
        result = row.text(0);
        return false;
    });
    if (found)
        *found = any;
    return result;
}

qint64 VZDataBaseConnection::queryInteger(const char* sql, Values params, bool* found)
{
    qint64 result = 0;
    bool any = false;
    query(sql, params, [&](const Row& row) {
        any = true;
        result = row.integer(0);
        return false;
    });
    if (found)
        *found = any;
    return result;
}

bool VZDataBaseConnection::tableExists(const QString& table)
{
    // count(*) always yields one row, and 0 means no such table. The name is bound, not placed in
    // the SQL text.
    return queryInteger("select count(*) from sqlite_master where type = 'table' and name = ?", { table })
        > 0;
}

bool VZDataBaseConnection::columnExists(const QString& table, const QString& column)
{
    return queryInteger("select count(*) from pragma_table_info(?) where name = ?", { table, column }) > 0;
}

bool VZDataBaseConnection::beginImmediate()
{
    // Takes the write lock now, waiting up to the busy timeout if another connection holds it.
    return exec("begin immediate");
}

bool VZDataBaseConnection::commit()
{
    return exec("commit");
}

void VZDataBaseConnection::rollback()
{
    // Autocommit is on when no transaction is open, for example after a failed begin. The rollback
    // is skipped then, and no error of its own overwrites lastError.
    if (m_db && !sqlite3_get_autocommit(m_db))
        exec("rollback");
}

bool VZDataBaseConnection::isPlainIdentifier(const QString& name)
{
    // Compiled once, on first use; the anchors make the whole name match. "table_1" passes,
    // "1table" and "a-b" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

int VZDataBaseConnection::Row::indexOf(const char* column) const
{
    // Matching ignores case, and the first of duplicate names wins. A missing name gives -1, which
    // text and integer read as null or 0.
    const int count = sqlite3_column_count(m_statement);
    for (int i = 0; i < count; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(m_statement, i), column) == 0)
            return i;
    }
    return -1;
}

bool VZDataBaseConnection::Row::has(const char* column) const
{
    return indexOf(column) >= 0;
}

QString VZDataBaseConnection::Row::text(const char* column) const
{
    return text(indexOf(column));
}

qint64 VZDataBaseConnection::Row::integer(const char* column) const
{
    return integer(indexOf(column));
}

QString VZDataBaseConnection::Row::text(int index) const
{
    // An out-of-range index and a stored NULL both read as a null QString, which stays apart from
    // empty text.
    if (index < 0 || index >= sqlite3_column_count(m_statement)
        || sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return QString();
    // column_text is read before column_bytes, so the byte count is that of the UTF-8 form just
    // produced.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    // An empty stored text stays empty, never nil.
    if (!bytes || size == 0)
        return QStringLiteral("");
    return QString::fromUtf8(bytes, size);
}

qint64 VZDataBaseConnection::Row::integer(int index) const
{
    // An out-of-range index reads 0, and so does a NULL value through sqlite3_column_int64.
    if (index < 0 || index >= sqlite3_column_count(m_statement))
        return 0;
    return sqlite3_column_int64(m_statement, index);
}

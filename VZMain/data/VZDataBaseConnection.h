#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

// One open connection to an SQLite file, closed when the object goes. Every value reaches
// SQL as a bound parameter; identifiers (table and column names) must be plain words.
class VZDataBaseConnection {
public:
    // A bound parameter: text (a null QString binds NULL) or a 64-bit integer.
    class Value {
    public:
        Value(const QString& text)
            : m_isText(true)
            , m_text(text)
        {
        }
        Value(const char* text)
            : Value(QString::fromUtf8(text))
        {
        }
        Value(qint64 integer)
            : m_integer(integer)
        {
        }
        Value(int integer)
            : m_integer(integer)
        {
        }
        bool isText() const { return m_isText; }
        const QString& text() const { return m_text; }
        qint64 integer() const { return m_integer; }

    private:
        bool m_isText = false;
        QString m_text;
        qint64 m_integer = 0;
    };
    using Values = std::initializer_list<Value>;

    // The current row of a query, read by column name. A column the row does not have reads
    // as a null text or 0, so rows of older files lacking a column still read.
    class Row {
    public:
        bool has(const char* column) const;
        QString text(const char* column) const; // NULL gives a null QString
        qint64 integer(const char* column) const;
        QString text(int index) const;
        qint64 integer(int index) const;

    private:
        friend class VZDataBaseConnection;
        explicit Row(sqlite3_stmt* statement)
            : m_statement(statement)
        {
        }
        int indexOf(const char* column) const;
        sqlite3_stmt* m_statement;
    };

    // Waits this long for a lock held by another connection before a statement fails.
    static constexpr int BusyTimeoutMs = 15000; // starved writers under heavy load waited past 5 s

    explicit VZDataBaseConnection(const QString& path);
    ~VZDataBaseConnection();
    VZDataBaseConnection(const VZDataBaseConnection&) = delete;
    VZDataBaseConnection& operator=(const VZDataBaseConnection&) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement to its end; false on any error.
    bool exec(const char* sql, Values params = {});
    // The same with parameters gathered at run time (rows bound through a field table).
    bool exec(const char* sql, const QList<Value>& params);
    // Runs several statements without parameters (schema text); false on the first error.
    bool execScript(const char* sql);
    // Runs a query and calls onRow for each row; onRow returns false to stop early.
    bool query(const char* sql, Values params, const std::function<bool(const Row&)>& onRow);

    // First row's first column; null / 0 when there is no row or on error. `found` tells which.
    QString queryText(const char* sql, Values params = {}, bool* found = nullptr);
    qint64 queryInteger(const char* sql, Values params = {}, bool* found = nullptr);

    bool tableExists(const QString& table);
    bool columnExists(const QString& table, const QString& column);

    // Takes the write lock at once so that a read-then-write cannot interleave with another
    // connection's.
    bool beginImmediate();
    bool commit();
    void rollback();

    // True for names we may place in SQL text: a letter or "_" then letters, digits, "_".
    static bool isPlainIdentifier(const QString& name);

    QString lastError() const { return m_lastError; }

private:
    sqlite3_stmt* prepare(const char* sql, std::span<const Value> params);
    void noteError();

    sqlite3* m_db = nullptr;
    QString m_lastError;
};

// Opens a write transaction on construction and rolls it back on destruction unless committed.
class VZDataBaseTransaction {
public:
    explicit VZDataBaseTransaction(VZDataBaseConnection& connection)
        : m_connection(connection)
        , m_active(connection.beginImmediate())
    {
    }
    ~VZDataBaseTransaction()
    {
        if (m_active)
            m_connection.rollback();
    }
    VZDataBaseTransaction(const VZDataBaseTransaction&) = delete;
    VZDataBaseTransaction& operator=(const VZDataBaseTransaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit()
    {
        if (!m_active)
            return false;
        m_active = false;
        if (m_connection.commit())
            return true;
        m_connection.rollback();
        return false;
    }

private:
    VZDataBaseConnection& m_connection;
    bool m_active;
};

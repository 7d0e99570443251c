/*
 * Exercises VZDataBaseConnection on a fresh SQLite file for each test, covering bound parameters,
 * 64-bit integers, missing columns, error reporting, transactions, locking between connections and
 * identifier checks. Each test opens its own connection on path() after init() has recreated table
 * t, so tests share only the temporary folder.
 */
#include "data/VZDataBaseConnection.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <thread>

class tst_database_connection : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so every test uses the same folder, and init() replaces
    // only the database file inside it.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("t.sqlite")); }

private slots:
    // Runs before every test row. Deleting the file before creating t gives each case an empty
    // table with the same two columns.
    void init()
    {
        QFile::remove(path());
        VZDataBaseConnection db(path());
        QVERIFY(db.execScript("create table t (s text, n integer)"));
    }

    void boundValuesAreStoredLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << "It's \"quoted\"";
        QTest::newRow("sql") << "x'); drop table t; --";
        QTest::newRow("question mark") << "why?";
        QTest::newRow("cjk") << "海贼王";
        // A NUL in the middle checks that the whole string is bound by its length and not cut at
        // the first zero.
        QTest::newRow("nul inside") << QString("a") + QChar(0) + "b";
        QTest::newRow("empty") << "";
        // A null QString must come back null and not empty. QString equality treats the two as
        // equal, so the isNull comparison in the test is what tells them apart.
        QTest::newRow("nil") << QString();
    }
    void boundValuesAreStoredLiterally()
    {
        QFETCH(QString, text);
        VZDataBaseConnection db(path());
        QVERIFY(db.exec("insert into t (s, n) values (?, ?)", { text, qint64(1) }));
        QVERIFY(db.tableExists("t"));
        bool found = false;
        // found reports whether any row came back, which separates a stored NULL from no row at
        // all.
        const QString back = db.queryText("select s from t where n = ?", { 1 }, &found);
        QVERIFY(found);
        QCOMPARE(back, text);
        QCOMPARE(back.isNull(), text.isNull());
    }

    void integersKeep64Bits_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::newRow("after 2038") << qint64(4102444800); // 2100-01-01
        QTest::newRow("max") << std::numeric_limits<qint64>::max();
        QTest::newRow("negative") << qint64(-5000000000);
    }
    void integersKeep64Bits()
    {
        QFETCH(qint64, value);
        VZDataBaseConnection db(path());
        QVERIFY(db.exec("insert into t (n) values (?)", { value }));
        qint64 back = 0;
        QVERIFY(db.query("select * from t", {}, [&](const VZDataBaseConnection::Row& row) {
            // Row::integer must return the full qint64 for the values above and below the 32-bit
            // range.
            back = row.integer("n");
            return true;
        }));
        QCOMPARE(back, value);
    }

    void missingColumnReadsEmpty()
    {
        VZDataBaseConnection db(path());
        QVERIFY(db.exec("insert into t (s, n) values ('a', 1)"));
        int rows = 0;
        db.query("select * from t", {}, [&](const VZDataBaseConnection::Row& row) {
            ++rows;
            // For a column the row lacks, has() must be false, text() null and integer() 0; if any
            // of these fails, the callback returns false.
            if (row.has("absent") || !row.text("absent").isNull() || row.integer("absent") != 0)
                return false;
            return true;
        });
        QCOMPARE(rows, 1);
        QVERIFY(db.columnExists("t", "n"));
        QVERIFY(!db.columnExists("t", "absent"));
        // A table that does not exist also answers false instead of raising an error.
        QVERIFY(!db.columnExists("nosuch", "n"));
    }

    void errorsAnswerFalse()
    {
        VZDataBaseConnection db(path());
        QVERIFY(!db.exec("select * from nosuch"));
        QVERIFY(!db.lastError().isEmpty());
        // Wrong parameter count is refused instead of binding NULL for the rest.
        QVERIFY(!db.exec("insert into t (s, n) values (?, ?)", { "only one" }));
        // A count of 0 shows that the refused insert wrote nothing.
        QCOMPARE(db.queryInteger("select count(*) from t"), 0);
        // The parent folders do not exist, so opening fails. Queries on this connection then
        // return null text, and found, which started as true, is cleared.
        VZDataBaseConnection bad(m_dir.filePath("no/such/folder/x.sqlite"));
        QVERIFY(!bad.isOpen());
        bool found = true;
        QVERIFY(bad.queryText("select 1", {}, &found).isNull());
        QVERIFY(!found);
    }

    void uncommittedTransactionRollsBack()
    {
        VZDataBaseConnection db(path());
        {
            // This transaction leaves scope without commit(), so its insert is rolled back and the
            // count below is 0.
            VZDataBaseTransaction transaction(db);
            QVERIFY(transaction.isActive());
            QVERIFY(db.exec("insert into t (n) values (1)"));
        }
        QCOMPARE(db.queryInteger("select count(*) from t"), 0);
        {
            VZDataBaseTransaction transaction(db);
            QVERIFY(db.exec("insert into t (n) values (1)"));
            QVERIFY(transaction.commit());
        }
        QCOMPARE(db.queryInteger("select count(*) from t"), 1);
    }

    void writerWaitsForAnotherConnectionsLock()
    {
        // holder keeps an uncommitted write open. The second connection's insert must wait for the
        // lock and succeed after the commit, not fail at once.
        VZDataBaseConnection holder(path());
        VZDataBaseTransaction held(holder);
        QVERIFY(held.isActive());
        QVERIFY(holder.exec("insert into t (n) values (1)"));
        std::atomic<bool> ok = false;
        std::thread other([&] {
            VZDataBaseConnection db(path());
            ok = db.exec("insert into t (n) values (2)");
        });
        // The pause gives the other thread time to reach the held lock before it is released.
        QThread::msleep(200);
        QVERIFY(held.commit());
        other.join();
        QVERIFY(ok);
        QCOMPARE(holder.queryInteger("select count(*) from t"), 2);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("word") << "yuanName" << true;
        QTest::newRow("underscore") << "_a1" << true;
        QTest::newRow("digit first") << "1a" << false;
        QTest::newRow("space") << "a b" << false;
        // Separators and spaces make a name not plain, so it cannot be pasted into SQL as an
        // identifier.
        QTest::newRow("injection") << "t; drop table t" << false;
        QTest::newRow("empty") << "" << false;
    }
    void identifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(VZDataBaseConnection::isPlainIdentifier(name), plain);
    }
};

QTEST_GUILESS_MAIN(tst_database_connection)
#include "tst_database_connection.moc"

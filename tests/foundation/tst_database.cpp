/*
 * Exercises VZDataBase, the comicSQ table of viewed and favourite titles. init deletes the
 * database file and clears the sort setting, so every test starts at first use. The title helper
 * builds rows, urls lists them in result order, and rowCount opens its own VZDataBaseConnection on
 * the same file, so counts come from the file itself and not from VZDataBase. The tests cover
 * creating the file from an initial copy, saves keyed by detail URL, literal storage of text,
 * 64-bit times, the history cap, sort orders, migration of an older file, column-name checks and
 * saves from many threads.
 */
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "data/VZDataBaseConnection.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"

#include <QFile>
#include <QTest>

#include <latch>
#include <thread>

namespace {

// Defaults: name "t", look time 0 and collect 0. Collect 1 marks a favourite and 0 a history
// entry, as the cap and delete tests show.
VZListModel title(
    const QString& url, const QString& name = QStringLiteral("t"), qint64 lookTime = 0, qint64 collect = 0)
{
    VZListModel m;
    m.vzcomic_Detail_Url = url;
    m.vzcomic_Name = name;
    m.vzlook_Time = lookTime;
    m.collect = collect;
    return m;
}

// Keeps the order the query returned, so comparing lists also checks sorting.
QStringList urls(const VZDataBase::ListModels& models)
{
    QStringList out;
    for (const auto& m : models)
        out << m->vzcomic_Detail_Url;
    return out;
}

// The table name is formatted straight into the SQL text, so only a plain table name belongs here.
qint64 rowCount(const QString& table = QStringLiteral("comicSQ"))
{
    VZDataBaseConnection db(VZDataBase::VZ_Class_DocumentDirPath());
    return db.queryInteger(QStringLiteral("select count(*) from %1").arg(table).toUtf8().constData());
}

// Puts an older database file in place of the current one.
void installOldFile()
{
    // QVERIFY in a void helper returns only from the helper, so a failed load is recorded but the
    // calling test goes on.
    QFile fixture(QStringLiteral(KESTRELLE_FIXTURES_DIR "/database/comicSQ-old.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    VZDataBaseConnection db(VZDataBase::VZ_Class_DocumentDirPath());
    QVERIFY(db.execScript(fixture.readAll().constData()));
}

} // namespace

// A single TestHome lives as long as the test object, so every test shares one home directory and
// init resets only the database file and the sort key.
class tst_database : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init()
    {
        // Without the file, the next VZDataBase call has to take the first-use path.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        KSUserDefaults::standard().removeObjectForKey(VZDefault_Sort_Collect_Refresh);
    }

    void firstUseCopiesTheInitialFile()
    {
        const QString path = VZDataBase::VZ_Class_DocumentDirPath();
        QVERIFY(!QFile::exists(path));
        // The first read is what creates the file, even though it returns no rows.
        QVERIFY(VZDataBase::VZ_Class_GetComicSQAllArr().isEmpty());
        QVERIFY(QFile::exists(path));
        VZDataBaseConnection db(path);
        for (const auto& column : VZDataBase::comicColumns())
            QVERIFY2(db.columnExists("comicSQ", column.name), column.name);
        // The copy must be writable even though resources are read-only.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("u")));
        // Counted through a separate connection, so the row was really written to the file.
        QCOMPARE(rowCount(), 1);
    }

    void uncopiableInitialFileStillGivesTheTable_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a database") << QByteArray("garbage");
    }
    // prepareFile must still leave a usable comicSQ table when the initial file is missing or is
    // not a database.
    void uncopiableInitialFileStillGivesTheTable()
    {
        QFETCH(QByteArray, initial);
        const QString initialPath = m_home.path() + "/initial.sqlite";
        QFile::remove(initialPath);
        if (!initial.isNull()) {
            QFile file(initialPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(initial) == initial.size());
        }
        const QString path = VZDataBase::VZ_Class_DocumentDirPath();
        // The initial copy is passed explicitly here, instead of the resource used on first use.
        QVERIFY(VZDataBase::prepareFile(path, initialPath));
        VZDataBaseConnection db(path);
        for (const auto& column : VZDataBase::comicColumns())
            QVERIFY2(db.columnExists("comicSQ", column.name), column.name);
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("u")));
        QCOMPARE(rowCount(), 1);
    }

    void fileWithoutTheTableGainsItOnSave()
    {
        // A zero-length file opens as an empty database with no tables, so the table is created
        // only when the first save happens.
        QFile empty(VZDataBase::VZ_Class_DocumentDirPath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(VZDataBase::VZ_Class_GetComicSQAllArr().isEmpty());
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("u", "n", 5, 1)));
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQAllArr()), QStringList { "u" });
    }

    // A second save of the same URL updates the existing row. Name, cover, author and class id
    // keep their first values; reading state, time, collect, look type and source name take the
    // new ones.
    void saveTwiceKeepsFirstNameAndCover()
    {
        VZListModel first = title("http://site/1", "海贼王", 100);
        first.vzcomic_Img = "cover1";
        first.vzcomic_Author = "尾田";
        first.vzclassId = 7;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(first));

        VZListModel second = title("http://site/1", "Other name", 200, 1);
        second.vzcomic_Img = "cover2";
        second.vzclassId = 8;
        second.vzchapterSelectName = "第2话";
        second.vzpageSelectNum = 12;
        second.vzLookType = 1;
        second.vzconfigName = "源";
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(second));

        QCOMPARE(rowCount(), 1);
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(title("http://site/1"));
        QCOMPARE(stored->vzcomic_Name, QString("海贼王"));
        QCOMPARE(stored->vzcomic_Img, QString("cover1"));
        QCOMPARE(stored->vzcomic_Author, QString("尾田"));
        QCOMPARE(stored->vzclassId, 7);
        // The sort letter comes from the kept first name: 海贼王 gives "h", as in the sortLetters
        // rows.
        QCOMPARE(stored->vzsort_name, QString("h"));
        QCOMPARE(stored->vzchapterSelectName, QString("第2话"));
        QCOMPARE(stored->vzpageSelectNum, 12);
        QCOMPARE(stored->vzlook_Time, 200);
        QCOMPARE(stored->collect, 1);
        QCOMPARE(stored->vzLookType, 1);
        QCOMPARE(stored->vzconfigName, QString("源"));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbModel(title("http://site/1")), QString("海贼王"));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(title("http://site/1")), 1);
        // An unknown URL gives a null name and a collect value of 0, not an error.
        QVERIFY(VZDataBase::VZ_Class_SelectComicDbModel(title("http://site/none")).isNull());
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(title("http://site/none")), 0);
    }

    void rowWithoutNameIsNotDuplicated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("nil") << QString();
    }
    // Rows match on URL even when the name is empty or null, so a second save updates the time to
    // 2 and adds no row.
    void rowWithoutNameIsNotDuplicated()
    {
        QFETCH(QString, name);
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("u", name, 1)));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("u", name, 2)));
        QCOMPARE(rowCount(), 1);
        QCOMPARE(VZDataBase::VZ_Class_GetComicSQOneModel(title("u"))->vzlook_Time, 2);
    }

    void textIsStoredLiterally()
    {
        // Quotes, a semicolon, a comment marker and '?' must round-trip unchanged, both in text
        // fields and in the URL used as the key.
        const QString hostile = "x'); drop table comicSQ; -- \"q\" ?";
        VZListModel m = title("http://site/?a='1'&b=\"2\"", hostile);
        m.vzcomic_Intro = hostile;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(m));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(m));
        QCOMPARE(rowCount(), 1);
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(m);
        QCOMPARE(stored->vzcomic_Name, hostile);
        QCOMPARE(stored->vzcomic_Intro, hostile);
        QCOMPARE(stored->vzcomic_Detail_Url, m.vzcomic_Detail_Url);
        // A field never set reads back as null, not as an empty string.
        QVERIFY(stored->vzcomic_Author.isNull());
    }

    void timesAfter2038Survive()
    {
        // This value is greater than 2147483647, the largest signed 32-bit number, so it overflows
        // a 32-bit time; 2000000000 below still fits.
        const qint64 in2100 = 4102444800;
        VZListModel late = title("late", "a", in2100, 1);
        late.stime = in2100;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(late));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("early", "b", 2000000000, 1)));
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(title("late"));
        QCOMPARE(stored->vzlook_Time, in2100);
        QCOMPARE(stored->stime, in2100);
        // The list is ordered by look time with the newest first, so the larger value must come
        // first.
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQAllArr()), (QStringList { "late", "early" }));
    }

    void historyIsCappedAt100()
    {
        // One favourite plus 101 history saves plus one more favourite. Only history is capped at
        // 100, so h0 (time 1000, the oldest) is dropped: 100 + 2 = 102 rows.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("fav-old", "f", 1, 1)));
        for (int i = 0; i < 101; ++i)
            QVERIFY(VZDataBase::VZ_Class_InsertComicDbModel(title(QString("h%1").arg(i), "h", 1000 + i)));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("fav-new", "f", 5000, 1)));
        const QStringList all = urls(VZDataBase::VZ_Class_GetComicSQAllArr());
        QCOMPARE(all.size(), 102);
        QVERIFY(!all.contains("h0"));
        QVERIFY(all.contains("h1") && all.contains("h100"));
        QVERIFY(all.contains("fav-old") && all.contains("fav-new"));

        // Deleting browse history removes every collect-0 row; the favourites remain, newest look
        // time first (5000 before 1).
        QVERIFY(VZDataBase::VZ_Class_DeleteComicDbBrowseModel());
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQAllArr()), (QStringList { "fav-new", "fav-old" }));
        QVERIFY(VZDataBase::VZ_Class_DeleteComicDbOneModel(title("fav-new")));
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQAllArr()), QStringList { "fav-old" });
    }

    // Setting 0 sorts by update text, newest first; 1 by look time, newest first; 2 by save order;
    // 3 by sort letter ascending. With 4 or -1, no list is returned at all.
    void favouritesFollowTheSortSetting_data()
    {
        QTest::addColumn<qint64>("order");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("novels");
        QTest::addColumn<QStringList>("comics");
        QTest::newRow("0 update text") << qint64(0) << QStringList { "b", "c", "nameless", "a" }
                                       << QStringList { "nameless" } << QStringList { "b", "c", "a" };
        QTest::newRow("1 reading time") << qint64(1) << QStringList { "nameless", "c", "a", "b" }
                                        << QStringList { "nameless" } << QStringList { "c", "a", "b" };
        QTest::newRow("2 stored") << qint64(2) << QStringList { "a", "b", "c", "nameless" }
                                  << QStringList { "nameless" } << QStringList { "a", "b", "c" };
        // Sort letters "1" (1984), "b" (Bleach), "d" (斗罗大陆) and "z" (no name) give c, b, a,
        // nameless.
        QTest::newRow("3 sort letter") << qint64(3) << QStringList { "c", "b", "a", "nameless" }
                                       << QStringList { "nameless" } << QStringList { "c", "b", "a" };
        QTest::newRow("4 none") << qint64(4) << QStringList {} << QStringList {} << QStringList {};
        QTest::newRow("-1 none") << qint64(-1) << QStringList {} << QStringList {} << QStringList {};
    }
    void favouritesFollowTheSortSetting()
    {
        QFETCH(qint64, order);
        QFETCH(QStringList, all);
        QFETCH(QStringList, novels);
        // Novels are the type 2 rows; comics are types 0 and 1. The history row is in no list.
        QFETCH(QStringList, comics);
        struct Row {
            const char* url;
            QString name;
            const char* update;
            qint64 lookTime;
            qint64 type;
        };
        const Row rows[] = {
            { "a", "斗罗大陆", "2023-01-01 10:00", 20, 0 },
            { "b", "Bleach", "2024-05-01 10:00", 10, 1 },
            { "c", "1984", "2024-01-01 10:00", 30, 0 },
            { "nameless", QString(), "2023-06-01 10:00", 40, 2 },
        };
        for (const Row& r : rows) {
            VZListModel m = title(r.url, r.name, r.lookTime, 1);
            m.vzcomic_Update = r.update;
            m.type = r.type;
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(m));
        }
        // A collect-0 row, which must not appear in any favourites list.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("history", "x", 99, 0)));
        KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, order);
        QCOMPARE(urls(VZDataBase::VZ_Class_GetAllCollectArr()), all);
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQCollectBookArr()), novels);
        QCOMPARE(urls(VZDataBase::VZ_Class_GetComicSQCollectArr()), comics);
    }

    // An asked type of 2 is kept and an asked type of 0 is taken from the row. A non-empty asked
    // update text wins over the stored one, and an empty one falls back to it. The name always
    // comes from the row.
    void readingOneTitle_data()
    {
        QTest::addColumn<qint64>("askedType");
        QTest::addColumn<QString>("askedUpdate");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("update");
        QTest::newRow("type 2 kept") << qint64(2) << QString() << qint64(2) << "stored";
        QTest::newRow("type 0 from row") << qint64(0) << QString() << qint64(1) << "stored";
        QTest::newRow("update text given") << qint64(0) << "given" << qint64(1) << "given";
        QTest::newRow("empty update text") << qint64(0) << "" << qint64(1) << "stored";
    }
    void readingOneTitle()
    {
        QFETCH(qint64, askedType);
        QFETCH(QString, askedUpdate);
        QFETCH(qint64, type);
        QFETCH(QString, update);
        VZListModel stored = title("u", "n", 1);
        stored.type = 1;
        stored.vzcomic_Update = "stored";
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(stored));
        VZListModel asked = title("u", QString());
        asked.type = askedType;
        asked.vzcomic_Update = askedUpdate;
        const auto read = VZDataBase::VZ_Class_GetComicSQOneModel(asked);
        QCOMPARE(read->type, type);
        QCOMPARE(read->vzcomic_Update, update);
        QCOMPARE(read->vzcomic_Name, QString("n"));
    }

    // For an unknown URL none of the asked fields are copied: the result equals a
    // default-constructed model.
    void unknownTitleReadsAsEmptyRecord()
    {
        VZListModel asked = title("nowhere", "n", 5);
        asked.type = 2;
        QVERIFY(*VZDataBase::VZ_Class_GetComicSQOneModel(asked) == VZListModel());
    }

    // Han names give a lower-case Latin letter, and Latin names are lower-cased with diacritics
    // stripped. Digits and punctuation signs are returned as they are, and an empty or null name
    // sorts last as "z".
    void sortLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("han") << "海贼王"
                             << "h";
        QTest::newRow("latin") << "One Piece"
                               << "o";
        QTest::newRow("empty") << ""
                               << "z";
        QTest::newRow("nil") << QString() << "z";
        QTest::newRow("digit") << "3月的狮子"
                               << "3";
        QTest::newRow("tone mark first") << "鹅毛"
                                         << "e";
        QTest::newRow("diacritic") << "Ångström"
                                   << "a";
        QTest::newRow("sign") << "《海贼王》"
                              << "《";
    }
    void sortLetters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(VZDataBase::VZ_Class_etChineseFirstWord(name), letter);
    }

    void oldFileGainsColumns_data()
    {
        QTest::addColumn<int>("firstOperation");
        QTest::newRow("favourite look-up") << 0;
        QTest::newRow("save of the stored title") << 1;
        QTest::newRow("save of a new title") << 2;
    }
    // Any of the three first operations on an older file must add the yuanName and lookType
    // columns before it runs.
    void oldFileGainsColumns()
    {
        QFETCH(int, firstOperation);
        installOldFile();
        VZListModel known = title("http://site/1", "ignored", 1700000000, 1);
        known.vzconfigName = "源A";
        known.vzLookType = 1;
        switch (firstOperation) {
        case 0:
            // The old file already holds this URL as a favourite.
            QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(known), 1);
            break;
        case 1:
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(known));
            break;
        case 2:
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title("http://site/2", "新")));
            break;
        }
        VZDataBaseConnection db(VZDataBase::VZ_Class_DocumentDirPath());
        QVERIFY(db.columnExists("comicSQ", "yuanName"));
        QVERIFY(db.columnExists("comicSQ", "lookType"));
        // Rows written before the columns existed survive and read with the new columns empty.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(known));
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(known);
        // The old row's name wins over "ignored", by the keep-first-name rule.
        QCOMPARE(stored->vzcomic_Name, QString("海贼王"));
        QCOMPARE(stored->vzconfigName, QString("源A"));
        QCOMPARE(stored->vzLookType, 1);
    }

    // Adding a column that already exists still succeeds, so repeated migrations are harmless. A
    // name containing spaces or a semicolon is refused, and so is an unknown table; the table
    // survives both.
    void columnNamesMustBePlain()
    {
        QVERIFY(VZDataBase::VZ_Class_InsterTableColumn("extra", "comicSQ", "text"));
        QVERIFY(VZDataBase::VZ_Class_InsterTableColumn("extra", "comicSQ", "text"));
        QVERIFY(!VZDataBase::VZ_Class_InsterTableColumn("x text; drop table comicSQ", "comicSQ", "text"));
        QVERIFY(!VZDataBase::VZ_Class_InsterTableColumn("y", "nosuch", "text"));
        VZDataBaseConnection db(VZDataBase::VZ_Class_DocumentDirPath());
        QVERIFY(db.columnExists("comicSQ", "extra"));
        QVERIFY(db.tableExists("comicSQ"));
    }

    void concurrentSavesOfATitleLeaveOneRow()
    {
        // Every thread saves the same titles in the same order, so each first save is a race.
        VZDataBase::VZ_Class_GetComicSQFilePath();
        const int titles = 80;
        // The latch holds all six threads until each has arrived, so their saves start together.
        std::latch start(6);
        std::vector<std::thread> threads;
        // QTest macros are not used on the worker threads; they count failures atomically, and the
        // main thread checks the total.
        std::atomic<int> failures = 0;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < titles; ++i) {
                    if (!VZDataBase::VZ_Class_UpdateComicDbModel(title(QString::number(i), QString(), t, 1)))
                        ++failures;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        // Six threads each saved the same 80 URLs, but each URL must leave exactly one row.
        QCOMPARE(rowCount(), titles);
    }

    // No warm-up and no latch: file creation and the first saves race, and each of the six
    // distinct URLs must still be stored.
    void concurrentFirstUseKeepsEverySave()
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([t] { VZDataBase::VZ_Class_UpdateComicDbModel(title(QString::number(t))); });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(rowCount(), 6);
    }
};

QTEST_GUILESS_MAIN(tst_database)
#include "tst_database.moc"

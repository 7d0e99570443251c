/*
 * Tests the download and chapter-folder queries of VZDataBase through its static functions, on a
 * database file that init() deletes before each test. Helpers build chapter and title models from
 * urls, a vz_loc value and a download state. The tests cover reads of missing tables, the upsert
 * of a queued chapter, ordering and filtering of selections, removals, adding classId to an older
 * download table, the folder-path upsert, and six threads queuing the same chapters.
 */
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "data/VZDataBaseConnection.h"

#include <QFile>
#include <QTest>

#include <latch>
#include <thread>

namespace {

// Derives the chapter name and title name from the urls, so a read-back comparison also checks
// those stored text fields.
VZChapterModel chapter(const QString& url, const QString& comicUrl, qint64 loc, qint64 state)
{
    VZChapterModel m;
    m.vzchapter_Url = url;
    m.vzchapter_Name = url + QStringLiteral(" name");
    m.vz_comicUrl = comicUrl;
    m.vz_comicName = comicUrl + QStringLiteral(" title");
    m.vz_loc = loc;
    m.vzload_State = state;
    return m;
}

VZListModel title(const QString& url)
{
    VZListModel m;
    m.vzcomic_Detail_Url = url;
    return m;
}

// Reduces selected models to their chapter urls, so QCOMPARE can check both membership and order.
QStringList chapterUrls(const VZDataBase::ChapterModels& models)
{
    QStringList out;
    for (const auto& m : models)
        out << m->vzchapter_Url;
    return out;
}

} // namespace

class tst_database_downloads : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    // Deleting the file means each test starts with no tables, which lets missingTablesReadEmpty
    // see reads of tables that do not exist.
    void init() { QFile::remove(VZDataBase::VZ_Class_DocumentDirPath()); }

    void missingTablesReadEmpty()
    {
        QVERIFY(VZDataBase::VZ_Class_selectAllDownTableChapterArr().isEmpty());
        QVERIFY(VZDataBase::VZ_Class_selectDownComicUrl().isEmpty());
        QVERIFY(VZDataBase::VZ_Class_selectChapterName(chapter("c", "A", 0, 1)).isNull());
        // Even with no table, selectDownChapter returns a model that equals a default
        // VZChapterModel.
        QVERIFY(*VZDataBase::VZ_Class_selectDownChapter(chapter("c", "A", 0, 1)) == VZChapterModel());
        QVERIFY(VZDataBase::VZ_Class_selectChapterPath(title("A")).isNull());
    }

    void queuingTwiceKeepsOneRowWithTheLastState()
    {
        VZChapterModel m = chapter("http://site/1/1", "http://site/1", 0, 1);
        m.vzstart_Num = 1;
        // A value above the 32-bit range checks that vzend_Num is stored as 64 bits.
        m.vzend_Num = 4102444800;
        m.vzconfigUrl = "http://img/";
        m.vz_filedUrl = "Download/7/海贼王/第1话";
        m.vzclassId = 7;
        // vzchapter_Domain is not kept by the table, so the expected read-back below clears it.
        m.vzchapter_Domain = "not stored";
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(m));
        m.vzload_State = 2;
        // The second update for the same chapter url replaces the state to 2 and does not add a
        // row.
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(m));
        const auto all = VZDataBase::VZ_Class_selectAllDownTableChapterArr();
        QCOMPARE(all.size(), 1);
        VZChapterModel expected = m;
        expected.vzchapter_Domain = QString();
        QVERIFY(*all.first() == expected);
        QVERIFY(*VZDataBase::VZ_Class_selectDownChapter(m) == expected);
        QCOMPARE(VZDataBase::VZ_Class_selectChapterName(m), m.vzchapter_Name);
    }

    void chapterWithoutNameIsNotDuplicated()
    {
        VZChapterModel m = chapter("c", "A", 0, 1);
        m.vzchapter_Name = QString();
        // The chapter has a null name, yet the second upsert must still match the first row,
        // leaving one row.
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(m));
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(m));
        QCOMPARE(VZDataBase::VZ_Class_selectAllDownTableChapterArr().size(), 1);
    }

    void selectionsAndRemovals()
    {
        // Rows of titles A, B, A in table order; chapter order differs from table order.
        QVERIFY(VZDataBase::VZ_Class_insertDownChapter(chapter("a2", "A", 2, 2)));
        QVERIFY(VZDataBase::VZ_Class_insertDownChapter(chapter("b0", "B", 0, 1)));
        QVERIFY(VZDataBase::VZ_Class_insertDownChapter(chapter("a0", "A", 0, 1)));
        QVERIFY(VZDataBase::VZ_Class_insertDownChapter(chapter("a1", "A", 1, 2)));

        // Title urls come back once each, in order of first appearance: A, then B.
        QCOMPARE(VZDataBase::VZ_Class_selectDownComicUrl(), (QStringList { "A", "B" }));
        // A's chapters come back sorted by vz_loc (0, 1, 2), although the table holds them as a2,
        // a0, a1.
        QCOMPARE(chapterUrls(VZDataBase::VZ_Class_selectDownChapterArr(title("A"))),
            (QStringList { "a0", "a1", "a2" }));
        // Only A's rows in state 2 count as finished here.
        QCOMPARE(chapterUrls(VZDataBase::VZ_Class_selectFinishedDownChapterArr(title("A"))),
            (QStringList { "a1", "a2" }));
        // Rows in state 1 from every title, in table order: b0, then a0.
        QCOMPARE(
            chapterUrls(VZDataBase::VZ_Class_selectAllDowningChapterArr()), (QStringList { "b0", "a0" }));

        // Only the state-1 rows are removed, so a2 and a1 remain in table order.
        QVERIFY(VZDataBase::VZ_Class_RemoveAllDownArr());
        QCOMPARE(
            chapterUrls(VZDataBase::VZ_Class_selectAllDownTableChapterArr()), (QStringList { "a2", "a1" }));
        // The row is matched by chapter url, because the vz_loc and state passed here differ from
        // the stored ones.
        QVERIFY(VZDataBase::VZ_Class_RemoveDownChapter(chapter("a2", "A", 0, 0)));
        QCOMPARE(chapterUrls(VZDataBase::VZ_Class_selectAllDownTableChapterArr()), QStringList { "a1" });
        QVERIFY(VZDataBase::VZ_Class_insertDownChapter(chapter("b1", "B", 1, 2)));
        // The match is by title url, so every A chapter goes whatever chapter url is passed.
        QVERIFY(VZDataBase::VZ_Class_RemoveOneComicAllDown(chapter("whatever", "A", 0, 0)));
        QCOMPARE(chapterUrls(VZDataBase::VZ_Class_selectAllDownTableChapterArr()), QStringList { "b1" });
        QVERIFY(VZDataBase::VZ_Class_RemoveAllDownTable());
        QVERIFY(VZDataBase::VZ_Class_selectAllDownTableChapterArr().isEmpty());
    }

    void oldDownloadTableGainsClassId()
    {
        {
            // Creates a download table without a classId column, plus one old row, before
            // VZDataBase touches the file.
            VZDataBaseConnection db(VZDataBase::VZ_Class_GetComicSQFilePath());
            QVERIFY(
                db.execScript("create table downloadTable (comicName text, comicUrl text, chapterName text, "
                              "chapterPreUrl text, chapterUrl text, filedUrl text, chapterState integer, "
                              "chapterStart integer, chapterEnd integer, chapterLoc integer);"
                              "insert into downloadTable (chapterUrl, chapterState) values ('old', 2);"));
        }
        VZChapterModel m = chapter("new", "A", 0, 1);
        m.vzclassId = 9;
        // The update must still store classId 9 for the new row, and the old row must stay
        // readable.
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(m));
        QCOMPARE(VZDataBase::VZ_Class_selectDownChapter(m)->vzclassId, 9);
        QCOMPARE(VZDataBase::VZ_Class_selectDownChapter(chapter("old", "", 0, 0))->vzload_State, 2);
    }

    void chapterFolderUpsert()
    {
        VZListModel m = title("A");
        m.vzcomic_Name = "海贼王";
        m.vzclassId = 7;
        m.vzChapterPath = "Download/7/海贼王";
        QVERIFY(VZDataBase::VZ_Class_UpdateChapterTable(m));
        m.vzChapterPath = "Download/7/海贼王2";
        // A second update for the same title replaces the path; the count below confirms a single
        // row.
        QVERIFY(VZDataBase::VZ_Class_UpdateChapterTable(m));
        QCOMPARE(VZDataBase::VZ_Class_selectChapterPath(m), QString("Download/7/海贼王2"));
        {
            VZDataBaseConnection db(VZDataBase::VZ_Class_DocumentDirPath());
            QCOMPARE(db.queryInteger("select count(*) from chapterTable"), 1);
        }
        QVERIFY(VZDataBase::VZ_Class_RemoveChapterTable(m));
        QVERIFY(VZDataBase::VZ_Class_selectChapterPath(m).isNull());
    }

    void concurrentQueuingOfAChapterLeavesOneRow()
    {
        // The table exists before the threads start, so the threads compete only in their upserts.
        QVERIFY(VZDataBase::VZ_Class_CreateDownTable());
        const int chapters = 80;
        // The latch releases all six threads together, so their upserts of the same 80 chapter
        // urls overlap.
        std::latch start(6);
        std::vector<std::thread> threads;
        std::atomic<int> failures = 0;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < chapters; ++i) {
                    if (!VZDataBase::VZ_Class_UpdateDownChapter(chapter(QString::number(i), "A", i, 1)))
                        ++failures;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        // Six threads each write all 80 chapters, yet each chapter ends up with exactly one row.
        QCOMPARE(VZDataBase::VZ_Class_selectAllDownTableChapterArr().size(), chapters);
    }
};

QTEST_GUILESS_MAIN(tst_database_downloads)
#include "tst_database_downloads.moc"

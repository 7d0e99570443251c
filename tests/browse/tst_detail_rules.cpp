/*
 * Tests the detail-page rules: merging fetched detail text into a title record, the update label,
 * and which chapter the read button and row taps open. It also covers adding and removing a
 * favourite, with its database rows, chapter-cache file and library backups. A VZRouter built from
 * logging lambdas stands in for the backup and download-removal services, so tests check which
 * were asked for and in what order. init clears that log and removes the database file. The last
 * test installs the application's routes with a temporary cloud folder to check the real backup
 * file.
 */
#include "TestHome.h"
#include "browse/detail/VZChapterListCache.h"
#include "browse/detail/VZDetailMerge.h"
#include "browse/detail/VZFavouriteScript.h"
#include "browse/detail/VZReadIndex.h"
#include "data/VZDataBase.h"
#include "library/VZiCloudHandle.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each URL is the name under a fixed local host, so chapters differ by URL only when their names
// differ.
QList<VZChapterModelPtr> chapters(const QStringList& names)
{
    QList<VZChapterModelPtr> out;
    for (const QString& name : names) {
        auto c = std::make_shared<VZChapterModel>();
        c->vzchapter_Name = name;
        c->vzchapter_Url = QStringLiteral("http://127.0.0.1/") + name;
        out << c;
    }
    return out;
}

// Filled only by the routes that m_router installs.
struct CloudLog {
    QStringList files; // cloud copies asked for, in call order
    QStringList removed; // chapters handed to the download queue
};

} // namespace

class tst_detail_rules : public QObject {
    Q_OBJECT
    TestHome m_home;
    // Cleared in init and again before each checked step, so it holds only the calls made by that
    // step.
    CloudLog m_log;
    // The favourite button's library services, logged instead of run.
    VZRouter m_router { [this] {
        VZRoutes routes;
        routes.backupTitles = [this] { m_log.files << QStringLiteral("ldata.txt"); };
        routes.backupDownloads = [this] { m_log.files << QStringLiteral("ddata.txt"); };
        routes.removeTitleDownloads
            = [this](const VZChapterModelPtr& c) { m_log.removed << c->vzchapter_Name; };
        return routes;
    }() };

private slots:
    void init()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        m_log = {};
    }

    // Only real texts from the detail page replace what the record holds.
    void mergeDetail_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "新简介"
                              << "新简介";
        // Empty, absent, "null" and "(null)" all count as no value and keep "旧"; only an exact
        // placeholder is rejected, so "null pointer" replaces it.
        QTest::newRow("empty") << ""
                               << "旧";
        QTest::newRow("absent") << QString() << "旧";
        QTest::newRow("null") << "null"
                              << "旧";
        QTest::newRow("(null)") << "(null)"
                                << "旧";
        QTest::newRow("null in a sentence") << "null pointer"
                                            << "null pointer";
    }
    void mergeDetail()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        VZListModel title;
        title.vzcomic_Intro = title.vzcomic_Author = title.vzcomic_Update = QStringLiteral("旧");
        VZDetailModel detail;
        detail.vzcomic_Intro = detail.vzcomic_Author = detail.vzcomic_Update = answer;
        VZDetailMerge::mergeDetail(title, detail);
        QCOMPARE(title.vzcomic_Intro, expected);
        QCOMPARE(title.vzcomic_Author, expected);
        QCOMPARE(title.vzcomic_Update, expected);
    }

    void updateText_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("expected");
        // State "1" gives 已完结 whatever the update text is; otherwise the update text shows, or 未知
        // when it is empty or "(null)".
        QTest::newRow("finished wins") << "1"
                                       << "2024-01-02"
                                       << "已完结";
        QTest::newRow("update text") << ""
                                     << "2024-01-02"
                                     << "2024-01-02";
        QTest::newRow("no update") << ""
                                   << ""
                                   << "未知";
        QTest::newRow("null update") << "0"
                                     << "(null)"
                                     << "未知";
    }
    void updateText()
    {
        QFETCH(QString, state);
        QFETCH(QString, update);
        QFETCH(QString, expected);
        VZListModel title;
        title.vzcomic_State = state;
        title.vzcomic_Update = update;
        QCOMPARE(VZDetailMerge::updateText(title), expected);
    }

    // The read button's chapter: on-site titles saved a page title that contains the name.
    void readIndex_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<qint64>("lookType");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QList<qint64>>("marked");
        // "第3话" is contained in "第3话（下）", which the on-site rows below rely on.
        const QStringList list { "第1话", "第2话", "第3话", "第3话（下）" };
        QTest::newRow("in app, equal") << list << "第2话" << qint64(0) << qint64(1) << QList<qint64> { 1 };
        QTest::newRow("in app, no match") << list << "第9话" << qint64(0) << qint64(0) << QList<qint64>();
        // With lookType 1 the saved value is a page title; "第3话 - 某站" contains only "第3话", giving
        // index 2 and row 2.
        QTest::newRow("on site, page title")
            << list << "第3话 - 某站" << qint64(1) << qint64(2) << QList<qint64> { 2 };
        // "第3话（下） - 某站" contains both "第3话" and "第3话（下）": readIndex picks the first match, 2,
        // while currentRows marks rows 2 and 3.
        QTest::newRow("on site, marks every contained name")
            << list << "第3话（下） - 某站" << qint64(1) << qint64(2) << QList<qint64> { 2, 3 };
        QTest::newRow("never read") << list << QString() << qint64(0) << qint64(0) << QList<qint64>();
        // An empty name is contained in any text, yet only row 1 is marked and read.
        QTest::newRow("empty chapter name never marks")
            << QStringList { "", "第1话" } << "第1话" << qint64(1) << qint64(1) << QList<qint64> { 1 };
        // An empty saved name matches nothing, so index 0 is the fallback, as in the "in app, no
        // match" row.
        QTest::newRow("empty names on both sides")
            << QStringList { "", "第1话" } << "" << qint64(0) << qint64(0) << QList<qint64>();
    }
    void readIndex()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, saved);
        QFETCH(qint64, lookType);
        QFETCH(qint64, index);
        QFETCH(QList<qint64>, marked);
        VZListModel title;
        title.vzchapterSelectName = saved;
        title.vzLookType = lookType;
        QCOMPARE(VZReadIndex::readIndex(title, chapters(names)), index);
        QCOMPARE(VZReadIndex::currentRows(title, chapters(names)), marked);
    }

    void rowTapIndex_data()
    {
        QTest::addColumn<qint64>("lookType");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<qint64>("index");
        // On site, tapping row 1 ("第1话（下）") opens index 0, the first name contained in the tapped
        // row's name.
        QTest::newRow("on site opens the first contained name") << qint64(1) << qint64(1) << qint64(0);
        QTest::newRow("in app opens the row") << qint64(0) << qint64(1) << qint64(1);
        // A row past the end of the two-chapter list yields -1.
        QTest::newRow("row out of range") << qint64(0) << qint64(5) << qint64(-1);
    }
    void rowTapIndex()
    {
        QFETCH(qint64, lookType);
        QFETCH(qint64, row);
        QFETCH(qint64, index);
        VZListModel title;
        title.vzLookType = lookType;
        QCOMPARE(VZReadIndex::rowTapIndex(title, chapters({ "第1话", "第1话（下）" }), row), index);
    }

    void favouriteOnOff()
    {
        VZListModel title;
        title.vzcomic_Name = QStringLiteral("星之海");
        title.vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/book/1");
        title.vzclassId = 5;
        const auto list = chapters({ "第1话", "第2话" });

        // add() marks the title collected, stores Download/5/星之海 as its chapter path, writes the
        // cache, and asks for one ldata.txt backup.
        VZFavouriteScript::add(title, QString(), list);
        QCOMPARE(title.collect, qint64(1));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(title), qint64(1));
        QCOMPARE(VZDataBase::VZ_Class_selectChapterPath(title), QStringLiteral("Download/5/星之海"));
        QCOMPARE(VZChapterListCache::read(title).size(), 2);
        QCOMPARE(m_log.files, QStringList { "ldata.txt" });

        // A reader saved a place; ending the favourite keeps it and the history entry.
        title.vzchapterSelectName = QStringLiteral("第2话");
        title.vzpageSelectNum = 3;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbPosition(title));
        m_log = {};
        // With no downloaded chapters, remove() returns false and hands nothing to the removal
        // route.
        QVERIFY(!VZFavouriteScript::remove(title));
        QCOMPARE(title.collect, qint64(0));
        const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(title);
        QVERIFY(stored && !VZDataBase::VZ_Class_SelectComicDbModel(title).isNull());
        QCOMPARE(stored->collect, qint64(0));
        QCOMPARE(stored->vzchapterSelectName, QStringLiteral("第2话"));
        QCOMPARE(stored->vzpageSelectNum, qint64(3));
        // The record stays among all titles with its reading place, but leaves the collected list
        // and loses its chapter path.
        QCOMPARE(VZDataBase::VZ_Class_GetComicSQAllArr().size(), 1);
        QVERIFY(VZDataBase::VZ_Class_GetComicSQCollectArr().isEmpty());
        QVERIFY(VZDataBase::VZ_Class_selectChapterPath(title).isNull());
        QCOMPARE(m_log.files, QStringList { "ldata.txt" });
        QVERIFY(m_log.removed.isEmpty());
        // The file itself stays: only downloads removal deletes the title folder.
        QVERIFY(QFile::exists(KSFolders::documentsPath() + QStringLiteral("/Download/5/星之海/chapter.txt")));
    }

    void removingAFavouriteWithDownloads()
    {
        VZListModel title;
        title.vzcomic_Name = QStringLiteral("雪国");
        title.vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/book/2");
        VZFavouriteScript::add(title, QString(), chapters({ "第1话" }));
        for (const QString& name : { QStringLiteral("第1话"), QStringLiteral("第2话") }) {
            VZChapterModel c;
            c.vzchapter_Name = name;
            c.vzchapter_Url = QStringLiteral("http://127.0.0.1/read/") + name;
            c.vz_comicUrl = title.vzcomic_Detail_Url;
            c.vz_comicName = title.vzcomic_Name;
            // Both download rows name this title by vz_comicUrl and vz_comicName; "第2话" is not in
            // the cached list, yet it is still handed over.
            c.vzload_State = 2;
            VZDataBase::VZ_Class_UpdateDownChapter(c);
        }
        m_log = {};
        QVERIFY(VZFavouriteScript::remove(title));
        QCOMPARE(m_log.removed, (QStringList { "第1话", "第2话" }));
        QVERIFY(VZDataBase::VZ_Class_selectAllDownTableChapterArr().isEmpty());
        // The library backup is asked for before the downloads backup.
        QCOMPARE(m_log.files, (QStringList { "ldata.txt", "ddata.txt" }));
    }

    // The favourite button's copy of the library, as the application installs it: a database
    // that cannot be read leaves the last good "ldata.txt" as it was.
    void unreadableLibraryKeepsItsBackup()
    {
        QTemporaryDir cloud;
        // Points the cloud folder at a temporary directory, and the last line clears it so later
        // tests don't write there.
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, cloud.path());
        // The application's routes replace the logging ones, so add() writes a real ldata.txt into
        // the cloud folder.
        VZRouter application(VZAppRoutes());
        VZListModel title;
        title.vzcomic_Name = QStringLiteral("山河");
        title.vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/book/3");
        VZFavouriteScript::add(title, QString(), chapters({ "第1话" }));
        QFile backup(cloud.filePath(QStringLiteral("ldata.txt")));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        const QByteArray good = backup.readAll();
        backup.close();
        QVERIFY(!good.isEmpty());

        QFile db(VZDataBase::VZ_Class_DocumentDirPath());
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 'x' bytes replace the database file so it can no longer be read as a database.
        db.write(QByteArray(4096, 'x'));
        db.close();
        // The return value is ignored; only the backup's content is checked.
        VZFavouriteScript::remove(title);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), good);
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, QString());
    }
};

QTEST_GUILESS_MAIN(tst_detail_rules)
#include "tst_detail_rules.moc"

/*
 * Drives the comic reader VZReadVC and its page cell VZReadCollectionCell against a local fixture
 * server. The server's chapter routes answer with a JSON list of page image URLs under "images".
 * Reading mode, page cutting and loading options are written to KSUserDefaults before a reader
 * opens, and init resets them, the route delay and the memory image cache between tests. Tests
 * check page labels, screen colours at chosen points, content offsets, state indexes and stored
 * records. They wait on the chapterShown and readErrorShown signals or on pictures reaching the
 * visible cells. Route delays order replies against actions such as chapter jumps and cell reuse.
 */
#include "DeclaredWebP.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "engine/VZEngineNotifications.h"
#include "net/KSImageLoader.h"
#include "readers/comic/VZReadCollectionCell.h"
#include "readers/comic/VZReadVC.h"
#include "records/VZRecordJson.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSSidePullControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Pages of the fixture: left half / right half colours.
const QColor kP1Left("#e02020");
const QColor kP1Right("#2040e0");
const QColor kP2Left("#20c040");

// Each channel may differ by less than 40, since decoded and scaled pictures do not reproduce
// fixture colours exactly. For example, #e02020 matches a pixel of (250, 0, 10).
bool near(QRgb a, const QColor& b)
{
    const QColor c(a);
    return qAbs(c.red() - b.red()) < 40 && qAbs(c.green() - b.green()) < 40 && qAbs(c.blue() - b.blue()) < 40;
}

// Writes the four reader settings. The test rows name mode 0 vertical, 1 left to right and 2 right
// to left. Tests that pass only mode and cut get look-ahead 0 and fast loading 1.
void setSettings(qint64 mode, qint64 cut, qint64 lookAhead = 0, qint64 fast = 1)
{
    auto& d = KSUserDefaults::standard();
    d.setInteger(VZDefault_Save_VerOrHor_Look, mode);
    d.setInteger(VZDefault_CutImageType, cut);
    d.setInteger(VZDefault_loadAfterChapter, lookAhead);
    d.setInteger(VZDefault_fastLoadComicNew, fast);
}

}

class tst_comic_reader : public QObject {
    Q_OBJECT
    TestHome m_home;
    // Serves the chapter JSON and pictures. initTestCase registers the three chapter routes, and
    // single tests add their own.
    fixture::Server server;
    // Delay in milliseconds for the reply to chapter index 2. It is read when the request arrives,
    // and init sets it back to 0.
    int m_slowDelay = 0;

    // Builds a source whose content column makes a request and reads page URLs from the "images"
    // node, the same key that pages() writes.
    VZConfigPtr source()
    {
        QJsonObject column { { "vzrequest_Yes", true }, { "vzresponNodeUrlArr", QJsonArray { "images" } },
            { "vzparser", QJsonObject { { "vzparserType", 15 } } } };
        return VZConfigFromJson(QJsonObject { { "vzcontent_Colum", column } });
    }

    // Chapter i is named 第(i+1)话 but fetched from /reader/ch/i.json, so index 0 is 第1话.
    // initTestCase routes indexes 0 to 2; any other index exists only where a test adds a route
    // for it.
    QList<VZChapterModelPtr> chapters(int n)
    {
        QList<VZChapterModelPtr> out;
        for (int i = 0; i < n; ++i) {
            auto c = std::make_shared<VZChapterModel>();
            c->vzchapter_Name = QStringLiteral("第%1话").arg(i + 1);
            c->vzchapter_Url = server.url(QStringLiteral("/reader/ch/%1.json").arg(i));
            out << c;
        }
        return out;
    }

    // The key becomes the detail URL. Tests that read stored records pass their own key, so their
    // titles differ from every other test's.
    VZListModelPtr title(const QString& key = QStringLiteral("comic-1"))
    {
        auto t = std::make_shared<VZListModel>();
        t->vzcomic_Name = QStringLiteral("读者测试");
        t->vzcomic_Detail_Url = server.url("/" + key);
        return t;
    }

    // A width of 390 is one page width in the horizontal modes, which is why offsets are checked
    // as multiples of 390. The view is loaded before it is shown.
    VZReadVC* open(const VZListModelPtr& t, qint64 index, int chapterCount = 3)
    {
        VZReadVC* vc = VZReadVC::comicReader(source(), t, chapters(chapterCount), index);
        vc->resize(390, 844);
        vc->loadViewIfNeeded();
        vc->show();
        return vc;
    }

    // The spy is attached inside this call, so only emissions after it count. Returns false if
    // fewer than count arrive within 15 seconds.
    static bool waitShown(VZReadVC* vc, int count = 1)
    {
        QSignalSpy spy(vc, &VZReadVC::chapterShown);
        return spy.count() >= count || QTest::qWaitFor([&] { return spy.count() >= count; }, 15000);
    }

    // Waits until every visible cell shows its picture.
    static bool waitImages(VZReadVC* vc)
    {
        return QTest::qWaitFor(
            [vc] {
                const auto cells = vc->collectionView()->visibleCells();
                // An empty list means nothing is laid out yet, and it must not pass as every
                // picture shown.
                if (cells.isEmpty())
                    return false;
                for (auto* c : cells) {
                    if (static_cast<VZReadPageCell*>(c)->image().isNull())
                        return false;
                }
                return true;
            },
            15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // Chapter 0 has three pages, chapter 1 has two and chapter 2 has four. The page labels
        // such as 1/3 follow from these counts.
        server.addRoute("/reader/ch/0.json", [this](const fixture::Request&) {
            return pages({ "p1.jpg", "p2.png", "p3.webp" });
        });
        server.addRoute("/reader/ch/1.json", [this](const fixture::Request&) {
            return pages({ "p2.png", "p1.jpg" });
        });
        server.addRoute("/reader/ch/2.json", [this](const fixture::Request&) {
            fixture::Response r = pages({ "p3.webp", "tall.jpg", "p1.jpg", "p2.png" });
            // The delay is read at request time, so a test sets m_slowDelay before the reader asks
            // for chapter index 2.
            r.delayMs = m_slowDelay;
            return r;
        });
    }

    fixture::Response pages(const QStringList& names)
    {
        QJsonArray images;
        for (const QString& n : names)
            images << server.url("/reader/img/" + n);
        fixture::Response r;
        r.contentType = "application/json";
        r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
        return r;
    }

    void init()
    {
        // Every test starts in vertical mode, without cutting and with no route delay. The memory
        // cache is cleared here; the disk cache is cleared only by the tests that call clearDisk.
        KSUserDefaults::resetStandard();
        setSettings(0, 0);
        m_slowDelay = 0;
        KSImageLoader::shared().clearMemory();
    }

    void vertical()
    {
        VZReadVC* vc = open(title(), 0);
        QVERIFY(waitShown(vc));
        QVERIFY(waitImages(vc));
        // Heights are learnt as pictures arrive; the opening puts the reader on its page at once.
        QCOMPARE(vc->vzchapter_Info()->text(), QStringLiteral(" 第1话  1/3 "));
        // The label must still read page 1 of 3 after the reader handles the end of a scroll.
        vc->scrollViewDidEndDecelerating();
        QCOMPARE(vc->vzchapter_Info()->text(), QStringLiteral(" 第1话  1/3 "));
        const QImage shot = vc->grab().toImage();
        // At width 390, x 60 lies in the page's left half and x 330 in its right half, whose
        // fixture colours differ.
        QVERIFY(near(shot.pixel(60, 100), kP1Left));
        QVERIFY(near(shot.pixel(330, 100), kP1Right));
        delete vc;
    }

    void rightToLeft()
    {
        setSettings(2, 0);
        VZReadVC* vc = open(title(), 0);
        QVERIFY(waitShown(vc));
        QVERIFY(waitImages(vc));
        // The first page stands at the right end of the content.
        QCOMPARE(vc->collectionView()->contentOffset().x(), 2 * 390.0);
        // With the first page at offset 780, x 60 on screen falls in that page's left half.
        const QImage shot = vc->grab().toImage();
        QVERIFY(near(shot.pixel(60, 400), kP1Left));
        // The left third goes on in the story.
        vc->tapAt(QPointF(40, 400));
        // The tap starts an animated scroll. Waiting, finishing any animation left and reporting
        // the end of deceleration bring the label to page 2 of 3.
        QTest::qWait(700);
        vc->collectionView()->finishScrollAnimations();
        vc->scrollViewDidEndDecelerating();
        QCOMPARE(vc->vzchapter_Info()->text(), QStringLiteral(" 第1话  2/3 "));
        delete vc;
    }

    void cutMode()
    {
        setSettings(1, 2);
        VZReadVC* vc = open(title(), 0);
        QVERIFY(waitShown(vc));
        QVERIFY(waitImages(vc));
        // Right half first: the whole screen shows the first page's right colour.
        QImage shot = vc->grab().toImage();
        // x 195 is the screen's centre. With cut type 2 in mode 1, the right half of page 1 fills
        // the screen.
        QVERIFY(near(shot.pixel(195, 400), kP1Right));
        // A tap near the right edge moves to the next cut piece, the left half of the same
        // picture.
        vc->tapAt(QPointF(350, 400));
        QTest::qWait(700);
        vc->collectionView()->finishScrollAnimations();
        QVERIFY(waitImages(vc));
        shot = vc->grab().toImage();
        QVERIFY(near(shot.pixel(195, 400), kP1Left));
        delete vc;
    }

    // Pulling at each edge loads the right neighbour, by reading mode.
    void pullLoadsNeighbour_data()
    {
        // up and next are the vzlookUp_Index and vzlookNext_Index expected once the neighbour has
        // loaded beside chapter index 1.
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<bool>("leading");
        QTest::addColumn<qint64>("up");
        QTest::addColumn<qint64>("next");
        QTest::newRow("vertical, bottom") << qint64(0) << false << qint64(1) << qint64(2);
        QTest::newRow("vertical, top") << qint64(0) << true << qint64(0) << qint64(1);
        QTest::newRow("left to right, right edge") << qint64(1) << false << qint64(1) << qint64(2);
        QTest::newRow("right to left, left edge") << qint64(2) << true << qint64(1) << qint64(2);
        QTest::newRow("right to left, right edge") << qint64(2) << false << qint64(0) << qint64(1);
    }
    void pullLoadsNeighbour()
    {
        QFETCH(qint64, mode);
        QFETCH(bool, leading);
        QFETCH(qint64, up);
        QFETCH(qint64, next);
        setSettings(mode, 0);
        // Opening at index 1 (第2话) leaves both neighbours, 0 and 2, still to load.
        VZReadVC* vc = open(title(), 1);
        QVERIFY(waitShown(vc));
        // Vertical mode pulls at the top and bottom controls, and the other modes at the side
        // header and footer. In right to left, the left edge leads to the next chapter and the
        // right edge to the previous one.
        KSSidePullControl* control = mode == 0
            ? (leading ? vc->sideRefreshTopHeader() : vc->sideRefreshBottomFooter())
            : (leading ? vc->sideRefreshHeader() : vc->sideRefreshFooter());
        // The spy is made before beginLoading, so a chapterShown sent during the call is not
        // missed.
        QSignalSpy spy(vc, &VZReadVC::chapterShown);
        control->beginLoading();
        QVERIFY(spy.wait(15000));
        QCOMPARE(vc->state().vzlookUp_Index, up);
        QCOMPARE(vc->state().vzlookNext_Index, next);
        QTRY_VERIFY(!control->isRefreshing());
        // Two sections: the opened chapter and its neighbour.
        QCOMPARE(vc->state().sectionCount(), 2);
        delete vc;
    }

    void directoryJumpDropsEarlierLoad()
    {
        // Chapter index 2 replies after 800 ms, so the directory jump to index 0 is answered
        // first.
        m_slowDelay = 800;
        VZReadVC* vc = open(title(), 1);
        QVERIFY(waitShown(vc));
        vc->sideRefreshBottomFooter()->beginLoading(); // chapter 3, slow
        vc->chooseChapter(0);
        QSignalSpy spy(vc, &VZReadVC::chapterShown);
        QVERIFY(spy.wait(15000));
        // The first chapter shown carries index 0, not the pending 2.
        QCOMPARE(spy.first().first().toLongLong(), 0);
        QTest::qWait(1200); // the slow answer arrives and is dropped
        // After the late reply has arrived, only chapter 0 remains. Its first item is p1.jpg, as
        // chapter 0's list gives.
        QCOMPARE(vc->state().sectionCount(), 1);
        QCOMPARE(vc->state().vzlookUp_Index, 0);
        QCOMPARE(vc->state().vzlookNext_Index, 0);
        QCOMPARE(vc->state().item(0, 0).endsWith("p1.jpg"), true);
        delete vc;
    }

    // Leaving and reopening lands on the saved page.
    void reopensOnSavedPage()
    {
        // In left to right mode, a tap near the right edge (x 350) turns to the next page.
        setSettings(1, 0);
        auto t = title("comic-saved");
        VZReadVC* vc = open(t, 0);
        QVERIFY(waitShown(vc));
        vc->tapAt(QPointF(350, 400));
        QTest::qWait(700);
        vc->collectionView()->finishScrollAnimations();
        vc->scrollViewDidEndDecelerating();
        QCOMPARE(vc->vzchapter_Info()->text(), QStringLiteral(" 第1话  2/3 "));
        // Stores the reading place before the reader is deleted.
        vc->VZ_Class_TerminateSaveData();
        delete vc;

        auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(*t);
        QVERIFY(stored);
        // The label's 2/3 is stored as page 1, counting from 0. Reopening then puts the offset at
        // 1 × 390.
        QCOMPARE(stored->vzpageSelectNum, 1);
        VZReadVC* again = open(stored, 0);
        QVERIFY(waitShown(again));
        QCOMPARE(again->collectionView()->contentOffset().x(), 390.0);
        QCOMPARE(again->vzchapter_Info()->text(), QStringLiteral(" 第1话  2/3 "));
        delete again;
    }

    // A chapter chosen in the directory that the site cannot give leaves stored the page read just
    // before, though the place had not been stored since that page was turned to.
    void failedDirectoryChoiceKeepsThePageReadBefore()
    {
        setSettings(1, 0);
        server.addRoute("/reader/ch/3.json", [](const fixture::Request&) {
            fixture::Response r;
            r.status = 404;
            return r;
        });
        auto t = title("comic-failed-choice");
        // Four chapters are opened so that index 3 exists, but its route answers 404.
        VZReadVC* vc = open(t, 0, 4);
        QVERIFY(waitShown(vc));
        // The place is stored at page 1. Moving the offset to 390 then shows page 2 without
        // storing it again.
        vc->VZ_Class_TerminateSaveData();
        vc->collectionView()->setContentOffset(QPointF(390, 0));
        QCOMPARE(vc->vzchapter_Info()->text(), QStringLiteral(" 第1话  2/3 "));
        QSignalSpy errors(vc, &VZReadVC::readErrorShown);
        vc->chooseChapter(3);
        QVERIFY(errors.wait(15000));
        // Waits past any delayed store before reading the record, which must hold 第1话 and page
        // index 1.
        QTest::qWait(1200); // past any save still waiting
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(*t);
        QVERIFY(stored);
        QCOMPARE(stored->vzchapterSelectName, QStringLiteral("第1话"));
        QCOMPARE(stored->vzpageSelectNum, 1);
        delete vc;
    }

    // Only a read error of the reader's own load counts.
    void readErrorOfOwnLoad()
    {
        // A 3 s delay on chapter index 2 keeps the reader's own load pending while errors are
        // posted.
        m_slowDelay = 3000;
        VZReadVC* vc = open(title(), 2);
        // With an error display delay of 0, readErrorShown follows an accepted error without
        // waiting.
        vc->setReadErrorDelay(0);
        QSignalSpy errors(vc, &VZReadVC::readErrorShown);
        // Neither an error without a token nor one carrying another load's token may show anything
        // within 100 ms.
        KSNotificationCenter::defaultCenter().post(VZNoti_ReadError);
        KSNotificationCenter::defaultCenter().post(
            VZNoti_ReadError, QVariant::fromValue(VZReadLoadToken { 999999, 1 }));
        QTest::qWait(100);
        QCOMPARE(errors.count(), 0);
        // Only the token of the reader's current load is accepted. The reader then shows the
        // failure text, marks loading finished and has no sections.
        KSNotificationCenter::defaultCenter().post(
            VZNoti_ReadError, QVariant::fromValue(vc->state().currentToken()));
        QVERIFY(errors.wait(2000));
        QCOMPARE(vc->loadingLab()->text(),
            QStringLiteral("加载失败!\n1.请检查网络是否正常；\n2.如网络正常，请换源观看!"));
        QVERIFY(vc->state().vzloadFished_Yes);
        QCOMPARE(vc->state().sectionCount(), 0);
        delete vc;
    }

    // A reused cell never takes the picture of the page it showed before.
    void reusedCellDropsOldRequest()
    {
        // Serves p1.jpg after 600 ms, so its reply arrives after the cell has moved on to p2.
        server.addRoute("/reader/slow.jpg", [](const fixture::Request&) {
            QFile f(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img/p1.jpg"));
            f.open(QIODevice::ReadOnly);
            fixture::Response r;
            r.contentType = "image/jpeg";
            r.body = f.readAll();
            r.delayMs = 600;
            return r;
        });
        VZReadCollectionCell cell;
        cell.resize(390, 794);
        cell.setFailureDelay(0);
        cell.showEntry(server.url("/reader/slow.jpg"), VZReadState::Half::Whole, 390, {});
        // prepareForReuse runs between the two entries, as when a list reuses the cell.
        cell.prepareForReuse();
        cell.showEntry(server.url("/reader/img/p2.png"), VZReadState::Half::Whole, 390, {});
        QTRY_VERIFY_WITH_TIMEOUT(!cell.image().isNull(), 10000);
        // 900 ms passes the 600 ms slow reply, and the cell must still show p2's colour.
        QTest::qWait(900);
        QVERIFY(near(cell.image().pixel(10, 10), kP2Left));
        // And a failure of the old page never reaches the new one.
        cell.showEntry(server.url("/reader/img/missing.jpg"), VZReadState::Half::Whole, 390, {});
        // The second showEntry follows the failing one directly, without prepareForReuse. With a
        // failure delay of 0 a late failure would show at once, so 300 ms after p2 arrives the
        // label must not hold the failure text.
        cell.showEntry(server.url("/reader/img/p2.png"), VZReadState::Half::Whole, 390, {});
        QTRY_VERIFY_WITH_TIMEOUT(!cell.image().isNull(), 10000);
        QTest::qWait(300);
        QVERIFY(cell.labNum()->text() != VZReadPageCell::kFailureText);
    }

    // A picture the site guards by its Referer loads only with the Referer the source asks for.
    void refererGuardedPicture_data()
    {
        QTest::addColumn<qint64>("referIsYes");
        QTest::addColumn<bool>("shows");
        QTest::newRow("the source's Referer") << qint64(1) << true;
        QTest::newRow("no Referer") << qint64(0) << false;
    }
    void refererGuardedPicture()
    {
        QFETCH(qint64, referIsYes);
        QFETCH(bool, shows);
        // The route answers 403 unless the Referer equals this URL exactly, compared as UTF-8
        // bytes.
        const QString referer = server.url("/reader/");
        server.addRoute("/reader/guarded.jpg", [referer](const fixture::Request& request) {
            fixture::Response r;
            if (request.header("Referer") != referer.toUtf8()) {
                r.status = 403;
                r.body = "forbidden";
                return r;
            }
            QFile f(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img/guarded.jpg"));
            f.open(QIODevice::ReadOnly);
            r.contentType = "image/jpeg";
            r.body = f.readAll();
            return r;
        });
        server.addRoute("/reader/ch/guarded.json", [this](const fixture::Request&) {
            QJsonArray images { server.url("/reader/guarded.jpg") };
            fixture::Response r;
            r.contentType = "application/json";
            r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
            return r;
        });
        // Clears the disk cache so a copy stored by the other data row cannot show the picture
        // without a request.
        KSImageLoader::shared().clearDisk();
        VZConfigPtr config = source();
        // With vzreferIsYes 1, vzrefer is the Referer the picture needs; with 0, the picture must
        // stay empty.
        config->vzcontent_Colum->vzreferIsYes = referIsYes;
        config->vzcontent_Colum->vzrefer = referer;
        auto c = std::make_shared<VZChapterModel>();
        c->vzchapter_Name = QStringLiteral("第1话");
        c->vzchapter_Url = server.url("/reader/ch/guarded.json");
        // Built here rather than through open(), because the source's Referer fields were changed.
        VZReadVC* vc = VZReadVC::comicReader(config, title("comic-guarded"), { c }, 0);
        vc->resize(390, 844);
        vc->loadViewIfNeeded();
        vc->show();
        QVERIFY(waitShown(vc));
        if (shows) {
            QVERIFY(waitImages(vc));
        } else {
            QTest::qWait(1500);
            // value(0) gives null when no cell is visible, and the check below catches that.
            auto* cell = static_cast<VZReadPageCell*>(vc->collectionView()->visibleCells().value(0));
            QVERIFY(cell);
            QVERIFY(cell->image().isNull());
        }
        delete vc;
        // removeSharedHeader is reached only when the checks above pass, since a failed check
        // returns from the test.
        KSImageLoader::shared().removeSharedHeader("Referer");
    }

    // Two readers open at once, of sources with different Referers: each page goes with its own
    // source's, whichever reader opened last.
    void eachReaderSendsItsOwnReferer()
    {
        // Returns a route handler that lists p1 and p2 with a from=<reader> query, so each image
        // request shows which reader made it. delayMs holds the chapter reply back.
        auto chapterOf = [this](const QString& reader, int delayMs) {
            return [this, reader, delayMs](const fixture::Request&) {
                QJsonArray images;
                for (const QString& name : QStringList { "p1.jpg", "p2.png" })
                    images << server.url("/reader/img/" + name + "?from=" + reader);
                fixture::Response r;
                r.contentType = "application/json";
                r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
                r.delayMs = delayMs;
                return r;
            };
        };
        // The first reader's pages are asked for only once the second one has opened.
        server.addRoute("/reader/ch/first.json", chapterOf("first", 500));
        server.addRoute("/reader/ch/second.json", chapterOf("second", 0));
        // Clears the recorded requests so that only this test's image requests are read below.
        server.clearRequests();
        VZConfigPtr fixed = source();
        fixed->vzcontent_Colum->vzreferIsYes = 1;
        fixed->vzcontent_Colum->vzrefer = QStringLiteral("http://fixed.example/");
        VZConfigPtr byChapter = source();
        // With vzreferIsYes 2, the check below expects the chapter URL as the Referer. The first
        // reader must send its fixed URL instead.
        byChapter->vzcontent_Colum->vzreferIsYes = 2;
        auto chapter = [this](const QString& path) {
            auto c = std::make_shared<VZChapterModel>();
            c->vzchapter_Name = QStringLiteral("第1话");
            c->vzchapter_Url = server.url(path);
            return c;
        };
        std::unique_ptr<VZReadVC> first(
            VZReadVC::comicReader(fixed, title("comic-first"), { chapter("/reader/ch/first.json") }, 0));
        std::unique_ptr<VZReadVC> second(VZReadVC::comicReader(
            byChapter, title("comic-second"), { chapter("/reader/ch/second.json") }, 0));
        QSignalSpy firstShown(first.get(), &VZReadVC::chapterShown);
        QSignalSpy secondShown(second.get(), &VZReadVC::chapterShown);
        for (VZReadVC* vc : { first.get(), second.get() }) {
            vc->resize(390, 844);
            vc->loadViewIfNeeded();
            vc->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!firstShown.isEmpty() && !secondShown.isEmpty(), 15000);
        QVERIFY(waitImages(first.get()));
        QVERIFY(waitImages(second.get()));
        // Keyed by target, meaning path and query, so each reader's request for a picture appears
        // once with its Referer.
        QMap<QString, QByteArray> referers;
        for (const fixture::Request& r : server.requests()) {
            if (r.path.startsWith("/reader/img/"))
                referers.insert(QString::fromUtf8(r.target), r.header("Referer"));
        }
        int firsts = 0;
        for (auto it = referers.cbegin(); it != referers.cend(); ++it) {
            const bool ofFirst = it.key().endsWith("from=first");
            firsts += ofFirst ? 1 : 0;
            const QByteArray expected = ofFirst ? QByteArray("http://fixed.example/")
                                                : server.url("/reader/ch/second.json").toUtf8();
            QCOMPARE(it.value(), expected);
        }
        // Requests from both readers must be present: at least one from the first and at least one
        // not from it.
        QVERIFY(firsts > 0 && firsts < referers.size());
    }

    // A slow picture shows how much of it has arrived.
    void slowPictureShowsProgress()
    {
        server.addRoute("/reader/slow-pieces.jpg", [](const fixture::Request&) {
            QFile f(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img/slow.jpg"));
            f.open(QIODevice::ReadOnly);
            fixture::Response r;
            r.contentType = "image/jpeg";
            r.body = f.readAll();
            // The body arrives in 512-byte pieces 120 ms apart, slow enough for the 10 ms watch to
            // see partial progress.
            r.pieceBytes = 512;
            r.pieceDelayMs = 120;
            return r;
        });
        KSImageLoader::shared().clearDisk();
        VZReadCollectionCell cell;
        cell.resize(390, 794);
        QStringList seen;
        QTimer watch;
        // Records each change of the label, so a progress text that shows only briefly is still
        // kept.
        connect(&watch, &QTimer::timeout, [&] {
            const QString text = cell.labNum()->text();
            if (seen.isEmpty() || seen.last() != text)
                seen << text;
        });
        watch.start(10);
        cell.showEntry(server.url("/reader/slow-pieces.jpg"), VZReadState::Half::Whole, 390, {});
        QTRY_VERIFY_WITH_TIMEOUT(!cell.image().isNull(), 15000);
        watch.stop();
        // Some text between nothing and all: "加载进度：NN.NN%".
        bool between = false;
        for (const QString& text : seen) {
            // Passes only on a progress text strictly between 0% and 100.00%. On failure, the
            // message lists every text seen.
            if (text.startsWith(QStringLiteral("加载进度：")) && text != QStringLiteral("加载进度：0%")
                && text != QStringLiteral("加载进度：100.00%"))
                between = true;
        }
        QVERIFY2(between, qPrintable(seen.join(" | ")));
    }

    // Pictures that declare a size past the allocation limit fail from their header, four on one
    // page as a page loads them, and the page's other picture still shows.
    void picturesPastTheLimitFail()
    {
        fixture::Response bomb;
        bomb.contentType = "image/webp";
        // Only the WebP header declares the 16383 by 16383 size.
        bomb.body = fixture::declaredLosslessWebP({ 16383, 16383 });
        server.addRoute("/reader/bomb.webp", bomb);
        KSImageLoader::shared().clearDisk();
        std::vector<std::unique_ptr<VZReadCollectionCell>> cells;
        for (int i = 0; i < 5; ++i) {
            cells.push_back(std::make_unique<VZReadCollectionCell>());
            cells.back()->resize(390, 794);
            cells.back()->setFailureDelay(0);
            // Cell 2 gets a real picture. Each other cell gets a distinct query, so the four are
            // separate URLs.
            const QString path = i == 2 ? QStringLiteral("/reader/img/p3.webp")
                                        : QStringLiteral("/reader/bomb.webp?n=%1").arg(i);
            cells.back()->showEntry(server.url(path), VZReadState::Half::Whole, 390, {});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!cells[2]->image().isNull(), 15000);
        // Each of the four must reach the failure text, while cell 2 has already shown its
        // picture.
        for (int i : { 0, 1, 3, 4 })
            QTRY_COMPARE_WITH_TIMEOUT(
                cells[size_t(i)]->labNum()->text(), VZReadPageCell::kFailureText, 15000);
    }

    void failedPictureShowsText()
    {
        VZReadCollectionCell cell;
        cell.resize(390, 794);
        cell.setFailureDelay(0);
        // No route serves missing.jpg. A failure delay of 0 lets the failure text show as soon as
        // the load fails.
        cell.showEntry(server.url("/reader/img/missing.jpg"), VZReadState::Half::Whole, 390, {});
        QTRY_COMPARE_WITH_TIMEOUT(cell.labNum()->text(), VZReadPageCell::kFailureText, 10000);
    }
};

QTEST_MAIN(tst_comic_reader)
#include "tst_comic_reader.moc"

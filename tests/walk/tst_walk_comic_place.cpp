#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSWindow.h"
#include "ui/KSWindowFrame.h"

#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

// The place in a long chapter as a desktop reader moves through it: wheel, drag, keys and zoom
// through the window, the counter, the stored place and 继续阅读 following each.
namespace {

// 400 × 600 pages: red on the left and blue on the right, the ninth green on the left.
const QColor kRed("#e02020");
const QColor kBlue("#2040e0");
const QColor kGreen("#20c040");
const QRect kLeftHalf(40, 300, 100, 200);
constexpr int kPages = 24;
constexpr int kGreenPage = 9;
// Pictures half as tall again as wide, in colours told apart on screen.
constexpr int kWidePages = 6;
const QSize kWideSize(120, 80);
const QColor kWideColours[kWidePages] { QColor("#f08000"), QColor("#00c0c0"), QColor("#c000c0"),
    QColor("#808000"), QColor("#0080ff"), QColor("#ff4080") };

}

class tst_walk_comic_place : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    void serveSite()
    {
        m_site.addRoute("/place/list/1.html",
            walk::htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"/place/book/1/\">长卷漫画</a></li>"
                                          "<li><a href=\"/place/book/2/\">宽图漫画</a></li></ul>")));
        m_site.addRoute("/place/list/2.html", walk::htmlPage(QString()));
        QString chapters;
        for (int c = 1; c <= 7; ++c)
            chapters += QStringLiteral("<li><a href=\"/place/read/%1.json\">第%1话</a></li>").arg(c);
        m_site.addRoute(
            "/place/book/1/", walk::htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(chapters)));
        QJsonArray images;
        for (int page = 1; page <= kPages; ++page)
            images << m_site.url(page == kGreenPage ? QStringLiteral("/reader/img/p2.png")
                                                    : QStringLiteral("/reader/img/p1.jpg"));
        const fixture::Response pages = walk::picturesAnswer(images);
        for (int c = 1; c <= 4; ++c)
            m_site.addRoute(QStringLiteral("/place/read/%1.json").arg(c).toUtf8(), pages);
        // Two short chapters for the join.
        QJsonArray three;
        for (int page = 1; page <= 3; ++page)
            three << m_site.url(QStringLiteral("/reader/img/p1.jpg"));
        const fixture::Response short_ = walk::picturesAnswer(three);
        m_site.addRoute("/place/read/5.json", short_);
        m_site.addRoute("/place/read/6.json", short_);
        // The last chapter the site cannot give.
        fixture::Response notFound;
        notFound.status = 404;
        notFound.body = "<html><body>Not Found</body></html>";
        m_site.addRoute("/place/read/7.json", notFound);
        serveWideBook();
    }

    // 宽图漫画: three chapters of six pictures wider than tall, each page its own colour.
    void serveWideBook()
    {
        QString chapters;
        for (int c = 1; c <= 3; ++c)
            chapters += QStringLiteral("<li><a href=\"/place/wide/%1.json\">第%1话</a></li>").arg(c);
        m_site.addRoute(
            "/place/book/2/", walk::htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(chapters)));
        QJsonArray images;
        for (int page = 0; page < kWidePages; ++page) {
            const QString path = QStringLiteral("/place/wide/img/%1.png").arg(page);
            images << m_site.url(path);
            QImage picture(kWideSize, QImage::Format_RGB32);
            picture.fill(kWideColours[page]);
            m_site.addRoute(path.toUtf8(), walk::pngPicture(picture));
        }
        const fixture::Response list = walk::picturesAnswer(images);
        for (int c = 1; c <= 3; ++c)
            m_site.addRoute(QStringLiteral("/place/wide/%1.json").arg(c).toUtf8(), list);
    }

    // A chapter of a book from the directory, once still.
    VZReadVC* openFrom(const QString& book, const QString& chapter)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(book)
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapter))
            return nullptr;
        VZReadVC* reader = m_app->waitForScreen<VZReadVC>();
        return reader && m_app->waitStill() ? reader : nullptr;
    }

    VZReadVC* openChapter(const QString& chapter)
    {
        VZReadVC* reader = openFrom(QStringLiteral("长卷漫画"), chapter);
        if (!reader
            || !m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kRed) > 0.9; })
            || !m_app->waitStill())
            return nullptr;
        return reader;
    }

    // A tap on the upper third at the strip's top (the chapter may open where it was left) reads
    // the chapter before in above.
    bool readChapterInAbove(VZReadVC* reader)
    {
        keyThroughFrame(*m_app, Qt::Key_Home);
        m_app->waitStill();
        for (int tap = 0; tap < 4 && reader->state().sectionCount() < 2; ++tap) {
            m_app->tapAt(QPoint(m_app->window()->width() / 2, 40));
            AppDriver::waitFor([&] { return reader->state().sectionCount() == 2; }, 3000);
        }
        return reader->state().sectionCount() == 2 && m_app->waitStill();
    }

    // Settings a row changes, put back once its reader is gone: a reader still open would read its
    // place by the mode put back, in the layout it still shows, and store that place.
    template <class PutBack> auto putBackAfterReader(PutBack putBack)
    {
        return qScopeGuard([this, putBack] {
            m_app->reset();
            putBack();
        });
    }

    // Leaves by the bars' back button (declining the favourite) and reads on from the detail page.
    VZReadVC* leaveAndReadOn()
    {
        for (int attempt = 0; attempt < 3 && qobject_cast<VZReadVC*>(m_app->topScreen()); ++attempt) {
            m_app->waitStill();
            if (!m_app->findText(QStringLiteral("〈 返回"), 0))
                m_app->tapAt(QPoint(195, 420));
            m_app->tapText(QStringLiteral("〈 返回"), 3000);
            if (QWidget* no = m_app->findText(QStringLiteral("不了"), 3000))
                m_app->tap(no);
            AppDriver::waitFor([&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()); }, 3000);
        }
        if (!m_app->tapText(QStringLiteral("继续阅读")))
            return nullptr;
        return m_app->waitForScreen<VZReadVC>();
    }

    // The picture at the top of the view: its chapter and page.
    static std::pair<qint64, qint64> pictureAtTop(VZReadVC* reader)
    {
        KSCollectionView* view = reader->collectionView();
        const double y = view->contentOffset().y() + 1;
        for (const KSIndexPath& ip : view->indexPathsForVisibleItems()) {
            const QRectF frame = view->frameForItem(ip);
            if (frame.top() <= y && frame.bottom() > y)
                return { reader->state().chapterOfSection(ip.section), ip.item };
        }
        return { -1, -1 };
    }

    // Every picture in sight is measured, and every measured picture of the strip is laid out (and
    // so drawn) as wide for its height as it is.
    static bool proportionsKept(VZReadVC* reader)
    {
        KSCollectionView* view = reader->collectionView();
        const double wanted = double(kWideSize.width()) / kWideSize.height();
        auto measured
            = [&](const QRectF& frame) { return std::abs(frame.height() - reader->state().tmpImgH) > 0.5; };
        const QList<KSIndexPath> shown = view->indexPathsForVisibleItems();
        if (shown.isEmpty() || !std::all_of(shown.begin(), shown.end(), [&](const KSIndexPath& ip) {
                return measured(view->frameForItem(ip));
            }))
            return false;
        for (int section = 0; section < view->numberOfSections(); ++section) {
            for (int item = 0; item < view->numberOfItems(section); ++item) {
                const QRectF frame = view->frameForItem({ section, item });
                if (measured(frame) && std::abs(frame.width() / frame.height() - wanted) > 0.02)
                    return false;
            }
        }
        return true;
    }

    // The place the database holds for the reader's title: the chapter and the page, from 1.
    static QString stored(VZReadVC* reader)
    {
        const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*reader->vzlist_Model());
        return row ? QStringLiteral("%1 %2").arg(row->vzchapterSelectName).arg(row->vzpageSelectNum + 1)
                   : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serveSite();
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0);
        defaults.setInteger(VZDefault_CutImageType, 0);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        const auto source = walk::jsonComicSource(
            7011, QStringLiteral("长卷站"), m_site, QStringLiteral("/place/list/@.html"));
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("长卷站")));
    }

    void cleanupTestCase() { m_app.reset(); }

    // Vertical mode: however the pages move, the counter, the stored place (while still reading,
    // so a kill loses nothing) and 继续阅读 follow. Each way reads its own chapter.
    void placeFollowsEveryMove_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("chapter");
        QTest::newRow("wheel") << "wheel" << QStringLiteral("第1话");
        QTest::newRow("drag without a glide") << "drag" << QStringLiteral("第2话");
        QTest::newRow("keys") << "keys" << QStringLiteral("第3话");
    }
    void placeFollowsEveryMove()
    {
        QFETCH(QString, way);
        QFETCH(QString, chapter);
        VZReadVC* reader = openChapter(chapter);
        QVERIFY(reader);
        QLabel* label = reader->vzchapter_Info();
        const QString ninth = QStringLiteral(" %1  %2/%3 ").arg(chapter).arg(kGreenPage).arg(kPages);
        for (int step = 0; step < 200 && label->text() != ninth; ++step) {
            if (way == "wheel") {
                wheelThroughFrame(*m_app, QPoint(195, 420), -1);
            } else if (way == "keys") {
                keyThroughFrame(*m_app, Qt::Key_Down);
            } else {
                // Held still before it is let go: no glide follows.
                QWindow* handle = KSWindowFrame::nativeWindowOf(m_app->window());
                const QPoint from = m_app->onScreen(QPoint(195, 600));
                QTest::mousePress(handle, Qt::LeftButton, {}, from);
                for (int i = 1; i <= 10; ++i) {
                    QTest::qWait(20);
                    QTest::mouseMove(handle, from - QPoint(0, 10 * i));
                }
                QTest::qWait(400);
                QTest::mouseMove(handle, from - QPoint(0, 100));
                QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(0, 100));
                QVERIFY(AppDriver::waitFor([&] { return !reader->collectionView()->isDecelerating(); }));
            }
            QApplication::processEvents();
        }
        QCOMPARE(label->text(), ninth);
        // Stored while the reader is still open.
        QVERIFY(AppDriver::waitFor([&] {
            const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*reader->vzlist_Model());
            return row && row->vzchapterSelectName == chapter && row->vzpageSelectNum == kGreenPage - 1;
        }));

        reader = leaveAndReadOn();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return reader->vzchapter_Info()->text() == ninth; }));
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kGreen) > 0.9; }));
    }

    // A pull at the end of a chapter loads the next one and the reader stays at the join, in every
    // mode: it shows the last page of the chapter read or the first of the next one.
    void pullAtTheEndStaysAtTheJoin_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("onKey");
        QTest::addColumn<QPoint>("pullTap");
        QTest::newRow("vertical") << 0 << int(Qt::Key_Space) << QPoint(195, 750);
        QTest::newRow("left to right") << 1 << int(Qt::Key_Right) << QPoint(360, 420);
        QTest::newRow("right to left") << 2 << int(Qt::Key_Left) << QPoint(30, 420);
    }
    void pullAtTheEndStaysAtTheJoin()
    {
        QFETCH(int, mode);
        QFETCH(int, onKey);
        QFETCH(QPoint, pullTap);
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        defaults.setInteger(VZDefault_loadAfterChapter, 0);
        const auto restore = putBackAfterReader([&] {
            defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0);
            defaults.setInteger(VZDefault_loadAfterChapter, 1);
        });
        VZReadVC* reader = openChapter(QStringLiteral("第5话"));
        QVERIFY(reader);
        VZReadState& state = reader->state();
        const qint64 read = state.readingChapter();
        for (int press = 0; press < 10 && !reader->vzchapter_Info()->text().contains(QStringLiteral("3/3"));
             ++press) {
            keyThroughFrame(*m_app, Qt::Key(onKey));
            QVERIFY(m_app->waitStill());
        }
        QVERIFY(reader->vzchapter_Info()->text().contains(QStringLiteral("3/3")));
        for (int tap = 0; tap < 4 && state.sectionCount() < 2; ++tap) {
            m_app->tapAt(pullTap);
            AppDriver::waitFor([&] { return state.sectionCount() == 2; }, 3000);
        }
        QCOMPARE(state.sectionCount(), qint64(2));
        QVERIFY(m_app->waitStill());
        // A page of the join is in sight; neither the read chapter's start nor the next one's end.
        KSCollectionView* view = reader->collectionView();
        bool atJoin = false;
        for (const KSIndexPath& ip : view->indexPathsForVisibleItems()) {
            const QRectF frame = view->contentToViewport(view->frameForItem(ip));
            if (frame.intersected(QRectF(QPointF(), view->boundsSize())).height() < 40)
                continue; // a sliver at the edge
            const qint64 chapter = state.chapterOfSection(ip.section);
            const qint64 count = state.itemCount(ip.section);
            const qint64 page = mode == 2 ? count - 1 - ip.item : ip.item;
            atJoin = atJoin || (chapter == read && page == count - 1) || (chapter == read + 1 && page == 0);
            QVERIFY2(!(chapter == read && page == 0) && !(chapter == read + 1 && page == count - 1),
                qPrintable(QStringLiteral("chapter %1 page %2 in sight").arg(chapter).arg(page + 1)));
        }
        QVERIFY(atJoin);
    }

    // In both paging modes the wheel turned towards the reader, Page Down, Space and End read on,
    // and the other way reads back: in right-to-left mode that moves the pages rightwards. The
    // arrow keys keep to what the eye sees (checked at the join above).
    void wheelAndPageKeysReadOnInBothPagingModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("left to right") << 1;
        QTest::newRow("right to left") << 2;
    }
    void wheelAndPageKeysReadOnInBothPagingModes()
    {
        QFETCH(int, mode);
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        const auto restore
            = putBackAfterReader([&] { defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0); });
        const QString chapter = QStringLiteral("第4话");
        VZReadVC* reader = openChapter(chapter);
        QVERIFY(reader);
        QLabel* label = reader->vzchapter_Info();
        const struct {
            int wheel; // notches; 0: the key
            Qt::Key key;
            int page;
        } steps[] = { { -1, {}, 2 }, { 0, Qt::Key_PageDown, 3 }, { 0, Qt::Key_Space, 4 },
            { 0, Qt::Key_PageUp, 3 }, { 1, {}, 2 }, { 0, Qt::Key_End, kPages }, { 0, Qt::Key_Home, 1 } };
        for (const auto& step : steps) {
            // A page turn under way takes no other.
            QVERIFY(AppDriver::waitFor([&] { return !reader->collectionView()->isDecelerating(); }));
            QVERIFY(m_app->waitStill());
            if (step.wheel)
                wheelThroughFrame(*m_app, QPoint(195, 420), step.wheel);
            else
                keyThroughFrame(*m_app, step.key);
            const QString expected = QStringLiteral(" %1  %2/%3 ").arg(chapter).arg(step.page).arg(kPages);
            QVERIFY2(AppDriver::waitFor([&] { return label->text() == expected; }),
                qPrintable(label->text() + QStringLiteral(" instead of") + expected));
        }
    }

    // Turned both ways in the middle of a chapter with the one before it read ahead above (read
    // in while turned), the strip keeps the picture at the top, the counter and the stored place,
    // and every picture its proportions, with the pages' sizes read ahead or measured as they come.
    void turningKeepsThePlaceAndTheProportions_data()
    {
        QTest::addColumn<int>("fastLoad");
        QTest::newRow("sizes measured as pictures come") << 1;
        QTest::newRow("sizes read ahead") << 0;
    }
    void turningKeepsThePlaceAndTheProportions()
    {
        QFETCH(int, fastLoad);
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_fastLoadComicNew, fastLoad);
        const auto restore = putBackAfterReader([&] {
            defaults.setInteger(VZDefault_fastLoadComicNew, 1);
            defaults.setInteger(VZDefault_Save_Device_ProOrRight, 0);
        });
        VZReadVC* reader = openFrom(QStringLiteral("宽图漫画"), QStringLiteral("第2话"));
        QVERIFY(reader);
        QVERIFY(walk::turnComicReader(*m_app, reader, true));
        // 第1话 read in above, turned.
        QVERIFY(readChapterInAbove(reader));
        QLabel* label = reader->vzchapter_Info();
        const QString third = QStringLiteral(" 第2话  3/%1 ").arg(kWidePages);
        for (int press = 0; press < 40 && !label->text().contains(QStringLiteral("第2话")); ++press) {
            keyThroughFrame(*m_app, Qt::Key_Space);
            m_app->waitStill();
        }
        for (int press = 0; press < 60 && label->text() != third; ++press) {
            keyThroughFrame(*m_app, Qt::Key_Down);
            m_app->waitStill();
        }
        QCOMPARE(label->text(), third);
        QVERIFY(AppDriver::waitFor([&] { return proportionsKept(reader); }));
        const auto top = pictureAtTop(reader);
        QCOMPARE(top.first, qint64(1));
        auto storedIsThird = [&] {
            const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*reader->vzlist_Model());
            return row && row->vzchapterSelectName == QStringLiteral("第2话") && row->vzpageSelectNum == 2;
        };
        QVERIFY(AppDriver::waitFor(storedIsThird));

        for (const bool landscape : { false, true }) {
            const char* way = landscape ? "landscape" : "portrait";
            QVERIFY2(walk::turnComicReader(*m_app, reader, landscape), way);
            QVERIFY2(AppDriver::waitFor([&] { return proportionsKept(reader); }), way);
            QCOMPARE(pictureAtTop(reader), top);
            QCOMPARE(label->text(), third);
            // A place wrongly read from the turn would be stored within a second.
            QTest::qWait(1500);
            QVERIFY2(storedIsThird(), way);
        }
        // In portrait whole pictures are in sight: one is drawn as tall as its proportions say.
        QVERIFY(walk::turnComicReader(*m_app, reader, false));
        const int width = m_app->window()->width();
        const int tall = width * kWideSize.height() / kWideSize.width();
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) {
            for (const QColor& colour : kWideColours) {
                if (std::abs(
                        shareNear(shot, QRect(width / 2, 0, 1, shot.height()), colour) * shot.height() - tall)
                    <= 3)
                    return true;
            }
            return false;
        }));
    }

    // However a sheet, the bars, the directory, the favourite offer or the share sheet close, the
    // keys turn the pages again at once.
    void keysReadOnOnceAPartCloses_data()
    {
        QTest::addColumn<QString>("opener"); // tapped once the bars show; empty: the bars themselves
        QTest::addColumn<QString>("shown"); // a text only the part shows
        QTest::addColumn<QString>("closer"); // tapped to close; empty: Escape
        QTest::newRow("bars by Escape") << QString() << QStringLiteral("切图") << QString();
        QTest::newRow("settings sheet by Escape")
            << QStringLiteral("设置") << QStringLiteral("阅读模式") << QString();
        QTest::newRow("cut sheet by Escape")
            << QStringLiteral("切图") << QStringLiteral("切图模式") << QString();
        QTest::newRow("directory by Escape") << QStringLiteral("目录") << QStringLiteral("到底") << QString();
        QTest::newRow("directory by its back button")
            << QStringLiteral("目录") << QStringLiteral("到底") << QStringLiteral("〈");
        QTest::newRow("favourite offer by Escape")
            << QStringLiteral("〈 返回") << QStringLiteral("将『长卷漫画』加入收藏") << QString();
        QTest::newRow("share sheet by Escape")
            << QStringLiteral("分享") << QStringLiteral("复制文字") << QString();
        QTest::newRow("share sheet by 取消")
            << QStringLiteral("分享") << QStringLiteral("复制文字") << QStringLiteral("取消");
    }
    void keysReadOnOnceAPartCloses()
    {
        QFETCH(QString, opener);
        QFETCH(QString, shown);
        QFETCH(QString, closer);
        VZReadVC* reader = openChapter(QStringLiteral("第4话"));
        QVERIFY(reader);
        // The chapter opens where the row before left it. Read from its first page, the rows never
        // carry that place on to the green page, which openChapter does not take for a red one.
        keyThroughFrame(*m_app, Qt::Key_Home);
        QVERIFY(AppDriver::waitFor(
            [&] { return reader->vzchapter_Info()->text() == QStringLiteral(" 第4话  1/%1 ").arg(kPages); }));
        QVERIFY(m_app->waitStill());
        m_app->tapAt(QPoint(195, 420));
        QVERIFY(AppDriver::waitFor([&] { return reader->barsShown(); }));
        QVERIFY(walk::openAndClose(*m_app, reader, opener, shown, closer));
        const QString before = reader->vzchapter_Info()->text();
        keyThroughFrame(*m_app, Qt::Key_Space);
        QVERIFY2(AppDriver::waitFor([&] { return reader->vzchapter_Info()->text() != before; }, 5000),
            qPrintable(before));
        QVERIFY(!reader->setViewShown() && !reader->cutViewShown());
    }

    // Opened at the first page of a chapter, the keys and the wheel turned back in the story read
    // the chapter before in, as a drag past that edge does, and go on into it, in both paging modes:
    // a key at once, a notch (a pull) with the next one.
    void keysAndTheWheelReachThePreviousChapter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("key"); // 0: a notch of the wheel away from the reader
        QTest::newRow("left to right, Page Up") << 1 << int(Qt::Key_PageUp);
        QTest::newRow("left to right, left arrow") << 1 << int(Qt::Key_Left);
        QTest::newRow("left to right, wheel") << 1 << 0;
        QTest::newRow("right to left, Page Up") << 2 << int(Qt::Key_PageUp);
        QTest::newRow("right to left, right arrow") << 2 << int(Qt::Key_Right);
        QTest::newRow("right to left, wheel") << 2 << 0;
    }
    void keysAndTheWheelReachThePreviousChapter()
    {
        QFETCH(int, mode);
        QFETCH(int, key);
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        const auto restore
            = putBackAfterReader([&] { defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0); });
        VZReadVC* reader = openChapter(QStringLiteral("第4话"));
        QVERIFY(reader);
        // The chapter opens where an earlier walk left it: Home goes to its first page.
        keyThroughFrame(*m_app, Qt::Key_Home);
        QVERIFY(AppDriver::waitFor(
            [&] { return reader->vzchapter_Info()->text() == QStringLiteral(" 第4话  1/%1 ").arg(kPages); }));
        auto back = [&] {
            AppDriver::waitFor([&] { return !reader->collectionView()->isDecelerating(); });
            m_app->waitStill();
            if (key)
                keyThroughFrame(*m_app, Qt::Key(key));
            else
                wheelThroughFrame(*m_app, QPoint(195, 420), 1);
        };
        back();
        // 第3话 (the third in the list) is read in.
        QVERIFY(AppDriver::waitFor([&] { return reader->state().vzlookUp_Index == 2; }, 10000));
        const QString first = QStringLiteral(" 第4话  1/%1 ").arg(kPages);
        QVERIFY(AppDriver::waitFor([&] { return !reader->isLoadingShown() && m_app->waitStill(); }));
        if (!key) {
            // The page read stays in sight, and the next notch shows its last page.
            QCOMPARE(reader->vzchapter_Info()->text(), first);
            const auto shown = reader->state().positionAt(reader->collectionView()->contentOffset().x());
            QVERIFY(shown);
            QCOMPARE(shown->chapter, qint64(3));
            QCOMPARE(shown->page, qint64(0));
            for (int press = 0; press < 3 && reader->vzchapter_Info()->text() == first; ++press)
                back();
        }
        const QString last = QStringLiteral(" 第3话  %1/%1 ").arg(kPages);
        QVERIFY2(AppDriver::waitFor([&] { return reader->vzchapter_Info()->text() == last; }, 5000),
            qPrintable(reader->vzchapter_Info()->text()));
    }

    // Ctrl+wheel zooms the strip around the pointer, as it zooms a page in the paging modes; the
    // place stays.
    void ctrlWheelZoomsTheStrip()
    {
        VZReadVC* reader = openChapter(QStringLiteral("第4话"));
        QVERIFY(reader);
        const QString first = reader->vzchapter_Info()->text();
        // The page's blue right half under x = 300 turns red as its left half grows from x = 20.
        QVERIFY(shareNear(m_app->grab(), QRect(290, 380, 20, 40), kBlue) > 0.9);
        wheelThroughFrame(*m_app, QPoint(20, 400), 3, Qt::ControlModifier);
        QVERIFY(reader->state().verticalZoom() > 1.9);
        QVERIFY(m_app->waitDrawn(
            [](const QImage& shot) { return shareNear(shot, QRect(290, 380, 20, 40), kRed) > 0.9; }));
        QCOMPARE(reader->vzchapter_Info()->text(), first);
        // Back to the screen's width.
        wheelThroughFrame(*m_app, QPoint(20, 400), -6, Qt::ControlModifier);
        QCOMPARE(reader->state().verticalZoom(), 1.0);
        QVERIFY(m_app->waitDrawn(
            [](const QImage& shot) { return shareNear(shot, QRect(290, 380, 20, 40), kBlue) > 0.9; }));
    }

    // A chapter chosen in the reader's own directory is the stored place the moment it shows, so a
    // kill right after reopens it: backwards and forwards, the chapter read chosen again, in every
    // mode. A chapter that cannot load leaves the place read before it, for 继续阅读 too.
    void directoryChoiceIsStoredAsItShows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("loads");
        for (const auto& [mode, name] : { std::pair { 0, "vertical" }, std::pair { 1, "left to right" },
                 std::pair { 2, "right to left" } }) {
            QTest::addRow("%s, forwards", name)
                << mode << QStringLiteral("第2话") << QStringLiteral("第4话") << true;
            QTest::addRow("%s, backwards", name)
                << mode << QStringLiteral("第4话") << QStringLiteral("第2话") << true;
            QTest::addRow("%s, the chapter read", name)
                << mode << QStringLiteral("第3话") << QStringLiteral("第3话") << true;
            QTest::addRow("%s, a chapter that fails", name)
                << mode << QStringLiteral("第3话") << QStringLiteral("第7话") << false;
        }
    }
    void directoryChoiceIsStoredAsItShows()
    {
        QFETCH(int, mode);
        QFETCH(QString, opened);
        QFETCH(QString, chosen);
        QFETCH(bool, loads);
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        const auto restore
            = putBackAfterReader([&] { defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0); });
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->tapText(QStringLiteral("长卷漫画")));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->tapText(opened));
        VZReadVC* reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        QLabel* counter = reader->vzchapter_Info();
        // The chapter opens where an earlier walk left it: from its first page one page on, stored.
        QVERIFY(
            AppDriver::waitFor([&] { return counter->text().endsWith(QStringLiteral("/%1 ").arg(kPages)); }));
        QVERIFY(m_app->waitStill());
        const QString start = QStringLiteral(" %1  1/%2 ").arg(opened).arg(kPages);
        keyThroughFrame(*m_app, Qt::Key_Home);
        QVERIFY2(AppDriver::waitFor([&] { return counter->text() == start; }), qPrintable(counter->text()));
        QVERIFY(m_app->waitStill());
        keyThroughFrame(*m_app, Qt::Key_PageDown);
        QVERIFY(AppDriver::waitFor([&] { return counter->text() != start; }));
        QVERIFY(m_app->waitStill());
        const QString read = counter->text();
        const QString before
            = QStringLiteral("%1 %2").arg(opened).arg(reader->vzlist_Model()->vzpageSelectNum + 1);
        QVERIFY(!before.endsWith(QStringLiteral(" 1")));
        QVERIFY2(AppDriver::waitFor([&] { return stored(reader) == before; }), qPrintable(stored(reader)));

        m_app->tapAt(QPoint(195, 420));
        QVERIFY(AppDriver::waitFor([&] { return reader->barsShown(); }));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->findText(QStringLiteral("到底")));
        QVERIFY(m_app->tapText(chosen));
        QCOMPARE(m_app->waitForScreen<VZReadVC>(), reader);
        if (loads) {
            const QString first = QStringLiteral(" %1  1/%2 ").arg(chosen).arg(kPages);
            QVERIFY2(
                AppDriver::waitFor([&] { return counter->text() == first; }), qPrintable(counter->text()));
            // Read the moment the chapter shows, as a kill would leave it.
            QCOMPARE(stored(reader), chosen + QStringLiteral(" 1"));
            return;
        }
        QVERIFY(AppDriver::waitFor([&] {
            return reader->loadingView()->isVisible()
                && reader->loadingLab()->text().contains(QStringLiteral("HTTP 404"));
        }));
        // Past the second a save waits.
        QTest::qWait(1500);
        QCOMPARE(stored(reader), before);
        reader = leaveAndReadOn();
        QVERIFY(reader);
        QVERIFY2(AppDriver::waitFor([&] { return reader->vzchapter_Info()->text() == read; }),
            qPrintable(reader->vzchapter_Info()->text()));
    }

    // Read by the wheel across a join whose pictures are measured only as they come into sight:
    // the counter never goes back against the way read, and at every rest the place stored is the
    // one counted. Upwards into the chapter read in above, short of the strip's top
    // and on past it, where the notches at the top read the chapter before in; downwards past a
    // chapter's end into the one read ahead.
    void readingAcrossAJoinStoresThePlaceCounted_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("notch"); // 1: upwards
        QTest::addColumn<QString>("until");
        QTest::newRow("up, short of the strip's top")
            << QStringLiteral("第3话") << 1 << QStringLiteral("第2话 3");
        QTest::newRow("up, past the strip's top")
            << QStringLiteral("第3话") << 1 << QStringLiteral("第1话 5");
        QTest::newRow("down into the next chapter")
            << QStringLiteral("第1话") << -1 << QStringLiteral("第2话 3");
    }
    void readingAcrossAJoinStoresThePlaceCounted()
    {
        QFETCH(QString, opened);
        QFETCH(int, notch);
        QFETCH(QString, until);
        VZReadVC* reader = openFrom(QStringLiteral("宽图漫画"), opened);
        QVERIFY(reader);
        if (notch > 0) {
            QVERIFY(readChapterInAbove(reader));
        } else {
            keyThroughFrame(*m_app, Qt::Key_Home);
            QVERIFY(m_app->waitStill());
        }
        const VZReadState& state = reader->state();
        QLabel* label = reader->vzchapter_Info();
        // " 第3话  2/6 " as "第3话 2", the form the place is stored in.
        auto counted = [label] {
            static const QRegularExpression form(QStringLiteral("(第\\d+话)\\s+(\\d+)/"));
            const QRegularExpressionMatch match = form.match(label->text());
            return match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + match.captured(2) : QString();
        };
        // Chapter × 100 + page, against the way read.
        auto back = [&] {
            static const QRegularExpression digits(QStringLiteral("(\\d+)\\D+(\\d+)"));
            const QRegularExpressionMatch match = digits.match(counted());
            return match.hasMatch() ? notch * (match.captured(1).toInt() * 100 + match.captured(2).toInt())
                                    : 0;
        };
        int shown = back();
        QVERIFY2(shown != 0, qPrintable(label->text()));
        for (int turn = 0; turn < 80 && counted() != until; ++turn) {
            const QString before = label->text();
            const qint64 sections = state.sectionCount();
            wheelThroughFrame(*m_app, QPoint(195, 420), notch);
            QVERIFY(m_app->waitStill());
            // The band a pull opens past the strip's top moves the pages down by its height, and
            // they go back up as it closes once the chapter pulled is in: the order of the pages
            // counted holds outside the band.
            const bool inBand = reader->collectionView()->contentOffset().y() < 0 || !state.vzloadFished_Yes
                || state.sectionCount() != sections;
            if (!inBand) {
                QVERIFY2(back() <= shown, qPrintable(label->text() + QStringLiteral(" after") + before));
                shown = back();
            }
            if (label->text() != before) {
                QVERIFY2(AppDriver::waitFor([&] { return stored(reader) == counted(); }, 3000),
                    qPrintable(stored(reader) + QStringLiteral(" stored,") + label->text()));
            }
        }
        QCOMPARE(counted(), until);
    }

    // The page counter stays under the bottom bar, not through it.
    void counterDoesNotShowThroughTheBottomBar()
    {
        VZReadVC* reader = openChapter(QStringLiteral("第4话"));
        QVERIFY(reader);
        QLabel* label = reader->vzchapter_Info();
        m_app->tapAt(QPoint(195, 420));
        QVERIFY(AppDriver::waitFor([&] { return reader->barsShown(); }));
        QVERIFY(m_app->waitStill());
        const QRect where = m_app->windowRect(label);
        QVERIFY(!where.isEmpty());
        const QImage shown = m_app->grab().copy(where);
        label->hide();
        const QImage hidden = m_app->grab().copy(where);
        label->show();
        QCOMPARE(shown, hidden);
    }
};

QTEST_MAIN(tst_walk_comic_place)
#include "tst_walk_comic_place.moc"

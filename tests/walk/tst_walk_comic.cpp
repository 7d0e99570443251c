#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDefaults.h"
#include "readers/comic/VZReadCollectionCell.h"
#include "readers/comic/VZReadVC.h"
#include "readers/web/VZWebVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

// A person's walk through the comic road of the running application: a source handed over by
// "open with", chosen in the categories tab, a title, a chapter, the reader in each mode.
namespace {

// The fixture pages' left and right halves.
const QColor kP1Left("#e02020");
const QColor kP1Right("#2040e0");
const QColor kP2Left("#20c040");
// Inside the left half of a page that fills the width.
const QRect kLeftHalf(40, 300, 100, 200);

// A 1000 × 1500 page of one-pixel stripes, black and white by turns: finer than the screen
// shows the whole page.
QByteArray stripesPng()
{
    QImage page(1000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x)
            line[x] = x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    page.save(&out, "PNG");
    return out.data();
}

// How often a row of the screen turns from near black to near white or back: stripes the screen
// shows with their own pixels turn at every stripe, a page scaled down to grey hardly ever.
int stripeTurns(const QImage& shot, int y, int fromX, int toX)
{
    int turns = 0;
    int state = 0; // -1 dark, 1 light
    for (int x = fromX; x < toX; ++x) {
        const int grey = qGray(shot.pixel(x, y));
        const int now = grey > 200 ? 1 : grey < 55 ? -1 : state;
        if (state != 0 && now != state)
            ++turns;
        state = now;
    }
    return turns;
}

}

class tst_walk_comic : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    void serveSite()
    {
        m_site.addRoute("/walk/list/1.html", [this](const fixture::Request&) {
            return walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/walk/book/1/\">走读漫画</a></li>"
                               "<li><a href=\"/walk/book/2/\">断站漫画</a></li></ul>"));
        });
        // A title whose one chapter page the site cannot give: its body is not what it claims.
        m_site.addRoute("/walk/book/2/", [this](const fixture::Request&) {
            return walk::htmlPage(QStringLiteral(
                "<ul class=\"chapters\"><li><a href=\"/walk/read/broken.html\">第1话</a></li></ul>"));
        });
        fixture::Response broken;
        broken.headers = { { "Content-Encoding", "gzip" } };
        broken.body = "not compressed at all";
        m_site.addRoute("/walk/read/broken.html", broken);
        m_site.addRoute(
            "/walk/list/2.html", [this](const fixture::Request&) { return walk::htmlPage(QString()); });
        m_site.addRoute("/walk/book/1/", [this](const fixture::Request&) {
            return walk::htmlPage(
                QStringLiteral("<ul class=\"chapters\"><li><a href=\"/walk/read/1.json\">第1话</a></li>"
                               "<li><a href=\"/walk/read/2.json\">第2话</a></li>"
                               "<li><a href=\"/walk/read/3.json\">第3话</a></li>"
                               "<li><a href=\"/walk/read/4.json\">第4话</a></li></ul>"));
        });
        m_site.addRoute("/walk/read/1.json", [this](const fixture::Request&) {
            return pages({ "p1.jpg", "p2.png", "p3.webp" });
        });
        m_site.addRoute("/walk/read/2.json", [this](const fixture::Request&) {
            return pages({ "p2.png", "p1.jpg" });
        });
        // Only the fourth page is green.
        m_site.addRoute("/walk/read/3.json", [this](const fixture::Request&) {
            return pages({ "p1.jpg", "p1.jpg", "p1.jpg", "p2.png", "p1.jpg", "p1.jpg" });
        });
        m_site.addRoute(
            "/walk/read/4.json", [this](const fixture::Request&) { return pages({ "stripes.png" }); });
        fixture::Response stripes;
        stripes.contentType = "image/png";
        stripes.body = stripesPng();
        m_site.addRoute("/reader/img/stripes.png", stripes);
    }

    // A chapter's pages as the source's JSON answer lists them.
    fixture::Response pages(const QStringList& names) const
    {
        QJsonArray images;
        for (const QString& name : names)
            images << m_site.url(QStringLiteral("/reader/img/") + name);
        fixture::Response r;
        r.contentType = "application/json";
        r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
        return r;
    }

    // Changed once the reader is gone: a reader still open would read its place by the new mode in
    // the layout it still shows, and store that place.
    void setMode(qint64 mode, qint64 cut)
    {
        m_app->reset();
        auto& d = KSUserDefaults::standard();
        d.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        d.setInteger(VZDefault_CutImageType, cut);
    }

    // From the categories tab to the reader of a chapter, by taps.
    VZReadVC* openChapter(const QString& chapter)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")))
            return nullptr;
        if (!m_app->tapText(QStringLiteral("走读漫画")))
            return nullptr;
        if (!m_app->tapText(QStringLiteral("目录")))
            return nullptr;
        if (!m_app->tapText(chapter))
            return nullptr;
        return m_app->waitForScreen<VZReadVC>();
    }

    // Shows the bars and taps their back button, again when a tap lands while the screen is still
    // settling, until the reader is left or asks about the favourite.
    void tapReaderBack()
    {
        const QString offer = QStringLiteral("将『走读漫画』加入收藏");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!qobject_cast<VZReadVC*>(m_app->topScreen()) || m_app->findText(offer, 0))
                return;
            m_app->waitStill();
            if (!m_app->findText(QStringLiteral("〈 返回"), 0))
                m_app->tapAt(QPoint(m_app->window()->width() / 2, m_app->window()->height() / 2));
            m_app->tapText(QStringLiteral("〈 返回"));
            AppDriver::waitFor(
                [&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()) || m_app->findText(offer, 0); },
                2000);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serveSite();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());

        // Handed over by "open with", as a person installs a source.
        auto source = fixture::sampleSource(7001, QStringLiteral("走读站"), m_site.baseUrl());
        source->vzclass_Column->vzurl_Arr.first()->vzurl_Str
            = m_site.url(QStringLiteral("/walk/list/@.html"));
        source->vzdetailChapter_Colum->vzdetailPreUrl = m_site.baseUrl() + QStringLiteral("@");
        VZContentColumn& content = *source->vzcontent_Colum;
        content.vzrequest_Yes = true;
        content.vzresponNodeUrlArr = { QStringLiteral("images") };
        content.vzparser->vzparserType = 15;
        // The site reader goes only where the source allows.
        content.vzparser->vzfifter_Arr = { QStringLiteral("/walk/") };
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("走读站")));
        QVERIFY(m_app->findText(QStringLiteral("走读漫画")));
    }

    void cleanupTestCase() { m_app.reset(); }

    void readerDraws_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QRect>("where");
        // A 400 × 600 page fills the width, or half of it the height in cut mode.
        QTest::newRow("vertical") << 0 << 0 << kP1Left << QRect(40, 300, 100, 200);
        QTest::newRow("left to right") << 1 << 0 << kP1Left << QRect(40, 300, 100, 200);
        QTest::newRow("right to left") << 2 << 0 << kP1Left << QRect(40, 300, 100, 200);
        QTest::newRow("cut halves") << 1 << 2 << kP1Right << QRect(100, 300, 190, 200);
    }

    void readerDraws()
    {
        QFETCH(int, mode);
        QFETCH(int, cut);
        QFETCH(QColor, colour);
        QFETCH(QRect, where);
        setMode(mode, cut);
        VZReadVC* reader = openChapter(QStringLiteral("第1话"));
        QVERIFY(reader);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return shareNear(shot, where, colour) > 0.9; }));
        m_app->grab(
            QStringLiteral("reader_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    }

    // Left to right: the right third of the screen turns to the next page.
    void leaveByBackSavesThePlaceAndOffersTheFavourite()
    {
        setMode(1, 0);
        QVERIFY(openChapter(QStringLiteral("第1话")));
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP1Left) > 0.9; }));
        QVERIFY(m_app->waitStill());
        m_app->tapAt(QPoint(360, 420));
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP2Left) > 0.9; }));

        // The middle shows the bars; their back button leaves with the favourite offer.
        tapReaderBack();
        QVERIFY(m_app->findText(QStringLiteral("将『走读漫画』加入收藏")));
        m_app->grab(QStringLiteral("reader_favourite_offer"));
        QVERIFY(m_app->tapText(QStringLiteral("加入")));
        QVERIFY(m_app->findText(QStringLiteral("取消收藏")));
        QVERIFY(!qobject_cast<VZReadVC*>(m_app->topScreen()));

        // Read on: the second page of the first chapter, where the reader was left.
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        QVERIFY(m_app->waitForScreen<VZReadVC>());
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP2Left) > 0.9; }));
    }

    // The chapter chosen in the directory starts at its first page, though the first chapter was
    // left on its second, and the counter counts its pages from there; the chapter being read,
    // chosen again, goes back to its first page. Closed without a choice, the directory leaves the
    // page read where it was.
    void directoryChoiceStartsAtFirstPage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("chosen"); // empty: the directory is closed by its back button
        for (const auto& [mode, name] : { std::pair { 0, "vertical" }, std::pair { 1, "left to right" },
                 std::pair { 2, "right to left" } }) {
            QTest::addRow("%s, another chapter", name)
                << mode << QStringLiteral("第2话") << QStringLiteral("第1话");
            QTest::addRow("%s, the chapter read", name)
                << mode << QStringLiteral("第1话") << QStringLiteral("第1话");
            // Six pages: the second does not read the next chapter ahead yet.
            QTest::addRow("%s, no choice", name) << mode << QStringLiteral("第3话") << QString();
        }
    }
    void directoryChoiceStartsAtFirstPage()
    {
        QFETCH(int, mode);
        QFETCH(QString, opened);
        QFETCH(QString, chosen);
        setMode(mode, 0);
        VZReadVC* reader = openChapter(opened);
        QVERIFY(reader);
        QLabel* counter = reader->vzchapter_Info();
        QVERIFY(AppDriver::waitFor(
            [&] { return counter->text().startsWith(QStringLiteral(" %1  ").arg(opened)); }));
        if (opened == QStringLiteral("第2话"))
            QVERIFY(m_app->waitDrawn(
                [](const QImage& shot) { return shareNear(shot, kLeftHalf, kP2Left) > 0.9; }));
        QVERIFY(m_app->waitStill());
        if (opened == chosen || chosen.isEmpty()) {
            // Away from the first page: to it, then one page on.
            const QString first = QStringLiteral(" %1  1/").arg(opened);
            keyThroughFrame(*m_app, Qt::Key_Home);
            QVERIFY(AppDriver::waitFor([&] { return counter->text().startsWith(first); }));
            QVERIFY(m_app->waitStill());
            keyThroughFrame(*m_app, Qt::Key_Space);
            QVERIFY(AppDriver::waitFor([&] { return !counter->text().startsWith(first); }));
            QVERIFY(m_app->waitStill());
        }
        const QString before = counter->text();
        const QImage page = m_app->grab().copy(kLeftHalf);
        m_app->tapAt(QPoint(195, 420));
        QVERIFY(AppDriver::waitFor([&] { return reader->barsShown(); }));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->findText(QStringLiteral("到底")));
        if (chosen.isEmpty()) {
            QVERIFY(
                walk::openAndClose(*m_app, reader, QString(), QStringLiteral("到底"), QStringLiteral("〈")));
            QCOMPARE(counter->text(), before);
            QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return shot.copy(kLeftHalf) == page; }));
            return;
        }
        QVERIFY(m_app->tapText(chosen));
        QCOMPARE(m_app->waitForScreen<VZReadVC>(), reader);
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP1Left) > 0.9; }));
        QVERIFY2(AppDriver::waitFor([&] { return counter->text() == QStringLiteral(" 第1话  1/3 "); }),
            qPrintable(counter->text()));
        QVERIFY(m_app->waitStill());
        QCOMPARE(counter->text(), QStringLiteral(" 第1话  1/3 "));
    }

    // The reader turns the window; what it gives way to is portrait again.
    void leavingALandscapeReaderGivesPortraitBack()
    {
        setMode(1, 0);
        KSUserDefaults::standard().setInteger(VZDefault_Save_Device_ProOrRight, 1);
        QVERIFY(openChapter(QStringLiteral("第2话")));
        QVERIFY(m_app->waitDrawn([](const QImage& shot) {
            return shot.width() > shot.height()
                && shareNear(shot, QRect(shot.width() / 2 - 20, shot.height() / 2 - 20, 40, 40), Qt::black)
                < 0.5;
        }));
        m_app->grab(QStringLiteral("reader_landscape"));
        tapReaderBack();
        if (QWidget* no = m_app->findText(QStringLiteral("不了"), 0))
            m_app->tap(no);
        QVERIFY(m_app->findText(QStringLiteral("继续阅读")));
        KSUserDefaults::standard().setInteger(VZDefault_Save_Device_ProOrRight, 0);
        QVERIFY(m_app->window()->width() < m_app->window()->height());
        QVERIFY(m_app->waitDrawn([](const QImage& shot) { return shot.width() < shot.height(); }));
    }

    // "原网" opens the chapter's page of the site itself, under the site reader's bar.
    void siteReaderShowsTheChapterPage()
    {
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->tapText(QStringLiteral("走读漫画")));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        m_site.clearRequests();
        QVERIFY(m_app->tapText(QStringLiteral("原网")));
        QVERIFY(m_app->waitForScreen<VZWebVC>());
        QVERIFY(AppDriver::waitFor([this] {
            const auto served = m_site.requests();
            return std::any_of(served.begin(), served.end(),
                [](const fixture::Request& r) { return r.path.startsWith("/walk/read/"); });
        }));
        // The page's text is drawn below the bar, across the screen's width.
        QVERIFY(m_app->waitDrawn(
            [](const QImage& shot) { return distinctColours(shot, QRect(200, 100, 190, 200)) > 4; }, 30000));
        m_app->grab(QStringLiteral("site_reader"));
    }

    // The site reader whose page cannot load keeps its way out: the back button, an edge swipe,
    // Escape and Alt+Left each lead back to the directory.
    void siteReaderThatCannotLoadLetsTheReaderOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the back button") << "tap";
        QTest::newRow("an edge swipe") << "swipe";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Alt+Left") << "alt-left";
    }
    void siteReaderThatCannotLoadLetsTheReaderOut()
    {
        QFETCH(QString, way);
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->tapText(QStringLiteral("断站漫画")));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->tapText(QStringLiteral("原网")));
        auto* reader = m_app->waitForScreen<VZWebVC>();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return reader->hasFailed(); }, 30000));
        QVERIFY(m_app->waitStill());
        if (way == "tap")
            m_app->tap(reader->backButton());
        else if (way == "swipe")
            m_app->drag(QPoint(4, 500), QPoint(300, 500));
        else if (way == "escape")
            keyThroughFrame(*m_app, Qt::Key_Escape);
        else
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZWebVC*>(m_app->topScreen()); }));
        QVERIFY(m_app->findText(QStringLiteral("原网")));
    }

    // First-run reading (vertical, fast loading): a chapter reopens on the page it was left at,
    // though the pages above it have not been measured.
    void verticalReaderReopensOnTheSavedPage()
    {
        setMode(0, 0);
        KSUserDefaults::standard().setInteger(VZDefault_fastLoadComicNew, 1);
        VZReadVC* reader = openChapter(QStringLiteral("第3话"));
        QVERIFY(reader);
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP1Left) > 0.9; }));
        // The lower third reads on, half a screen a tap, until the label shows the fourth page.
        QLabel* label = reader->vzchapter_Info();
        for (int tap = 0; tap < 8 && !label->text().contains(QStringLiteral("4/6")); ++tap) {
            QVERIFY(m_app->waitStill());
            const QString before = label->text();
            m_app->tapAt(QPoint(195, 700));
            // A tap that stays on the page changes nothing.
            AppDriver::waitFor([&] { return label->text() != before; }, 1500);
        }
        QCOMPARE(label->text(), QStringLiteral(" 第3话  4/6 "));

        tapReaderBack();
        if (QWidget* no = m_app->findText(QStringLiteral("不了"), 0))
            m_app->tap(no);
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        // The fourth page, the only green one, fills the top of the screen.
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP2Left) > 0.9; }));
        QCOMPARE(reader->vzchapter_Info()->text(), QStringLiteral(" 第3话  4/6 "));
        QVERIFY(m_app->waitStill());
        QVERIFY(shareNear(m_app->grab(), kLeftHalf, kP2Left) > 0.9);
    }

    // A page zooms to three screen pixels a page pixel, and then shows the page's own pixels; a
    // half of a cut page as well.
    void zoomShowsThePagesOwnPixels_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<double>("minimum");
        // Fitted: the whole page's width (390 / 1000), or the half's height (794 / 1500).
        QTest::newRow("whole page") << 0 << 0.39;
        QTest::newRow("left half") << 1 << 794.0 / 1500;
    }
    void zoomShowsThePagesOwnPixels()
    {
        QFETCH(int, cut);
        QFETCH(double, minimum);
        setMode(1, cut);
        VZReadVC* reader = openChapter(QStringLiteral("第4话"));
        QVERIFY(reader);
        VZReadCollectionCell* cell = nullptr;
        QVERIFY(AppDriver::waitFor([&] {
            cell = qobject_cast<VZReadCollectionCell*>(reader->collectionView()->cellForItem({ 0, 0 }));
            return cell && !cell->image().isNull();
        }));
        QVERIFY(m_app->waitStill());
        // Fitted, the page is finer than the screen: grey.
        QVERIFY(stripeTurns(m_app->grab(), 400, 120, 270) < 5);

        // A double tap goes half way to the limit the page's pixel size sets (3); the wheel with
        // Ctrl on to that limit (7.7 times the fitted whole page).
        // The zoom moves there, animated.
        auto* animation = cell->findChild<QVariantAnimation*>();
        QVERIFY(animation);
        QSignalSpy steps(animation, &QVariantAnimation::valueChanged);
        m_app->doubleTapAt(QPoint(195, 400));
        QCOMPARE(cell->zoom().minimum, minimum);
        QTRY_COMPARE(cell->zoom().current, (minimum + 3) / 2);
        QVERIFY(std::any_of(steps.cbegin(), steps.cend(), [&](const QList<QVariant>& step) {
            const double z = step.first().toDouble();
            return z > minimum && z < (minimum + 3) / 2;
        }));
        m_app->wheelAt(QPoint(195, 400), 12, Qt::ControlModifier);
        QCOMPARE(cell->zoom().current, 3.0);
        // Every stripe three pixels wide: a hundred turns across 300 pixels.
        QVERIFY(m_app->waitDrawn([](const QImage& shot) {
            const int turns = stripeTurns(shot, 400, 45, 345);
            return turns >= 90 && turns <= 110;
        }));
        if (cut == 0)
            m_app->grab(QStringLiteral("reader_zoomed"));

        // Back to the fitted page: the sharper picture is let go.
        m_app->doubleTapAt(QPoint(195, 400));
        QTRY_COMPARE(cell->zoom().current, minimum);
        QVERIFY(cell->sharperImage().isNull());
        QVERIFY(m_app->waitDrawn([](const QImage& shot) { return stripeTurns(shot, 400, 120, 270) < 5; }));
    }

    // A drag from the left edge scrolls nothing and must not leave the reader unsaved.
    void backSwipeDoesNotLeave()
    {
        setMode(0, 0);
        VZReadVC* reader = openChapter(QStringLiteral("第1话"));
        QVERIFY(reader);
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP1Left) > 0.9; }));
        QVERIFY(!reader->navigationController()->isInteractivePopGestureEnabled());
        m_app->drag(QPoint(4, 420), QPoint(330, 430));
        QCOMPARE(m_app->topScreen(), reader);
    }
};

QTEST_MAIN(tst_walk_comic)
#include "tst_walk_comic.moc"

/*
 * Drives the video playback page end to end in a real window against a local fixture HTTP server
 * that serves a test site. Each case pushes a page with showPage, waits for its episode grid to
 * load, selects an episode, and then checks one or more results: the address played, whether the
 * clip's colour appears in the picture, the saved database row, or the server's request log. The
 * cases share a server whose routes are added once in initTestCase and whose log is cleared in
 * init. They also share a database file that init deletes, so nothing saved carries over between
 * cases, and a router whose backup hook only counts calls. ClipWatch polls the player's frames for
 * the clip's colour. grabWithVideo composes screenshots that include the video surface.
 */
#include "PrivateSound.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "TubeSite.h"
#include "browse/VZClassListVC.h"
#include "browse/search/VZSearchVC.h"
#include "data/VZDataBase.h"
#include "media/KSVideoPlayerView.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZPlayVideoVC.h"
#include "readers/video/VZVideoCell.h"
#include "screenbase/VZPrompts.h"
#include "shell/VZAppRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

// The clip's picture is one colour (tests/fixtures/sites/video/make-clip.sh).
const QColor kClipColour(0x20, 0x60, 0xc0);

bool nearColour(const QColor& a, const QColor& b)
{
    // Each channel may differ by at most 27; for example red 0x20 (32) matches 5 through 59.
    return qAbs(a.red() - b.red()) < 28 && qAbs(a.green() - b.green()) < 28 && qAbs(a.blue() - b.blue()) < 28;
}

bool isClip(const QImage& frame)
{
    // Only the centre pixel is sampled, and a null frame, meaning nothing shown yet, never counts.
    return !frame.isNull()
        && nearColour(frame.pixelColor(frame.width() / 2, frame.height() / 2), kClipColour);
}

// Whether the page's player has shown the clip. A busy machine may play the short clip to its end,
// which clears the picture, between two looks: a picture seen once counts.
class ClipWatch {
public:
    // m_page is a QPointer, so if the page is destroyed seen() just returns the last answer.
    explicit ClipWatch(VZPlayVideoVC* page)
        : m_page(page)
    {
    }
    bool seen()
    {
        // Once true, the answer never goes back to false. With no page or no player yet, it stays
        // false.
        if (m_seen || !m_page || !m_page->player())
            return m_seen;
        KSVideoPlayerView* player = m_page->player();
        // Whenever the page's player differs from the one being watched, the watch connects to its
        // pictureShown signal, so frames shown between polls are checked too.
        if (player != m_player) {
            m_player = player;
            // m_guard is the connection's context object, so these connections are broken when the
            // watch is destroyed, and the lambda never runs on a dead `this`.
            QObject::connect(player, &KSVideoPlayerView::pictureShown, &m_guard, [this, player] {
                if (isClip(player->currentFrame()))
                    m_seen = true;
            });
        }
        // A direct look as well, which catches a picture already shown before the connection was
        // made.
        m_seen = m_seen || isClip(player->currentFrame());
        return m_seen;
    }

private:
    QPointer<VZPlayVideoVC> m_page;
    QPointer<KSVideoPlayerView> m_player;
    QObject m_guard;
    bool m_seen = false;
};

// The window is owned here. nav and page are guarded pointers, so a case can wait for the page to
// be deleted after a pop.
struct Shown {
    std::unique_ptr<KSWindow> window;
    QPointer<KSNavigationController> nav;
    QPointer<VZPlayVideoVC> page;
};

Shown showPage(const VZListModelPtr& title, const VZConfigPtr& config)
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    // The navigation controller gets a plain root controller, so popping the page leaves that
    // controller on top rather than an empty stack.
    s.nav = new KSNavigationController(new KSViewController);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // The model and config are set before the push, so the page has both when it appears.
    auto* page = new VZPlayVideoVC;
    page->setVzlist_Model(title);
    page->setVzSconfig(config);
    s.page = page;
    s.nav->pushViewController(page, false);
    return s;
}

VZListModelPtr title(const QString& detailUrl, const QString& name = QStringLiteral("测试片"))
{
    auto t = std::make_shared<VZListModel>();
    t->vzcomic_Name = name;
    t->vzcomic_Detail_Url = detailUrl;
    t->type = 1;
    return t;
}

QString pathOf(const QUrl& url)
{
    // Cases compare paths only, so the results do not depend on the server's host and port.
    return url.path();
}

int requestsTo(const fixture::Server& server, const QByteArray& prefix)
{
    // startsWith returns a bool, which adds 0 or 1, so n counts the matching requests in the log.
    int n = 0;
    for (const auto& r : server.requests())
        n += r.path.startsWith(prefix);
    return n;
}

// What a person sees: the window, with the video's current picture where the player is (the
// video draws in a surface of its own that a widget grab does not include).
QImage grabWithVideo(KSWindow* window, VZPlayVideoVC* page, const QString& name)
{
    QImage shot = window->grab().toImage();
    if (page && page->player()) {
        const QImage frame = page->player()->currentFrame();
        if (!frame.isNull()) {
            QPainter painter(&shot);
            // The frame is scaled to fit the player's area with its aspect ratio kept, then
            // centred. A 640x360 frame in a 390x300 area becomes 390x219, with 40 px above it.
            const QRect area(page->player()->mapTo(window, QPoint(0, 0)), page->player()->size());
            const QSize fitted = frame.size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.drawImage(target, frame);
            // The control bar lies over the picture.
            if (auto* slider = page->player()->findChild<QSlider*>()) {
                // The slider's parent is taken to be the control bar. It is rendered with its
                // children into a transparent pixmap, then drawn over a dark fill at alpha 150.
                QWidget* controls = slider->parentWidget();
                if (controls->isVisible()) {
                    QPixmap bar(controls->size());
                    bar.fill(Qt::transparent);
                    controls->render(&bar, QPoint(), QRegion(), QWidget::DrawChildren);
                    painter.fillRect(
                        QRect(controls->mapTo(window, QPoint(0, 0)), controls->size()), QColor(0, 0, 0, 150));
                    painter.drawPixmap(controls->mapTo(window, QPoint(0, 0)), bar);
                }
            }
        }
    }
    // The composed image is shown in a label at its logical size, so grabScreen, which takes a
    // widget, can store it under `name`. Dividing by the device pixel ratio keeps the label's size
    // right on high-DPI screens.
    QLabel holder;
    holder.setPixmap(QPixmap::fromImage(shot));
    holder.resize(shot.size() / shot.devicePixelRatio());
    return grabScreen(&holder, name);
}

} // namespace

class tst_video_page : public QObject {
    Q_OBJECT
    // First, before anything asks for audio devices: episodes play with sound, as on a desktop.
    PrivateSound m_sound;
    TestHome m_home;
    fixture::Server m_server;
    // Counts the calls to the backup hook below; init resets it for each case.
    int m_archives = 0;
    // The application's routes, with the titles' cloud copy counted instead of written.
    VZRouter m_router { [this] {
        // The router uses the application's own routes, except that backupTitles is replaced by a
        // counter.
        VZRoutes routes = VZAppRoutes();
        routes.backupTitles = [this] { ++m_archives; };
        return routes;
    }() };

    QString split(const QString& text) const
    {
        // Every "{{BASE}}" is replaced with the server's base address. The copy is needed because
        // QString::replace changes its string in place and `text` is const.
        QString s = text;
        return s.replace(QStringLiteral("{{BASE}}"), m_server.baseUrl());
    }

private slots:
    void initTestCase()
    {
        KS_REQUIRE_SOUND(m_sound);
        QVERIFY(m_server.isListening());
        tubesite::addRoutes(m_server);
        // A JSON answer listing one clip address, sent only after 1500 ms. lateAnswerNeverPlays
        // waits on it and then waits 1800 ms, longer than the delay.
        fixture::Response slow;
        slow.contentType = "application/json";
        slow.body = split(QStringLiteral("{\"data\":{\"urls\":[\"{{BASE}}/video/clip.m3u8\"]}}")).toUtf8();
        slow.delayMs = 1500;
        m_server.addRoute("/tube/slow.json", slow);
    }
    void init()
    {
        // Each case starts as a phone; screens switches to a tablet for one row.
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Deleting the database file means no saved title, favourite or resume time leaks from one
        // case into the next.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        // Clearing the log means requestsTo counts only this case's requests.
        m_server.clearRequests();
        m_archives = 0;
    }

    // Each detail kind finds the episode's address its own way; the tapped episode plays the clip.
    void episodePlays_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("episodes");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("played");
        // Each row gives the source kind, the detail address (with placeholders), the number of
        // episodes expected, the index to tap, and the path that should then play.
        QTest::newRow("1: fetched list reversed")
            << "one"
            << "{{BASE}}/tube/show/1.html" << 2 << 0 << "/video/clip.mp4";
        QTest::newRow("2: first address of the episode's own list")
            << "two"
            << "{{BASE}}/tube/show/1.html" << 2 << 0 << "/video/clip.m3u8";
        QTest::newRow("3: the episode's own address, HLS")
            << "three"
            << "{{BASE}}/tube/show/3.html" << 3 << 1 << "/video/clip.m3u8";
        QTest::newRow("split: written in the detail address")
            << "split"
            << "第1集${{BASE}}/video/clip.mp4#第2集${{BASE}}/video/clip.m3u8" << 2 << 0 << "/video/clip.mp4";
    }
    void episodePlays()
    {
        QFETCH(QString, source);
        QFETCH(QString, detail);
        QFETCH(int, episodes);
        QFETCH(int, tap);
        QFETCH(QString, played);
        Shown s = showPage(title(split(detail)), tubesite::source(m_server, source));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), episodes, 10000);
        QVERIFY(!s.page->player()); // nothing plays until a tap
        ClipWatch clip(s.page);
        // Index paths are {section, item}; all episodes sit in section 0.
        s.page->collectView()->tapItem({ 0, tap });
        QTRY_COMPARE_WITH_TIMEOUT(pathOf(s.page->playedUrl()), played, 10000);
        // Seeing the clip's colour proves a picture was decoded, not just that an address was
        // chosen.
        QTRY_VERIFY_WITH_TIMEOUT(clip.seen(), 30000);
        QCOMPARE(s.page->vzlook_Index, qint64(tap));
        // The layout is forced so that cellForItem returns the cell that is currently shown.
        s.page->collectView()->layoutIfNeeded();
        auto* cell = qobject_cast<VZVideoCell*>(s.page->collectView()->cellForItem({ 0, tap }));
        QVERIFY(cell && cell->isCurrent());
    }

    // Kind 1 fetches the address list with the first play and keeps it for later episodes.
    void reversedListIsFetchedOnce()
    {
        Shown s = showPage(title(m_server.url("/tube/show/1.html")), tubesite::source(m_server, "one"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        s.page->didSelectEpisode(0);
        QTRY_COMPARE_WITH_TIMEOUT(pathOf(s.page->playedUrl()), QStringLiteral("/video/clip.mp4"), 10000);
        // The first play makes exactly one request to the play list. The second episode reads from
        // the kept list: its address changes at once, which is why it is checked with QCOMPARE
        // rather than a wait, and the count stays at 1.
        QCOMPARE(requestsTo(m_server, "/tube/play/"), 1);
        s.page->didSelectEpisode(1);
        QCOMPARE(pathOf(s.page->playedUrl()), QStringLiteral("/video/clip.m3u8"));
        QCOMPARE(requestsTo(m_server, "/tube/play/"), 1);
    }

    // A slow answer for the episode tapped first arrives after the second tap: it never plays.
    void lateAnswerNeverPlays()
    {
        Shown s = showPage(title(m_server.url("/tube/show/slow.html")), tubesite::source(m_server, "two"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        // Two selections are made back to back, so the first's 1500 ms answer comes in only after
        // the second episode is already chosen.
        s.page->didSelectEpisode(0);
        s.page->didSelectEpisode(1);
        QTRY_COMPARE_WITH_TIMEOUT(pathOf(s.page->playedUrl()), QStringLiteral("/video/clip.mp4"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(m_server, "/tube/slow.json") == 1, 10000);
        QTest::qWait(1800);
        // The late answer would have pointed at the m3u8 clip. Both the address and the index stay
        // on the second episode.
        QCOMPARE(pathOf(s.page->playedUrl()), QStringLiteral("/video/clip.mp4"));
        QCOMPARE(s.page->vzlook_Index, qint64(1));
    }

    void lineChooser_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("buttonTitle");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("played"); // first episode of the second line
        // Here "$$$" separates the two lines. The second line's single episode is the m3u8 clip.
        QTest::newRow("split lines")
            << "split"
            << "第1集${{BASE}}/video/clip.mp4#第2集${{BASE}}/video/clip.mp4$$$第1集${{BASE}}/"
               "video/clip.m3u8"
            << "线路一" << QStringList { "线路一", "线路二" } << "/video/clip.m3u8";
        QTest::newRow("route lists") << "routes"
                                     << "{{BASE}}/tube/show/routes.html"
                                     << "线路1" << QStringList { "线路1", "线路2" } << "/video/clip.m3u8";
    }
    void lineChooser()
    {
        QFETCH(QString, source);
        QFETCH(QString, detail);
        QFETCH(QString, buttonTitle);
        QFETCH(QStringList, entries);
        QFETCH(QString, played);
        Shown s = showPage(title(split(detail)), tubesite::source(m_server, source));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        VZPlayVideoHeadView* head = s.page->headView();
        QVERIFY(head->xianluBtn->isVisibleTo(head));
        QVERIFY(head->xianlujiaoImg->isVisibleTo(head));
        QCOMPARE(head->xianluBtn->text(), buttonTitle);

        // The click presents the sheet on the page. The entry checked for the destructive style is
        // the same one then triggered.
        head->xianluBtn->click();
        auto* sheet = qobject_cast<KSAlertController*>(s.page->presentedViewController());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("线路选择"));
        QCOMPARE(sheet->actionTitles(), entries);
        QCOMPARE(sheet->actionStyle(entries.last()), KSAlertController::ActionStyle::Destructive);
        QVERIFY(sheet->triggerAction(entries.last()));
        // After the choice, the button shows the chosen entry, xianluSelect holds its index 1, and
        // the grid holds only the one episode of that line.
        QCOMPARE(head->xianluBtn->text(), entries.last());
        QCOMPARE(s.page->xianluSelect, qint64(1));
        QCOMPARE(s.page->vzchapter_Arr.size(), 1);
        ClipWatch clip(s.page);
        s.page->didSelectEpisode(0);
        QTRY_COMPARE_WITH_TIMEOUT(pathOf(s.page->playedUrl()), played, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(clip.seen(), 30000);
    }

    // A split title with no detail address has no line: its sheet offers "关闭", and Escape closes
    // it as well.
    void emptyLineSheetCanBeClosed_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("关闭") << false;
        QTest::newRow("Escape") << true;
    }
    void emptyLineSheetCanBeClosed()
    {
        QFETCH(bool, escape);
        // An empty detail address gives the split source no line at all.
        Shown s = showPage(title(QString()), tubesite::source(m_server, "split"));
        VZPlayVideoHeadView* head = s.page->headView();
        QTRY_VERIFY(head->xianluBtn->isVisibleTo(head));
        head->xianluBtn->click();
        QPointer<KSAlertController> sheet
            = qobject_cast<KSAlertController*>(s.page->presentedViewController());
        QVERIFY(sheet);
        QCOMPARE(sheet->actionTitles(), QStringList { "关闭" });
        if (escape)
            QTest::keyClick(s.window.get(), Qt::Key_Escape);
        else
            QVERIFY(sheet->triggerAction(QStringLiteral("关闭")));
        // Either way of closing leaves nothing presented, the page on top, and the selection still
        // at 0.
        QVERIFY(!s.page->presentedViewController());
        QCOMPARE(s.window->topViewController(), s.page.data());
        QCOMPARE(s.page->xianluSelect, qint64(0));
    }

    // Kinds without route lists have no line to choose.
    void noLineButtonWithoutLines()
    {
        Shown s = showPage(title(m_server.url("/tube/show/1.html")), tubesite::source(m_server, "one"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        VZPlayVideoHeadView* head = s.page->headView();
        // Kind one has no route lists, so the button and its badge stay hidden. The intro text and
        // author come from the detail page.
        QVERIFY(!head->xianluBtn->isVisibleTo(head));
        QVERIFY(!head->xianlujiaoImg->isVisibleTo(head));
        QCOMPARE(head->introTextView->toPlainText(), QStringLiteral("一部五秒的测试片。"));
        QCOMPARE(s.page->vzlist_Model()->vzcomic_Author, QStringLiteral("片场"));
    }

    // Played to 4 s or more, left, reopened: the saved episode is marked and starts 3 s earlier.
    // Leaving again without playing keeps that position.
    void reopenResumes()
    {
        const VZConfigPtr config = tubesite::source(m_server, "three");
        const QString detail = m_server.url("/tube/show/3.html");
        {
            // First visit: play the first episode for at least 4 s, then leave. The row saved on
            // leaving holds the episode's name and its time, and is not a favourite.
            Shown s = showPage(title(detail), config);
            QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 3, 10000);
            s.page->didSelectEpisode(0);
            QTRY_VERIFY_WITH_TIMEOUT(s.page->player() && s.page->player()->currentTime() >= 4.0, 15000);
            s.nav->popViewController(false);
            QTRY_VERIFY(s.page.isNull());
        }
        QVERIFY(!VZDataBase::VZ_Class_SelectComicDbModel(*title(detail)).isNull());
        VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail));
        QCOMPARE(stored->vzchapterSelectName, QStringLiteral("第1集"));
        QVERIFY2(stored->stime >= 4, qPrintable(QString::number(stored->stime)));
        QCOMPARE(stored->collect, qint64(0));
        const qint64 saved = stored->stime;

        {
            // Second visit: the saved episode is the current one, and leaving without playing must
            // not change the stored time.
            Shown s = showPage(title(detail), config);
            QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 3, 10000);
            QCOMPARE(s.page->vzlook_Index, qint64(0));
            s.nav->popViewController(false);
            QTRY_VERIFY(s.page.isNull());
        }
        stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail));
        QCOMPARE(stored->stime, saved);

        Shown s = showPage(title(detail), config);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 3, 10000);
        // A short wait before checking that the saved episode is marked in the grid.
        QTest::qWait(600);
        QVERIFY(s.page->collectView()->indexPathsForSelectedItems().contains(KSIndexPath { 0, 0 }));
        s.page->didSelectEpisode(0);
        // The start is the saved time minus 3, as in VZVideoEpisodes::startPosition; the 0.1 s
        // margin allows for seek precision.
        QCOMPARE(s.page->playedStart(), double(saved - 3));
        QTRY_VERIFY_WITH_TIMEOUT(s.page->player()->currentTime() >= double(saved - 3) - 0.1, 10000);
        // Another episode starts from its beginning.
        s.page->didSelectEpisode(1);
        QCOMPARE(s.page->playedStart(), 0.0);
    }

    // An HLS episode (a playlist with its end) has its length on the page; a click on the track
    // moves it, leaving saves the place it moved to, and opening it again starts 3 s before that.
    void hlsEpisodeKeepsItsPlace()
    {
        const VZConfigPtr config = tubesite::source(m_server, "split");
        // The playlist is 20 s long, as the duration check below requires.
        const QString detail = split(QStringLiteral("第1集${{BASE}}/video/bands.m3u8"));
        {
            Shown s = showPage(title(detail), config);
            QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
            s.page->collectView()->tapItem({ 0, 0 });
            KSVideoPlayerView* player = s.page->player();
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->duration() - 20.0) < 0.1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(player->playState(), KSVideoPlayerView::PlayState::Playing, 10000);
            QTRY_VERIFY(player->findChild<QLabel*>()->text().endsWith(QStringLiteral(" / 00:20")));
            // The controls are shown so the slider takes the click. A click at three quarters of
            // the track aims at about 15 s, and the range 12 to 18 allows for an inexact seek.
            player->showControls();
            auto* slider = player->findChild<QSlider*>();
            QTest::mouseClick(
                slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
            QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 12.0, 10000);
            QVERIFY2(player->currentTime() <= 18.0, qPrintable(QString::number(player->currentTime())));
            s.nav->popViewController(false);
            QTRY_VERIFY(s.page.isNull());
        }
        const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail));
        QVERIFY(stored);
        // The stored time may run a little past the seek before leaving, so the bound goes up to
        // 19.
        QVERIFY2(stored->stime >= 12 && stored->stime <= 19, qPrintable(QString::number(stored->stime)));

        Shown s = showPage(title(detail), config);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
        s.page->didSelectEpisode(0);
        // For example, a stored 15 gives a start of 12. Playback must reach at least start - 0.1
        // s, and no more than 1.5 s past it.
        const double start = double(stored->stime - 3);
        QCOMPARE(s.page->playedStart(), start);
        // Playback starts at the place.
        QTRY_VERIFY_WITH_TIMEOUT(
            s.page->player()->currentTime() > 0 && !s.page->player()->currentFrame().isNull(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.page->player()->currentTime() >= start - 0.1, 10000);
        QVERIFY2(s.page->player()->currentTime() <= start + 1.5,
            qPrintable(QString::number(s.page->player()->currentTime())));
    }

    // An episode whose site has since lost the segments after the stored place: opened there, it
    // ends at once. That is told, and the place stored before stays, left at once or after a while:
    // the length the failed start reached is not where the user was.
    void startThatEndsAtOnceKeepsThePlace_data()
    {
        QTest::addColumn<int>("waitMs"); // on the failed page before leaving it
        QTest::newRow("left at once") << 0;
        QTest::newRow("left after a while") << 1500;
    }
    void startThatEndsAtOnceKeepsThePlace()
    {
        QFETCH(int, waitMs);
        // The ticks playlist is served under a path unique to each row. The detail address then
        // differs too, so each row saves its own title row.
        QFile ticks(fixture::Server::sitesDir() + QStringLiteral("/video/ticks.m3u8"));
        QVERIFY(ticks.open(QIODevice::ReadOnly));
        const QByteArray whole = ticks.readAll();
        const QByteArray path = "/video/tvanish" + QByteArray::number(waitMs) + ".m3u8";
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = whole;
        m_server.addRoute(path, list);
        const VZConfigPtr config = tubesite::source(m_server, "split");
        const QString detail = split(QStringLiteral("第1集${{BASE}}") + QString::fromLatin1(path));
        {
            Shown s = showPage(title(detail), config);
            QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
            s.page->didSelectEpisode(0);
            KSVideoPlayerView* player = s.page->player();
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->duration() - 30.0) < 0.3, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!player->currentFrame().isNull(), 15000);
            // A seek to 23 s, and a wait until playback passes 24 s, gives a stored time of 23 to
            // 27.
            player->seek(23);
            QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 24.0, 15000);
            s.nav->popViewController(false);
            QTRY_VERIFY(s.page.isNull());
        }
        const qint64 stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail))->stime;
        QVERIFY2(stored >= 23 && stored <= 27, qPrintable(QString::number(stored)));

        // Every segment from 8 s on is gone from the site.
        QByteArray broken = whole;
        // Segments ticks2 to ticks7 are renamed to names that have no route on the server.
        for (int i = 2; i < 8; ++i)
            broken.replace(
                "ticks" + QByteArray::number(i) + ".ts", "tvanished" + QByteArray::number(i) + ".ts");
        list.body = broken;
        // The same path is registered again with the broken playlist.
        m_server.addRoute(path, list);
        Shown s = showPage(title(detail), config);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
        s.page->didSelectEpisode(0);
        // The start is the stored time minus 3, for example 25 gives 22. That lies in the stretch
        // whose segments are now missing.
        QCOMPARE(s.page->playedStart(), double(stored - 3));
        // Told as a failure once the player gives up on the stretches the site no longer gives.
        QVERIFY2(QTest::qWaitFor([&] { return s.page->failLab()->isVisibleTo(s.page); }, 30000),
            qPrintable(QString::number(int(s.page->player()->playState()))));
        QVERIFY(!s.page->failLab()->text().isEmpty());
        QTest::qWait(waitMs);
        s.nav->popViewController(false);
        QTRY_VERIFY(s.page.isNull());
        const qint64 after = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail))->stime;
        // Whether the page is left at once or after the wait, the time stored before stays, not
        // the position the failed start reached.
        QCOMPARE(after, stored);
    }

    void favouritePersists()
    {
        const VZConfigPtr config = tubesite::source(m_server, "one");
        const QString detail = m_server.url("/tube/show/1.html");
        {
            Shown s = showPage(title(detail), config);
            QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
            QPushButton* collect = s.page->headView()->collectBtn;
            QVERIFY(collect->isEnabled());
            QCOMPARE(collect->text(), QStringLiteral("收藏"));
            // One click flips the button to the unmark title and calls the backup hook once.
            collect->click();
            QCOMPARE(collect->text(), QStringLiteral("取消收藏"));
            QCOMPARE(m_archives, 1);
        }
        QVERIFY(!VZDataBase::VZ_Class_SelectComicDbModel(*title(detail)).isNull());
        VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail));
        QCOMPARE(stored->collect, qint64(1));
        // The saved row is a favourite, and it belongs to the source's id, 9401.
        QCOMPARE(stored->vzclassId, qint64(9401));

        Shown s = showPage(title(detail), config);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        QPushButton* collect = s.page->headView()->collectBtn;
        QCOMPARE(collect->text(), QStringLiteral("取消收藏"));
        // Unmarking calls the backup hook a second time, so the count reaches 2.
        collect->click();
        QCOMPARE(collect->text(), QStringLiteral("收藏"));
        QCOMPARE(m_archives, 2);
        // The row stays, unmarked, while the page is still open.
        stored = VZDataBase::VZ_Class_GetComicSQOneModel(*title(detail));
        QVERIFY(stored && !VZDataBase::VZ_Class_SelectComicDbModel(*title(detail)).isNull());
        QCOMPARE(stored->collect, qint64(0));
    }

    // The video's requests carry the source's headers, an empty Referer filled with the episode's
    // address, as its page requests do.
    void videoRequestsCarryTheSourceHeaders()
    {
        const VZConfigPtr config = tubesite::source(m_server, "split");
        // The source asks for an empty Referer and a Cookie. The log is cleared after the grid
        // loads, so only the video's own requests are examined below.
        config->vzcontent_Colum->vzreqHeader = { { QStringLiteral("Referer"), QString() },
            { QStringLiteral("Cookie"), QStringLiteral("pass=1") } };
        const QString address = m_server.url(QStringLiteral("/video/clip.m3u8"));
        Shown s = showPage(title(QStringLiteral("第1集$") + address), config);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
        m_server.clearRequests();
        s.page->didSelectEpisode(0);
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->player()->currentFrame().isNull(), 15000);
        int asked = 0;
        for (const auto& request : m_server.requests()) {
            if (!request.path.startsWith("/video/clip"))
                continue;
            ++asked;
            QCOMPARE(request.header("Cookie"), QByteArray("pass=1"));
            // Each request for the clip carries the cookie, and its empty Referer is filled with
            // the episode's address.
            QCOMPARE(request.header("Referer"), address.toUtf8());
        }
        QVERIFY(asked >= 2); // the playlist and its segments
    }

    void refusedSchemeShowsFailure_data()
    {
        QTest::addColumn<QString>("address");
        // An ftp address, a javascript address and a relative path are each refused. The failure
        // label shows at once, without a wait, and the player has no playback backend.
        QTest::newRow("ftp") << "ftp://127.0.0.1/video/clip.mp4";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("no scheme") << "video/clip.mp4";
    }
    void refusedSchemeShowsFailure()
    {
        QFETCH(QString, address);
        Shown s = showPage(title(QStringLiteral("坏地址$") + address), tubesite::source(m_server, "split"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 1, 10000);
        s.page->didSelectEpisode(0);
        QVERIFY(s.page->failLab()->isVisibleTo(s.page));
        QCOMPARE(s.page->failLab()->text(), QStringLiteral("播放失败"));
        QVERIFY(!s.page->hasPlayed());
        QCOMPARE(s.page->player()->playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!s.page->player()->hasPlayer());
    }

    // An address the site does not have: the player's failure shows on the page, saying what failed.
    void missingVideoShowsFailure()
    {
        Shown s = showPage(title(m_server.url("/tube/show/3.html")), tubesite::source(m_server, "three"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 3, 10000);
        // The third episode's address is missing on the site, so the label shows the HTTP status.
        s.page->didSelectEpisode(2);
        QTRY_VERIFY_WITH_TIMEOUT(s.page->failLab()->isVisibleTo(s.page), 10000);
        QCOMPARE(
            s.page->failLab()->text(), QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源"));
        // Another episode plays again and hides the failure.
        ClipWatch clip(s.page);
        s.page->didSelectEpisode(0);
        // Selecting another episode hides the label at once, before any picture appears.
        QVERIFY(!s.page->failLab()->isVisibleTo(s.page));
        QTRY_VERIFY_WITH_TIMEOUT(clip.seen(), 30000);
    }

    // Tapping the episode that is playing keeps where it got to and starts it again 3 s earlier.
    void tappingThePlayingEpisodeAgain()
    {
        Shown s = showPage(title(m_server.url("/tube/show/3.html")), tubesite::source(m_server, "three"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 3, 10000);
        s.page->didSelectEpisode(0);
        QTRY_VERIFY_WITH_TIMEOUT(s.page->player()->currentTime() >= 4.0, 15000);
        // Selecting the playing episode again saves its place (at least 4 s), then restarts 3 s
        // before that place.
        s.page->didSelectEpisode(0);
        QVERIFY(s.page->vzlist_Model()->stime >= 4);
        QCOMPARE(s.page->playedStart(), double(s.page->vzlist_Model()->stime - 3));
    }

    void shareOffersTheTitleAndCover()
    {
        QString text;
        QUrl link;
        QImage image;
        // The observer records what the share sheet would present, in place of actually presenting
        // it.
        KSShareSheet::setPresentationObserver([&](const KSShareSheet& sheet) {
            text = sheet.text();
            link = sheet.link();
            image = sheet.image();
        });
        auto t = title(m_server.url("/tube/show/1.html"));
        t->vzcomic_Img = m_server.url("/tube/cover.jpg");
        Shown s = showPage(t, tubesite::source(m_server, "one"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        // Without the cover in memory yet: the address and the text.
        s.page->headView()->lookBtn->click();
        QCOMPARE(text, QStringLiteral("KestrelleAPP，免费看『测试片』 "));
        QCOMPARE(link, VZPrompts::storePageUrl());
        // After a wait for the cover to load, the sheet is dismissed and opened again.
        QTest::qWait(500);
        s.page->dismissViewController(false);
        s.page->headView()->lookBtn->click();
        // The observer is cleared before the locals it captured by reference go out of scope, so
        // later cases cannot write through them.
        KSShareSheet::setPresentationObserver({});
        QVERIFY(!image.isNull());
    }

    // A failed detail fetch shows its message, leaves the grid empty, and the player's place goes
    // on saying why once the message has gone.
    void failedDetail()
    {
        Shown s = showPage(title(m_server.url("/tube/show/missing.html")), tubesite::source(m_server, "one"));
        // episodesShown is emitted once even when the fetch fails. The status overlay shows the
        // error, and the failure label stays on the page.
        QSignalSpy shown(s.page.data(), &VZPlayVideoVC::episodesShown);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("加载失败!"));
        QVERIFY(s.page->vzchapter_Arr.isEmpty());
        QVERIFY(s.page->failLab()->isVisibleTo(s.page));
        QCOMPARE(
            s.page->failLab()->text(), QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源"));
    }

    // From the categories tab and from the search results, a video title opens this page.
    void opensFromBrowsing()
    {
        // Installing source "one" registers it as the server with id 9401, which the categories
        // tab reads.
        tubesite::install(m_server, { "one" });
        const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(9401);
        QVERIFY(config);
        auto window = std::make_unique<KSWindow>();
        auto* tab = new VZClassListVC;
        tab->isYuanJoin = true;
        tab->setVzSconfig(config);
        auto* nav = new KSNavigationController(tab);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The category list holds one title. Selecting it pushes the page, and backBtnClick
        // returns to the tab.
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 1, 10000);
        tab->didSelectItem(0);
        auto* page = qobject_cast<VZPlayVideoVC*>(nav->topViewController());
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->vzchapter_Arr.size(), 2, 10000);
        page->backBtnClick();
        QCOMPARE(nav->topViewController(), tab);

        auto* results = new VZSearchVC;
        // The search text is set before the results page is pushed.
        results->setSearchText(QStringLiteral("测试片"));
        nav->pushViewController(results, false);
        QTRY_COMPARE_WITH_TIMEOUT(results->vzsearch_Arr.size(), 1, 10000);
        results->didSelectRow(0);
        page = qobject_cast<VZPlayVideoVC*>(nav->topViewController());
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->vzchapter_Arr.size(), 2, 10000);
        // The page keeps the window upright when the device turns.
        window->setDeviceOrientation(KSInterfaceOrientation::LandscapeLeft);
        QCOMPARE(window->interfaceOrientation(), KSInterfaceOrientation::Portrait);
        window->setDeviceOrientation(KSInterfaceOrientation::Portrait);
    }

    void screens_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void screens()
    {
        QFETCH(bool, tablet);
        // The device kind is set before the page is built. init puts it back to phone for the next
        // case.
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        auto t = title(m_server.url("/tube/show/1.html"));
        t->vzcomic_Img = m_server.url("/tube/cover.jpg");
        Shown s = showPage(t, tubesite::source(m_server, "one"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr.size(), 2, 10000);
        ClipWatch clip(s.page);
        s.page->didSelectEpisode(0);
        QTRY_VERIFY_WITH_TIMEOUT(clip.seen(), 30000);
        QTest::qWait(300);
        const QImage shot = grabWithVideo(
            s.window.get(), s.page, QStringLiteral("video-page-") + (tablet ? "tablet" : "phone"));
        // The screenshot's logical size must equal the size of the device's screen.
        QCOMPARE(shot.size() / shot.devicePixelRatio(), KSDevice::screenSize());
    }
};

// QTEST_MAIN creates the application object that the windows and widgets need.
QTEST_MAIN(tst_video_page)
#include "tst_video_page.moc"

#include "FixtureServer.h"
#include "PrivateSound.h"
#include "TickClip.h"
#include "media/KSVideoPlayerView.h"

#include <QApplication>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

#include <QAudioDevice>

namespace {

// The clip's picture is one colour (see tests/fixtures/sites/video/make-clip.sh).
const QColor kClipColour(0x20, 0x60, 0xc0);

bool nearColour(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 28 && qAbs(a.green() - b.green()) < 28 && qAbs(a.blue() - b.blue()) < 28;
}

// The HLS stream "bands" changes colour every 4 s (see make-clip.sh).
const QColor kRed(0xc0, 0x20, 0x20), kGreen(0x20, 0xc0, 0x20), kBlue(0x20, 0x20, 0xc0),
    kYellow(0xc0, 0xc0, 0x20), kWhite(0xe0, 0xe0, 0xe0);

bool showsColour(const KSVideoPlayerView& view, const QColor& colour)
{
    const QImage frame = view.currentFrame();
    return !frame.isNull() && nearColour(frame.pixelColor(frame.width() / 2, frame.height() / 2), colour);
}

// Counts the pictures the view shows from now until one has the colour. A place reached by
// playing on takes hundreds of pictures, a seek a few: the count tells them apart on any machine.
class PicturesUntil {
public:
    PicturesUntil(const KSVideoPlayerView& view, const QColor& colour)
    {
        QObject::connect(view.videoSink(), &QVideoSink::videoFrameChanged, &m_guard,
            [this, colour](const QVideoFrame& frame) {
                if (m_found || !frame.isValid())
                    return;
                ++m_count;
                const QImage image = frame.toImage();
                m_found = !image.isNull()
                    && nearColour(image.pixelColor(image.width() / 2, image.height() / 2), colour);
            });
    }
    // -1 when no such picture came.
    int count(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return m_found; }, timeoutMs) ? m_count : -1;
    }

private:
    QObject m_guard;
    int m_count = 0;
    bool m_found = false;
};

// Half a second of the stream.
constexpr int kFewPictures = 12;

QString timeText(const KSVideoPlayerView& view)
{
    const QLabel* label = view.findChild<QLabel*>();
    return label ? label->text() : QString();
}

} // namespace

class tst_video_player_view : public QObject {
    Q_OBJECT
public:
    explicit tst_video_player_view(const PrivateSound& sound)
        : m_sound(sound)
    {
    }

private:
    const PrivateSound& m_sound;
    fixture::Server m_server;

    // Waits for a frame through the view's sink and gives its middle pixel.
    static QColor frameColour(KSVideoPlayerView& view)
    {
        QColor colour;
        QObject guard;
        QObject::connect(
            view.videoSink(), &QVideoSink::videoFrameChanged, &guard, [&](const QVideoFrame& frame) {
                if (colour.isValid() || !frame.isValid())
                    return;
                const QImage image = frame.toImage();
                if (!image.isNull())
                    colour = image.pixelColor(image.width() / 2, image.height() / 2);
            });
        if (!QTest::qWaitFor([&] { return colour.isValid(); }, 15000))
            qWarning("no frame within 15 s");
        return colour;
    }

    // 2,000 segments of the bands, past the size the player hands the backend whole.
    void serveLongPlaylist()
    {
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (int i = 0; i < 2000; ++i)
            text += "#EXTINF:2.000000,\n/video/bands" + QByteArray::number(i % 10) + ".ts\n";
        text += "#EXT-X-ENDLIST\n";
        QVERIFY(text.size() > 64 * 1024);
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = text;
        m_server.addRoute("/video/long.m3u8", list);
    }

private slots:
    // Media plays with an audio output, as on a desktop: the backend's clock follows the sound.
    void initTestCase()
    {
        KS_REQUIRE_SOUND(m_sound);
        QVERIFY(!QMediaDevices::audioOutputs().isEmpty());
    }

    void playsFromTheSite_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4") << "/video/clip.mp4";
        QTest::newRow("hls") << "/video/clip.m3u8";
    }
    void playsFromTheSite()
    {
        QFETCH(QString, path);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url(path))));
        const QColor colour = frameColour(view);
        // A playlist is read before its player is made: the sound is there with the picture.
        QCOMPARE(view.hasAudioOutput(), !QMediaDevices::audioOutputs().isEmpty());
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY2(nearColour(colour, kClipColour), qPrintable(colour.name()));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        const QImage current = view.currentFrame();
        QVERIFY(!current.isNull());
        QVERIFY(nearColour(current.pixelColor(current.width() / 2, current.height() / 2), kClipColour));
        if (path.endsWith(".mp4")) // Qt 6.4's ffmpeg backend gives no duration for HLS
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 5.0) < 0.3, 10000);
    }

    void startsAtTheGivenPosition()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4")), 3.0));
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 2.9, 10000);
        // Seeking back goes through range requests on the site.
        view.seek(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() < 2.5, 10000);
        bool ranged = false;
        for (const auto& request : m_server.requests())
            ranged |= request.path == "/video/clip.mp4" && request.hasHeader("Range");
        QVERIFY(ranged);
    }

    // A finished HLS playlist has its length, and its clock follows the picture: it neither starts
    // 1.4 s ahead, as the stream's own clock does, nor runs past the end.
    void hlsHasItsLengthAndTrueClock_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("playlist") << "/video/bands.m3u8";
        QTest::newRow("master playlist") << "/video/bands-master.m3u8";
    }
    void hlsHasItsLengthAndTrueClock()
    {
        QFETCH(QString, path);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy lengths(&view, &KSVideoPlayerView::durationChanged);
        QVERIFY(view.play(QUrl(m_server.url(path))));
        QTRY_COMPARE_WITH_TIMEOUT(view.duration(), 20.0, 10000);
        QCOMPARE(lengths.last().first().toDouble(), 20.0);
        QCOMPARE(view.findChild<QSlider*>()->maximum(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kRed), 15000);
        // Green from 4 s on: at 5 s by the clock the picture is green, not 1.4 s behind.
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 5.0, 15000);
        QVERIFY2(showsColour(view, kGreen), "the clock runs ahead of the picture");
        QVERIFY(timeText(view).endsWith(QStringLiteral(" / 00:20")));

        view.seek(19.0);
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 15000);
        QCOMPARE(view.currentTime(), 20.0);
        QCOMPARE(timeText(view), QStringLiteral("00:20 / 00:20"));
    }

    // Starting later and seeking land in the segment that holds the time, whichever way, playing
    // or paused; the clock tells the place the picture shows.
    void hlsStartsAndSeeks_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("earliest");
        QTest::addColumn<double>("latest");
        // Each place is further ahead than playing on would get within the wait.
        QTest::newRow("starts at 13") << 13.0 << -1.0 << false << kYellow << 12.0 << 14.5;
        QTest::newRow("forward to 17") << 0.0 << 17.0 << false << kWhite << 16.0 << 18.5;
        QTest::newRow("back to 9") << 17.0 << 9.0 << false << kBlue << 8.0 << 10.5;
        QTest::newRow("while paused") << 0.0 << 13.0 << true << kYellow << 12.0 << 13.0;
    }
    void hlsStartsAndSeeks()
    {
        QFETCH(double, start);
        QFETCH(double, seekTo);
        QFETCH(bool, paused);
        QFETCH(QColor, colour);
        QFETCH(double, earliest);
        QFETCH(double, latest);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        std::unique_ptr<PicturesUntil> pictures;
        if (seekTo < 0)
            pictures = std::make_unique<PicturesUntil>(view, colour);
        QVERIFY(view.play(QUrl(m_server.url("/video/bands.m3u8")), start));
        if (seekTo >= 0) {
            // A machine busy with other builds takes its time over the first picture.
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 30000);
            QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000));
            if (paused) {
                view.pause();
                QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
            }
            pictures = std::make_unique<PicturesUntil>(view, colour);
            view.seek(seekTo);
        }
        const int count = pictures->count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= earliest, 10000);
        QVERIFY2(view.currentTime() <= latest, qPrintable(QString::number(view.currentTime())));
        if (paused) {
            const double at = view.currentTime();
            QTest::qWait(600);
            QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
            QCOMPARE(view.currentTime(), at);
        }
    }

    // A long playlist (here 2,000 segments) goes to the backend a few segments first, and the rest
    // as it reads the playlist again: played from near its end, it shows that place and plays on
    // to the end.
    void longPlaylistPlaysToItsEnd()
    {
        serveLongPlaylist();
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        PicturesUntil yellow(view, kYellow);
        QVERIFY(view.play(QUrl(m_server.url("/video/long.m3u8")), 3992.5));
        QTRY_COMPARE_WITH_TIMEOUT(view.duration(), 4000.0, 10000);
        const int count = yellow.count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 30000);
        QCOMPARE(view.currentTime(), 4000.0);
        QVERIFY(showsColour(view, kWhite));
    }

    // A playlist still being parsed when the view closes, or when another video replaces it:
    // its parse ends unseen (the replacing video keeps its own length).
    void closedOrReplacedWhileParsing()
    {
        // The largest playlist the player reads, from a file: its parse starts at once.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("largest.m3u8")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
        for (qint64 i = 0; file.size() < KSPlaylist::kMaxBytes - 100; ++i)
            file.write("#EXTINF:2.000000,\nbands" + QByteArray::number(i % 10) + ".ts\n");
        file.write("#EXT-X-ENDLIST\n");
        file.close();
        const QUrl largest = QUrl::fromLocalFile(file.fileName());

        auto* closing = new KSVideoPlayerView;
        closing->show();
        QVERIFY(closing->play(largest));
        delete closing;

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy lengths(&view, &KSVideoPlayerView::durationChanged);
        QVERIFY(view.play(largest));
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 5.0) < 0.3, 10000);
        QTest::qWait(1500); // longer than the parses
        QVERIFY(qAbs(view.duration() - 5.0) < 0.3);
        for (const QList<QVariant>& length : std::as_const(lengths))
            QVERIFY2(length.first().toDouble() < 6, qPrintable(length.first().toString()));
    }

    // A master whose sound is a stream of its own (as ffmpeg writes one with an audio group) plays
    // with its sound, and keeps its length, a later start and seeking. The sound is told by the
    // backend's tracks: a machine without an audio device plays none.
    void hlsWithASoundStreamOfItsOwn()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        auto hasSound = [&] { return view.player() && !view.player()->audioTracks().isEmpty(); };
        PicturesUntil green(view, kGreen);
        QVERIFY(view.play(QUrl(m_server.url("/video/split.m3u8")), 5.0));
        QTRY_COMPARE_WITH_TIMEOUT(view.duration(), 12.0, 10000);
        QCOMPARE(view.findChild<QSlider*>()->maximum(), 12000);
        int count = green.count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_VERIFY_WITH_TIMEOUT(hasSound(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 4.0, 10000);
        QVERIFY2(view.currentTime() < 8.0, qPrintable(QString::number(view.currentTime())));

        PicturesUntil blue(view, kBlue);
        view.seek(9.0);
        count = blue.count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_VERIFY_WITH_TIMEOUT(hasSound(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 8.0, 10000);
        QVERIFY2(view.currentTime() <= 10.5, qPrintable(QString::number(view.currentTime())));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 15000);
        QCOMPARE(view.currentTime(), 12.0);
    }

    // With sound, a late start or a seek moves picture and clock at once from the chosen place,
    // on HLS with the sound in the segments or in a stream of its own as on MP4, and they keep
    // with the sound's clock: played from 21 s, to the end. An HLS sound starts with the
    // picture's segment and plays to its end.
    void movesAtOnceWithSound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        for (const char* path : { "/video/ticks.m3u8", "/video/tsplit.m3u8", "/video/ticks.mp4" }) {
            const QByteArray name = QByteArray(path).endsWith(".mp4") ? "mp4"
                : QByteArray(path).contains("tsplit")                 ? "own sound"
                                                                      : "sound in segments";
            QTest::newRow(name + ", starts at 13") << path << 13.0 << -1.0;
            QTest::newRow(name + ", starts at 21") << path << 21.0 << -1.0;
            QTest::newRow(name + ", seeks to 13") << path << 0.0 << 13.0;
            QTest::newRow(name + ", seeks to 21") << path << 0.0 << 21.0;
        }
    }
    void movesAtOnceWithSound()
    {
        QFETCH(QString, path);
        QFETCH(double, start);
        QFETCH(double, seekTo);
        // A machine too busy to decode for seconds lets the sound's clock run on alone, and the
        // backend now and then shows no picture at all: that is told from a fault of ours by
        // playing once more, as a fault of ours comes back every time.
        std::unique_ptr<KSVideoPlayerView> played;
        std::unique_ptr<TickLog> log;
        const double target = seekTo >= 0 ? seekTo : start;
        const bool toTheEnd = target > 20;
        QString disagreement;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            log.reset();
            played.reset();
            m_server.clearRequests();
            played = std::make_unique<KSVideoPlayerView>();
            KSVideoPlayerView& view = *played;
            view.resize(320, 240);
            view.show();
            if (seekTo < 0)
                log = std::make_unique<TickLog>(view);
            QVERIFY(view.play(QUrl(m_server.url(path)), start));
            const auto playing = [&] {
                if (!QTest::qWaitFor([&] { return qAbs(view.duration() - 30.0) < 0.3; }, 30000))
                    return QStringLiteral("no length");
                if (seekTo >= 0) {
                    if (!QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000)
                        || !QTest::qWaitFor(
                            [&] { return view.playState() == KSVideoPlayerView::PlayState::Playing; }, 30000))
                        return QStringLiteral("no picture before the seek");
                    log = std::make_unique<TickLog>(view);
                    view.seek(seekTo);
                }
                // Played on to 4 s past the place, or to the end, however long a busy machine takes.
                const bool reached = toTheEnd
                    ? QTest::qWaitFor(
                        [&] { return view.playState() == KSVideoPlayerView::PlayState::Ended; }, 90000)
                    : QTest::qWaitFor([&] { return log->firstAt(int(target) + 4) != nullptr; }, 60000);
                return reached ? log->disagreement(target) : QStringLiteral("not played on");
            };
            disagreement = playing();
            if (disagreement.isEmpty())
                break;
            qInfo("attempt %d: %s", attempt, qPrintable(disagreement));
        }
        KSVideoPlayerView& view = *played;
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        if (toTheEnd)
            QVERIFY2(log->ticks.last().second == 29, qPrintable(QString::number(log->ticks.last().second)));

        if (path.contains("tsplit") && seekTo < 0) {
            // Played to its end, the sound's last segment too; none before the picture's start.
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 60000);
            QCOMPARE(view.currentTime(), 30.0);
            QStringList fetched;
            for (const auto& request : m_server.requests())
                fetched << request.path;
            QVERIFY2(fetched.contains("/video/tsplit0-7.ts") && fetched.contains("/video/tsplit1-7.ts"),
                qPrintable(fetched.join(' ')));
            const int opening = int(start) / 4;
            QVERIFY2(!fetched.contains(QStringLiteral("/video/tsplit1-%1.ts").arg(opening - 1)),
                qPrintable(fetched.join(' ')));
        }
    }

    // A seek into the last moments of an HLS episode, whose last segments are cut to a few
    // pictures and sounds, ends it.
    void seekToTheEndEnds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("to");
        QTest::newRow("sound in segments, the end") << "/video/ticks.m3u8" << 30.0;
        QTest::newRow("own sound, 0.1 s before the end") << "/video/tsplit.m3u8" << 29.9;
    }
    void seekToTheEndEnds()
    {
        QFETCH(QString, path);
        QFETCH(double, to);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url(path))));
        QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000));
        view.seek(to);
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 30000);
        QCOMPARE(view.currentTime(), 30.0);
    }

    // A proxy in the environment is for the sites, never for the backend's way to the relay on
    // this machine; the user's own exceptions stay.
    void relayedPlaylistsBypassAProxy_data()
    {
        QTest::addColumn<QByteArray>("userList");
        QTest::newRow("no exceptions") << QByteArray();
        QTest::newRow("the user's own") << QByteArray("example.org");
    }
    void relayedPlaylistsBypassAProxy()
    {
        QFETCH(QByteArray, userList);
        auto keep = [](const char* name) {
            return qScopeGuard([name, set = qEnvironmentVariableIsSet(name), value = qgetenv(name)] {
                if (set)
                    qputenv(name, value);
                else
                    qunsetenv(name);
            });
        };
        auto proxy = keep("http_proxy");
        auto exceptions = keep("no_proxy");
        qputenv("http_proxy", "http://127.0.0.1:9/"); // nothing answers there
        qputenv("no_proxy", userList);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url("/video/tsplit.m3u8")), 13.0));
        QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull() || !failed.isEmpty(); }, 60000));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        const QList<QByteArray> entries = qgetenv("no_proxy").split(',');
        QVERIFY(entries.contains("127.0.0.1"));
        if (!userList.isEmpty())
            QVERIFY(entries.contains(userList));
    }

    // On a desktop a click on the slider's track goes to that place.
    void clickOnTheTrackSeeks()
    {
        KSVideoPlayerView view;
        view.resize(400, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/bands.m3u8"))));
        QTRY_COMPARE_WITH_TIMEOUT(view.duration(), 20.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kRed), 15000);
        auto* slider = view.findChild<QSlider*>();
        PicturesUntil pictures(view, kYellow);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
        const int count = pictures.count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 12.0, 10000);
        QVERIFY2(view.currentTime() <= 16.0, qPrintable(QString::number(view.currentTime())));
    }

    // The bar's buttons draw light icons on the dark bar, and a pointer over one keeps its icon
    // in sight: what shows the hover is no light square behind the icon.
    void controlsReadableOnTheBar_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::newRow("no pointer") << false;
        QTest::newRow("pointer over") << true;
    }
    void controlsReadableOnTheBar()
    {
        QFETCH(bool, hovered);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<QToolButton*> buttons = view.findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        for (QToolButton* button : buttons) {
            if (hovered) {
                QTest::mouseMove(button, button->rect().center());
                QTRY_VERIFY(button->underMouse());
            }
            const QImage shot = view.grab().toImage();
            const QRect area(button->mapTo(&view, QPoint(0, 0)) * shot.devicePixelRatio(),
                button->size() * shot.devicePixelRatio());
            int light = 0, dark = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int lightness = shot.pixelColor(x, y).lightness();
                    light += lightness > 200;
                    dark += lightness < 120;
                }
            }
            const int pixels = area.width() * area.height();
            QVERIFY2(light > pixels / 20 && dark > pixels / 4,
                qPrintable(QStringLiteral("%1: %2 light, %3 dark of %4")
                               .arg(button->objectName())
                               .arg(light)
                               .arg(dark)
                               .arg(pixels)));
        }
    }

    void refusedAddressesPlayNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ftp") << "ftp://127.0.0.1/video/clip.mp4";
        QTest::newRow("rtsp") << "rtsp://127.0.0.1/live";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("data") << "data:video/mp4;base64,AAAA";
        QTest::newRow("no scheme") << "video/clip.mp4";
        QTest::newRow("empty") << "";
    }
    void refusedAddressesPlayNothing()
    {
        QFETCH(QString, address);
        KSVideoPlayerView view;
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QPointer<QMediaPlayer> earlier = view.player();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(!view.play(QUrl(address)));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!view.player());
        QTRY_VERIFY(earlier.isNull()); // the earlier video stopped too
    }

    void missingVideoFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4") << "/video/missing.mp4";
        QTest::newRow("playlist") << "/video/missing.m3u8";
    }
    // It fails once, and leaves full screen: the page under it shows the failure and the way back.
    void missingVideoFails()
    {
        QFETCH(QString, path);
        KSVideoPlayerView view;
        view.setFullScreen(true);
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url(path))));
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, 10000);
        QTest::qWait(500);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!view.isFullScreen());
    }

    void everyPlayReplacesThePlayer()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QPointer<QMediaPlayer> first = view.player();
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        QVERIFY(view.play(QUrl::fromLocalFile(fixture::Server::sitesDir() + "/video/clip.mp4")));
        QVERIFY(view.player() != first);
        QTRY_VERIFY(first.isNull());
        // The short clip may have ended by now on a busy machine: its last picture stays shown.
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kClipColour), 15000);
        view.stop();
        QVERIFY(!view.player());
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Idle);
    }

    void pausedWhileThePageIsAway()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        view.pageWillDisappear();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        view.pageDidAppear();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Playing);
        // A pause the user chose stays when the page comes back.
        view.pause();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        view.pageWillDisappear();
        view.pageDidAppear();
        QTest::qWait(200);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
    }

    void controlsHideWhilePlayingAndComeBack()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        view.setControlsHideInterval(300); // the clip is shorter than the real interval
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QVERIFY(view.controlsVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!view.controlsVisible(), 3000);
        QVERIFY(view.playState() == KSVideoPlayerView::PlayState::Playing);
        // A touch on the picture brings them back.
        QWidget* picture = view.findChild<QWidget*>(QStringLiteral("videoPicture"));
        QVERIFY(picture);
        QTest::mousePress(picture, Qt::LeftButton);
        QVERIFY(view.controlsVisible());
        view.pause();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        QTest::qWait(600);
        QVERIFY(view.controlsVisible()); // kept while paused
    }

    void fullScreenAndBack()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy changed(&view, &KSVideoPlayerView::fullScreenChanged);
        view.setFullScreen(true);
        QVERIFY(view.isFullScreen());
        QVERIFY(view.videoSink());
        view.setFullScreen(true); // already
        view.setFullScreen(false);
        QVERIFY(!view.isFullScreen());
        QCOMPARE(changed.size(), 2);
    }
};

int main(int argc, char** argv)
{
    // The default backend needs plugins this system lacks; chosen before the application exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Before the application object: the media backend reads the sound server's address once.
    PrivateSound sound;
    QApplication app(argc, argv);
    tst_video_player_view test(sound);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_video_player_view.moc"

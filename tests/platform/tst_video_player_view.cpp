#include "BrokenFragments.h"
#include "FixtureServer.h"
#include "PrivateSound.h"
#include "TickClip.h"
#include "media/KSMpvPlayer.h"
#include "media/KSVideoPlayerView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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
        QObject::connect(&view, &KSVideoPlayerView::pictureShown, &m_guard, [this, &view, colour] {
            if (m_found)
                return;
            ++m_count;
            const QImage image = view.currentFrame();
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

// White pixels drawn in the middle of the picture, where the waiting sign turns.
int whiteInTheMiddle(const KSVideoPlayerView& view)
{
    auto* picture = view.findChild<QWidget*>(QStringLiteral("videoPicture"));
    if (!picture)
        return -1;
    const QImage shot = picture->grab().toImage();
    QRect middle(0, 0, 60, 60);
    middle.moveCenter(QRect(QPoint(0, 0), shot.size()).center());
    int white = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            white += shot.pixelColor(x, y).lightness() > 220;
    return white;
}

// Connections the site still holds open to the test's own process: as the server sees them, on
// its port (a connection the client closed is no longer established there).
int establishedOnPort(quint16 port)
{
    int open = 0;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray local = fields.at(1);
            const quint16 localPort = local.mid(local.lastIndexOf(':') + 1).toUShort(nullptr, 16);
            open += localPort == port && fields.at(3) == "01";
        }
    }
    return open;
}

// Threads of this process whose name holds the word (mpv names a script's thread after it).
int threadsNamed(const QByteArray& word)
{
    int found = 0;
    for (const QString& task :
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        found += name.open(QIODevice::ReadOnly) && name.readAll().contains(word);
    }
    return found;
}

const QString kTimedOut = QStringLiteral("网络连接超时\n请检查网络是否正常后重试");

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
        QObject::connect(&view, &KSVideoPlayerView::pictureShown, &guard, [&] {
            const QImage image = view.currentFrame();
            if (!colour.isValid() && !image.isNull())
                colour = image.pixelColor(image.width() / 2, image.height() / 2);
        });
        if (!QTest::qWaitFor([&] { return colour.isValid(); }, 15000))
            qWarning("no frame within 15 s");
        return colour;
    }

    // 2,000 segments of the bands.
    void serveLongPlaylist()
    {
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (int i = 0; i < 2000; ++i)
            text += "#EXTINF:2.000000,\n/video/bands" + QByteArray::number(i % 10) + ".ts\n";
        text += "#EXT-X-ENDLIST\n";
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = text;
        m_server.addRoute("/video/long.m3u8", list);
    }

    static QByteArray siteFile(const QString& path)
    {
        QFile file(fixture::Server::sitesDir() + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A playlist of the ticks whose segments are served by `segment` under a path of their own.
    // A playlist answered at path, as a site sends one.
    void serveList(const QByteArray& path, const QByteArray& text)
    {
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = text;
        m_server.addRoute(path, list);
    }

    void serveTicks(const QByteArray& name, const QByteArray& playlistText,
        const std::function<fixture::Response(const QByteArray& body)>& segment)
    {
        serveList("/video/" + name + ".m3u8", playlistText);
        for (int i = 0; i < 8; ++i) {
            const QByteArray file = "ticks" + QByteArray::number(i) + ".ts";
            fixture::Response answer
                = segment(siteFile(QStringLiteral("/video/") + QString::fromLatin1(file)));
            answer.contentType = "video/mp2t";
            m_server.addRoute("/video/" + name + "/" + file, answer);
        }
    }

    static QByteArray ticksPlaylist(const QByteArray& folder)
    {
        QByteArray text = siteFile(QStringLiteral("/video/ticks.m3u8"));
        return text.replace("\nticks", "\n" + folder + "/ticks");
    }

    // The ticks as they are, under a path of their own.
    void servePlainTicks(const QByteArray& name)
    {
        serveTicks(name, ticksPlaylist(name), [](const QByteArray& body) {
            fixture::Response answer;
            answer.body = body;
            return answer;
        });
    }

private slots:
    // Media plays with an audio output, as on a desktop: the player's clock follows the sound.
    void initTestCase()
    {
        KS_REQUIRE_SOUND(m_sound);
        // A site slower than its segments: each takes more than half its playing time to come.
        serveTicks("slow", ticksPlaylist("slow"), [](const QByteArray& body) {
            fixture::Response answer;
            answer.body = body;
            answer.pieceBytes = 1600;
            answer.pieceDelayMs = 100;
            return answer;
        });
        // The whole of the ticks as one segment of 76 MB: the real packets among empty ones.
        QByteArray whole;
        for (int i = 0; i < 8; ++i)
            whole += siteFile(QStringLiteral("/video/ticks%1.ts").arg(i));
        const QByteArray huge = grownTransportStream(whole, 80 * 1000 * 1000);
        QVERIFY2(huge.size() > 76 * 1000 * 1000, qPrintable(QString::number(huge.size())));
        fixture::Response hugeSegment;
        hugeSegment.contentType = "video/mp2t";
        hugeSegment.body = huge;
        m_server.addRoute("/video/huge.ts", hugeSegment);
        fixture::Response hugeList;
        hugeList.contentType = "application/vnd.apple.mpegurl";
        hugeList.body
            = "#EXTM3U\n#EXT-X-TARGETDURATION:30\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:30.000000,\nhuge.ts\n"
              "#EXT-X-ENDLIST\n";
        m_server.addRoute("/video/huge.m3u8", hugeList);
        // Lists whose joins no tag marks, as careless packagers splice: times that go back to zero
        // (a transport stream), and that jump on 28 s with a new init section (fragmented MP4).
        for (const char* name : { "tdisc", "sjump", "fjump" }) {
            fixture::Response untagged;
            untagged.contentType = "application/vnd.apple.mpegurl";
            untagged.body = siteFile(QStringLiteral("/video/%1.m3u8").arg(QLatin1String(name)))
                                .replace("#EXT-X-DISCONTINUITY\n", "");
            m_server.addRoute("/video/" + QByteArray(name) + "-untagged.m3u8", untagged);
        }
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
        QTRY_VERIFY_WITH_TIMEOUT(view.hasAudioOutput() && view.hasSound(), 10000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY2(nearColour(colour, kClipColour), qPrintable(colour.name()));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        const QImage current = view.currentFrame();
        QVERIFY(!current.isNull());
        QVERIFY(nearColour(current.pixelColor(current.width() / 2, current.height() / 2), kClipColour));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 5.0) < 0.3, 10000);
        // None of mpv's own scripts runs: each would cost the player a thread.
        QCOMPARE(threadsNamed("script"), 0);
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
        // The stream's own length: its last picture ends a few milliseconds past the playlist's.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 20.0) < 0.1, 10000);
        QVERIFY(qAbs(lengths.last().first().toDouble() - 20.0) < 0.1);
        QVERIFY(qAbs(view.findChild<QSlider*>()->maximum() - 20000) < 100);
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kRed), 15000);
        // Green from 4 s on: at 5 s by the clock the picture is green, not 1.4 s behind.
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 5.0, 15000);
        QVERIFY2(showsColour(view, kGreen), "the clock runs ahead of the picture");
        QVERIFY(timeText(view).endsWith(QStringLiteral(" / 00:20")));

        view.seek(19.0);
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 15000);
        QCOMPARE(view.currentTime(), view.duration());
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
        // Paused, the clock is the shown picture's own time, a frame past the place.
        QTest::newRow("while paused") << 0.0 << 13.0 << true << kYellow << 12.0 << 13.1;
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
            // The shown picture's own time may replace the place asked for: it stands.
            QVERIFY2(qAbs(view.currentTime() - at) < 0.1, qPrintable(QString::number(view.currentTime())));
        }
    }

    // A long playlist (here 2,000 segments, read on the player's threads) has its length and plays.
    void longPlaylistPlays()
    {
        serveLongPlaylist();
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        PicturesUntil green(view, kGreen);
        QVERIFY(view.play(QUrl(m_server.url("/video/long.m3u8"))));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 4000.0) < 0.1, 10000);
        QVERIFY(green.count() > 0);
        QVERIFY(view.currentTime() >= 4.0 && view.currentTime() < 6.0);
    }

    // A video whose site hangs, closed or replaced while it opens: what the replacing video shows
    // and its length are its own, and the hung one's player is shut down without the site.
    void closedOrReplacedWhileOpening()
    {
        fixture::Response hung;
        hung.contentType = "application/vnd.apple.mpegurl";
        hung.body = QByteArray(4096, '#');
        hung.hangAfterBytes = 0;
        m_server.addRoute("/video/hung.m3u8", hung);

        auto* closing = new KSVideoPlayerView;
        closing->show();
        QVERIFY(closing->play(QUrl(m_server.url("/video/hung.m3u8"))));
        delete closing;

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy lengths(&view, &KSVideoPlayerView::durationChanged);
        QVERIFY(view.play(QUrl(m_server.url("/video/hung.m3u8"))));
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 5.0) < 0.3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kClipColour), 15000);
        for (const QList<QVariant>& length : std::as_const(lengths))
            QVERIFY2(length.first().toDouble() < 6, qPrintable(length.first().toString()));
        // Only the clip's player is left, while the site still holds the other requests.
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 1, 10000);
    }

    // A master whose sound is a stream of its own (as ffmpeg writes one with an audio group) plays
    // with its sound, and keeps its length, a later start and seeking. The sound is told by the
    // backend's tracks: a machine without an audio device plays none.
    void hlsWithASoundStreamOfItsOwn()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        auto hasSound = [&] { return view.hasSound(); };
        PicturesUntil green(view, kGreen);
        QVERIFY(view.play(QUrl(m_server.url("/video/split.m3u8")), 5.0));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 12.0) < 0.1, 10000);
        QVERIFY(qAbs(view.findChild<QSlider*>()->maximum() - 12000) < 100);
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
        QCOMPARE(view.currentTime(), view.duration());
    }

    // With sound, a late start or a seek moves picture and clock at once from the chosen place,
    // on every shape of stream a site serves, and they keep with the sound's clock: played on 4 s,
    // or from 21 s to the end. An HLS sound of its own plays to its end.
    void movesAtOnceWithSound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("period"); // of the grey, when the clip is longer than its range
        for (const char* path : { "/video/ticks.m3u8", "/video/tsplit.m3u8", "/video/ticks.mp4" }) {
            const QByteArray name = QByteArray(path).endsWith(".mp4") ? "mp4"
                : QByteArray(path).contains("tsplit")                 ? "own sound"
                                                                      : "sound in segments";
            QTest::newRow(name + ", starts at 13") << path << 13.0 << -1.0 << 30.0 << 0;
            QTest::newRow(name + ", starts at 21") << path << 21.0 << -1.0 << 30.0 << 0;
            QTest::newRow(name + ", seeks to 13") << path << 0.0 << 13.0 << 30.0 << 0;
            QTest::newRow(name + ", seeks to 21") << path << 0.0 << 21.0 << 30.0 << 0;
        }
        QTest::newRow("fmp4, starts at 13") << "/video/tfmp4.m3u8" << 13.0 << -1.0 << 30.0 << 0;
        QTest::newRow("fmp4, starts at 21") << "/video/tfmp4.m3u8" << 21.0 << -1.0 << 30.0 << 0;
        QTest::newRow("fmp4, seeks to 21") << "/video/tfmp4.m3u8" << 0.0 << 21.0 << 30.0 << 0;
        // Before where a core opened at 21 began reading.
        QTest::newRow("fmp4, starts at 21, back to 5") << "/video/tfmp4.m3u8" << 21.0 << 5.0 << 30.0 << 0;
        QTest::newRow("fmp4 cut advertisement, starts at 20")
            << "/video/fjump.m3u8" << 20.0 << -1.0 << 30.0 << 0;
        QTest::newRow("master of two variants, starts at 13")
            << "/video/tmulti.m3u8" << 13.0 << -1.0 << 30.0 << 0;
        QTest::newRow("discontinuity, across it") << "/video/tdisc.m3u8" << 5.0 << -1.0 << 30.0 << 0;
        QTest::newRow("discontinuity, seeks before it") << "/video/tdisc.m3u8" << 0.0 << 5.0 << 30.0 << 0;
        QTest::newRow("untagged join, times back, across it")
            << "/video/tdisc-untagged.m3u8" << 5.0 << -1.0 << 30.0 << 0;
        QTest::newRow("untagged join, times back, starts at 21")
            << "/video/tdisc-untagged.m3u8" << 21.0 << -1.0 << 30.0 << 0;
        QTest::newRow("untagged join, times on, across it")
            << "/video/sjump-untagged.m3u8" << 9.0 << -1.0 << 30.0 << 0;
        QTest::newRow("untagged join in fmp4, starts at 20")
            << "/video/fjump-untagged.m3u8" << 20.0 << -1.0 << 30.0 << 0;
        QTest::newRow("missing segment, to the end") << "/video/tgap.m3u8" << 9.0 << -1.0 << 30.0 << 0;
        QTest::newRow("90 s segment, starts at 75") << "/video/tlong.m3u8" << 75.0 << -1.0 << 90.0 << 30;
        QTest::newRow("90 s segment, seeks to 62") << "/video/tlong.m3u8" << 0.0 << 62.0 << 90.0 << 30;
        QTest::newRow("76 MB segment, starts at 13") << "/video/huge.m3u8" << 13.0 << -1.0 << 30.0 << 0;
        QTest::newRow("76 MB segment, seeks to 21") << "/video/huge.m3u8" << 0.0 << 21.0 << 30.0 << 0;
        QTest::newRow("throttled site, starts at 13") << "/video/slow.m3u8" << 13.0 << -1.0 << 30.0 << 0;
        QTest::newRow("throttled site, seeks to 21") << "/video/slow.m3u8" << 0.0 << 21.0 << 30.0 << 0;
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
        QFETCH(double, length);
        QFETCH(int, period);
        const bool toTheEnd = target > 20 && length - target < 10;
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
                log = std::make_unique<TickLog>(view, period);
            QVERIFY(view.play(QUrl(m_server.url(path)), start));
            const auto playing = [&] {
                if (!QTest::qWaitFor([&] { return qAbs(view.duration() - length) < 0.3; }, 30000))
                    return QStringLiteral("no length");
                if (seekTo >= 0) {
                    if (!QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000)
                        || !QTest::qWaitFor(
                            [&] { return view.playState() == KSVideoPlayerView::PlayState::Playing; }, 30000))
                        return QStringLiteral("no picture before the seek");
                    log = std::make_unique<TickLog>(view, period);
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
            QVERIFY2(log->ticks.last().second == int(length) - 1,
                qPrintable(QString::number(log->ticks.last().second)));

        if (path.contains("tsplit") && seekTo < 0) {
            // Played to its end, the sound's last segment too.
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 60000);
            QCOMPARE(view.currentTime(), view.duration());
            QStringList fetched;
            for (const auto& request : m_server.requests())
                fetched << request.path;
            QVERIFY2(fetched.contains("/video/tsplit0-7.ts") && fetched.contains("/video/tsplit1-7.ts"),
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
        QCOMPARE(view.currentTime(), view.duration());
    }

    // The window busy while playback reaches the place asked for (a slow machine): what the view
    // then tells, its position and the clock with each picture, is from the place on, never the
    // clock from before it.
    void placeReachedWhileBusyKeepsItsClock_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        QTest::newRow("mp4, starts at 13") << "/video/ticks.mp4" << 13.0 << -1.0;
        QTest::newRow("mp4, seeks to 21") << "/video/ticks.mp4" << 0.0 << 21.0;
        QTest::newRow("mp4, back to 9") << "/video/ticks.mp4" << 24.0 << 9.0;
        QTest::newRow("own sound, starts at 21") << "/video/tsplit.m3u8" << 21.0 << -1.0;
        QTest::newRow("own sound, seeks to 13") << "/video/tsplit.m3u8" << 0.0 << 13.0;
    }
    void placeReachedWhileBusyKeepsItsClock()
    {
        QFETCH(QString, path);
        QFETCH(double, start);
        QFETCH(double, seekTo);
        const double target = seekTo >= 0 ? seekTo : start;
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url(path)), start));
        if (seekTo >= 0) {
            QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000));
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 30000);
        }
        TickLog log(view);
        QList<double> positions;
        connect(&view, &KSVideoPlayerView::positionChanged, &view, [&](double at) { positions << at; });
        if (seekTo >= 0)
            view.seek(seekTo);
        // A playlist is sought once it is open: the window is busy after that.
        if (path.endsWith(".m3u8") && seekTo < 0)
            QVERIFY(QTest::qWaitFor([&] { return view.duration() > 0; }, 30000));
        QThread::msleep(3000);
        QVERIFY(QTest::qWaitFor([&] { return log.firstAt(int(target) + 5) != nullptr; }, 60000));

        QString wrong;
        for (const TickLog::Tick& tick : log.ticks)
            if (tick.second >= int(target) - 1 && qAbs(tick.clock - tick.second - 0.5) > 0.7)
                wrong += QStringLiteral(" %1 s at %2;").arg(tick.second).arg(tick.clock, 0, 'f', 2);
        for (const double at : positions)
            if (at < target - 1 || at > target + 8)
                wrong += QStringLiteral(" position %1;").arg(at, 0, 'f', 2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A live playlist (no end) plays as the site's list goes, with no length; played out, it is
    // left at once, and its player shuts down though it still asks the site for more.
    void liveStreamPlaysAndIsLeft()
    {
        QByteArray text = siteFile(QStringLiteral("/video/ticks.m3u8"));
        text.replace("#EXT-X-ENDLIST\n", "").replace("#EXT-X-PLAYLIST-TYPE:VOD\n", "");
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = text;
        m_server.addRoute("/video/live.m3u8", list);
        auto view = std::make_unique<KSVideoPlayerView>();
        view->resize(320, 240);
        view->show();
        TickLog log(*view);
        QVERIFY(view->play(QUrl(m_server.url("/video/live.m3u8"))));
        // Played out: the last picture of the list (second 29) is shown.
        QVERIFY(QTest::qWaitFor([&] { return log.firstAt(29) != nullptr; }, 60000));
        QCOMPARE(view->duration(), 0.0);
        // Its clock counts from where it was joined, and keeps with the pictures.
        const TickLog::Tick& first = log.ticks.first();
        const TickLog::Tick& last = log.ticks.last();
        QVERIFY2(qAbs((last.clock - first.clock) - (last.second - first.second)) < 0.5,
            qPrintable(QStringLiteral("%1 s at %2, %3 s at %4")
                           .arg(first.second)
                           .arg(first.clock)
                           .arg(last.second)
                           .arg(last.clock)));
        QTest::qWait(1500); // waiting for more
        view.reset();
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 0, 10000);
    }

    // A fragmented MP4 segment whose boxes are broken is skipped as a missing one is: the play
    // goes on after it.
    void brokenFragmentIsSkipped_data()
    {
        broken_fragments::addRows(siteFile(QStringLiteral("/video/tfmp4-2.m4s")));
    }
    void brokenFragmentIsSkipped()
    {
        QFETCH(QByteArray, broken);
        serveList("/video/fbroken.m3u8",
            siteFile(QStringLiteral("/video/tfmp4.m3u8")).replace("tfmp4-2", "fbroken/tfmp4-2"));
        fixture::Response segment;
        segment.contentType = "video/iso.segment";
        segment.body = broken;
        m_server.addRoute("/video/fbroken/tfmp4-2.m4s", segment);

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url("/video/fbroken.m3u8")), 5.0));
        // The broken one holds 8 s to 12 s.
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 14.0, 30000);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Playing);
        QVERIFY(failed.isEmpty());
    }

    // A segment that hangs on the site, whether playback opens on it or a seek goes there: the
    // view is left while it hangs and its player shuts down without waiting for the site.
    void hungSegmentIsLeft_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo");
        QTest::newRow("opened on it") << 13.0 << -1.0;
        QTest::newRow("sought into it") << 0.0 << 13.0;
    }
    void hungSegmentIsLeft()
    {
        QFETCH(double, start);
        QFETCH(double, seekTo);
        servePlainTicks("hung");
        fixture::Response hung;
        hung.contentType = "video/mp2t";
        hung.body = siteFile(QStringLiteral("/video/ticks3.ts"));
        hung.hangAfterBytes = 1880;
        m_server.addRoute("/video/hung/ticks3.ts", hung);
        m_server.clearRequests();

        auto view = std::make_unique<KSVideoPlayerView>();
        view->resize(320, 240);
        view->show();
        QVERIFY(view->play(QUrl(m_server.url("/video/hung.m3u8")), start));
        if (seekTo >= 0) {
            QVERIFY(QTest::qWaitFor([&] { return !view->currentFrame().isNull(); }, 30000));
            view->seek(seekTo);
        }
        const auto asked = [&] {
            for (const auto& request : m_server.requests())
                if (request.path == "/video/hung/ticks3.ts")
                    return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor(asked, 30000));
        QTest::qWait(500);
        QCOMPARE(view->currentTime(), 13.0); // the place asked for, while it comes
        QVERIFY(establishedOnPort(m_server.port()) > 0);
        // Left as the page leaves it: held paused first.
        view->pageWillDisappear();
        view->pageDidDisappear();
        QTest::qWait(300);
        view.reset();
        // The hung connection ends as the view is left, not once the site's time-out has passed.
        QTRY_COMPARE_WITH_TIMEOUT(establishedOnPort(m_server.port()), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 0, 10000);
    }

    // Waiting for data shows a sign in the middle of the picture, whether the site hangs at the
    // start, on a segment opened or sought into, or holds a segment back a while; no data within
    // the network time-out fails the play with the time-out's words, data in time plays on.
    void waitingIsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        QTest::addColumn<bool>("dataComes"); // the held segment is let go once the sign shows
        QTest::newRow("hung start") << "/video/stall-start.m3u8" << 0.0 << -1.0 << false;
        QTest::newRow("hung segment, opened on it") << "/video/stall-hung.m3u8" << 13.0 << -1.0 << false;
        QTest::newRow("hung segment, sought into") << "/video/stall-hung.m3u8" << 0.0 << 13.0 << false;
        QTest::newRow("held segment, opened on it") << "/video/stall-held.m3u8" << 13.0 << -1.0 << true;
        QTest::newRow("held segment, sought into") << "/video/stall-held.m3u8" << 0.0 << 13.0 << true;
    }
    void waitingIsShown()
    {
        QFETCH(QString, path);
        QFETCH(double, start);
        QFETCH(double, seekTo);
        QFETCH(bool, dataComes);
        fixture::Response hungList;
        hungList.contentType = "application/vnd.apple.mpegurl";
        hungList.body = ticksPlaylist("stall-start");
        hungList.hangAfterBytes = 0;
        m_server.addRoute("/video/stall-start.m3u8", hungList);
        // From the fourth segment (12 s) on, the site sends nothing of them.
        servePlainTicks("stall-hung");
        for (int i = 3; i < 8; ++i) {
            fixture::Response hung;
            hung.contentType = "video/mp2t";
            hung.body = siteFile(QStringLiteral("/video/ticks%1.ts").arg(i));
            hung.hangAfterBytes = 0;
            m_server.addRoute("/video/stall-hung/ticks" + QByteArray::number(i) + ".ts", hung);
        }
        servePlainTicks("stall-held");
        // The fourth is held back, every request of it (a seek asks again), until let go.
        fixture::Response third;
        third.contentType = "video/mp2t";
        third.body = siteFile(QStringLiteral("/video/ticks3.ts"));
        struct Gate {
            std::atomic<bool> arrived { false };
            std::atomic<bool> open { false };
        };
        const auto gate = std::make_shared<Gate>();
        m_server.addRoute(
            "/video/stall-held/ticks3.ts", fixture::Handler([gate, third](const fixture::Request&) {
                gate->arrived = true;
                for (int i = 0; i < 3000 && !gate->open; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return third;
            }));
        const auto letGo = qScopeGuard([gate] { gate->open = true; });

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QSignalSpy waiting(&view, &KSVideoPlayerView::waitingChanged);
        QVERIFY(view.play(QUrl(m_server.url(path)), start));
        if (seekTo >= 0) {
            QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000));
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!view.isWaiting(), 10000);
            QCOMPARE(whiteInTheMiddle(view), 0); // the grey of the ticks
            waiting.clear();
            view.seek(seekTo);
        }
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(whiteInTheMiddle(view) > 40, 10000);
        QVERIFY(view.isWaiting());
        QCOMPARE(waiting.last().first().toBool(), true);
        QTest::qWait(1000); // still waiting, a turn or two of the sign later
        QVERIFY(view.isWaiting());
        QVERIFY2(whiteInTheMiddle(view) > 40, qPrintable(QString::number(whiteInTheMiddle(view))));
        QVERIFY(failed.isEmpty());

        if (dataComes) {
            QTRY_VERIFY_WITH_TIMEOUT(gate->arrived, 10000);
            gate->open = true;
            QTRY_VERIFY_WITH_TIMEOUT(!view.isWaiting(), 15000);
            QCOMPARE(waiting.last().first().toBool(), false);
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 14.0, 15000);
            QCOMPARE(whiteInTheMiddle(view), 0);
            QVERIFY(failed.isEmpty());
            return;
        }
        // The network time-out (15 s) with nothing: it fails with what the user can do.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 40000);
        QVERIFY2(waited.elapsed() >= 14000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(failed.first().first().toString(), kTimedOut);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!view.isWaiting());
        QCOMPARE(waiting.last().first().toBool(), false);
        QCOMPARE(whiteInTheMiddle(view), 0);
        // Told once, and nothing is fetched for it any more.
        QTest::qWait(1000);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!view.hasPlayer());
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 0, 10000);
    }

    // A fragmented MP4 episode sought while its core still waits on a hung site gets a new core:
    // the old core's time-out, told in the turn the user seeks, does not fail the new one.
    void anEarlierCoresTimeOutFailsNoLaterOne()
    {
        serveList("/video/fhung.m3u8",
            siteFile(QStringLiteral("/video/tfmp4.m3u8")).replace("tfmp4-", "fhung/tfmp4-"));
        fixture::Response init;
        init.contentType = "video/mp4";
        init.body = siteFile(QStringLiteral("/video/tfmp4-init.mp4"));
        m_server.addRoute("/video/fhung/tfmp4-init.mp4", init);
        for (int i = 0; i < 8; ++i) {
            fixture::Response hung;
            hung.contentType = "video/iso.segment";
            hung.body = siteFile(QStringLiteral("/video/tfmp4-%1.m4s").arg(i));
            hung.hangAfterBytes = 0;
            m_server.addRoute("/video/fhung/tfmp4-" + QByteArray::number(i) + ".m4s", hung);
        }
        m_server.clearRequests();

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url("/video/fhung.m3u8")), 13.0));
        const auto segmentAsked = [&] {
            for (const auto& request : m_server.requests())
                if (request.path.endsWith(".m4s"))
                    return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor(segmentAsked, 30000));
        QVERIFY(view.isWaiting());
        auto* earlier = view.findChild<KSMpvPlayer*>();
        QVERIFY(earlier);
        // Its silence timer runs out just as the seek is taken.
        emit earlier->timedOut();
        view.seek(5.0);
        QTest::qWait(1000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Loading);
        QVERIFY(view.hasPlayer());
        QVERIFY(view.isWaiting());
        QCOMPARE(view.currentTime(), 5.0);
    }

    // A segment the site sends nothing of, or stops sending, once the play has begun is never
    // gone without a word: skipped, the picture says which stretch; waited on for the network
    // time-out, the play fails with its words and nothing after it plays.
    void hungSegmentMidStreamIsTold_data()
    {
        QTest::addColumn<int>("segment"); // of four seconds each
        QTest::addColumn<int>("hangAfterBytes");
        QTest::newRow("nothing of it, asked well ahead of the picture") << 6 << 0;
        QTest::newRow("its first packets, then nothing") << 3 << 1880;
    }
    void hungSegmentMidStreamIsTold()
    {
        QFETCH(int, segment);
        QFETCH(int, hangAfterBytes);
        const QByteArray name = "midhung" + QByteArray::number(segment);
        servePlainTicks(name);
        fixture::Response hung;
        hung.contentType = "video/mp2t";
        const QByteArray file = "ticks" + QByteArray::number(segment) + ".ts";
        hung.body = siteFile(QStringLiteral("/video/") + QString::fromLatin1(file));
        hung.hangAfterBytes = hangAfterBytes;
        m_server.addRoute("/video/" + name + "/" + file, hung);

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QSignalSpy skipped(&view, &KSVideoPlayerView::skipped);
        QString notice;
        double furthest = 0;
        QObject::connect(&view, &KSVideoPlayerView::positionChanged, &view, [&](double seconds) {
            furthest = qMax(furthest, seconds);
            if (notice.isEmpty())
                notice = view.notice();
        });
        QVERIFY(view.play(QUrl(m_server.url("/video/" + name + ".m3u8"))));
        const double after = 4.0 * (segment + 1);
        QTRY_VERIFY_WITH_TIMEOUT(furthest >= after + 1 || !failed.isEmpty(), 45000);
        if (!failed.isEmpty()) {
            QCOMPARE(failed.first().first().toString(), kTimedOut);
            QVERIFY2(furthest < after, qPrintable(QString::number(furthest)));
            return;
        }
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped[0][0].toDouble(), 4.0 * segment);
        QCOMPARE(skipped[0][1].toDouble(), after);
        QCOMPARE(notice,
            QStringLiteral("已跳过 00:%1–00:%2：网站没有给出这一段")
                .arg(4 * segment, 2, 10, QLatin1Char('0'))
                .arg(int(after), 2, 10, QLatin1Char('0')));
    }

    // Missing segments one after another are skipped together, once: a skip that lands in the
    // next missing one goes on past it instead of asking for the same place again and again.
    void missingSegmentsInARowAreSkippedOnce_data()
    {
        QTest::addColumn<int>("first"); // of four seconds each
        QTest::addColumn<int>("last");
        QTest::addColumn<double>("start");
        QTest::newRow("two, played into") << 3 << 4 << 9.0;
        QTest::newRow("three, played into") << 2 << 4 << 5.0;
        QTest::newRow("two, started in the first") << 3 << 4 << 13.0;
        QTest::newRow("three, started in the first") << 2 << 4 << 9.0;
        QTest::newRow("to the end, played into") << 5 << 7 << 17.0;
        QTest::newRow("to the end, started in the first") << 5 << 7 << 21.0;
        QTest::newRow("to the end, started in the fourth") << 2 << 7 << 21.0;
    }
    void missingSegmentsInARowAreSkippedOnce()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(double, start);
        const QByteArray name = "gaps" + QByteArray::number(first) + QByteArray::number(last);
        servePlainTicks(name);
        fixture::Response missing;
        missing.status = 404;
        missing.body = "gone";
        for (int i = first; i <= last; ++i)
            m_server.addRoute("/video/" + name + "/ticks" + QByteArray::number(i) + ".ts", missing);
        static std::atomic<int> skipsLogged;
        skipsLogged = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.contains(QLatin1String("the site does not give")))
                    ++skipsLogged;
                previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        double furthest = 0;
        QObject::connect(&view, &KSVideoPlayerView::positionChanged, &view,
            [&](double seconds) { furthest = qMax(furthest, seconds); });
        QVERIFY(view.play(QUrl(m_server.url("/video/" + name + ".m3u8")), start));
        const double after = 4.0 * (last + 1);
        const bool toTheEnd = last == 7;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto state = view.playState();
                         return toTheEnd ? state == KSVideoPlayerView::PlayState::Ended
                                 || state == KSVideoPlayerView::PlayState::Failed
                                         : furthest >= after + 1;
                     },
                     45000),
            qPrintable(QStringLiteral("at %1, %2 skips").arg(furthest).arg(skipsLogged.load())));
        if (toTheEnd)
            QVERIFY2(view.playState() == KSVideoPlayerView::PlayState::Ended
                    || view.playState() == KSVideoPlayerView::PlayState::Failed,
                qPrintable(QStringLiteral("state %1 at %2, %3 skips")
                               .arg(int(view.playState()))
                               .arg(furthest)
                               .arg(skipsLogged.load())));
        // Nor is a play that has ended or failed driven on to the places it could not reach.
        QTest::qWait(1500);
        QVERIFY2(skipsLogged <= last - first + 1,
            qPrintable(
                QStringLiteral("%1 skips, state %2").arg(skipsLogged.load()).arg(int(view.playState()))));
    }

    // The site's headers go with the playlist's request and every segment's.
    void requestHeadersGoToTheSite()
    {
        m_server.clearRequests();
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        view.setRequestHeaders(
            { { "Referer", "http://pages.example/show/1" }, { "User-Agent", "KestrelleTest/1" },
                { "Cookie", "session=abc" }, { "X-Bad", "a\r\nInjected: yes" } });
        QVERIFY(view.play(QUrl(m_server.url("/video/ticks.m3u8")), 21.0));
        QVERIFY(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 30000));
        int segments = 0;
        for (const auto& request : m_server.requests()) {
            if (!request.path.startsWith("/video/ticks"))
                continue;
            segments += request.path.endsWith(".ts");
            QCOMPARE(request.header("Referer"), QByteArray("http://pages.example/show/1"));
            QCOMPARE(request.header("User-Agent"), QByteArray("KestrelleTest/1"));
            QCOMPARE(request.header("Cookie"), QByteArray("session=abc"));
            QVERIFY(!request.hasHeader("Injected"));
            QVERIFY(!request.hasHeader("X-Bad"));
        }
        QVERIFY(segments > 0);
    }

    // A proxy that does not answer is named, as the site's status or the connection is. Videos
    // take the proxy by the program's one rule, as lists do: the environment's proxy is not
    // taken for a site on this machine (the last row plays).
    void failureSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("environmentProxy");
        QTest::addColumn<bool>("programProxy");
        QTest::addColumn<QString>("told");
        QTest::newRow("missing mp4") << "/video/missing.mp4" << QByteArray() << false
                                     << QStringLiteral("HTTP 404");
        QTest::newRow("missing playlist")
            << "/video/missing.m3u8" << QByteArray() << false << QStringLiteral("HTTP 404");
        // Qt takes no proxy for this machine: the site is one only the proxy could reach.
        QTest::newRow("dead proxy") << "http://kestrelle-site.invalid/video/ticks.m3u8" << QByteArray()
                                    << true << QStringLiteral("代理服务器连接失败");
        QTest::newRow("dead proxy, mp4") << "http://kestrelle-site.invalid/video/ticks.mp4" << QByteArray()
                                         << true << QStringLiteral("代理服务器连接失败");
        QTest::newRow("environment's dead proxy, a site on this machine")
            << "/video/ticks.m3u8" << QByteArray("http://127.0.0.1:9/") << false << QString();
    }
    void failureSaysWhatFailed()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, environmentProxy);
        QFETCH(bool, programProxy);
        QFETCH(QString, told);
        auto keep = [](const char* name) {
            return qScopeGuard([name, set = qEnvironmentVariableIsSet(name), value = qgetenv(name)] {
                if (set)
                    qputenv(name, value);
                else
                    qunsetenv(name);
            });
        };
        auto proxyKept = keep("http_proxy");
        auto exceptions = keep("no_proxy");
        if (!environmentProxy.isEmpty()) {
            qputenv("http_proxy", environmentProxy);
            qputenv("no_proxy", "");
        }
        auto programProxyKept
            = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        if (programProxy)
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 9));
        KSVideoPlayerView view;
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(path.startsWith(u"http") ? path : m_server.url(path))));
        if (told.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 20000);
            QVERIFY(failed.isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, 20000);
        const QString text = failed.first().first().toString();
        QVERIFY2(text.contains(told), qPrintable(text));
    }

    // On a desktop a click on the slider's track goes to that place.
    void clickOnTheTrackSeeks()
    {
        KSVideoPlayerView view;
        view.resize(400, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/bands.m3u8"))));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 20.0) < 0.1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kRed), 15000);
        auto* slider = view.findChild<QSlider*>();
        PicturesUntil pictures(view, kYellow);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
        const int count = pictures.count();
        QVERIFY2(count > 0 && count <= kFewPictures, qPrintable(QString::number(count)));
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 12.0, 10000);
        QVERIFY2(view.currentTime() <= 16.0, qPrintable(QString::number(view.currentTime())));
    }

    // A click on the track of an ended episode plays on from there, sound and picture together.
    void clickOnTheTrackOfAnEndedEpisodePlaysOn()
    {
        KSVideoPlayerView view;
        view.resize(400, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/ticks.m3u8")), 28.0));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Ended, 30000);
        view.showControls();
        auto* slider = view.findChild<QSlider*>();
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
        const double chosen = slider->value() / 1000.0;
        QVERIFY2(chosen > 10 && chosen < 20, qPrintable(QString::number(chosen)));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        // Pictures from there on, with the clock: the end's last picture may still come first.
        TickLog log(view);
        QVERIFY(QTest::qWaitFor([&] { return log.firstAt(int(chosen) + 3) != nullptr; }, 30000));
        const TickLog::Tick* later = log.firstAt(int(chosen) + 3);
        QVERIFY2(later->second <= int(chosen) + 4 && qAbs(later->clock - later->second) < 1,
            qPrintable(QStringLiteral("%1 s at %2").arg(later->second).arg(later->clock)));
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
        // A source may name any file: nothing of this machine is played.
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("file of a video")
            << QUrl::fromLocalFile(fixture::Server::sitesDir() + "/video/clip.mp4").toString();
        QTest::newRow("file with a host") << "file://127.0.0.1/video/clip.mp4";
    }
    void refusedAddressesPlayNothing()
    {
        QFETCH(QString, address);
        KSVideoPlayerView view;
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(view.hasPlayer(), 10000);
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(!view.play(QUrl(address)));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!view.hasPlayer() && !view.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 0, 10000); // the earlier video stopped too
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
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.m3u8"))));
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 1, 10000);
        // The short clip may have ended by now on a busy machine: its last picture stays shown.
        QTRY_VERIFY_WITH_TIMEOUT(showsColour(view, kClipColour), 15000);
        view.stop();
        QVERIFY(!view.hasPlayer());
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Idle);
        QTRY_COMPARE_WITH_TIMEOUT(KSMpvPlayer::liveCores(), 0, 10000);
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
        view.setFullScreen(true); // already
        view.setFullScreen(false);
        QVERIFY(!view.isFullScreen());
        QCOMPARE(changed.size(), 2);
    }
};

int main(int argc, char** argv)
{
    // Before the application object, as the application reads the sound server's address.
    PrivateSound sound;
    QApplication app(argc, argv);
    tst_video_player_view test(sound);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_video_player_view.moc"

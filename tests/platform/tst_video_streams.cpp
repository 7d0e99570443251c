#include "FixtureServer.h"
#include "PeakMemory.h"
#include "PrivateSound.h"
#include "SoundRecorder.h"
#include "TickClip.h"
#include "media/KSMpvPlayer.h"
#include "media/KSVideoPlayerView.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

// Streams as sites cut them, and broken ones, heard as well as seen: the sound of "sticks" tells
// the second as its picture does (see tests/fixtures/sites/video/make-clip.sh), and a recording
// of the private sound server tells what was heard when.

namespace {

using fixture::SoundRecorder;
using Heard = SoundRecorder::Heard;

// One of eight tones: 500 + 125 × (second mod 8) Hz.
QList<double> stickTones()
{
    QList<double> tones;
    for (int i = 0; i < 8; ++i)
        tones << 500 + 125 * i;
    return tones;
}

// The second a picture or the sound told from a time on.
struct Change {
    double at;
    int second;
};

// Every picture a view shows from now on, when it was shown (the recorder's clock) and the
// view's clock then.
class PictureLog {
public:
    struct Shown {
        double at;
        int second;
        double clock;
    };

    explicit PictureLog(const KSVideoPlayerView& view)
    {
        QObject::connect(&view, &KSVideoPlayerView::pictureShown, &m_guard, [this, &view] {
            const QImage image = view.currentFrame();
            if (!image.isNull())
                shown.append({ SoundRecorder::now(), tickSecond(image), view.currentTime() });
        });
    }

    // The first picture shown after `since` within 2 s of `place`: the pictures of a place left by
    // a seek may still come, and a player may show a black one before the first.
    qsizetype landing(double since, double place) const
    {
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown.at(i).at >= since && qAbs(shown.at(i).second - place) <= 2)
                return i;
        return -1;
    }
    // The first picture from `begin` on that shows `second` or later, or -1.
    qsizetype reaching(qsizetype begin, int second) const
    {
        for (qsizetype i = qMax<qsizetype>(0, begin); i < shown.size(); ++i)
            if (shown.at(i).second >= second)
                return i;
        return -1;
    }
    // Empty when the clock is within a second of the time each picture from `begin` to `end`
    // shows; else the first that is not.
    QString clockOff(qsizetype begin, qsizetype end) const
    {
        for (qsizetype i = begin; i <= end; ++i) {
            const Shown& picture = shown.at(i);
            if (picture.clock < picture.second - 1 || picture.clock > picture.second + 2)
                return QStringLiteral("%1 s shown at clock %2")
                    .arg(picture.second)
                    .arg(picture.clock, 0, 'f', 2);
        }
        return QString();
    }
    QString seen(qsizetype begin) const
    {
        QString text;
        int last = INT_MIN;
        for (qsizetype i = qMax<qsizetype>(0, begin); i < shown.size(); ++i) {
            if (shown.at(i).second == last)
                continue;
            last = shown.at(i).second;
            text += QStringLiteral(" %1 s at clock %2;").arg(last).arg(shown.at(i).clock, 0, 'f', 2);
        }
        return text;
    }

    QList<Shown> shown;

private:
    QObject m_guard;
};

// Where each steady run of one tone began, from `from` to `to`, with the second it tells: the
// first the second of its tone nearest `near`, each later one as many seconds on as its tone is
// from the one before (a skip of up to 7 s reads right). A tone heard again after a silence tells
// the same second; one heard under 0.15 s tells none (a segment's first sound frame holds tens of
// milliseconds of the second before it). Times are the pictures' (the recorder's latency taken off).
QList<Change> heardSeconds(const SoundRecorder& recorder, double from, double to, double latency, int near)
{
    constexpr int kSteady = 3; // windows of 10 ms
    struct Run {
        double began;
        int tone;
        bool afterSilence;
    };
    QList<Run> runs;
    int candidate = Heard::kSilence;
    int count = 0;
    double began = 0;
    double heardUntil = -1e9; // the last window of the last run's tone
    double gapFrom = -1e9;
    for (const Heard& window : recorder.heard(from + latency, to + latency, stickTones())) {
        if (window.tone != candidate) {
            candidate = window.tone;
            began = window.at;
            count = 0;
            gapFrom = heardUntil;
        }
        const int lastTone = runs.isEmpty() ? Heard::kSilence : runs.last().tone;
        if (window.tone >= 0 && window.tone == lastTone)
            heardUntil = window.at;
        if (++count != kSteady || candidate < 0)
            continue;
        // A flicker within one tone is no change; 0.1 s of silence is.
        const bool afterSilence = began - gapFrom >= 0.1;
        if (candidate == lastTone && !afterSilence)
            continue;
        runs.append({ began, candidate, afterSilence });
        heardUntil = window.at;
    }
    QList<Change> changes;
    int lastTone = Heard::kSilence;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run& run = runs.at(i);
        if ((i + 1 < runs.size() && runs.at(i + 1).began - run.began < 0.15)
            || (run.tone == lastTone && !run.afterSilence))
            continue;
        int second = near - 3;
        if (changes.isEmpty()) {
            while ((second % 8 + 8) % 8 != run.tone)
                ++second;
        } else {
            second = changes.last().second + (run.tone - lastTone + 8) % 8;
        }
        changes.append({ run.began - latency, second });
        lastTone = run.tone;
    }
    return changes;
}

// The pictures' changes of second from the picture at `begin` to the one at `end`.
QList<Change> shownSeconds(const PictureLog& log, qsizetype begin, qsizetype end)
{
    QList<Change> changes;
    for (qsizetype i = begin + 1; i <= end; ++i)
        if (log.shown.at(i).second != log.shown.at(i - 1).second)
            changes.append({ log.shown.at(i).at, log.shown.at(i).second });
    return changes;
}

const Change* findSecond(const QList<Change>& changes, int second)
{
    for (const Change& change : changes)
        if (change.second == second)
            return &change;
    return nullptr;
}

// The middle of the offsets.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class tst_video_streams : public QObject {
    Q_OBJECT
public:
    explicit tst_video_streams(const PrivateSound& sound)
        : m_sound(sound)
    {
    }

private:
    const PrivateSound& m_sound;
    std::unique_ptr<SoundRecorder> m_recorder;
    fixture::Server m_server;
    // From a picture's showing to its sound's recording, on plain sticks.
    double m_latency = 0;

    static QByteArray siteFile(const QString& path)
    {
        QFile file(fixture::Server::sitesDir() + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Empty when, from the picture at `begin` to the first of second `last`, each change of the
    // second the picture tells is heard within 0.2 s of it, each change heard is shown, and the
    // picture never stands over a second while the sound runs; else what was seen and heard.
    QString apart(const PictureLog& log, qsizetype begin, int last) const
    {
        qsizetype end = log.reaching(begin, last);
        if (end < 0)
            end = log.shown.size() - 1;
        const int first = log.shown.at(begin).second;
        // The sound of the last picture's time is recorded.
        const double until = log.shown.at(end).at + 0.5;
        if (!QTest::qWaitFor([&] { return m_recorder->recordedUntil() > until + m_latency; }, 5000))
            return QStringLiteral("nothing recorded since %1 s before").arg(SoundRecorder::now() - until);
        const QList<Change> shown = shownSeconds(log, begin, end);
        const QList<Change> heard
            = heardSeconds(*m_recorder, log.shown.at(begin).at, until, m_latency, first);
        QString seen;
        bool bad = false;
        QList<double> offsets;
        for (const Change& picture : shown) {
            const Change* sound = findSecond(heard, picture.second);
            if (!sound) {
                seen += QStringLiteral(" %1 s shown, not heard;").arg(picture.second);
                bad = true;
                continue;
            }
            const double off = sound->at - picture.at;
            offsets << off;
            seen += QStringLiteral(" %1 s heard %2 s after shown;").arg(picture.second).arg(off, 0, 'f', 2);
            bad |= qAbs(off) > 0.2;
        }
        for (const Change& sound : heard) {
            if (sound.second > first && sound.second <= last && !findSecond(shown, sound.second)) {
                seen += QStringLiteral(" %1 s heard, not shown;").arg(sound.second);
                bad = true;
            }
        }
        // Pictures that stand while the sound runs on.
        for (qsizetype i = begin + 1; i <= end; ++i) {
            const double from = log.shown.at(i - 1).at, to = log.shown.at(i).at;
            if (to - from <= 1)
                continue;
            int running = 0;
            for (const Heard& window : m_recorder->heard(from + m_latency, to + m_latency, stickTones()))
                running += window.tone >= 0;
            if (running * 0.01 > 1) {
                seen += QStringLiteral(" the picture of %1 s stood %2 s while %3 s of sound ran;")
                            .arg(log.shown.at(i - 1).second)
                            .arg(to - from, 0, 'f', 2)
                            .arg(running * 0.01, 0, 'f', 2);
                bad = true;
            }
        }
        qInfo("sound after picture, latency %.3f s taken off: middle %.3f s;%s", m_latency, median(offsets),
            qPrintable(seen));
        return bad || shown.isEmpty() ? seen : QString();
    }

    // Waits, however long a busy machine takes, for a picture of `second` or later from `begin` on.
    static bool waitForSecond(const PictureLog& log, qsizetype begin, int second, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return log.reaching(begin, second) >= 0; }, timeoutMs);
    }

    // Plays from `start` (then seeks when told) on to second `last`: empty when the length is the
    // list's, the place asked for is shown with its clock, the clock keeps with the pictures and
    // the sound with them; else all that was wrong, at once (the faults of a stream come together).
    QString playedApart(const QUrl& url, double start, double seekTo, int last) const
    {
        const double place = seekTo >= 0 ? seekTo : start;
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        PictureLog log(view);
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        double since = SoundRecorder::now();
        view.play(url, start);
        if (seekTo >= 0) {
            if (!waitForSecond(log, 0, int(start) + 1, 30000))
                return QStringLiteral("no picture before the seek:") + log.seen(0);
            since = SoundRecorder::now();
            view.seek(seekTo);
        }
        qsizetype begin = -1;
        if (!QTest::qWaitFor([&] { return (begin = log.landing(since, place)) >= 0; }, 30000))
            return QStringLiteral("no picture at the place:") + log.seen(0);
        qInfo("first picture %.2f s after asking", log.shown.at(begin).at - since);
        if (!waitForSecond(log, begin, last))
            return QStringLiteral("not played on:") + log.seen(begin);

        QStringList wrong;
        if (!failed.isEmpty())
            wrong << QStringLiteral("failed: ") + failed.first().first().toString();
        if (qAbs(view.duration() - 30) > 0.5)
            wrong << QStringLiteral("length %1 s").arg(view.duration());
        const PictureLog::Shown& landed = log.shown.at(begin);
        if (landed.second < place - 1 || landed.second > place + 1 || qAbs(landed.clock - place) > 1)
            wrong << QStringLiteral("from %1 s landed at %2 s, clock %3")
                         .arg(place)
                         .arg(landed.second)
                         .arg(landed.clock);
        const QString clock = log.clockOff(begin, log.reaching(begin, last));
        if (!clock.isEmpty())
            wrong << clock;
        const QString apartText = apart(log, begin, last);
        if (!apartText.isEmpty())
            wrong << QStringLiteral("sound and picture apart:") + apartText;
        return wrong.isEmpty()
            ? QString()
            : wrong.join(QStringLiteral("; ")) + QStringLiteral("; shown:") + log.seen(begin);
    }

private slots:
    // The sound goes to the private server, whose sink the recorder hears; how far the recording
    // runs behind the pictures is taken from plain sticks.
    void initTestCase()
    {
        KS_REQUIRE_SOUND(m_sound);
        m_recorder = std::make_unique<SoundRecorder>(PrivateSound::sinkName());
        KS_REQUIRE_RECORDER(*m_recorder);

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        PictureLog log(view);
        QVERIFY(view.play(QUrl(m_server.url("/video/sticks.m3u8"))));
        QVERIFY2(waitForSecond(log, 0, 8), qPrintable(log.seen(0)));
        const qsizetype end = log.reaching(0, 8);
        const QList<Change> shown = shownSeconds(log, 0, end);
        const double until = log.shown.at(end).at + 1;
        QVERIFY(QTest::qWaitFor([&] { return m_recorder->recordedUntil() > until; }, 5000));
        const QList<Change> heard = heardSeconds(*m_recorder, log.shown.first().at - 1, until, 0, 0);
        QList<double> offsets;
        QString seen;
        for (const Change& picture : shown) {
            if (const Change* sound = findSecond(heard, picture.second)) {
                offsets << sound->at - picture.at;
                seen += QStringLiteral(" %1 s: %2;").arg(picture.second).arg(offsets.last(), 0, 'f', 3);
            }
        }
        qInfo("latency of the recording:%s", qPrintable(seen));
        QVERIFY2(offsets.size() >= 5,
            qPrintable(QStringLiteral("heard %1 of the changes:%2 shown:%3")
                           .arg(offsets.size())
                           .arg(seen, log.seen(0))));
        m_latency = median(offsets);
        std::sort(offsets.begin(), offsets.end());
        QVERIFY2(offsets.last() - offsets.first() < 0.2, qPrintable(seen));
        qInfo("latency %.3f s, from %.3f to %.3f", m_latency, offsets.first(), offsets.last());
    }

    // Sound and picture together, and the clock with the picture, on a plain stream, across an
    // advertisement cut out (a discontinuity after which the times jump 28 s on; in a transport
    // stream and in fragmented MP4 with an init section of its own after the cut), started or
    // sought past it, over a missing segment, which is skipped, and in fragmented MP4 whose sound is
    // a list of its own.
    void soundAndPictureTogether_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seekTo"); // below 0: no seek
        QTest::addColumn<int>("last"); // played to this second
        QTest::newRow("plain, 0 to 12") << "/video/sticks.m3u8" << 0.0 << -1.0 << 12;
        QTest::newRow("cut advertisement, across the cut") << "/video/sjump.m3u8" << 9.0 << -1.0 << 17;
        QTest::newRow("cut advertisement, starts at 20") << "/video/sjump.m3u8" << 20.0 << -1.0 << 24;
        QTest::newRow("cut advertisement, seeks to 24") << "/video/sjump.m3u8" << 0.0 << 24.0 << 28;
        QTest::newRow("cut advertisement, seeks back across the cut")
            << "/video/sjump.m3u8" << 20.0 << 9.0 << 14;
        QTest::newRow("missing segment, 9 to 19") << "/video/sgap.m3u8" << 9.0 << -1.0 << 19;
        QTest::newRow("fragmented MP4 cut advertisement, across the cut")
            << "/video/fjump.m3u8" << 9.0 << -1.0 << 17;
        QTest::newRow("fragmented MP4 cut advertisement, seeks to 24")
            << "/video/fjump.m3u8" << 0.0 << 24.0 << 28;
        QTest::newRow("fragmented MP4 cut advertisement, starts at 20")
            << "/video/fjump.m3u8" << 20.0 << -1.0 << 24;
        QTest::newRow("fragmented MP4 with its sound apart, seeks to 24")
            << "/video/fsplit.m3u8" << 0.0 << 24.0 << 28;
    }
    void soundAndPictureTogether()
    {
        QFETCH(QString, path);
        QFETCH(double, start);
        QFETCH(double, seekTo);
        QFETCH(int, last);
        // A machine too busy to draw a picture in time is told from a fault of ours by playing once
        // more, as a fault of ours comes back every time.
        QString wrong;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            wrong = playedApart(QUrl(m_server.url(path)), start, seekTo, last);
            if (wrong.isEmpty())
                break;
            qInfo("attempt %d: %s", attempt, qPrintable(wrong));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A segment the site answers with a web page is no video: nothing of it is heard, and the
    // stream plays from its next segment, at its time, or fails saying why.
    void webPageForASegmentIsNotPlayed()
    {
        QByteArray page = "<!DOCTYPE html><html><head><title>Not here</title></head><body>";
        while (page.size() < 4000)
            page += "<p>The page you asked for has moved. Please try again later.</p>\n";
        page += "</body></html>\n";
        fixture::Response answer;
        answer.contentType = "text/html; charset=utf-8";
        answer.body = page;
        m_server.addRoute("/video/shtml-page0.ts", answer);

        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        PictureLog log(view);
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        const double asked = SoundRecorder::now();
        QVERIFY(view.play(QUrl(m_server.url("/video/shtml.m3u8"))));
        QVERIFY2(QTest::qWaitFor([&] { return !failed.isEmpty() || log.reaching(0, 4) >= 0; }, 20000),
            qPrintable(log.seen(0)));
        // What followed is heard too.
        QTest::qWait(3000);
        const double until = SoundRecorder::now();
        qInfo("failed: %s; pictures:%s",
            qPrintable(failed.isEmpty() ? QStringLiteral("no") : failed.first().first().toString()),
            qPrintable(log.seen(0)));

        // No sound but the stream's tones: nothing loud that is none of them, for longer than a
        // sound's start or end takes (50 ms).
        int other = 0;
        QString heard;
        for (const Heard& window : m_recorder->heard(asked + m_latency, until, stickTones())) {
            other = window.tone == Heard::kOther ? other + 1 : 0;
            if (other >= 5 && heard.size() < 400)
                heard += QStringLiteral(" %1 s: level %2;")
                             .arg(window.at - asked, 0, 'f', 2)
                             .arg(window.level, 0, 'f', 2);
        }
        QVERIFY2(heard.isEmpty(), qPrintable(QStringLiteral("a sound not of the stream:") + heard));

        // The stream's first picture (a player may show a black one before it).
        const qsizetype first = log.reaching(0, 1);
        if (!failed.isEmpty() && (first < 0 || log.shown.at(first).at > asked + 3)) {
            QVERIFY(!failed.first().first().toString().isEmpty());
            return;
        }
        QVERIFY2(first >= 0, "no picture and no failure");
        const PictureLog::Shown& picture = log.shown.at(first);
        QVERIFY2(picture.second >= 4 && picture.second < 8 && picture.at - asked <= 3,
            qPrintable(QStringLiteral("first picture %1 s after asking:%2")
                           .arg(picture.at - asked, 0, 'f', 2)
                           .arg(log.seen(0))));
        // At its place on the timeline.
        const QString clock = log.clockOff(first, log.shown.size() - 1);
        QVERIFY2(clock.isEmpty(), qPrintable(clock + QStringLiteral(":") + log.seen(0)));
    }

    // A list that never reaches its pictures (masters naming each other, a ring of them, segments
    // that are the list itself) or a first segment that comes a byte every 5 s: playback fails
    // within 20 s saying why, having asked the site a bounded number of times and kept its memory.
    void endlessStreamsFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("two masters naming each other") << "/video/sloopa.m3u8";
        QTest::newRow("a ring of six masters") << "/video/schain1.m3u8";
        QTest::newRow("segments that are the list") << "/video/sself.m3u8";
        QTest::newRow("a trickling first segment") << "/video/strickle.m3u8";
    }
    void endlessStreamsFail()
    {
        QFETCH(QString, path);
        fixture::Response trickle;
        trickle.contentType = "video/mp2t";
        trickle.body = siteFile(QStringLiteral("/video/sticks0.ts"));
        trickle.pieceBytes = 1;
        trickle.pieceDelayMs = 5000;
        m_server.addRoute("/video/strickle0.ts", trickle);
        m_server.clearRequests();
        const double before = fixture::statusMB("VmRSS:");
        fixture::resetPeakMemory();
        {
            KSVideoPlayerView view;
            view.resize(320, 240);
            view.show();
            QSignalSpy failed(&view, &KSVideoPlayerView::failed);
            QVERIFY(view.play(QUrl(m_server.url(path))));
            const bool told = QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000);
            // What it still asks for after failing.
            QTest::qWait(1000);
            const qsizetype requests = m_server.requests().size();
            const double rise = fixture::statusMB("VmHWM:") - before;
            QStringList wrong;
            if (!told)
                wrong << QStringLiteral("no failure within 20 s");
            else if (failed.first().first().toString().isEmpty())
                wrong << QStringLiteral("failed without a word");
            if (requests >= 100)
                wrong << QStringLiteral("too many requests");
            if (rise >= 200)
                wrong << QStringLiteral("too much memory");
            QVERIFY2(wrong.isEmpty(),
                qPrintable(wrong.join(QStringLiteral("; "))
                    + QStringLiteral(" (%1 requests, memory rose %2 MB)")
                          .arg(requests)
                          .arg(rise, 0, 'f', 0)));
        }
        // The next case starts without this one's player.
        if (!QTest::qWaitFor([] { return KSMpvPlayer::liveCores() == 0; }, 10000))
            qWarning("a player is still shutting down");
    }
};

int main(int argc, char** argv)
{
    // Before the application object, as the application reads the sound server's address.
    PrivateSound sound;
    QApplication app(argc, argv);
    tst_video_streams test(sound);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_video_streams.moc"

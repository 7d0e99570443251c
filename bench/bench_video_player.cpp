// What the video player costs the GUI thread when its site is slow, hangs, never ends, is live or
// its pictures are damaged: opening, seeking and leaving each, measured as the longest the GUI
// thread stood still from the call until 3 s after it (goal: 50 ms at most whatever the site does
// or the core writes), also over quick cycles of them. And its memory: an endless segment played for 20 s
// (peak), and 15 cycles of two plays and three seeks each, left after each, with the resident memory after
// every leave (it must level off).
#include "FixtureServer.h"
#include "PeakMemory.h"
#include "PrivateSound.h"
#include "TickClip.h"
#include "media/KSMpvPlayer.h"
#include "media/KSVideoPlayerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

QByteArray siteFile(const QString& path)
{
    QFile file(fixture::Server::sitesDir() + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stream with every picture but its first damaged past its slice header: the decoder
// complains of each, and the core writes log lines for every complaint (hundreds a second).
QByteArray damagedPictures(QByteArray stream)
{
    int pictures = 0;
    for (qsizetype at = 0; at + 188 <= stream.size(); at += 188) {
        auto* packet = reinterpret_cast<uchar*>(stream.data() + at);
        const int pid = (packet[1] & 0x1f) << 8 | packet[2];
        if (packet[0] != 0x47 || pid != 0x100)
            continue;
        int payload = 4 + ((packet[3] & 0x20) ? 1 + packet[4] : 0);
        if (packet[1] & 0x40) {
            ++pictures;
            if (payload + 9 > 188)
                continue;
            payload += 9 + packet[payload + 8] + 12;
        }
        for (int i = payload; pictures > 1 && i < 188; ++i)
            packet[i] ^= 0x5a;
    }
    return stream;
}

fixture::Server& server()
{
    static fixture::Server s;
    static bool routed = false;
    if (routed)
        return s;
    routed = true;
    const QByteArray playlist = siteFile(QStringLiteral("/video/ticks.m3u8"));
    const auto list = [&](const QByteArray& name, QByteArray text) {
        fixture::Response answer;
        answer.contentType = "application/vnd.apple.mpegurl";
        answer.body = text.replace("\nticks", "\n" + name + "/ticks");
        s.addRoute("/video/" + name + ".m3u8", answer);
    };
    // 4 MB segments of 4 s at 1.2 MB/s: slower than a whole segment, yet in time to play.
    list("slow", playlist);
    // The same, with the fourth segment hanging after its first packets.
    list("hung", playlist);
    // The same with every picture damaged.
    list("noisy", playlist);
    // A live list (no end), of plain segments.
    QByteArray live = playlist;
    list("live", live.replace("#EXT-X-ENDLIST\n", "").replace("#EXT-X-PLAYLIST-TYPE:VOD\n", ""));
    for (int i = 0; i < 8; ++i) {
        const QByteArray file = "ticks" + QByteArray::number(i) + ".ts";
        const QByteArray body = siteFile(QStringLiteral("/video/") + QString::fromLatin1(file));
        fixture::Response slow;
        slow.contentType = "video/mp2t";
        slow.body = grownTransportStream(body, 4 * 1000 * 1000);
        slow.pieceBytes = 12000;
        slow.pieceDelayMs = 10;
        s.addRoute("/video/slow/" + file, slow);
        fixture::Response hung = slow;
        if (i == 3)
            hung.hangAfterBytes = 1880;
        s.addRoute("/video/hung/" + file, hung);
        fixture::Response plain;
        plain.contentType = "video/mp2t";
        plain.body = body;
        s.addRoute("/video/live/" + file, plain);
        fixture::Response noisy = plain;
        noisy.body = damagedPictures(body);
        s.addRoute("/video/noisy/" + file, noisy);
    }
    // One segment that never ends: the first seconds, then empty packets as fast as they are read,
    // for at most two minutes.
    fixture::Response endlessList;
    endlessList.contentType = "application/vnd.apple.mpegurl";
    endlessList.body
        = "#EXTM3U\n#EXT-X-TARGETDURATION:3600\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:3600.0,\nendless.ts\n"
          "#EXT-X-ENDLIST\n";
    s.addRoute("/video/endless.m3u8", endlessList);
    const QByteArray first = siteFile(QStringLiteral("/video/ticks0.ts"));
    s.addStreamRoute(
        "/video/endless.ts", "video/mp2t", [first](const std::function<bool(const QByteArray&)>& write) {
            if (!write(first))
                return;
            const QByteArray block = emptyTransportPackets(1000);
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (std::chrono::steady_clock::now() < until && write(block)) { }
        });
    return s;
}

// The longest the GUI thread stood still (ms) while the event loop ran for the time. The loop
// sleeps between events as the application's does: processEvents() with a time never waits, and
// a thread spinning through it is preempted on a busy machine as no event loop is.
double longestStall(int forMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last - 5);
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(forMs, &loop, &QEventLoop::quit);
    loop.exec();
    return double(qMax<qint64>(0, longest));
}

double timed(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.nsecsElapsed() / 1e6;
}

void BM_GuiThreadStillness(benchmark::State& state, const char* path, double start)
{
    const QUrl url(server().url(QString::fromLatin1(path)));
    double open = 0, seek = 0, leave = 0;
    for (auto _ : state) {
        auto view = std::make_unique<KSVideoPlayerView>();
        view->resize(390, 220);
        view->show();
        open = timed([&] { view->play(url, start); });
        open = qMax(open, longestStall(3000));
        seek = timed([&] { view->seek(21); });
        seek = qMax(seek, longestStall(3000));
        leave = timed([&] { view.reset(); });
        leave = qMax(leave, longestStall(1000));
    }
    state.counters["open_ms"] = open;
    state.counters["seek_ms"] = seek;
    state.counters["leave_ms"] = leave;
    state.counters["cores_left"] = KSMpvPlayer::liveCores();
}
BENCHMARK_CAPTURE(BM_GuiThreadStillness, throttled, "/video/slow.m3u8", 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuiThreadStillness, throttled_start_13, "/video/slow.m3u8", 13)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuiThreadStillness, hung_segment, "/video/hung.m3u8", 13)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuiThreadStillness, damaged_pictures, "/video/noisy.m3u8", 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuiThreadStillness, live, "/video/live.m3u8", 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GuiThreadStillness, endless_segment, "/video/endless.m3u8", 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Every core kept busy at normal priority until it goes, as a machine compiling or encoding.
class BusyCores {
public:
    BusyCores()
    {
        for (unsigned i = 0; i < qMax(1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) { }
            });
    }
    ~BusyCores()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

// A thread with no work waking every 5 ms: its longest stillness is what the scheduler alone
// costs any thread, the GUI thread's included.
class BarePing {
public:
    BarePing()
        : thread([this] {
            auto last = std::chrono::steady_clock::now();
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto now = std::chrono::steady_clock::now();
                const int stall
                    = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()) - 5;
                last = now;
                int seen = longest.load();
                while (stall > seen && !longest.compare_exchange_weak(seen, stall)) { }
            }
        })
    {
    }
    ~BarePing()
    {
        stop = true;
        thread.join();
    }
    // The longest since it was last taken (ms).
    int take() { return longest.exchange(0); }

private:
    std::atomic<bool> stop { false };
    std::atomic<int> longest { 0 };
    std::thread thread;
};

// Quick cycles of opening, seeking and leaving a plain stream, as a user trying episodes: how many
// stood the GUI thread still over 50 ms, and the longest stillness of all; with load, while every
// core is busy. The same of a thread with no work tells what of it the scheduler alone costs.
void BM_QuickCycles(benchmark::State& state, bool load)
{
    const QUrl url(server().url(QStringLiteral("/video/live/ticks0.ts")));
    const QUrl playlist(server().url(QStringLiteral("/video/slow.m3u8")));
    std::optional<BusyCores> busy;
    if (load)
        busy.emplace();
    for (auto _ : state) {
        int over = 0, bareOver = 0;
        double worst = 0, bareWorst = 0;
        BarePing bare;
        for (int cycle = 0; cycle < 40; ++cycle) {
            auto view = std::make_unique<KSVideoPlayerView>();
            view->resize(390, 220);
            view->show();
            double stall = timed([&] { view->play(cycle % 2 ? url : playlist, cycle % 4 < 2 ? 0 : 13); });
            stall = qMax(stall, longestStall(400));
            stall = qMax(stall, timed([&] { view->seek(2); }));
            stall = qMax(stall, longestStall(300));
            stall = qMax(stall, timed([&] { view.reset(); }));
            stall = qMax(stall, longestStall(200));
            over += stall > 50;
            worst = qMax(worst, stall);
            const int bareStall = bare.take();
            bareOver += bareStall > 50;
            bareWorst = qMax(bareWorst, double(bareStall));
        }
        KSMpvPlayer::waitForShutdowns(10000);
        state.counters["cycles_over_50ms"] = over;
        state.counters["worst_ms"] = worst;
        state.counters["bare_cycles_over_50ms"] = bareOver;
        state.counters["bare_worst_ms"] = bareWorst;
    }
}
BENCHMARK_CAPTURE(BM_QuickCycles, idle, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickCycles, busy_cores, true)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EndlessSegmentMemory(benchmark::State& state)
{
    const QUrl url(server().url(QStringLiteral("/video/endless.m3u8")));
    for (auto _ : state) {
        fixture::resetPeakMemory();
        const double before = fixture::statusMB("VmRSS:");
        auto view = std::make_unique<KSVideoPlayerView>();
        view->resize(390, 220);
        view->show();
        view->play(url);
        longestStall(20000);
        state.counters["peak_growth_mb"] = fixture::statusMB("VmHWM:") - before;
        view.reset();
        KSMpvPlayer::waitForShutdowns(10000);
    }
}
BENCHMARK(BM_EndlessSegmentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlaySeekLeaveSoak(benchmark::State& state)
{
    const QUrl ticks(server().url(QStringLiteral("/video/ticks.m3u8")));
    const QUrl mp4(server().url(QStringLiteral("/video/ticks.mp4")));
    for (auto _ : state) {
        QList<double> rss;
        for (int cycle = 0; cycle < 15; ++cycle) {
            auto view = std::make_unique<KSVideoPlayerView>();
            view->resize(390, 220);
            view->show();
            view->play(ticks, 5);
            longestStall(1500);
            view->seek(13);
            longestStall(800);
            view->seek(21);
            longestStall(800);
            view->play(mp4, 3);
            longestStall(1500);
            view->seek(17);
            longestStall(800);
            view.reset();
            KSMpvPlayer::waitForShutdowns(10000);
            longestStall(300);
            rss << fixture::statusMB("VmRSS:");
        }
        state.counters["rss_after_first_mb"] = rss.first();
        state.counters["rss_after_5th_mb"] = rss.at(4);
        state.counters["rss_after_last_mb"] = rss.last();
        // Per cycle over the last ten: what is kept for good.
        state.counters["growth_per_cycle_mb"] = (rss.last() - rss.at(4)) / 10;
    }
}
BENCHMARK(BM_PlaySeekLeaveSoak)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateSound sound; // before the application object, which reads its address
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

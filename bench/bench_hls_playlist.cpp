// The video player with an HLS playlist of the largest size it reads (4 MiB, about 80,000
// segments), served on 127.0.0.1: the longest GUI step from play() until the length is known
// (0), and from a seek until the picture of the new place shows (1). Goal: no GUI step over 50 ms.
// Also the playlist's parse alone, off the GUI thread (2).
#include "FixtureServer.h"
#include "TestHome.h"
#include "media/KSPlaylist.h"
#include "media/KSVideoPlayerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

fixture::Server* g_server = nullptr;

QByteArray largePlaylist()
{
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; text.size() < KSPlaylist::kMaxBytes - 1024; ++i)
        text += "#EXTINF:2.000000,\n"
            + g_server->url(QStringLiteral("/video/bands%1.ts").arg(i % 10)).toUtf8()
            + "?n=" + QByteArray::number(i) + '\n';
    return text + "#EXT-X-ENDLIST\n";
}

// Runs the loop until done() holds (or 60 s went by); gives the longest step the GUI thread took.
double longestStepUntil(const std::function<bool()>& done, const std::function<void()>& start)
{
    double longest = 0;
    QElapsedTimer step;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
        step.restart();
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    step.start();
    tick.start(5);
    poll.start(5);
    start();
    loop.exec();
    return std::max(longest, step.nsecsElapsed() / 1e6);
}

void BM_PlayAndSeek(benchmark::State& state)
{
    const QByteArray text = largePlaylist();
    fixture::Response list;
    list.contentType = "application/vnd.apple.mpegurl";
    list.body = text;
    g_server->addRoute("/big/list.m3u8", list);
    double longestMs = 0;
    bool reached = false;
    for (auto _ : state) {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QElapsedTimer clock;
        clock.start();
        longestMs = longestStepUntil([&] { return view.duration() > 0; },
            [&] { view.play(QUrl(g_server->url(QStringLiteral("/big/list.m3u8")))); });
        reached = view.duration() > 0;
        if (state.range(0) == 1) {
            QVideoFrame frame;
            QObject guard;
            QObject::connect(view.videoSink(), &QVideoSink::videoFrameChanged, &guard,
                [&](const QVideoFrame& shown) { frame = shown; });
            // The middle of the playlist, in the bands' fourth colour (from 12 s of every 20).
            const double place = std::floor(view.duration() / 40) * 20 + 13;
            clock.restart();
            longestMs = longestStepUntil(
                [&] { return frame.isValid() && frame.startTime() >= 0 && view.currentTime() >= place - 2; },
                [&] { view.seek(place); });
            reached = reached && view.currentTime() >= place - 2;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["longest_GUI_step_ms"] = longestMs;
    state.counters["goal_met"] = reached && longestMs <= 50;
    state.SetLabel(QStringLiteral("%1 KiB playlist").arg(text.size() / 1024).toStdString());
}
BENCHMARK(BM_PlayAndSeek)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Parse(benchmark::State& state)
{
    const QByteArray text = largePlaylist();
    const QUrl address(g_server->url(QStringLiteral("/big/list.m3u8")));
    for (auto _ : state)
        benchmark::DoNotOptimize(KSPlaylist::parse(text, address).duration());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The default backend needs plugins this system lacks; chosen before the application exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    TestHome home;
    fixture::Server server;
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    std::printf("goal_met = 1: no GUI step over 50 ms from play() until the length is known (0), and from a "
                "seek until the new place shows (1)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

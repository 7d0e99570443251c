// The upload server in a crowd: eight downloads taken at 32 KB/s (in bursts as curl --limit-rate
// takes them, or steadily), then nine uploads and a browser asking for the form page at once.
// Timed: until the page is answered and every upload has started (its "100 Continue"); goal 1 s,
// with no download cut (downloads_cut 0) and every upload stored.
#include "PacedClient.h"
#include "TestHome.h"
#include "upload/VZUploadServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <vector>

namespace {

using fixture::Pace;
using fixture::PacedClient;

constexpr int kRate = 32 * 1024;
constexpr int kDownloads = 8;
constexpr int kUploads = 9;
constexpr qint64 kUploadBytes = qint64(4) * 1024 * 1024;

// Waits until ready() or about timeoutMs; whether it came.
template <class Ready> bool waitFor(Ready ready, int timeoutMs)
{
    for (int i = 0; i < timeoutMs / 5 && !ready(); ++i)
        QThread::msleep(5);
    return ready();
}

void BM_UploadCrowd(benchmark::State& state)
{
    const int burstMs = state.range(0) == 0 ? 1500 : 0;
    const QString folder = VZUploadServer::uploadFolder();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("large.bin")));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(32) * 1024 * 1024))
        state.SkipWithError("cannot write the file");
    file.close();
    VZUploadServer server;
    if (!server.start())
        state.SkipWithError("the upload server did not start");
    const quint16 port = server.port();
    std::vector<std::unique_ptr<PacedClient>> downloads;
    for (int i = 0; i < kDownloads; ++i)
        downloads.push_back(std::make_unique<PacedClient>(
            "127.0.0.2", port, PacedClient::Download, "large.bin", 0, Pace { kRate, burstMs }));
    for (const auto& download : downloads) {
        if (!waitFor([&] { return download->moved() > 0; }, 10000))
            state.SkipWithError("a slow download was not answered");
    }
    // Past the first burst, so the downloads pause as they will.
    QThread::msleep(2000);

    double worstMs = 0;
    bool stored = true;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<PacedClient>> uploads;
        for (int i = 0; i < kUploads; ++i)
            uploads.push_back(std::make_unique<PacedClient>("127.0.0.4", port, PacedClient::Upload,
                QByteArray("crowd") + QByteArray::number(round) + '-' + QByteArray::number(i) + ".zip",
                kUploadBytes, Pace {}, true));
        PacedClient browser("127.0.0.3", port, PacedClient::Page, {});
        const bool answered = waitFor(
            [&] {
                if (browser.status().isEmpty())
                    return false;
                for (const auto& upload : uploads) {
                    if (!upload->started())
                        return false;
                }
                return true;
            },
            60000);
        const double ms = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, answered ? ms : 60000.0);
        for (size_t i = 0; i < uploads.size(); ++i) {
            const QString name = QStringLiteral("crowd%1-%2.zip").arg(round).arg(i);
            stored = stored && waitFor([&] { return uploads[i]->ended(); }, 60000)
                && QFileInfo(QDir(folder).filePath(name)).size() == kUploadBytes;
        }
        ++round;
    }
    int cut = 0;
    for (const auto& download : downloads)
        cut += download->cut() ? 1 : 0;
    state.counters["worst_ms"] = worstMs;
    state.counters["downloads_cut"] = cut;
    state.counters["goal_met"] = worstMs <= 1000 && cut == 0 && stored ? 1 : 0;
    state.SetLabel(burstMs > 0 ? "downloads in bursts" : "steady downloads");
    downloads.clear();
    server.stop();
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_UploadCrowd)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

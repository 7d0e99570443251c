// A chapter of 100 images (100 KB each) downloaded from the fixture server into numbered files,
// beside curl fetching the same files in parallel into a folder. Both sides run once untimed
// first (connections, caches, the curl binary) and then 20 times; the ratio download / curl
// (goal <= 1.3) compares the medians, which a single slow run on a busy machine does not move.
#include "FixtureServer.h"
#include "TestHome.h"
#include "engine/VZNetWork.h"
#include "foundation/records/VZChapterModel.h"
#include "foundation/records/VZConfig.h"
#include "store/KSFolders.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 100;
constexpr int kImageBytes = 100 * 1024;
constexpr int kIterations = 20;

// Seconds of every timed run, by benchmark (curl by its connection limit).
std::map<std::string, std::vector<double>> g_samples;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

fixture::Server& server()
{
    static fixture::Server s;
    static bool routed = false;
    if (!routed) {
        routed = true;
        for (int i = 1; i <= kImages; ++i) {
            QByteArray body(kImageBytes, Qt::Uninitialized);
            QRandomGenerator generator(i);
            generator.fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
            s.addRoute("/img/" + QByteArray::number(i) + ".jpg",
                fixture::Response { 200, "image/jpeg", body, {}, 0 });
        }
    }
    return s;
}

QStringList imageUrls()
{
    QStringList urls;
    for (int i = 1; i <= kImages; ++i)
        urls << server().url(QStringLiteral("/img/%1.jpg").arg(i));
    return urls;
}

class Finish : public QObject, public VZNetworkDownFinishedDelegate {
public:
    std::function<void(const std::shared_ptr<VZChapterModel>&)> onFinish;
    void finishedDownChapterModel(const std::shared_ptr<VZChapterModel>& model) override { onFinish(model); }
    void finishedDownAfterReadChapterModel(const std::shared_ptr<VZChapterModel>&) override { }
};

void BM_ChapterDownload(benchmark::State& state)
{
    const QStringList urls = imageUrls();
    auto config = std::make_shared<VZConfig>();
    config->vzconfigId = 5;
    config->vzcontent_Colum->vzLoadUrlNoEncoding_Yes = true;
    Finish finish;
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    engine->setDownFinishedDelegate(&finish);
    // One chapter; answers the seconds it took and whether every image was stored.
    const auto once = [&](bool* stored) {
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzclassId = 5;
        chapter->vz_comicName = QStringLiteral("基准");
        chapter->vzchapter_Name = QStringLiteral("第1话");
        QEventLoop loop;
        qint64 endState = -1;
        finish.onFinish = [&](const std::shared_ptr<VZChapterModel>& c) {
            endState = c->vzload_State;
            loop.quit();
        };
        QElapsedTimer clock;
        clock.start();
        engine->downFinishedSaveComicArr(urls, chapter, config, false);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        *stored = endState == 2;
        return clock.nsecsElapsed() / 1e9;
    };
    bool stored = false;
    once(&stored);
    for (auto _ : state) {
        const double seconds = once(&stored);
        state.SetIterationTime(seconds);
        g_samples["BM_ChapterDownload"].push_back(seconds);
        if (!stored)
            state.SkipWithError("chapter not finished");
    }
}

// curl --parallel into a fresh folder; answers the seconds it took, or a negative number when a
// file is missing. parallelMax 0: curl's default of 50.
double curlOnce(const QString& curl, const QStringList& urls, int parallelMax)
{
    QTemporaryDir folder;
    QStringList arguments { QStringLiteral("--parallel"), QStringLiteral("--silent"),
        QStringLiteral("--fail") };
    if (parallelMax > 0)
        arguments << QStringLiteral("--parallel-max") << QString::number(parallelMax);
    for (int i = 0; i < urls.size(); ++i)
        arguments << QStringLiteral("-o") << folder.filePath(QString::asprintf("%04d", i + 1)) << urls.at(i);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(curl, arguments);
    process.waitForFinished(60000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0 || QDir(folder.path()).entryList(QDir::Files).size() != kImages)
        return -1;
    return seconds;
}

// The argument is --parallel-max (0: curl's default of 50).
void BM_CurlParallel(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl not found");
        return;
    }
    const QStringList urls = imageUrls();
    const int parallelMax = int(state.range(0));
    const std::string name = "BM_CurlParallel/" + std::to_string(parallelMax);
    curlOnce(curl, urls, parallelMax);
    for (auto _ : state) {
        const double seconds = curlOnce(curl, urls, parallelMax);
        state.SetIterationTime(std::max(seconds, 0.0));
        if (seconds < 0)
            state.SkipWithError("curl did not fetch every file");
        else
            g_samples[name].push_back(seconds);
    }
}

BENCHMARK(BM_ChapterDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);
// The fixture server's short accept backlog drops part of a burst of 50 new connections, and
// curl then waits for its SYN retries; 6 connections is also what our HTTP client opens per host.
BENCHMARK(BM_CurlParallel)
    ->Arg(0)
    ->Arg(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    benchmark::Initialize(&argc, argv);
    std::printf("%d images of %d KB from the fixture server\n", kImages, kImageBytes / 1024);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = median(g_samples["BM_ChapterDownload"]);
    double curl = 0;
    for (const auto& [name, samples] : g_samples) {
        if (name.rfind("BM_CurlParallel", 0) == 0 && !samples.empty()) {
            const double m = median(samples);
            curl = curl > 0 ? std::min(curl, m) : m; // the faster curl variant
        }
    }
    if (ours > 0 && curl > 0)
        std::printf("median download %.1f ms, median curl (faster variant) %.1f ms\n"
                    "ratio download/curl: %.2f (goal <= 1.30)\n",
            ours * 1e3, curl * 1e3, ours / curl);
    benchmark::Shutdown();
    return 0;
}

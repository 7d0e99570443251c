// A chapter of 100 images (100 KB each) downloaded from the fixture server into numbered files,
// beside curl fetching the same files in parallel into a folder. Prints the ratio
// download / curl (goal <= 1.3).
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

#include <cstdio>

namespace {

constexpr int kImages = 100;
constexpr int kImageBytes = 100 * 1024;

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
    for (auto _ : state) {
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
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (endState != 2)
            state.SkipWithError("chapter not finished");
    }
}

// curl --parallel; the argument is --parallel-max (0: curl's default of 50).
void BM_CurlParallel(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl not found");
        return;
    }
    const QStringList urls = imageUrls();
    for (auto _ : state) {
        QTemporaryDir folder;
        QStringList arguments { QStringLiteral("--parallel"), QStringLiteral("--silent"),
            QStringLiteral("--fail") };
        if (state.range(0) > 0)
            arguments << QStringLiteral("--parallel-max") << QString::number(state.range(0));
        for (int i = 0; i < urls.size(); ++i)
            arguments << QStringLiteral("-o") << folder.filePath(QString::asprintf("%04d", i + 1))
                      << urls.at(i);
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(curl, arguments);
        process.waitForFinished(60000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (process.exitCode() != 0 || QDir(folder.path()).entryList(QDir::Files).size() != kImages)
            state.SkipWithError("curl did not fetch every file");
    }
}

BENCHMARK(BM_ChapterDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The fixture server's short accept backlog drops part of a burst of 50 new connections, and
// curl then waits for its SYN retries; 6 connections is also what our HTTP client opens per host.
BENCHMARK(BM_CurlParallel)->Arg(0)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                const std::string name = run.run_name.function_name;
                const double t = run.GetAdjustedRealTime();
                if (!times.count(name) || t < times[name])
                    times[name] = t; // the faster curl variant
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    benchmark::Initialize(&argc, argv);
    std::printf("%d images of %d KB from the fixture server\n", kImages, kImageBytes / 1024);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_ChapterDownload"];
    const double curl = reporter.times["BM_CurlParallel"];
    if (ours > 0 && curl > 0)
        std::printf("ratio download/curl (fastest curl variant): %.2f (goal <= 1.30)\n", ours / curl);
    benchmark::Shutdown();
    return 0;
}

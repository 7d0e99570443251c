// A chapter of 100 images (100 KB each) downloaded from the fixture server into numbered files,
// beside curl fetching the same files in parallel into a folder. Both sides run once untimed
// first (connections, caches, the curl binary), then 20 times in turn; the ratio download / curl
// (goal <= 1.3) is the median of the 20 paired ratios, which a busy moment does not move.
#include "FixtureServer.h"
#include "TestHome.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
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

// Downloads the chapter through the engine; answers the seconds it took and whether every image
// was stored.
class Download {
public:
    Download()
        : m_urls(imageUrls())
        , m_config(std::make_shared<VZConfig>())
    {
        m_config->vzconfigId = 5;
        m_config->vzcontent_Colum->vzLoadUrlNoEncoding_Yes = true;
        VZNetWork::VZ_Class_DefaultNetWork()->setDownFinishedDelegate(&m_finish);
    }

    double once(bool* stored)
    {
        // A new chapter each time, as curl writes into a new folder: replacing the files of
        // the run before would measure the file system's replace path instead.
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzclassId = 5;
        chapter->vz_comicName = QStringLiteral("基准");
        chapter->vzchapter_Name = QStringLiteral("第%1话").arg(++m_runs);
        QEventLoop loop;
        qint64 endState = -1;
        m_finish.onFinish = [&](const std::shared_ptr<VZChapterModel>& c) {
            endState = c->vzload_State;
            loop.quit();
        };
        QElapsedTimer clock;
        clock.start();
        VZNetWork::VZ_Class_DefaultNetWork()->downFinishedSaveComicArr(m_urls, chapter, m_config, false);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        *stored = endState == 2;
        return clock.nsecsElapsed() / 1e9;
    }

private:
    QStringList m_urls;
    std::shared_ptr<VZConfig> m_config;
    int m_runs = 0;
    Finish m_finish;
};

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

// Each iteration downloads the chapter and then lets curl fetch it twice (50 and 6 connections),
// so a change in the machine's load reaches both sides alike; the iteration's ratio is the
// download over the faster curl run. The time shown is the download's.
void BM_DownloadAgainstCurl(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl not found");
        return;
    }
    const QStringList urls = imageUrls();
    Download download;
    bool stored = false;
    // The same untimed first run on both sides: connections, caches, the curl binary.
    download.once(&stored);
    curlOnce(curl, urls, 0);
    curlOnce(curl, urls, 6);
    for (auto _ : state) {
        const double ours = download.once(&stored);
        const double many = curlOnce(curl, urls, 0);
        const double six = curlOnce(curl, urls, 6);
        state.SetIterationTime(ours);
        if (!stored || many < 0 || six < 0) {
            state.SkipWithError("a download did not fetch every file");
            continue;
        }
        const double fastest = std::min(many, six);
        g_samples["download"].push_back(ours);
        g_samples["curl"].push_back(fastest);
        g_samples["ratio"].push_back(ours / fastest);
    }
}

BENCHMARK(BM_DownloadAgainstCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    benchmark::Initialize(&argc, argv);
    std::printf("%d images of %d KB from the fixture server\n", kImages, kImageBytes / 1024);
    benchmark::RunSpecifiedBenchmarks();
    const double ratio = median(g_samples["ratio"]);
    if (ratio > 0)
        std::printf("median download %.1f ms, median curl (faster variant) %.1f ms\n"
                    "ratio download/curl (median of %zu paired runs): %.2f (goal <= 1.30)\n",
            median(g_samples["download"]) * 1e3, median(g_samples["curl"]) * 1e3, g_samples["ratio"].size(),
            ratio);
    benchmark::Shutdown();
    return 0;
}

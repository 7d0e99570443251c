// The source store reading 500 installed sources (real enciphered files) from cold, against the
// floor of deciphering and parsing the same files in a loop; and the time from launch to the
// first shown tab with those sources installed.
#include "SourceCollection.h"
#include "TestHome.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "shell/VZJumpManager.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTabBarController.h"
#include "ui/KSViewController.h"
#include "ui/KSWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kSources = 500;
QStringList g_paths;

// Spread over the three folders and a sub-folder, as installed collections are.
void installSources()
{
    const QString documents = KSFolders::documentsPath();
    const QStringList folders = { QStringLiteral("DownJson"), QStringLiteral("DownJson/more"),
        QStringLiteral("UserCreateJson"), QStringLiteral("UserImportJson") };
    const QList<VZConfigPtr> sources
        = fixture::sampleSources(kSources, 1000, QStringLiteral("https://site.example"));
    for (int i = 0; i < sources.size(); ++i) {
        const QString folder = documents + QLatin1Char('/') + folders.at(i % folders.size());
        QDir().mkpath(folder);
        const QString path
            = folder + QLatin1Char('/') + VZSourceFile::fileNameFor(sources.at(i)->vzconfigName);
        if (VZSourceFile::write(*sources.at(i), path))
            g_paths << path;
    }
}

void BM_StoreReadsFromCold(benchmark::State& state)
{
    for (auto _ : state) {
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        const QList<VZConfigPtr> sources = VZCommon::getDownJsonArr();
        if (sources.size() != kSources)
            state.SkipWithError("the store did not read every source");
        benchmark::DoNotOptimize(sources.data());
    }
}

void BM_DecipherAndParseFloor(benchmark::State& state)
{
    for (auto _ : state) {
        int read = 0;
        for (const QString& path : g_paths)
            read += VZSourceFile::read(path) ? 1 : 0;
        if (read != kSources)
            state.SkipWithError("a source did not read");
    }
}

BENCHMARK(BM_StoreReadsFromCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecipherAndParseFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            if (run.benchmark_name().find("StoreReads") != std::string::npos)
                store = run.GetAdjustedCPUTime();
            else
                floor = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double store = 0;
    double floor = 0;
};

// From making the window to the first tab's screen shown and painted, as main() launches.
double launchToFirstTabMs()
{
    QElapsedTimer clock;
    clock.start();
    auto* window = new KSWindow;
    window->makeKeyWindow();
    VZJumpManager::VZ_Class_jumpWindow();
    window->show();
    auto* tabs = qobject_cast<KSTabBarController*>(window->rootViewController());
    KSViewController* first = tabs ? tabs->selectedViewController() : nullptr;
    while (!first || first->appearance() != KSViewController::Appearance::Appeared)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window->grab();
    const double ms = clock.nsecsElapsed() / 1e6;
    delete window;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHome home;
    installSources();
    benchmark::Initialize(&argc, argv);
    std::printf(
        "%d installed sources in DownJson (two folders), UserCreateJson and UserImportJson\n", kSources);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.store > 0 && reporter.floor > 0)
        std::printf("store from cold / decipher-and-parse floor: %.2f (goal <= 1.30)\n",
            reporter.store / reporter.floor);
    // The store is read by the first screen that needs a source; the launch reads it as it does.
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
    std::printf(
        "launch to first shown tab with %d sources installed: %.0f ms\n", kSources, launchToFirstTabMs());
    benchmark::Shutdown();
    return 0;
}

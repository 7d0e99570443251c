// Search across 50 installed sources whose search pages each answer after 200 ms, as the search
// page would start it. Prints the time from the start to the last source's report divided by
// 200 ms (every request runs at once, so 200 ms is the floor) and the longest stall of the main
// thread while the answers are parsed.
#include "../tests/engine/SearchSources.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "engine/VZNetWork.h"
#include "records/VZListModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kSources = 50;
constexpr int kDelayMs = 200;
constexpr int kTitlesPerPage = 30;
constexpr int kSites = 10; // five sources per host

class Receiver : public QObject, public VZNetWorkDelegate {
public:
    int reports = 0;
    int titles = 0;
    std::function<void()> onReport;
    void VZ_Class_SearchReturnArr(const VZListModelArr& arr) override
    {
        ++reports;
        titles += arr.size();
        if (onReport)
            onReport();
    }
    void VZ_Class_SearchReturnFished() override { }
};

double worstStallMs = 0;
double worstStallCpuMs = 0; // of which the main thread itself was running
double worstStallQueuedMs = 0; // of which it was ready to run but had no processor (machine load)

// Time this thread has waited ready to run for a processor, in ms (Linux; 0 elsewhere).
double runQueueWaitMs()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return read == 2 ? waiting / 1e6 : 0;
}

void BM_SearchAllSources(benchmark::State& state)
{
    static std::vector<std::unique_ptr<fixture::Server>> sites;
    if (sites.empty()) {
        QList<fixture::Server*> servers;
        for (int i = 0; i < kSites; ++i) {
            sites.push_back(std::make_unique<fixture::Server>());
            servers << sites.back().get();
        }
        searchfixture::install(servers, kSources, [](int) {
            searchfixture::SourceShape s;
            s.delayMs = kDelayMs;
            s.titles = kTitlesPerPage;
            return s;
        });
    }
    Receiver receiver;
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    engine->setDelegate(&receiver);
    const auto runOnce = [&](QEventLoop& loop) {
        receiver.onReport = [&] {
            if (receiver.reports == kSources)
                loop.quit();
        };
        engine->VZ_Class_GetAllServerSearchText(QStringLiteral("漫画"), 0);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    {
        // Loads the source list and the character converter once, as the first search of a run does.
        QEventLoop warmUp;
        runOnce(warmUp);
    }
    for (auto _ : state) {
        receiver.reports = 0;
        receiver.titles = 0;
        QEventLoop loop;
        // The main thread's longest gap between two ticks of a 1 ms timer.
        QElapsedTimer sinceTick;
        QElapsedTimer clock;
        double lastCpu = 0;
        double lastQueued = runQueueWaitMs();
        double stallCpu = 0;
        double stallQueued = 0;
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            timespec ts;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            const double cpu = ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
            const double queued = runQueueWaitMs();
            if (gap > stall) {
                stall = gap;
                stallCpu = cpu - lastCpu;
                stallQueued = queued - lastQueued;
            }
            lastCpu = cpu;
            lastQueued = queued;
            sinceTick.restart();
        });
        timespec started;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &started);
        lastCpu = started.tv_sec * 1e3 + started.tv_nsec / 1e6;
        clock.start();
        sinceTick.start();
        ticker.start();
        runOnce(loop);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        ticker.stop();
        if (stall > worstStallMs) {
            worstStallMs = stall;
            worstStallCpuMs = stallCpu;
            worstStallQueuedMs = stallQueued;
        }
        if (receiver.reports != kSources || receiver.titles != kSources * kTitlesPerPage)
            state.SkipWithError("not every source reported its titles");
    }
}

BENCHMARK(BM_SearchAllSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                milliseconds = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double milliseconds = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    benchmark::Initialize(&argc, argv);
    std::printf("%d sources on %d hosts answering after %d ms, %d titles each\n", kSources, kSites, kDelayMs,
        kTitlesPerPage);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.milliseconds > 0)
        std::printf(
            "time to last report / %d ms: %.2f (goal <= 1.50)\n", kDelayMs, reporter.milliseconds / kDelayMs);
    std::printf("longest main-thread stall: %.1f ms (goal < 16), main thread running for %.1f ms of it, "
                "waiting for a processor for %.1f ms\n",
        worstStallMs, worstStallCpuMs, worstStallQueuedMs);
    benchmark::Shutdown();
    return 0;
}

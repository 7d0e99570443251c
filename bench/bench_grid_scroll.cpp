// The categories grid holding 1000 titles whose covers come from a fixture server, scrolled a
// screen at a time, offscreen. Prints the main thread's time per step (scroll, lay out, paint)
// as p50 / p99 / max, the longest stall of the main thread while covers arrive, and the rise
// in peak memory against the image cache's limit plus the cells on screen.
#include "../tests/browse/BrowseSites.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "browse/VZClassListVC.h"
#include "data/VZDefaults.h"
#include "net/KSImageLoader.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The wait for the grid to fill compares the parsed list's size against this count, so the page
// built in addGridSite and that check must stay in step.
constexpr int kTitles = 1000;
constexpr int kCoverKinds = 40; // distinct pictures; every title still has its own address

// Reads VmHWM from /proc/self/status, the process's peak resident set in kB. For "VmHWM:   123456
// kB", mid(6) trimmed gives "123456 kB", and its first word times 1024 gives 126418944 bytes.
// Where the file cannot be read it returns 0, so the printed rise is 0.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Shared between the benchmark body and main, which reads it after RunSpecifiedBenchmarks. stepsMs
// only grows, while worstStallMs and visibleCells keep maxima across iterations.
struct Figures {
    std::vector<double> stepsMs;
    double worstStallMs = 0;
    qint64 peakBefore = 0;
    qint64 peakAfter = 0;
    int visibleCells = 0;
    int screens = 0;
};
Figures figures;

void addGridSite(fixture::Server& server)
{
    QByteArray page = "<html><body><ul class=\"grid\">";
    // Each item links /shelf/book/(i % 25 + 1).html, so only 25 book pages are named. Title 26
    // links book 2.
    for (int i = 1; i <= kTitles; ++i)
        page += QStringLiteral(
            "<li><img src=\"/grid/cover/%1.jpg\"><a class=\"name\" href=\"/shelf/book/%2.html\">"
            "第%1部</a><p class=\"intro\">简介%1</p></li>")
                    .arg(i)
                    .arg(i % 25 + 1)
                    .toUtf8();
    page += "</ul></body></html>";
    fixture::Response list;
    list.body = page;
    server.addRoute("/grid/list.html", list);
    std::vector<QByteArray> covers;
    for (int k = 0; k < kCoverKinds; ++k)
        covers.push_back(browsesite::coverBytes(k, "jpeg", 300, 400));
    // One route per title: title i serves covers[i % kCoverKinds], so title 41 gets the same bytes
    // as title 1 under another address.
    for (int i = 1; i <= kTitles; ++i) {
        fixture::Response cover;
        cover.contentType = "image/jpeg";
        cover.body = covers[i % kCoverKinds];
        server.addRoute("/grid/cover/" + QByteArray::number(i) + ".jpg", cover);
    }
}

void BM_GridScroll(benchmark::State& state)
{
    // The server and its routes are static, so the 1000 routes are added once per process.
    static fixture::Server server;
    static bool ready = false;
    if (!ready) {
        addGridSite(server);
        ready = true;
    }
    QJsonObject json = browsesite::sourceJson(server, QStringLiteral("comic"));
    QJsonObject column = json.value("vzclass_Column").toObject();
    column.insert("vzurl_Arr",
        QJsonArray { QJsonObject {
            { "vzname_Str", "全部" }, { "vzurl_Str", server.url("/grid/list.html") }, { "vzpageNum", 1 } } });
    json.insert("vzclass_Column", column);
    const VZConfigPtr config = VZConfigFromJson(json);

    for (auto _ : state) {
        // Emptying both caches before each page means every cover is fetched from the server
        // during the scroll.
        KSImageLoader::shared().clearMemory();
        KSImageLoader::shared().clearDisk();
        auto* page = new VZClassListVC;
        page->isYuanJoin = true;
        page->setVzSconfig(config);
        page->resize(KSDevice::screenSize());
        page->show();
        page->loadViewIfNeeded();
        // Waits up to 20 s for all titles to be parsed. On failure the run is skipped and Figures
        // stays empty, so main prints zeros.
        if (!QTest::qWaitFor([&] { return page->vzcomic_Arr().size() == kTitles; }, 20000)) {
            state.SkipWithError("the grid did not fill");
            delete page;
            break;
        }
        KSCollectionView* grid = page->collectionView;
        grid->layoutIfNeeded();
        // Lets the event loop run 300 ms on the first screen before the baseline peak is read.
        QTest::qWait(300);
        figures.peakBefore = peakResidentBytes();

        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        // Fires every 1 ms while the event loop runs. The gap between two firings is the longest
        // stretch the main thread went without getting back to its loop.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            figures.worstStallMs = std::max(figures.worstStallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        const qreal screen = grid->boundsSize().height();
        const qreal end = grid->maximumContentOffset().y();
        figures.screens = 0;
        // Starts one screen down and stops at the last whole offset. With screen 800 and end 2000,
        // it steps to 800 and 1600, then stops.
        for (qreal y = screen; y <= end; y += screen) {
            QElapsedTimer step;
            step.start();
            grid->setContentOffset(QPointF(0, y));
            grid->layoutIfNeeded();
            // repaint() paints at once, so the paint's cost falls inside this step's timer.
            grid->viewport()->repaint();
            figures.stepsMs.push_back(step.nsecsElapsed() / 1e6);
            figures.visibleCells = std::max(figures.visibleCells, int(grid->visibleCells().size()));
            ++figures.screens;
            // Covers arrive while the person looks at the screen.
            sinceTick.start();
            ticker.start();
            // 60 ms of event loop per screen, during which covers arrive and the ticker records
            // stalls.
            QTest::qWait(60);
            ticker.stop();
        }
        figures.peakAfter = peakResidentBytes();
        delete page;
    }
}

BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The vector is taken by value, so sorting leaves figures.stepsMs in its order. The index rounds p
// × (n − 1). For p = 0.99 over 50 steps, 0.99 × 49 + 0.5 = 49.01 gives index 49, the largest.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, which is when the platform plugin is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHome home;
    KSUserDefaults::standard().setInteger(VZDefault_ImportFileSuccess, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double p50 = percentile(figures.stepsMs, 0.5);
    const double p99 = percentile(figures.stepsMs, 0.99);
    const double worst
        = figures.stepsMs.empty() ? 0 : *std::max_element(figures.stepsMs.begin(), figures.stepsMs.end());
    std::printf("%d titles, %d screens scrolled, up to %d cells on screen\n", kTitles, figures.screens,
        figures.visibleCells);
    std::printf("main-thread time per step: p50 %.2f ms, p99 %.2f ms, max %.2f ms (goal p99 <= 16)\n", p50,
        p99, worst);
    // A ratio above 1.00 means p99 exceeds the 16 ms goal.
    std::printf("p99 / 16 ms: %.2f (goal <= 1.00)\n", p99 / 16.0);
    std::printf("longest main-thread stall while covers arrive: %.1f ms\n", figures.worstStallMs);
    // A cell holds at most one decoded cover of its own size; count a generous 1 MiB each.
    const double allowed = double(KSImageLoader::kDefaultMemoryLimit) + figures.visibleCells * 1048576.0;
    // Both peaks come from VmHWM, so the rise includes everything the process added during the
    // scroll, not only images.
    const double rise = double(figures.peakAfter - figures.peakBefore);
    std::printf("peak memory rise: %.1f MiB; allowed %.1f MiB; ratio %.2f (goal <= 1.00)\n", rise / 1048576.0,
        allowed / 1048576.0, rise / allowed);
    benchmark::Shutdown();
    return 0;
}

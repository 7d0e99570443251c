// A downloaded chapter of 300 JPEG pages of 800 x 12000, made at run time, read offscreen at
// 390 x 844 in vertical mode, half a screen per step to the end. Prints the GUI thread's time per
// step (p50, p99, max; goal p99 at most 16 ms) and the rise of the peak memory (goal at most 250 MB).
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "net/KSImageLoader.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kPages = 300;
constexpr int kVariants = 6;

// Reads VmHWM, the process's peak resident memory in kB; gives 0 when /proc is unreadable, which
// makes the reported rise 0.
qint64 peakKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Writes the chapter's numbered files (a few distinct pictures, copied).
bool makeChapter(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QList<QByteArray> variants;
    for (int v = 0; v < kVariants; ++v) {
        // Each decoded page is 800 × 12000 × 4 bytes, about 38 MB, which is why only six are
        // encoded and the files copy them.
        QImage page(800, 12000, QImage::Format_RGB32);
        QPainter p(&page);
        // 24 bands of 500 px fill the 12000 px height; v = 1, band 2 gives hue (60 + 26) % 360 =
        // 86.
        for (int band = 0; band < 24; ++band)
            p.fillRect(0, band * 500, 800, 500, QColor::fromHsv((v * 60 + band * 13) % 360, 160, 220));
        p.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPEG", 80);
        variants << jpeg;
    }
    for (int i = 1; i <= kPages; ++i) {
        // Names are four-digit, zero-padded and start at 1: "0001" to "0300".
        QFile f(folder + QStringLiteral("/%1").arg(i, 4, 10, QLatin1Char('0')));
        // Page i reuses variant i % 6, so pages 6, 12, … get variant 0.
        if (!f.open(QIODevice::WriteOnly) || f.write(variants.at(i % kVariants)) < 0)
            return false;
    }
    return true;
}

// Takes values by copy, so sorting leaves the caller's list untouched.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounded rank over 300 samples: p 0.5 picks index 150, p 0.99 picks 296 (0.99 × 299 + 0.5 =
    // 296.51), p 1.0 picks 299, the maximum.
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values.at(i);
}

void BM_ComicScroll(benchmark::State& state)
{
    TestHome home;
    const QString relative = QStringLiteral("Download/1/bench/第1话");
    if (!makeChapter(KSFolders::documentsPath() + QLatin1Char('/') + relative)) {
        state.SkipWithError("could not write the chapter");
        return;
    }
    auto chapter = std::make_shared<VZChapterModel>();
    chapter->vzchapter_Name = QStringLiteral("第1话");
    chapter->vzchapter_Url = QStringLiteral("http://127.0.0.1:9/never");
    // State 2 is the value the download benchmark reads as every image stored.
    chapter->vzload_State = 2;
    chapter->vz_filedUrl = relative;
    // The chapter is recorded before the reader opens it.
    VZDataBase::VZ_Class_UpdateDownChapter(*chapter);
    auto& d = KSUserDefaults::standard();
    d.setInteger(VZDefault_Save_VerOrHor_Look, 0);
    d.setInteger(VZDefault_CutImageType, 0);
    d.setInteger(VZDefault_loadAfterChapter, 0);
    d.setInteger(VZDefault_fastLoadComicNew, 1);

    QList<double> steps;
    qint64 rise = 0;
    for (auto _ : state) {
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("bench");
        title->vzcomic_Detail_Url = QStringLiteral("bench-title");
        VZReadVC* vc = VZReadVC::downloadedChapterReader(title, { chapter }, 0);
        QSignalSpy shown(vc, &VZReadVC::chapterShown);
        vc->resize(390, 844);
        vc->loadViewIfNeeded();
        vc->show();
        if (!shown.wait(120000)) {
            state.SkipWithError("the chapter was not shown");
            break;
        }
        QCoreApplication::processEvents();
        // VmHWM only rises, so the later difference counts only memory above the peak already
        // reached when the chapter first appeared.
        const qint64 before = peakKB();
        KSCollectionView* view = vc->collectionView();
        QImage frame(vc->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        double y = 0;
        while (true) {
            // Content height can change as pages are laid out, so the end is recomputed before
            // each step.
            view->layoutIfNeeded();
            // With a content height of 10000, the end is 9156, and steps run at 0, 422, … up to
            // 8862: 22 steps.
            const double end = view->contentSize().height() - view->height();
            if (y > end)
                break;
            // Each step's time covers moving the offset, handling the events it causes and
            // painting the whole view into frame.
            t.start();
            view->setContentOffset(QPointF(0, y));
            QCoreApplication::processEvents();
            vc->render(&frame);
            steps << t.nsecsElapsed() / 1e6;
            // Half of the 844 px screen: 422 px per step.
            y += 844 / 2.0;
        }
        // Let the last decodes land before reading the peak.
        QTest::qWait(500);
        rise = peakKB() - before;
        delete vc;
    }
    // steps gathers samples across every iteration; with one iteration it holds a single pass.
    state.counters["steps"] = steps.size();
    state.counters["step_p50_ms"] = percentile(steps, 0.5);
    state.counters["step_p99_ms"] = percentile(steps, 0.99);
    state.counters["step_max_ms"] = percentile(steps, 1.0);
    state.counters["peak_rise_MB"] = rise / 1024.0;
}
BENCHMARK(BM_ComicScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

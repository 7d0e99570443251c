// Image decoding at the size shown versus a full decode scaled afterwards, on a tall JPEG strip
// (1080×40000, shown 390 wide) and a WebP page (1080×1600, shown 390 wide). The four timings
// are shown as they are; each ratio shown / full (goals: JPEG <= 0.5, WebP <= 0.7) is the median
// of paired runs, one of each side in turn, so that a change in the machine's speed during the
// run reaches both sides alike.
#include "TestHome.h"
#include "net/KSImageLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kShownWidth = 390;

// A page with gradients and blocks, so the encoders have real work (not one flat colour).
QImage page(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(240, 230, 210));
    gradient.setColorAt(1, QColor(60, 80, 140));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < size.height(); y += 97) {
        for (int x = (y / 97 % 3) * 40; x < size.width(); x += 211)
            painter.fillRect(x, y, 150, 60, QColor::fromHsv((x + y) % 360, 160, 200));
    }
    return image;
}

QTemporaryDir* g_dir = nullptr;

QString tallJpeg()
{
    static const QString path = [] {
        const QString p = g_dir->filePath(QStringLiteral("strip.jpg"));
        page({ 1080, 40000 }).save(p, "jpeg", 85);
        return p;
    }();
    return path;
}

QByteArray webpPage()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        page({ 1080, 1600 }).save(&buffer, "webp", 85);
        return b;
    }();
    return bytes;
}

QImage jpegFull(const QString& path)
{
    QImageReader reader(path);
    const QImage full = reader.read();
    return full.isNull() ? full : full.scaledToWidth(kShownWidth, Qt::SmoothTransformation);
}

QImage webpFull(const QByteArray& bytes)
{
    return KSImageLoader::decode(bytes, KSImageTarget::full())
        .scaledToWidth(kShownWidth, Qt::SmoothTransformation);
}

void BM_JpegStripFullThenScale(benchmark::State& state)
{
    const QString path = tallJpeg();
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0); // the full strip is over the default limit
    for (auto _ : state) {
        if (jpegFull(path).isNull()) {
            state.SkipWithError("full decode failed");
            break;
        }
    }
    QImageReader::setAllocationLimit(limit);
}

void BM_JpegStripAtShownSize(benchmark::State& state)
{
    const QString path = tallJpeg();
    for (auto _ : state) {
        const QImage shown = KSImageLoader::decodeFile(path, KSImageTarget::width(kShownWidth));
        if (shown.width() != kShownWidth) {
            state.SkipWithError("decode at the shown size failed");
            break;
        }
        benchmark::DoNotOptimize(shown);
    }
}

void BM_WebPFullThenScale(benchmark::State& state)
{
    const QByteArray bytes = webpPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(webpFull(bytes));
}

void BM_WebPAtShownSize(benchmark::State& state)
{
    const QByteArray bytes = webpPage();
    for (auto _ : state) {
        const QImage shown = KSImageLoader::decode(bytes, KSImageTarget::width(kShownWidth));
        if (shown.width() != kShownWidth) {
            state.SkipWithError("decode at the shown size failed");
            break;
        }
        benchmark::DoNotOptimize(shown);
    }
}

BENCHMARK(BM_JpegStripFullThenScale)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegStripAtShownSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WebPFullThenScale)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WebPAtShownSize)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double seconds(const std::function<void()>& run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e9;
}

// The median of shown / full over paired runs, the order within a pair alternating.
double pairedRatio(int pairs, const std::function<void()>& shown, const std::function<void()>& full)
{
    shown();
    full();
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double shownSeconds = 0;
        double fullSeconds = 0;
        if (i % 2) {
            fullSeconds = seconds(full);
            shownSeconds = seconds(shown);
        } else {
            shownSeconds = seconds(shown);
            fullSeconds = seconds(full);
        }
        ratios.push_back(shownSeconds / fullSeconds);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void printRatio(const char* label, int pairs, double ratio, double goal)
{
    std::printf(
        "ratio %s shown/full (median of %d paired runs): %.2f (goal <= %.2f)\n", label, pairs, ratio, goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const QString strip = tallJpeg();
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0); // the full strip is over the default limit
    constexpr int kJpegPairs = 9;
    printRatio("JPEG strip 1080x40000", kJpegPairs,
        pairedRatio(
            kJpegPairs,
            [&] {
                benchmark::DoNotOptimize(KSImageLoader::decodeFile(strip, KSImageTarget::width(kShownWidth)));
            },
            [&] { benchmark::DoNotOptimize(jpegFull(strip)); }),
        0.5);
    QImageReader::setAllocationLimit(limit);
    const QByteArray webp = webpPage();
    constexpr int kWebPPairs = 201;
    printRatio("WebP 1080x1600", kWebPPairs,
        pairedRatio(
            kWebPPairs,
            [&] { benchmark::DoNotOptimize(KSImageLoader::decode(webp, KSImageTarget::width(kShownWidth))); },
            [&] { benchmark::DoNotOptimize(webpFull(webp)); }),
        0.7);
    benchmark::Shutdown();
    return 0;
}

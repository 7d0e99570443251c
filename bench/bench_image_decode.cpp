// Image decoding at the size shown versus a full decode scaled afterwards, on a tall JPEG strip
// (1080×40000, shown 390 wide) and a WebP page (1080×1600, shown 390 wide). Prints the ratios
// shown / full (goals: JPEG <= 0.5, WebP <= 0.7).
#include "TestHome.h"
#include "net/KSImageLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

void BM_JpegStripFullThenScale(benchmark::State& state)
{
    const QString path = tallJpeg();
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0); // the full strip is over the default limit
    for (auto _ : state) {
        QImageReader reader(path);
        const QImage full = reader.read();
        if (full.isNull()) {
            state.SkipWithError("full decode failed");
            break;
        }
        benchmark::DoNotOptimize(full.scaledToWidth(kShownWidth, Qt::SmoothTransformation));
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
    for (auto _ : state) {
        const QImage full = KSImageLoader::decode(bytes, KSImageTarget::full());
        benchmark::DoNotOptimize(full.scaledToWidth(kShownWidth, Qt::SmoothTransformation));
    }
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

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const TimesReporter& reporter, const char* label, const std::string& shown,
    const std::string& full, double goal)
{
    const auto s = reporter.times.find(shown);
    const auto f = reporter.times.find(full);
    if (s == reporter.times.end() || f == reporter.times.end() || f->second <= 0)
        return;
    std::printf("ratio %s shown/full: %.2f (goal <= %.2f)\n", label, s->second / f->second, goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestHome home;
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(
        reporter, "JPEG strip 1080x40000", "BM_JpegStripAtShownSize", "BM_JpegStripFullThenScale", 0.5);
    printRatio(reporter, "WebP 1080x1600", "BM_WebPAtShownSize", "BM_WebPFullThenScale", 0.7);
    benchmark::Shutdown();
    return 0;
}

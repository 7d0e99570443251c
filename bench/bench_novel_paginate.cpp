// A 300,000-character Chinese chapter paginated into the phone's reader text frame (font 20,
// spacing 10), beside the floor for the same work: one QTextLayout per paragraph laying the text
// out once, keeping nothing. Prints the first (cold) pagination, then the ratio model / floor warm,
// also after a font step (21).
#include "readers/novel/VZPageReadModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMap>
#include <QTextLayout>

#include <cstdio>

namespace {

constexpr int kChars = 300000;
const QSizeF kFrame(350, 690); // appFrame on the 390 × 844 notched phone

const QString& chapter()
{
    static const QString text = [] {
        const QString words
            = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为"
                             "霜金生丽水玉出昆冈，"
                             "剑号巨阙珠称夜光。果珍李柰菜重芥姜海咸河淡鳞潜羽翔“龙师火帝”鸟官人皇！");
        QString s;
        s.reserve(kChars + 200);
        int i = 0;
        while (s.size() < kChars) {
            s += QStringLiteral("　　");
            const int length = 40 + (i * 37) % 260; // paragraphs of 40 to 300 characters
            for (int k = 0; k < length; ++k)
                s += words.at((i * 13 + k) % words.size());
            s += QLatin1Char('\n');
            ++i;
        }
        s.truncate(kChars);
        return s;
    }();
    return text;
}

VZPageReadModel model(int font)
{
    VZPageReadModel m;
    m.tmpContentStr = chapter();
    m.fontNum = font;
    m.lineSpaceNum = 10;
    return m;
}

// The least any pagination has to do: every paragraph laid out in lines once.
int floorLayout(int font)
{
    QFont f;
    f.setPixelSize(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const QString& s = chapter();
    int lines = 0;
    qsizetype start = 0;
    while (start < s.size()) {
        qsizetype end = s.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = s.size();
        QTextLayout layout(s.mid(start, end - start), f);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kFrame.width());
            ++lines;
        }
        layout.endLayout();
        start = end + 1;
    }
    return lines;
}

void BM_Paginate(benchmark::State& state)
{
    VZPageReadModel m = model(int(state.range(0)));
    for (auto _ : state) {
        m.setPageBound(kFrame);
        benchmark::DoNotOptimize(m.pageCount());
    }
    state.counters["pages"] = m.pageCount();
}
BENCHMARK(BM_Paginate)->Arg(20)->Arg(21)->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state)
{
    int lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lines = floorLayout(int(state.range(0))));
    state.counters["lines"] = lines;
}
BENCHMARK(BM_Floor)->Arg(20)->Arg(21)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0)
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("chapter: %d characters, frame %.0f x %.0f\n", int(chapter().size()), kFrame.width(),
        kFrame.height());
    {
        QElapsedTimer cold;
        cold.start();
        VZPageReadModel m = model(20);
        m.setPageBound(kFrame);
        std::printf("first (cold) pagination: %lld ms, %d pages\n", static_cast<long long>(cold.elapsed()),
            m.pageCount());
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* font : { "20", "21" }) {
        const double paginate = reporter.times.value(std::string("BM_Paginate/") + font);
        const double floor = reporter.times.value(std::string("BM_Floor/") + font);
        if (paginate > 0 && floor > 0)
            std::printf("font %s: ratio paginate/floor: %.2f (goal <= 1.50)\n", font, paginate / floor);
    }
    benchmark::Shutdown();
    return 0;
}

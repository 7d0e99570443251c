// A 300,000-character Chinese chapter paginated into the phone's reader text frame (font 20,
// spacing 10), beside the floor for the same work: one QTextLayout per paragraph laying the text
// out once, keeping nothing. Prints the first (cold) pagination, then the ratio model / floor warm,
// also after a font step (21).
// Then 5 MB in one line with no break point against 5 MB of ordinary text, and the longest time
// the GUI thread is busy at once while a big chapter becomes a scroll-mode row and is scrolled.
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageReadModel.h"
#include "ui/KSTableView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kChars = 300000;
const QSizeF kFrame(350, 690); // appFrame on the 390 × 844 notched phone

// Chinese paragraphs of 40 to 300 characters.
QString ordinaryText(int chars)
{
    const QString words
        = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为"
                         "霜金生丽水玉出昆冈，"
                         "剑号巨阙珠称夜光。果珍李柰菜重芥姜海咸河淡鳞潜羽翔“龙师火帝”鸟官人皇！");
    QString s;
    s.reserve(chars + 400);
    int i = 0;
    while (s.size() < chars) {
        s += QStringLiteral("　　");
        const int length = 40 + (i * 37) % 260;
        for (int k = 0; k < length; ++k)
            s += words.at((i * 13 + k) % words.size());
        s += QLatin1Char('\n');
        ++i;
    }
    s.truncate(chars);
    return s;
}

// Letters and digits with no break point anywhere.
QString unbrokenRun(int chars)
{
    QString s = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789").repeated(chars / 36 + 1);
    s.truncate(chars);
    return s;
}

const QString& chapter()
{
    static const QString text = ordinaryText(kChars);
    return text;
}

constexpr int kFiveMB = 5 * 1000 * 1000;

enum FiveMB { ChineseParagraphs, UnbrokenLine, ChineseLine, EnglishParagraphs };

// 5 MB as UTF-8: Chinese takes three bytes a character, so it has a third of the characters of the
// others.
const QString& fiveMB(int kind)
{
    static const QString chinese = ordinaryText(kFiveMB / 3);
    static const QString unbroken = unbrokenRun(kFiveMB);
    static const QString chineseLine = QString(chinese).replace(QLatin1Char('\n'), QChar(0x3002));
    static const QString english = [] {
        QString s
            = QStringLiteral("It was a quiet evening, and the lamps along the river were lit one by one.\n")
                  .repeated(kFiveMB / 75 + 1);
        s.truncate(kFiveMB);
        return s;
    }();
    switch (kind) {
    case UnbrokenLine:
        return unbroken;
    case ChineseLine:
        return chineseLine;
    case EnglishParagraphs:
        return english;
    default:
        return chinese;
    }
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

void BM_PaginateFiveMB(benchmark::State& state)
{
    VZPageReadModel m;
    m.tmpContentStr = fiveMB(int(state.range(0)));
    m.fontNum = 20;
    m.lineSpaceNum = 10;
    for (auto _ : state) {
        m.setPageBound(kFrame);
        benchmark::DoNotOptimize(m.pageCount());
    }
    state.counters["pages"] = m.pageCount();
}
// Arguments: FiveMB.
BENCHMARK(BM_PaginateFiveMB)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond);

// A chapter of 3 MB of ordinary text with a 1 MB line with no break point in its middle becomes a
// scroll-mode row on the phone and is scrolled through from top to bottom, then a screen at a
// time across the long line. The time reported is the longest single step of the GUI thread
// (adding the row, each turn of the event loop while it is laid out, each scroll and repaint).
void BM_ScrollBigChapter(benchmark::State& state)
{
    static const QString text = ordinaryText(500 * 1000) + QLatin1Char('\n') + unbrokenRun(1000 * 1000)
        + QLatin1Char('\n') + ordinaryText(500 * 1000);
    double addMs = 0;
    double waitMs = 0;
    double scrollMs = 0;
    double laidOutMs = 0;
    std::vector<double> scrollSteps;
    for (auto _ : state) {
        QElapsedTimer step;
        const auto timed = [&](double& longest, const std::function<void()>& work) {
            step.start();
            work();
            longest = qMax(longest, step.nsecsElapsed() / 1e6);
        };
        VZNovelScrollView view;
        view.layoutFor(QSizeF(390, 844), 74, 50, false);
        view.show();
        QApplication::processEvents();
        QElapsedTimer whole;
        whole.start();
        timed(addMs, [&] {
            view.addRow(
                VZPageTableModel::makeDeferred(QStringLiteral("第一章"), text, 20, 10, Qt::black), false);
        });
        while (!view.isLaidOut()) {
            timed(waitMs, [] { QApplication::processEvents(); });
            QThread::msleep(1);
        }
        laidOutMs = whole.nsecsElapsed() / 1e6;
        KSTableView* table = view.tableView();
        const qreal bottom = table->maximumContentOffset().y();
        const auto scrollTo = [&](qreal y) {
            double stepMs = 0;
            timed(stepMs, [&] {
                table->setContentOffset(QPointF(0, y));
                view.repaint();
                QApplication::processEvents();
            });
            scrollMs = qMax(scrollMs, stepMs);
            scrollSteps.push_back(stepMs);
        };
        constexpr int kSteps = 400;
        for (int i = 0; i <= kSteps; ++i)
            scrollTo(bottom * i / kSteps);
        const qreal middle = bottom / 2;
        for (int i = 0; i < 100; ++i)
            scrollTo(middle + i * table->height());
        state.SetIterationTime(qMax(addMs, qMax(waitMs, scrollMs)) / 1000);
    }
    state.counters["add_ms"] = addMs;
    state.counters["wait_step_ms"] = waitMs;
    state.counters["scroll_step_ms"] = scrollMs;
    // On a busy machine the longest step may be another process's time slice: the median and
    // the share over 16 ms tell the steps' own cost.
    std::sort(scrollSteps.begin(), scrollSteps.end());
    state.counters["scroll_median_ms"] = scrollSteps.empty() ? 0 : scrollSteps.at(scrollSteps.size() / 2);
    state.counters["scroll_steps_over_16ms"]
        = double(std::count_if(scrollSteps.begin(), scrollSteps.end(), [](double ms) { return ms > 16; }));
    state.counters["laid_out_ms"] = laidOutMs;
}
BENCHMARK(BM_ScrollBigChapter)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    QApplication app(argc, argv);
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
    const auto fiveMBTime = [&](int kind) {
        return reporter.times.value("BM_PaginateFiveMB/" + std::to_string(kind) + "/iterations:3");
    };
    const double unbroken = fiveMBTime(UnbrokenLine);
    if (unbroken > 0 && fiveMBTime(ChineseParagraphs) > 0 && fiveMBTime(EnglishParagraphs) > 0) {
        std::printf("5 MB: ratio one unbroken line/Chinese paragraphs: %.2f (a third of the characters)\n",
            unbroken / fiveMBTime(ChineseParagraphs));
        std::printf("5 MB: ratio one unbroken line/English paragraphs: %.2f (goal <= 1.50)\n",
            unbroken / fiveMBTime(EnglishParagraphs));
        std::printf("5 MB: ratio Chinese in one line/Chinese paragraphs: %.2f (goal <= 1.50)\n",
            fiveMBTime(ChineseLine) / fiveMBTime(ChineseParagraphs));
    }
    const double longest = reporter.times.value("BM_ScrollBigChapter/iterations:1/manual_time");
    if (longest > 0)
        std::printf("scroll mode: longest GUI-thread step: %.1f ms (goal <= 16)\n", longest);
    benchmark::Shutdown();
    return 0;
}

// A category page of 2000 titles (about 0.7 MB) parsed by a source's list rules, beside the floor
// for the same work: decoding, libxml2's parse and the compiled XPaths alone (each reading its
// first match's text). Prints the ratio parse / floor. The same for a chapter page of 2000 images
// read by the one-image-per-page walk, whose address prefix is a rule over the whole page.
#include "data/VZCommon.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZHtmlDocument.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QMap>

#include <cstdio>

namespace {

constexpr int kItems = 2000;

QByteArray categoryPage()
{
    // Builds the category page once; the nav links before "<div id=\"main\">" and the footer after
    // "<div id=\"footer\">" fall outside the source's cut markers, so only the lists lie between
    // them.
    QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>分类</title>"
                      "<link rel=\"stylesheet\" href=\"/s.css\"></head><body><div id=\"nav\">"
                      "<a href=\"/\">首页</a><a href=\"/rank/\">排行</a></div><div id=\"main\">"
                      "<ul class=\"comic-list\">\n";
    for (int i = 0; i < kItems; ++i) {
        // At i == 1500 (2000 * 3 / 4) the first list closes and a second opens: items 0 to 1499
        // sit in comic-list and 1500 to 1999 in comic-more, so reaching 2000 needs both list
        // XPaths.
        if (i == kItems * 3 / 4)
            page += "</ul><ul class=\"comic-more\">\n";
        // Ids start at 100000 so every id has six digits; item 0 links to "/comic/100000/" and its
        // cover is "/cover/100000/m.jpg".
        const QByteArray n = QByteArray::number(100000 + i);
        // The title text carries surrounding spaces and a doubly escaped ampersand, so the name is
        // not a bare string for the rules to read.
        page += "<li class=\"item\"><a class=\"cover\" href=\"/comic/" + n
            + "/\"><img src=\"/static/blank.gif\" data-src=\"/cover/" + n
            + "/m.jpg\"></a>\n  <div class=\"info\"><h3><a href=\"/comic/" + n + "/\">  漫画标题 " + n
            + " &amp;amp; 续篇 </a></h3>\n  <p class=\"update\">更新至 <span>第" + QByteArray::number(i % 900)
            + "话</span></p>\n  <p class=\"intro\">第 " + n + " 部作品，<b>少年</b>的冒险。</p>"
            + "</div></li>\n";
    }
    page += "</ul></div><div id=\"footer\"><p>版权所有</p></div></body></html>\n";
    return page;
}

const QByteArray& page()
{
    // Function-local static: generated on the first call and reused, so every iteration parses the
    // same bytes; main calls page() before the benchmarks run, so generation is never timed.
    static const QByteArray bytes = categoryPage();
    return bytes;
}

// A comic source whose category pages are HTML: list, name, introduction, detail and cover rules.
std::shared_ptr<VZConfig> source()
{
    // The source is built once per benchmark, outside the timed loop.
    auto config = std::make_shared<VZConfig>();
    config->vzconfigId = 7;
    config->vzconfigName = "bench";
    VZColumn& column = *config->vzclass_Column;
    column.vzresponHtml_Yes = true;
    column.vzdetailPreUrl = "https://comic.example/comic/@/";
    column.vzimgPreUrl = "https://img.example@";
    VZParser& parser = *column.vzparser;
    // The two list XPaths joined by '$' cover both lists; BM_CategoryParse skips with an error
    // unless all 2000 titles come back.
    parser.vzlist_Str = "//ul[@class='comic-list']/li$//ul[@class='comic-more']/li";
    parser.vzname_Str = "div[@class='info']/h3/a";
    parser.vzintro_Str = "div[@class='info']/p[@class='intro']";
    // The part after '&' runs on the href's text; the floor evaluates only the href XPath, so this
    // extra step counts against the parse side.
    parser.vzcomic_Url = "div[@class='info']/h3/a/@href&/comic/(\\d+)/#1";
    parser.vzimg_Url = "a[@class='cover']/img/@data-src";
    // The floor does no cutting, so this step is also work only the parse side pays for.
    parser.vzdataCut_Begin = "<div id=\"main\">";
    parser.vzdataCut_End = "<div id=\"footer\">";
    return config;
}

// What the engine does with a category page: decode, cut, parse, list, evaluate every rule per
// item, fill the templates and build the title records.
void BM_CategoryParse(benchmark::State& state)
{
    const auto config = source();
    qsizetype count = 0;
    for (auto _ : state) {
        const VZListModelArr titles = VZNetWork::VZ_Class_ParseListData(page(), *config, false);
        // Only the last iteration's count is checked after the loop.
        count = titles.size();
        benchmark::DoNotOptimize(titles.data());
    }
    if (count != kItems)
        state.SkipWithError("wrong number of titles");
    // Bytes per iteration let the report show throughput beside the time.
    state.SetBytesProcessed(int64_t(state.iterations()) * page().size());
}

// The floor: decode, libxml2 parse, and the same XPaths precompiled, reading each first match.
void BM_CategoryFloor(benchmark::State& state)
{
    // The same per-item XPaths as the source's rules, with the extra part of the address rule left
    // off.
    const QStringList itemXPaths { "div[@class='info']/h3/a", "div[@class='info']/p[@class='intro']",
        "div[@class='info']/h3/a/@href", "a[@class='cover']/img/@data-src" };
    const QStringList listXPaths { "//ul[@class='comic-list']/li", "//ul[@class='comic-more']/li" };
    qsizetype count = 0;
    for (auto _ : state) {
        const QString text = VZCommon::VZ_Class_EncodeResponseObject(page());
        const auto document = VZHtmlDocument::parse(text);
        // Compiled inside the timed loop, so compilation belongs to the floor.
        std::vector<VZXPathCompExpr> items;
        for (const QString& xpath : itemXPaths)
            items.emplace_back(VZCompileXPath(xpath));
        // Reset each iteration, so the check after the loop sees one page's count: 1500 + 500 =
        // 2000.
        count = 0;
        for (const QString& listXPath : listXPaths) {
            VZXPathCompExpr list(VZCompileXPath(listXPath));
            // The lists are searched from the root element, as their XPaths start with "//".
            VZXPathObject nodes(document->evaluate(list.get(), xmlDocGetRootElement(document->doc())));
            for (int i = 0; i < nodes->nodesetval->nodeNr; ++i, ++count) {
                for (const auto& expr : items) {
                    VZXPathObject found(document->evaluate(expr.get(), nodes->nodesetval->nodeTab[i]));
                    // When nothing matches, nullptr goes to VZNodeText instead of a node.
                    QString value
                        = VZNodeText(found->nodesetval->nodeNr ? found->nodesetval->nodeTab[0] : nullptr);
                    benchmark::DoNotOptimize(value.constData());
                }
            }
        }
    }
    if (count != kItems)
        state.SkipWithError("wrong number of items");
    state.SetBytesProcessed(int64_t(state.iterations()) * page().size());
}

QByteArray chapterPage()
{
    // The base element supplies the prefix read by the walk's rule; the "next" link lies outside
    // the image list.
    QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>第1话</title>"
                      "<base href=\"https://img.example/ch1/\"></head><body><div class=\"pics\">\n";
    for (int i = 0; i < kItems; ++i)
        page += "<p class=\"pic\"><img src=\"/static/blank.gif\" data-src=\"" + QByteArray::number(i)
            + ".jpg\" alt=\"第" + QByteArray::number(i) + "页\"></p>\n";
    page += "</div><a class=\"next\" href=\"/chapter/2.html\">下一页</a></body></html>\n";
    return page;
}

const QByteArray& walkPage()
{
    // Built on the first call and reused for every iteration.
    static const QByteArray bytes = chapterPage();
    return bytes;
}

// A page of the one-image-per-page walk listing its images, the prefix read from the page.
std::shared_ptr<VZConfig> walkSource()
{
    auto config = std::make_shared<VZConfig>();
    VZContentColumn& column = *config->vzcontent_Colum;
    column.vzstringOne_Yes = true;
    column.vzstringOne_Parselist = true;
    // The prefix comes from the page itself, read once per page rather than per image.
    column.vzprefix_Url = "//base/@href";
    VZContentParser& parser = *column.vzparser;
    parser.vzparserType = 11;
    parser.vzlist_Str = "//div[@class='pics']/p/img";
    parser.vzimg_Url = "./@data-src";
    parser.vzNextchapterUrl = "//a[@class='next']/@href";
    parser.vzseparate_Str = "/chapter/";
    return config;
}

void BM_PageWalkParse(benchmark::State& state)
{
    const auto config = walkSource();
    auto chapter = std::make_shared<VZChapterModel>();
    chapter->vzchapter_Url = "https://comic.example/chapter/1.html";
    qsizetype count = 0;
    for (auto _ : state) {
        // A fresh walk each iteration, so images() holds only this page's list and the check
        // expects exactly 2000.
        const auto walk = VZChapterPageWalk::forPages(chapter, config);
        walk->parseStep(VZCommon::VZ_Class_EncodeResponseObject(walkPage()), 2);
        count = walk->images().size();
        benchmark::DoNotOptimize(walk.get());
    }
    if (count != kItems)
        state.SkipWithError("wrong number of images");
    state.SetBytesProcessed(int64_t(state.iterations()) * walkPage().size());
}

// The floor of a walk page: decode, parse, the list, each item's image and the page's prefix and
// next address once.
void BM_PageWalkFloor(benchmark::State& state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QString text = VZCommon::VZ_Class_EncodeResponseObject(walkPage());
        const auto document = VZHtmlDocument::parse(text);
        xmlNodePtr root = xmlDocGetRootElement(document->doc());
        // The two whole-page rules, prefix and next address, are evaluated once per page from the
        // root.
        for (const char* once : { "//base/@href", "//a[@class='next']/@href" }) {
            VZXPathCompExpr expr(VZCompileXPath(QString::fromLatin1(once)));
            VZXPathObject found(document->evaluate(expr.get(), root));
            QString value = VZNodeText(found->nodesetval->nodeNr ? found->nodesetval->nodeTab[0] : nullptr);
            benchmark::DoNotOptimize(value.constData());
        }
        // Both XPaths are compiled inside the timed loop, as in the category floor.
        VZXPathCompExpr image(VZCompileXPath(QStringLiteral("./@data-src")));
        VZXPathCompExpr list(VZCompileXPath(QStringLiteral("//div[@class='pics']/p/img")));
        VZXPathObject nodes(document->evaluate(list.get(), root));
        count = 0;
        // Only list items are counted; the two once-per-page values do not add to count.
        for (int i = 0; i < nodes->nodesetval->nodeNr; ++i, ++count) {
            VZXPathObject found(document->evaluate(image.get(), nodes->nodesetval->nodeTab[i]));
            QString value = VZNodeText(found->nodesetval->nodeNr ? found->nodesetval->nodeTab[0] : nullptr);
            benchmark::DoNotOptimize(value.constData());
        }
    }
    if (count != kItems)
        state.SkipWithError("wrong number of items");
    state.SetBytesProcessed(int64_t(state.iterations()) * walkPage().size());
}

BENCHMARK(BM_CategoryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWalkParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWalkFloor)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records one time per benchmark, keyed by function name; when a benchmark reports both an
    // iteration run and a median, the later entry in runs replaces the earlier.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Single runs, or the median when repetitions are asked for.
        for (const Run& run : runs) {
            // Runs with zero iterations (skipped with an error) are left out, so a failed
            // benchmark leaves no time.
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0)
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        // Still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("category page: %lld bytes, %d titles\n", static_cast<long long>(page().size()), kItems);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // value() gives 0 for a benchmark that was filtered out or skipped; the > 0 check then omits
    // its ratio line.
    const double parse = reporter.times.value("BM_CategoryParse");
    const double floor = reporter.times.value("BM_CategoryFloor");
    if (parse > 0 && floor > 0)
        std::printf("ratio parse/floor: %.2f (goal <= 1.50)\n", parse / floor);
    const double walk = reporter.times.value("BM_PageWalkParse");
    const double walkFloor = reporter.times.value("BM_PageWalkFloor");
    if (walk > 0 && walkFloor > 0)
        std::printf("ratio page walk/floor: %.2f (goal <= 1.50)\n", walk / walkFloor);
    benchmark::Shutdown();
    return 0;
}

// Hostile pages, sources and servers: each case must end quickly and in bounded memory.
// Prints, per case, the time and the peak resident memory during the case (and its rise over
// the memory held when the case began), with its goal (goal_met = 1):
//   catastrophic regular expression            <= 50 ms
//   every page case                            <= 1 s and <= 200 MB of rise
//   rules reading the whole page per item      <= 500 ms (the page's rule budget)
//   a store with a million-category source     <= 100 ms and <= 64 MB of rise
//   a store reading the most categories a       <= 250 ms and <= 64 MB of rise
//   source read back may hold (100,000 empty)
//   slow sender (1 byte / 100 ms)              ended by the answer deadline (2 s here)
//   1000 MB chunked answer                     refused with at most 1 MB read past the 64 MB cap
//   WebP declaring 16383x16383 (alone, or four   refused <= 50 ms and <= 64 MB of rise
//   at once from a server as a page loads them)
//   slow answers (6 or 12 images nobody sees at  a shown page's image <= 1 s
//   500 B/s hold their host)
//   a shown page behind eight small files        the shown page <= 500 ms
//   declaring huge pictures
//   paragraph cut: a page turn inside one       <= 16 ms
//   paragraph of 25 million characters
//   decode memory (four WebPs declaring          <= 200 MB of rise: the four decoded, the zoom
//   5792x5792 on a page, or the zoom's re-decode  refused as too large
//   of one)
//   item rules (string(/) per item, 20,000 items) <= 1 s, the page ends with what it has
//   upload body: eight trickled bodies hold      the form page or an upload served <= 1 s; a
//   every worker                                 trickled body's 408 by its grace (1 s) + 0.5 s
//   collection: 4,215 sources x 5,000 categories refused <= 1 s and <= 200 MB of rise; the
//   handed over; the largest one allowed read   largest read with no GUI step over 50 ms and
//                                               <= 200 MB of rise
//   slow readers: eight downloads of 32 MiB      the form page or an upload served <= 1 s
//   taken at 32 KB/s hold every worker
//   whole-page comparisons and conversions per   <= 1 s and <= 200 MB of rise, the page ends
//   item (a[/ != /], sum(/), (/)*1 ...), 20,000   with what it has
//   items of a 4.7 MB page
#include "DeclaredWebP.h"
#include "FixtureServer.h"
#include "HeavyImages.h"
#include "PeakMemory.h"
#include "SmallWindowGet.h"
#include "TestHome.h"
#include "TestZip.h"
#include "browse/category/VZDetailHeaderView.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "engine/VZContentRecipes.h"
#include "engine/VZHTMLText.h"
#include "engine/VZHTTPSession.h"
#include "engine/VZHtmlDocument.h"
#include "engine/VZNetWork.h"
#include "engine/VZRegex.h"
#include "engine/VZRuleSet.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZYuanVC.h"
#include "net/KSImageLoader.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZPageReadModel.h"
#include "records/VZClassItem.h"
#include "records/VZContentColumn.h"
#include "records/VZContentParser.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "upload/VZUploadServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace {

using fixture::resetPeakMemory;
using fixture::statusMB;

struct Goal {
    double maxMs;
    double maxMB;
};

// Runs one case per iteration, timing it by hand and recording the peak memory: the process's
// peak during the case, and how far it rose above what the process held when the case began
// (memory freed by earlier cases stays with the process).
template <class Case> void runCase(benchmark::State& state, const Goal& goal, Case&& body)
{
    double worstMs = 0;
    double worstMB = 0;
    double worstRiseMB = 0;
    bool met = true;
    for (auto _ : state) {
        resetPeakMemory();
        const double before = statusMB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const bool ok = body();
        const double ms = clock.nsecsElapsed() / 1e6;
        const double mb = statusMB("VmHWM:");
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        worstMB = std::max(worstMB, mb);
        worstRiseMB = std::max(worstRiseMB, mb - before);
        met = met && ok && ms <= goal.maxMs && (goal.maxMB <= 0 || mb - before <= goal.maxMB);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["peak_MB"] = worstMB;
    state.counters["rise_MB"] = worstRiseMB;
    state.counters["goal_met"] = met ? 1 : 0;
}

QString paragraphs(qsizetype bytes)
{
    QString page = QStringLiteral("<html><body>");
    while (page.size() < bytes)
        page += QStringLiteral("<p>some words of a long chapter page</p>");
    return page + QStringLiteral("<p>zzz</p></body></html>");
}

// A page of n items, each holding itemHtml (%1 is the item's number); every rule is evaluated
// on every item, through one rule set. Returns whether the page's budget was spent.
bool evaluateOnEveryItem(const QString& itemHtml, const QStringList& rules, int n = 100)
{
    QString page = QStringLiteral("<html><body>");
    for (int i = 0; i < n; ++i)
        page += QStringLiteral("<div class='item'>") + itemHtml.arg(i) + QStringLiteral("</div>");
    page += QStringLiteral("</body></html>");
    const auto document = VZHtmlDocument::parse(page);
    VZRuleSet set;
    for (const VZHtmlNode& item : set.listItems(QStringLiteral("//div[@class='item']"), document.get())) {
        for (const QString& rule : rules)
            benchmark::DoNotOptimize(set.evaluate(rule, item, page));
    }
    return set.budget().isSpent();
}

void BM_CatastrophicRegex(benchmark::State& state)
{
    const QString subject = QString(30, u'a') + QStringLiteral("b");
    VZRegex regex(QStringLiteral("(a+)+$"));
    runCase(state, { 50, 0 }, [&] { return regex.firstMatchGroup(subject, 0).isNull(); });
}
BENCHMARK(BM_CatastrophicRegex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageOf100ItemsWithCatastrophicRules(benchmark::State& state)
{
    const QString item = QStringLiteral("<a href='/t%1'>") + QString(30, u'a') + QStringLiteral("b</a><span>")
        + QString(30, u'a') + QStringLiteral("b</span>");
    const QStringList rules { QStringLiteral("a&(a+)+$"), QStringLiteral("span&(a+)+$"),
        QStringLiteral("&(a|aa)+$"), QStringLiteral("a&(a*)*b$") };
    runCase(state, { 1000, 200 }, [&] {
        evaluateOnEveryItem(item, rules);
        return true;
    });
}
BENCHMARK(BM_PageOf100ItemsWithCatastrophicRules)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_StringXPath(benchmark::State& state)
{
    const QString page = paragraphs(state.range(0) * 1024 * 1024);
    runCase(state, { 1000, 200 }, [&] {
        const auto document = VZHtmlDocument::parse(page);
        VZRuleSet set;
        return set.evaluate(QStringLiteral("//p[contains(string(/),'zzz')]"), document.get(), page).isEmpty();
    });
    state.SetLabel(QStringLiteral("%1 MB page").arg(state.range(0)).toStdString());
}
BENCHMARK(BM_StringXPath)->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MillionAmpersands(benchmark::State& state)
{
    const QString text = QStringLiteral("<p>") + QString(1000000, u'&') + QStringLiteral("</p>");
    runCase(state, { 1000, 200 },
        [&] { return VZHTMLText::stringByConvertingHTMLToPlainText(text).size() == 1000001; });
}
BENCHMARK(BM_MillionAmpersands)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NumberedListWith1MBTemplate(benchmark::State& state)
{
    const QString page = QStringLiteral("<html><body><div id='t'>") + QString(1024 * 1024, u'x')
        + QStringLiteral("{n}</div><span id='s'>1</span><span id='e'>999999999</span></body></html>");
    VZContentColumn column;
    column.vzparser->vzparserType = 2;
    column.vzparser->vzimg_Url = QStringLiteral("//div[@id='t']");
    column.vzparser->vzstart_Num = QStringLiteral("//span[@id='s']");
    column.vzparser->vzend_Num = QStringLiteral("//span[@id='e']");
    column.vzparser->vzseparate_Str = QStringLiteral("{n}");
    runCase(state, { 1000, 200 }, [&] {
        const auto document = VZHtmlDocument::parse(page);
        return !VZContentRecipes::fromHtml(document.get(), page, column, false).isEmpty();
    });
}
BENCHMARK(BM_NumberedListWith1MBTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RulesReadingTheWholePagePerItem(benchmark::State& state)
{
    // Rules whose node is the whole page: each item reads and converts all of the page's text.
    const QString item
        = QStringLiteral("<a href='/t%1'>t</a><p>") + QString(5000, u'w') + QStringLiteral("</p>");
    const QStringList rules { QStringLiteral("ancestor::body"), QStringLiteral("ancestor::html&(w+)$"),
        QStringLiteral("ancestor::body#0"), QStringLiteral("a") };
    runCase(state, { 500, 200 }, [&] { return evaluateOnEveryItem(item, rules); });
}
BENCHMARK(BM_RulesReadingTheWholePagePerItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An enciphered source of that many categories, each an empty object.
QByteArray sourceOfCategories(int id, qsizetype categories)
{
    QByteArray list;
    list.reserve(categories * 3);
    for (qsizetype i = 0; i < categories; ++i)
        list += i ? ",{}" : "{}";
    return VZSourceFile::encipher("{\"vzconfigId\":" + QByteArray::number(id) + ",\"vzconfigName\":\"s"
        + QByteArray::number(id) + "\",\"vzclass_Column\":{\"vzurl_Arr\":[" + list + "]}}");
}

// Installs that source in the collection; the size of its file.
qint64 installCategories(const QString& folder, int id, qsizetype categories)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/categories%1.json").arg(id));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(sourceOfCategories(id, categories));
    return file.size();
}

void BM_StoreWithAMillionCategorySource(benchmark::State& state)
{
    // One ordinary source beside one of a million categories (about 4 MB on disk).
    const QString folder = KSFolders::documentsPath() + QStringLiteral("/DownJson");
    QDir().mkpath(folder);
    VZConfig ordinary;
    ordinary.vzconfigId = 1;
    ordinary.vzconfigName = QStringLiteral("ordinary");
    VZSourceFile::write(ordinary, folder + QStringLiteral("/ordinary.json"));
    const qint64 size = installCategories(folder, 2, 1'000'000);
    runCase(state, { 100, 64 }, [&] {
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        const QList<VZConfigPtr> sources = VZCommon::getDownJsonArr();
        return sources.size() == 1 && sources.first()->vzconfigId == 1;
    });
    state.SetLabel(QStringLiteral("%1 MB source file").arg(size / 1e6, 0, 'f', 1).toStdString());
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_StoreWithAMillionCategorySource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreWithTheLargestCategoryListRead(benchmark::State& state)
{
    // The most categories a source read back may hold: as many as its values let in, each an
    // empty object (the most records for the values).
    const QString folder = KSFolders::documentsPath() + QStringLiteral("/DownJson");
    VZSourceFile::Weight one, two;
    VZSourceFile::readData(sourceOfCategories(1, 1), nullptr, &one);
    VZSourceFile::readData(sourceOfCategories(1, 2), nullptr, &two);
    const qsizetype each = two.values - one.values;
    const qsizetype categories = 1 + (VZSourceFile::Installed.values - one.values) / each;
    installCategories(folder, 1, categories);
    runCase(state, { 250, 64 }, [&] {
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        const QList<VZConfigPtr> sources = VZCommon::getDownJsonArr();
        return sources.size() == 1 && sources.first()->vzclass_Column->vzurl_Arr.size() == categories;
    });
    state.SetLabel(QStringLiteral("%1 categories read").arg(categories).toStdString());
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_StoreWithTheLargestCategoryListRead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One request through the page session against the streaming route; its error (null when it
// succeeded or did not end).
VZNetErrorPtr request(fixture::Server& server)
{
    VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
    bool done = false;
    VZNetErrorPtr failure;
    session->GET(
        QUrl(server.url(QStringLiteral("/hostile"))), {}, {}, [&](const QByteArray&) { done = true; },
        [&](const VZNetErrorPtr& error) {
            failure = error;
            done = true;
        });
    return QTest::qWaitFor([&] { return done; }, 200000) ? failure : nullptr;
}

constexpr int kBenchDeadlineMs = 2000;

void BM_SlowSender(benchmark::State& state)
{
    static fixture::Server server;
    server.addStreamRoute(
        "/hostile", "application/octet-stream", [](const std::function<bool(const QByteArray&)>& write) {
            for (int i = 0; i < 1200 && write("x"); ++i)
                QThread::msleep(100);
        });
    VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger()->setAnswerDeadline(kBenchDeadlineMs);
    runCase(state, { kBenchDeadlineMs + 500, 0 }, [&] {
        const VZNetErrorPtr error = request(server);
        return error && error->kind == VZNetError::Transport;
    });
    VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger()->setAnswerDeadline(
        VZHTTPSession::kDefaultAnswerDeadlineMs);
}
BENCHMARK(BM_SlowSender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChunkedAnswerOf1000MB(benchmark::State& state)
{
    static fixture::Server server;
    static std::atomic<qint64> sent { 0 };
    server.addStreamRoute(
        "/hostile", "application/octet-stream", [](const std::function<bool(const QByteArray&)>& write) {
            const QByteArray piece(64 * 1024, 'z');
            for (int i = 0; i < 1000 * 16 && write(piece); ++i)
                sent += piece.size();
        });
    qint64 readPastCap = 0;
    qint64 sentPastCap = 0;
    runCase(state, { 60000, 0 }, [&] {
        sent = 0;
        const VZNetErrorPtr error = request(server);
        QThread::msleep(200); // the server notices the closed connection
        if (!error || error->kind != VZNetError::TooLarge)
            return false;
        readPastCap = std::max(readPastCap, error->received - VZHTTPSession::kMaxAnswerBytes);
        sentPastCap = std::max(sentPastCap, sent.load() - VZHTTPSession::kMaxAnswerBytes);
        return error->received - VZHTTPSession::kMaxAnswerBytes <= 1024 * 1024;
    });
    // Read by the session past the cap before it refused the answer; and sent by the server past
    // the cap, which adds what the kernel's socket buffers held when the connection closed.
    state.counters["read_past_cap_B"] = double(readPastCap);
    state.counters["sent_past_cap_MB"] = double(sentPastCap) / (1024 * 1024);
}
BENCHMARK(BM_ChunkedAnswerOf1000MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A WebP whose header declares 16383x16383, decoded at the reader's width: 36 bytes lossless
// (every pixel free to read), or a lossy frame header.
void BM_WebPBombDecoded(benchmark::State& state)
{
    const QSize declared(16383, 16383);
    const QByteArray bytes
        = state.range(0) ? fixture::declaredLosslessWebP(declared) : fixture::declaredLossyWebP(declared);
    runCase(
        state, { 50, 64 }, [&] { return KSImageLoader::decode(bytes, KSImageTarget::width(390)).isNull(); });
    state.SetLabel(state.range(0) ? "lossless" : "lossy");
}
BENCHMARK(BM_WebPBombDecoded)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Four at once, as a page asks for them: as the files of a downloaded chapter (0), or from a
// server on 127.0.0.1, its answers part of the time: 36 bytes lossless (1), or a 466 KB lossy
// one refused from its header before the rest arrives (2).
void BM_WebPBombsOnOnePage(benchmark::State& state)
{
    const bool fromServer = state.range(0) != 0;
    QByteArray bytes = state.range(0) == 2 ? fixture::declaredLossyWebP({ 16383, 16383 })
                                           : fixture::declaredLosslessWebP({ 16383, 16383 });
    if (state.range(0) == 2)
        bytes.append(466 * 1024 - bytes.size(), 'w');
    static fixture::Server server;
    // Its answers are part of the case: under a loaded machine, a server giving way would
    // measure its own wait for a processor rather than the refusal.
    server.setGivesWay(false);
    fixture::Response bomb;
    bomb.contentType = "image/webp";
    bomb.body = bytes;
    server.addRoute("/bomb.webp", bomb);
    QTemporaryDir disk;
    for (int i = 0; i < 4; ++i) {
        QFile file(disk.filePath(QStringLiteral("%1.webp").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("cannot write the chapter's files");
    }
    KSImageLoader loader(disk.filePath(QStringLiteral("cache")));
    int round = 0;
    // True when all four are refused as too large.
    auto page = [&] {
        ++round;
        int ended = 0;
        int refused = 0;
        QObject owner;
        // An event loop that wakes at each answer: QTest::qWaitFor sleeps 10 ms between looks,
        // which would be most of what is measured.
        QEventLoop loop;
        for (int i = 0; i < 4; ++i) {
            const QUrl url = fromServer
                ? QUrl(server.url(QStringLiteral("/bomb.webp?page=%1&n=%2").arg(round).arg(i)))
                : QUrl::fromLocalFile(disk.filePath(QStringLiteral("%1.webp").arg(i)));
            loader.load(
                url, KSImageTarget::width(390), &owner, [&](const QImage& image, const QString& error) {
                    refused += image.isNull() && error.contains(QStringLiteral("too large")) ? 1 : 0;
                    if (++ended == 4)
                        loop.quit();
                });
        }
        if (ended < 4) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return ended == 4 && refused == 4;
    };
    page(); // the first connection to the server is not the case
    runCase(state, { 50, 64 }, page);
    state.SetLabel(!fromServer    ? "downloaded files"
            : state.range(0) == 2 ? "466 KB from a server"
                                  : "from a server");
}
BENCHMARK(BM_WebPBombsOnOnePage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Images of pages nobody sees (scrolled past, cells put aside) answered at 500 B/s, just above the
// stall mark, hold every connection to their host (6) and more wait behind them (12); then a
// page on screen asks the same host for its image.
void BM_SlowAnswers(benchmark::State& state)
{
    static fixture::Server server;
    server.addStreamRoute(
        "/unseen.png", "image/png", [](const std::function<bool(const QByteArray&)>& write) {
            for (int i = 0; i < 1200 && write(QByteArray(50, 'x')); ++i)
                QThread::msleep(100);
        });
    fixture::Response page;
    page.contentType = "image/png";
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&page.body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
    }
    server.addRoute("/page.png", page);
    QTemporaryDir disk;
    KSImageLoader loader(disk.path());
    QWidget screen;
    QWidget unseen(&screen);
    QWidget shown(&screen);
    unseen.hide();
    screen.show();
    const qsizetype asked = server.requests().size();
    const int slow = int(state.range(0));
    for (int i = 0; i < slow; ++i)
        loader.load(QUrl(server.url(QStringLiteral("/unseen.png?n=%1&of=%2").arg(i).arg(slow))),
            KSImageTarget::full(), &unseen, [](const QImage&, const QString&) {});
    if (!QTest::qWaitFor(
            [&] {
                return server.requests().size() - asked >= std::min(slow, KSImageLoader::kMaxAnswersPerHost);
            },
            10000))
        state.SkipWithError("the slow answers did not start");
    runCase(state, { 1000, 0 }, [&] {
        bool loaded = false;
        QEventLoop loop;
        loader.load(QUrl(server.url(QStringLiteral("/page.png?of=%1").arg(slow))), KSImageTarget::full(),
            &shown, [&](const QImage& image, const QString&) {
                loaded = !image.isNull();
                loop.quit();
            });
        QTimer::singleShot(150000, &loop, &QEventLoop::quit);
        loop.exec();
        return loaded;
    });
    state.SetLabel(QStringLiteral("%1 slow answers").arg(slow).toStdString());
}
BENCHMARK(BM_SlowAnswers)->Arg(6)->Arg(12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A page turn inside one paragraph of 25 million characters with no break point, none of them
// ASCII: the GUI thread cuts the page's text out and draws it. The paragraph is paginated
// beforehand, as the reader's worker does. Goal: <= 16 ms a turn, whatever the paragraph.
void BM_ParagraphCut(benchmark::State& state)
{
    static const QString letters = QStringLiteral("éàüöñçåøæœ");
    static const QSizeF frame = VZNovelGeometry::textFrame(QSizeF(390, 844)).size();
    static const VZPageReadModel model = [] {
        VZPageReadModel m;
        m.tmpContentStr = letters.repeated(2500000);
        m.setPageBound(frame);
        return m;
    }();
    int page = model.pageCount() / 2;
    runCase(state, Goal { 16, 0 }, [&] {
        const auto text = model.getContentAtt(page++);
        if (!text || text->isEmpty())
            return false;
        QImage canvas(frame.toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        VZTextFlow::draw(&painter, *text, QRectF(QPointF(0, 0), frame));
        return true;
    });
    state.counters["pages"] = model.pageCount();
}
BENCHMARK(BM_ParagraphCut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A page of four lossless WebPs of 36 bytes declaring 5792x5792 (just within the allocation
// limit, so each is decoded whole) loaded at once from a server at the reader's width (0), or the
// zoom's re-decode of one at the width the reader's 16-megapixel budget gives it (1).
void BM_DecodeMemory(benchmark::State& state)
{
    const bool zoom = state.range(0) == 1;
    const int count = zoom ? 1 : 4;
    const KSImageTarget target = KSImageTarget::width(zoom ? 4004 : 390);
    static fixture::Server server;
    server.setGivesWay(false);
    fixture::Response bomb;
    bomb.contentType = "image/webp";
    bomb.body = fixture::declaredLosslessWebP({ 5792, 5792 });
    server.addRoute("/declared.webp", bomb);
    QTemporaryDir disk;
    KSImageLoader loader(disk.filePath(QStringLiteral("cache")));
    int round = 0;
    // True when the page ends as it should: the four decoded, the zoom refused as too large.
    auto page = [&] {
        ++round;
        int ended = 0;
        int decoded = 0;
        int refused = 0;
        QObject owner;
        QEventLoop loop;
        for (int i = 0; i < count; ++i) {
            const QUrl url(server.url(QStringLiteral("/declared.webp?page=%1&n=%2").arg(round).arg(i)));
            loader.load(url, target, &owner, [&](const QImage& image, const QString& error) {
                decoded += image.isNull() ? 0 : 1;
                refused += error.contains(QStringLiteral("too large")) ? 1 : 0;
                if (++ended == count)
                    loop.quit();
            });
        }
        if (ended < count) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        loader.clearMemory();
        return ended == count && (zoom ? refused == count : decoded == count);
    };
    runCase(state, { 60000, 200 }, page);
    state.SetLabel(zoom ? "zoom re-decode" : "page of four from a server");
}
BENCHMARK(BM_DecodeMemory)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A rule that reads the whole document's string for each of 20,000 items, beside a plain
// attribute rule: the page's budget must end it within about a second, keeping what it has.
// Items with a little text (1), or of elements only (2), whose string costs nothing to charge by
// its length but a walk of the whole page; the attribute rule alone (0).
void BM_ItemRules(benchmark::State& state)
{
    const QString item = state.range(0) == 2
        ? QStringLiteral("<a href='/t%1'><img src='/c%1.jpg'></a><span class='n'></span><b></b>")
        : QStringLiteral("<a href='/t%1'>t</a>");
    const QStringList rules = state.range(0)
        ? QStringList { QStringLiteral("a/@href"), QStringLiteral("a[contains(string(/),'zzz')]/@href") }
        : QStringList { QStringLiteral("a/@href") };
    runCase(state, { 1000, 200 }, [&] {
        evaluateOnEveryItem(item, rules, 20000);
        return true;
    });
    state.SetLabel(state.range(0) == 2 ? "string(/) per item, items of elements only"
            : state.range(0)           ? "string(/) per item"
                                       : "attribute per item");
}
BENCHMARK(BM_ItemRules)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// An upload's complete headers and the start of its body, once the server has read the headers
// (its "100 Continue"); null when it did not.
std::unique_ptr<QTcpSocket> trickledUpload(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(10000))
        return nullptr;
    socket->write("POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                  "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
        answer += socket->readAll();
    if (!answer.startsWith("HTTP/1.1 100"))
        return nullptr;
    socket->write("--B\r\nContent-Disposition: form-data; name=\"files\"; filename=\"slow.zip\"\r\n\r\nX");
    socket->waitForBytesWritten(10000);
    return socket;
}

// Eight upload bodies that trickle in (a byte now and then after complete headers): a browser
// asking for the form page (0) or sending an upload (1) is served within a second all the same;
// and a body that stops coming ends with a clear error once the silence time (1 s here) is
// spent (2).
void BM_UploadBodyTrickled(benchmark::State& state)
{
    constexpr int kBenchSilenceMs = 1000;
    if (state.range(0) == 2)
        VZUploadServer::silenceMs = kBenchSilenceMs;
    VZUploadServer server;
    if (!server.start())
        state.SkipWithError("the upload server did not start");
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    const int count = state.range(0) == 2 ? 1 : 8;
    for (int i = 0; i < count; ++i) {
        holders.push_back(trickledUpload(server.port()));
        if (!holders.back())
            state.SkipWithError("a trickled upload was not taken");
    }
    const std::string boundary = "KestrelleBench";
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"bench.zip\"\r\n\r\nPK\r\n--"
        + boundary + "--\r\n";
    runCase(state, { state.range(0) == 2 ? kBenchSilenceMs + 500.0 : 1000.0, 200 }, [&] {
        if (state.range(0) == 2) {
            // Nothing more comes.
            QByteArray answer;
            for (int i = 0; i < 100 && !answer.contains("\r\n\r\n"); ++i) {
                holders.front()->waitForReadyRead(100);
                answer += holders.front()->readAll();
            }
            return answer.startsWith("HTTP/1.1 408");
        }
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(120, 0);
        const auto res = state.range(0) == 0
            ? client.Get("/")
            : client.Post("/upload.html", body, "multipart/form-data; boundary=" + boundary);
        return res && res->status == 200;
    });
    server.stop();
    VZUploadServer::silenceMs = 30000;
    state.SetLabel(state.range(0) == 0 ? "form page"
            : state.range(0) == 1      ? "upload"
                                       : "silent body's error");
}
BENCHMARK(BM_UploadBodyTrickled)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A collection past the limits of one, every source within its own: 4,215 sources of 5,000
// categories (a 62 MB archive) handed over to be installed, refused with its reason within a
// second (0). The largest collection allowed (2,000 sources, a million values in all) read while
// the GUI thread goes on: its longest step stays under 50 ms (1).
void BM_Collection(benchmark::State& state)
{
    const QString documents = KSFolders::documentsPath();
    QTemporaryDir inbox;
    const QString archive = inbox.filePath(QStringLiteral("rules-new.zip"));
    if (state.range(0) == 0) {
        QList<fixture::ZipEntry> entries { { QStringLiteral("rules/"), {} } };
        for (int i = 0; i < 4215; ++i)
            entries.append({ QStringLiteral("rules/%1.json").arg(i), sourceOfCategories(i, 5000) });
        if (!fixture::writeZip(archive, entries))
            state.SkipWithError("cannot write the archive");
        state.SetLabel(QStringLiteral("%1 MB archive refused")
                           .arg(QFileInfo(archive).size() / 1e6, 0, 'f', 1)
                           .toStdString());
        runCase(state, { 1000, 200 }, [&] {
            QString error;
            bool refused = false;
            return !VZOpenFileImport::importArchive(
                       archive, QStringLiteral("rules-new.zip"), documents, &error, &refused)
                && refused && !error.isEmpty();
        });
        return;
    }
    const QString folder = documents + QStringLiteral("/DownJson");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const int sources = int(VZSourceCollection::MaximumSources);
    // Values in all just under the limit: each source about a 2,000th of it.
    VZSourceFile::Weight each;
    VZSourceFile::readData(sourceOfCategories(0, 1), nullptr, &each);
    const int categories = int((VZSourceCollection::MaximumValues / sources - each.values) / 2);
    for (int i = 0; i < sources; ++i) {
        QFile file(folder + QStringLiteral("/%1.json").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(sourceOfCategories(i, categories)) < 0)
            state.SkipWithError("cannot write the collection");
    }
    double longestStepMs = 0;
    qsizetype read = 0;
    runCase(state, { 5000, 200 }, [&] {
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        QObject guard;
        bool done = false;
        QElapsedTimer step;
        step.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStepMs = std::max(longestStepMs, step.nsecsElapsed() / 1e6);
            step.restart();
        });
        tick.start(5);
        VZCommon::whenSourcesRead(&guard, [&] { done = true; });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done)
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        read = VZCommon::getDownJsonArr().size();
        return longestStepMs <= 50 && read == sources;
    });
    state.counters["longest_GUI_step_ms"] = longestStepMs;
    state.SetLabel(QStringLiteral("%1 sources read").arg(read).toStdString());
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_Collection)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A download taken at a steady rate on its own thread until stopped or closed by the server.
class PacedReader {
public:
    PacedReader(quint16 port, const QByteArray& path, int bytesPerSecond)
        : m_socket(fixture::smallWindowGet(port, path))
    {
        if (m_socket < 0)
            return;
        m_thread = std::thread([this, bytesPerSecond] {
            using namespace std::chrono;
            const auto start = steady_clock::now();
            const timeval wait { 0, 100000 };
            setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            while (!m_stop) {
                const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    break;
                m_read += got > 0 ? got : 0;
                m_answering = m_answering || m_read > 0;
                std::this_thread::sleep_until(start + milliseconds(m_read * 1000 / bytesPerSecond));
            }
        });
    }
    ~PacedReader()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    bool answering() const { return m_answering; }

private:
    const int m_socket;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_answering { false };
    int64_t m_read = 0;
};

// Eight downloads of a 32 MiB file, each taken at 1 KB/s: a browser asking for the form page (0)
// or sending an upload (1) is served within a second all the same. (bench_upload runs faster
// downloads in a larger crowd.)
void BM_UploadSlowReaders(benchmark::State& state)
{
    const QString folder = VZUploadServer::uploadFolder();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("large.bin")));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(32) * 1024 * 1024))
        state.SkipWithError("cannot write the file");
    file.close();
    VZUploadServer server;
    if (!server.start())
        state.SkipWithError("the upload server did not start");
    std::vector<std::unique_ptr<PacedReader>> readers;
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::make_unique<PacedReader>(server.port(), "/upload/large.bin", 1024));
    for (const auto& reader : readers) {
        for (int i = 0; i < 1000 && !reader->answering(); ++i)
            QThread::msleep(10);
        if (!reader->answering())
            state.SkipWithError("a slow reader was not answered");
    }
    // Past the first burst that the socket buffers take, which counts as moving for a second.
    QThread::msleep(2000);
    const std::string boundary = "KestrelleBench";
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"read.zip\"\r\n\r\nPK\r\n--"
        + boundary + "--\r\n";
    runCase(state, { 1000, 200 }, [&] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(120, 0);
        const auto res = state.range(0) == 0
            ? client.Get("/")
            : client.Post("/upload.html", body, "multipart/form-data; boundary=" + boundary);
        return res && res->status == 200;
    });
    server.stop();
    readers.clear();
    QDir(folder).removeRecursively();
    state.SetLabel(state.range(0) == 0 ? "form page" : "upload");
}
BENCHMARK(BM_UploadSlowReaders)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Rules that compare or convert the whole page at each of 20,000 items of a 4.7 MB page, beside
// a plain attribute rule: libxml2 takes each for one step, so what they build is charged. The
// page's budget must end each within about a second, keeping what it has. The last (6) compares
// a page of elements only, which builds nothing: its walks end at the page's processor time.
void BM_WholePageComparisons(benchmark::State& state)
{
    static const char* const kRules[]
        = { "a[/ != /]/@href", "a[/ > 0]/@href", "sum(/)", "id(/)", "lang(/)", "(/)*1", "a[/ != /]/@href" };
    const QString rule = QString::fromLatin1(kRules[state.range(0)]);
    const QString item = state.range(0) == 6
        ? QStringLiteral("<a href='/t%1'><img src='/c%1.jpg'></a><span class='n'></span><b></b>")
        : QStringLiteral("<a href='/t%1'>") + QString(210, u'w') + QStringLiteral("</a>");
    runCase(state, { 1000, 200 }, [&] {
        evaluateOnEveryItem(item, { QStringLiteral("a/@href"), rule }, 20000);
        return true;
    });
    state.SetLabel(rule.toStdString() + (state.range(0) == 6 ? ", items of elements only" : ""));
}
BENCHMARK(BM_WholePageComparisons)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A plain page of 390x600 in the given format.
QByteArray encodedPage(const char* format)
{
    QImage page(390, 600, QImage::Format_RGB32);
    page.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, format);
    return bytes;
}

// Writes count copies of bytes as the files of a page and loads them all at once at the reader's
// width, as one case: met when every one ends, decoded when refusal is empty, else refused with an
// error that holds it.
void runPageCase(benchmark::State& state, const QByteArray& bytes, int count, const QString& refusal,
    const Goal& goal, int width = 390)
{
    QTemporaryDir disk;
    for (int i = 0; i < count; ++i) {
        QFile file(disk.filePath(QString::number(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("cannot write the page's files");
    }
    KSImageLoader loader(disk.filePath(QStringLiteral("cache")));
    runCase(state, goal, [&] {
        int ended = 0;
        int decoded = 0;
        int refused = 0;
        QObject owner;
        QEventLoop loop;
        for (int i = 0; i < count; ++i) {
            loader.load(QUrl::fromLocalFile(disk.filePath(QString::number(i))), KSImageTarget::width(width),
                &owner, [&](const QImage& image, const QString& error) {
                    // At the width asked, or a little smaller where the budget says so.
                    decoded += image.width() <= width && image.width() >= width * 9 / 10 ? 1 : 0;
                    refused += !refusal.isEmpty() && error.contains(refusal) ? 1 : 0;
                    if (++ended == count)
                        loop.quit();
                });
        }
        if (ended < count) {
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        loader.clearMemory();
        return ended == count && (refusal.isEmpty() ? decoded == count : refused == count);
    });
}

// Images whose decoders hold far more than what they draw, loaded at once as the files of a page
// at the reader's width: four progressive JPEGs declaring 16000x16000 (0) or one declaring
// 32000x32000 (1), whose decoder would keep the coefficients of the whole frame (768 MB and
// 3 GB), refused from their headers <= 1 s; four 16-bit PNGs with alpha of 4000x4000 (2), read at
// 8 bytes a pixel, decoded one after another. The same JPEGs with a stray byte before their frame
// headers (3) or FF 00 before their scans (4), which the decoder skips, refused <= 1 s; four
// animated WebPs wrapping a lossless frame of 5792x5792 (5), four interlaced PNGs with alpha (6)
// and four indexed PNGs (7) of 5600x5600, decoded. Goal: <= 200 MB of rise.
void BM_HeavyDecoders(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const int count = kind == 1 || kind == 4 ? 1 : 4;
    const QSize huge = kind == 1 || kind == 4 ? QSize(32000, 32000) : QSize(16000, 16000);
    const QByteArray stray("\x41", 1);
    const QByteArray stuffed("\xFF\x00", 2);
    QByteArray bytes;
    switch (kind) {
    case 2:
        bytes = fixture::deepPng({ 4000, 4000 }, fixture::DeepPng::ColourAlpha);
        break;
    case 3:
        bytes = fixture::declaredJpeg(huge, fixture::JpegScans::Progressive, stray);
        break;
    case 4:
        bytes = fixture::declaredJpeg(huge, fixture::JpegScans::Progressive, {}, stuffed);
        break;
    case 5:
        bytes = fixture::declaredAnimatedWebP({ 5792, 5792 });
        break;
    case 6:
        bytes = fixture::plainPng({ 5600, 5600 }, fixture::PlainPng::InterlacedColourAlpha);
        break;
    case 7:
        bytes = fixture::plainPng({ 5600, 5600 }, fixture::PlainPng::Indexed);
        break;
    default:
        bytes = fixture::declaredJpeg(huge);
    }
    const bool decodes = kind == 2 || kind >= 5;
    runPageCase(state, bytes, count, decodes ? QString() : QStringLiteral("too large"),
        { decodes ? 60000.0 : 1000.0, 200 });
    static const char* const labels[] = { "four progressive JPEGs of 16000x16000",
        "a progressive JPEG of 32000x32000", "four 16-bit PNGs of 4000x4000",
        "four progressive JPEGs of 16000x16000, a stray byte before the frame",
        "a progressive JPEG of 32000x32000, FF 00 before the scan", "four animated WebPs of 5792x5792",
        "four interlaced PNGs with alpha of 5600x5600", "four indexed PNGs of 5600x5600" };
    state.SetLabel(labels[kind]);
}
BENCHMARK(BM_HeavyDecoders)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Pictures from sites go to decoders that count what they hold, chosen by their bytes; other
// formats are refused. Loaded as the files of a page at the reader's width: a progressive JPEG of
// 6300x6300 with a byte after its start marker, alone (0) and four at once (1), and in CMYK (2,
// refused as too large: 318 MB of coefficients); a PNG with 200 zTXt chunks of 8 MB inflated each,
// alone (3) and four at once (4); refused: four ICOs wrapping a PNG of 5600x5600 (5), an ICNS
// wrapping it (6), an ICO around the text-chunk PNG (7), an SVG embedding eight such PNGs (8), an
// SVG of 200,000 paths (9), a BMP of RLE8 runs of 5600x5600 (10); decoded: strips of 1200x30000 as
// a baseline JPEG (11), a progressive JPEG (12) and a PNG (13). Goal: each <= 1 s and <= 200 MB
// of rise. GIFs of a 100x100 frame on a 5600x5600 screen, four at once (14), shown alone; small
// files declaring huge pictures, decoded as far as their data goes or refused, <= 200 ms alone and
// <= 1 s eight at once: baseline JPEGs of 64x64 declaring 65500x65500 (15, 16) or 30000x30000
// (17, 18), GIFs of 400 million pixels of LZW in 150 KB, a 20000x20000 frame on a 100x100 screen
// (19, 20) or as large as their screen (21, 22, refused); progressive strips of 1200x30000 at 780
// wide (a phone page at twice its pixels): 4:2:0 (23) drawn a little smaller, within the budget,
// and 4:4:4 (24) refused, its coefficients alone past the budget.
QByteArray encodedStrip(const char* format, bool progressive)
{
    QImage strip(1200, 30000, QImage::Format_RGB32);
    QPainter painter(&strip);
    QLinearGradient gradient(0, 0, 1200, 30000);
    gradient.setColorAt(0, QColor(240, 230, 210));
    gradient.setColorAt(1, QColor(60, 80, 140));
    painter.fillRect(strip.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(strip);
    return bytes;
}

QByteArray smallFrameGif(const QSize& screen)
{
    QImage frame(100, 100, QImage::Format_Indexed8);
    frame.setColorTable({ qRgb(200, 40, 40), qRgb(255, 255, 255) });
    frame.fill(1);
    return fixture::framedGif(frame, screen, {});
}

QByteArray claimingJpeg(int side)
{
    return fixture::declaredJpeg({ side, side }, fixture::JpegScans::Baseline);
}

QByteArray claimingGif(const QSize& screen)
{
    return fixture::uniformGif(screen, { 20000, 20000 }, 20000LL * 20000);
}

void BM_SitePictures(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString tooLarge = QStringLiteral("too large");
    const QString unsupported = QStringLiteral("unsupported image format");
    const QSize page(5600, 5600);
    const auto pagePng = [&] { return fixture::plainPng(page, fixture::PlainPng::Indexed); };
    const auto text = [] { return fixture::textChunkPng(200, 7900000); };
    struct Case {
        const char* label;
        std::function<QByteArray()> bytes;
        int count;
        QString refusal;
        int width = 390;
        double maxMs = 1000;
    };
    const auto strayAfterStart = [](QByteArray bytes) { return bytes.insert(2, '\0'); };
    const Case cases[] = {
        { "progressive JPEG of 6300x6300, a byte after its start marker",
            [&] {
                return strayAfterStart(fixture::declaredJpeg({ 6300, 6300 }));
            },
            1, {} },
        { "four progressive JPEGs of 6300x6300, a byte after their start markers",
            [&] {
                return strayAfterStart(fixture::declaredJpeg({ 6300, 6300 }));
            },
            4, {} },
        { "CMYK progressive JPEG of 6300x6300, a byte after its start marker",
            [&] {
                return strayAfterStart(fixture::declaredCmykJpeg({ 6300, 6300 }));
            },
            1, tooLarge },
        { "PNG with 200 zTXt chunks", text, 1, {} },
        { "four PNGs with 200 zTXt chunks", text, 4, {} },
        { "four ICOs around a PNG of 5600x5600", [&] { return fixture::icoAround(pagePng(), page); }, 4,
            unsupported },
        { "ICNS around a PNG of 5600x5600", [&] { return fixture::icnsAround(pagePng()); }, 1, unsupported },
        { "ICO around a PNG with 200 zTXt chunks",
            [&] {
                return fixture::icoAround(text(), { 64, 64 });
            },
            1, unsupported },
        { "SVG embedding eight PNGs of 5600x5600", [&] { return fixture::svgEmbedding(pagePng(), page, 8); },
            1, unsupported },
        { "SVG of 200,000 paths", [] { return fixture::svgOfPaths(200000); }, 1, unsupported },
        { "BMP of RLE8 runs, 5600x5600", [&] { return fixture::rle8Bmp(page); }, 1, unsupported },
        { "baseline JPEG strip of 1200x30000", [] { return encodedStrip("jpeg", false); }, 1, {} },
        { "progressive JPEG strip of 1200x30000", [] { return encodedStrip("jpeg", true); }, 1, {} },
        { "PNG strip of 1200x30000", [] { return encodedStrip("png", false); }, 1, {} },
        { "four GIFs of a 100x100 frame on a 5600x5600 screen", [&] { return smallFrameGif(page); }, 4, {},
            100 },
        { "baseline JPEG of 64x64 declaring 65500x65500", [] { return claimingJpeg(65500); }, 1, {}, 390,
            200 },
        { "eight baseline JPEGs of 64x64 declaring 65500x65500", [] { return claimingJpeg(65500); }, 8, {} },
        { "baseline JPEG of 64x64 declaring 30000x30000", [] { return claimingJpeg(30000); }, 1, {}, 390,
            200 },
        { "eight baseline JPEGs of 64x64 declaring 30000x30000", [] { return claimingJpeg(30000); }, 8, {} },
        { "GIF of a 20000x20000 frame on a 100x100 screen",
            [] {
                return claimingGif({ 100, 100 });
            },
            1, {}, 100, 200 },
        { "eight GIFs of a 20000x20000 frame on a 100x100 screen",
            [] {
                return claimingGif({ 100, 100 });
            },
            8, {}, 100 },
        { "GIF of 20000x20000",
            [] {
                return claimingGif({ 20000, 20000 });
            },
            1, tooLarge, 390, 200 },
        { "eight GIFs of 20000x20000",
            [] {
                return claimingGif({ 20000, 20000 });
            },
            8, tooLarge },
        { "progressive 4:2:0 JPEG strip of 1200x30000 at 780",
            [] {
                return fixture::gradientJpeg({ 1200, 30000 }, true, false);
            },
            1, {}, 780 },
        { "progressive 4:4:4 JPEG strip of 1200x30000 at 780",
            [] {
                return fixture::gradientJpeg({ 1200, 30000 }, true, true);
            },
            1, tooLarge, 780 },
    };
    const Case& c = cases[kind];
    // The text-chunk PNG is 64 wide: shown at its own size.
    runPageCase(
        state, c.bytes(), c.count, c.refusal, { c.maxMs, 200 }, kind == 3 || kind == 4 ? 64 : c.width);
    state.SetLabel(c.label);
}
BENCHMARK(BM_SitePictures)->DenseRange(0, 24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Images of 63 MB each (a small JPEG and what follows its end) downloaded whole from a server on
// 127.0.0.1, one (1) or 24 at once (24), as a shown page asks for them. Goal: no GUI step over
// 50 ms (answers are read as they come, never copied whole at their end) and <= 200 MB of rise
// (the answers held at once are bounded).
void BM_WholeDownloads(benchmark::State& state)
{
    static fixture::Server server;
    static const QByteArray head = encodedPage("jpeg");
    server.addStreamRoute(
        "/large.jpg", "image/jpeg", [](const std::function<bool(const QByteArray&)>& write) {
            static const QByteArray piece(1024 * 1024, '\0');
            for (int i = 0; i < 63 && write(i ? piece : head); ++i) { }
        });
    QTemporaryDir disk;
    KSImageLoader loader(disk.path());
    QWidget shown;
    shown.show();
    const int count = int(state.range(0));
    double longestStepMs = 0;
    int round = 0;
    runCase(state, { 120000, 200 }, [&] {
        ++round;
        int ended = 0;
        int decoded = 0;
        QEventLoop loop;
        for (int i = 0; i < count; ++i) {
            loader.load(QUrl(server.url(QStringLiteral("/large.jpg?round=%1&n=%2").arg(round).arg(i))),
                KSImageTarget::width(390), &shown, [&](const QImage& image, const QString&) {
                    decoded += image.isNull() ? 0 : 1;
                    if (++ended == count)
                        loop.quit();
                });
        }
        QElapsedTimer step;
        step.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStepMs = std::max(longestStepMs, step.nsecsElapsed() / 1e6);
            step.restart();
        });
        tick.start(5);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        loader.clearMemory();
        loader.clearDisk();
        return decoded == count && longestStepMs <= 50;
    });
    state.counters["longest_GUI_step_ms"] = longestStepMs;
    state.SetLabel(QStringLiteral("%1 of 63 MB").arg(count).toStdString());
}
BENCHMARK(BM_WholeDownloads)->Arg(1)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// count copies of unseen, files of a chapter nobody sees, are asked for, then after waitMs a small
// page on screen. Met when the shown page is decoded <= goalMs, whatever the others do.
void runShownPageBehind(
    benchmark::State& state, const QByteArray& unseenBytes, int count, int waitMs, double goalMs)
{
    QTemporaryDir disk;
    const QByteArray small = encodedPage("png");
    for (int i = 0; i <= count; ++i) {
        const QByteArray& bytes = i < count ? unseenBytes : small;
        QFile file(disk.filePath(QString::number(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("cannot write the chapter's files");
    }
    QWidget screen;
    QWidget unseen(&screen);
    QWidget shown(&screen);
    unseen.hide();
    screen.show();
    int round = 0;
    // The case's own clock times the shown page alone.
    runCase(state, { 120000, 0 }, [&] {
        ++round;
        // A loader of its own each round: nothing is cached from the round before.
        KSImageLoader loader(disk.filePath(QStringLiteral("cache%1").arg(round)));
        for (int i = 0; i < count; ++i)
            loader.load(QUrl::fromLocalFile(disk.filePath(QString::number(i))), KSImageTarget::width(390),
                &unseen, [](const QImage&, const QString&) {});
        if (waitMs > 0)
            QTest::qWait(waitMs);
        QElapsedTimer clock;
        clock.start();
        bool decoded = false;
        QEventLoop loop;
        loader.load(QUrl::fromLocalFile(disk.filePath(QString::number(count))), KSImageTarget::width(390),
            &shown, [&](const QImage& image, const QString&) {
                decoded = !image.isNull();
                loop.quit();
            });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        const double ms = clock.nsecsElapsed() / 1e6;
        state.counters["shown_page_ms"] = std::max(state.counters["shown_page_ms"].value, ms);
        return decoded && ms <= goalMs;
    });
}

// 16 WebPs nobody sees, each declaring 5792x5792 (128 MB for its decoder, so one at a time), are
// decoding from a chapter's files when a small page on screen asks for its image (the large
// decodes under way, one decoding, the others waiting). Goal: the shown page is decoded <= 1 s,
// whatever waits for room in the budget.
void BM_DecodeWaiting(benchmark::State& state)
{
    runShownPageBehind(state, fixture::declaredLosslessWebP({ 5792, 5792 }), 16, 200, 1000);
    state.SetLabel("a shown page behind 16 WebPs of 5792x5792");
}
BENCHMARK(BM_DecodeWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Eight small files nobody sees, each declaring a huge picture (baseline JPEGs of 64x64 declaring
// 65500x65500 (0), GIFs of a 20000x20000 frame of LZW on a 100x100 screen (1)), are asked for just
// before a small page on screen. Goal: the shown page is decoded <= 500 ms.
void BM_ShownPageBehindDeclaredPictures(benchmark::State& state)
{
    const bool jpeg = state.range(0) == 0;
    runShownPageBehind(state, jpeg ? claimingJpeg(65500) : claimingGif({ 100, 100 }), 8, 0, 500);
    state.SetLabel(jpeg ? "a shown page behind eight JPEGs declaring 65500x65500"
                        : "a shown page behind eight GIFs of 400 million pixels");
}
BENCHMARK(BM_ShownPageBehindDeclaredPictures)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// ---- The source screens, imports and names (goal_met = 1):
//   source management over the largest collection allowed   no GUI step over 50 ms and <= 200 MB
//   (every limit at once: 2,000 sources, the values and the    of rise until it lists them
//   bytes of rules in all just under theirs, of a collection
//   let in or of what the store reads back; or the bytes in
//   32 sources of a megabyte)
//   an import whose archive passes its cap (declared, or       refused <= 1 s, no GUI step over
//   sent without a length as fast as it goes)                  50 ms, <= 200 MB of rise
//   the categories bar of a source full of categories named    each GUI step <= 50 ms
//   as long as a name may be (0), or one of a million characters from
//   the built-in set (1)
//   an archive of 1,999 sources beside 5 of the user's own     refused <= 1 s, the 5 still read

// Runs the event loop until done, recording the longest time the GUI thread went without
// running a 5 ms timer; false when done did not come within timeoutMs.
bool runWatchingSteps(const std::function<bool()>& done, double* longestStepMs, int timeoutMs = 60000)
{
    QElapsedTimer step;
    step.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        *longestStepMs = std::max(*longestStepMs, step.nsecsElapsed() / 1e6);
        step.restart();
    });
    tick.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    *longestStepMs = std::max(*longestStepMs, step.nsecsElapsed() / 1e6);
    return done();
}

// A source's enciphered text: its categories (empty objects) and rule texts of ruleBytes in all,
// each as long as a text may be.
QByteArray sourceOfRules(int id, int categories, qsizetype ruleBytes)
{
    QByteArray list;
    for (int i = 0; i < categories; ++i)
        list += i ? ",{}" : "{}";
    QByteArray rules;
    const char* const keys[] = { "vzlist_Str", "vzname_Str", "vzauthor_Str", "vzstate_Str" };
    for (const char* key : keys) {
        const qsizetype length = std::min(ruleBytes, VZSourceFile::MaximumTextLength);
        rules += QByteArray(rules.isEmpty() ? "\"" : ",\"") + key + "\":\"" + QByteArray(length, 'r') + "\"";
        ruleBytes -= length;
    }
    return VZSourceFile::encipher("{\"vzconfigId\":" + QByteArray::number(id) + ",\"vzconfigName\":\"s"
        + QByteArray::number(id) + "\",\"vzclass_Column\":{\"vzurl_Arr\":[" + list + "],\"vzparser\":{"
        + rules + "}}}");
}

void BM_SourceScreenLargestCollection(benchmark::State& state)
{
    const QString folder = KSFolders::documentsPath() + QStringLiteral("/DownJson");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // 0: every limit of a collection let in at once; 1: the bytes in 32 sources of a megabyte;
    // 2: every limit of what the store reads back at once.
    const bool everyLimit = state.range(0) != 1;
    const VZSourceCollection::Limits& limits
        = state.range(0) == 2 ? VZSourceCollection::Installed : VZSourceCollection::Incoming;
    const int sources = everyLimit ? int(limits.sources) : 32;
    VZSourceFile::Weight bare;
    VZSourceFile::readData(sourceOfRules(0, 1, 0), nullptr, &bare);
    const int categories = everyLimit ? int((limits.values / sources - bare.values) / 2) : 1;
    const qsizetype rule = limits.bytes / sources - bare.bytes - categories * 3 - 64;
    for (int i = 0; i < sources; ++i) {
        QFile file(folder + QStringLiteral("/%1.json").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(sourceOfRules(i, categories, rule)) < 0)
            state.SkipWithError("cannot write the collection");
    }
    double longestStepMs = 0;
    qsizetype listed = 0;
    runCase(state, { 60000, 200 }, [&] {
        // As after the start-up settings, which drop the read made at start.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        KSUserDefaults::standard().setInteger(VZDefault_ImportFileSuccess, 1);
        auto screen = std::make_unique<VZYuanVC>();
        screen->resize(390, 844);
        QElapsedTimer opening;
        opening.start();
        screen->show();
        screen->reloadSources();
        longestStepMs = std::max(longestStepMs, opening.nsecsElapsed() / 1e6);
        const bool shown = runWatchingSteps([&] { return screen->sourcesShown(); }, &longestStepMs);
        screen->grab();
        listed = screen->titleArr.size();
        return shown && longestStepMs <= 50 && listed == sources;
    });
    state.counters["longest_GUI_step_ms"] = longestStepMs;
    state.SetLabel(
        QStringLiteral("%1 sources listed, %2 KB of rules each").arg(listed).arg(rule / 1024).toStdString());
    QDir(folder).removeRecursively();
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
}
BENCHMARK(BM_SourceScreenLargestCollection)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A repository site on 127.0.0.1 whose folder page links an archive of size bytes, sent as fast
// as it goes from one small buffer, with its length declared or without one (chunked).
class LargeArchiveSite {
public:
    LargeArchiveSite(qint64 size, bool declared)
    {
        m_server.Get(
            "/repo/o/r/tree/master/sources.html", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<html><body><div data-branch='master'><div>"
                                "<a href='/repo/o/r/blob/master/c.zip'>c</a></div></div></body></html>",
                    "text/html");
            });
        m_server.Get(
            "/repo/o/r/raw/master/c.zip", [size, declared](const httplib::Request&, httplib::Response& res) {
                auto piece = std::make_shared<std::string>(1024 * 1024, 'z');
                if (declared) {
                    res.set_content_provider(size_t(size), "application/zip",
                        [piece](size_t, size_t length, httplib::DataSink& sink) {
                            return sink.write(piece->data(), std::min(length, piece->size()));
                        });
                } else {
                    res.set_chunked_content_provider(
                        "application/zip", [piece, size](size_t offset, httplib::DataSink& sink) {
                            if (qint64(offset) >= size) {
                                sink.done();
                                return true;
                            }
                            return sink.write(piece->data(), piece->size());
                        });
                }
            });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LargeArchiveSite()
    {
        m_server.stop();
        m_thread.join();
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

void BM_RefusedLargeImport(benchmark::State& state)
{
    const bool declared = state.range(0) == 0;
    LargeArchiveSite site(4 * VZImportYuan::kMaxArchiveBytes, declared);
    KSUserDefaults::standard().setString(VZImportYuan::RepositoryOriginKey, site.origin());
    double longestStepMs = 0;
    runCase(state, { 1000, 200 }, [&] {
        bool done = false;
        bool success = true;
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(
            site.origin() + QStringLiteral("/repo/o/r/tree/master/sources.html"), false,
            [&](bool ok, const QString&) {
                done = true;
                success = ok;
            });
        runWatchingSteps([&] { return done; }, &longestStepMs, 20000);
        return done && !success && longestStepMs <= 50;
    });
    state.counters["longest_GUI_step_ms"] = longestStepMs;
    state.SetLabel(declared ? "256 MB declared" : "256 MB without a length");
    KSUserDefaults::standard().removeObjectForKey(VZImportYuan::RepositoryOriginKey);
}
BENCHMARK(BM_RefusedLargeImport)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_CategoryNames(benchmark::State& state)
{
    auto config = std::make_shared<VZConfig>();
    if (state.range(0) == 0) {
        // Read through the store's reader, as an installed source is.
        // As many as a source's size lets it hold.
        QByteArray list;
        const QByteArray name = QString(VZSourceFile::MaximumNameLength, QChar(0x6F2B)).toUtf8();
        const qsizetype count = std::min(VZSourceFile::MaximumListEntries,
            (VZSourceFile::MaximumBytes - 100) / (name.size() + qsizetype(sizeof "{\"vzname_Str\":\"\"},")));
        for (qsizetype i = 0; i < count; ++i)
            list += QByteArray(i ? "," : "") + "{\"vzname_Str\":\"" + name + "\"}";
        QString error;
        config = VZSourceFile::readData(
            VZSourceFile::encipher("{\"vzconfigId\":1,\"vzclass_Column\":{\"vzurl_Arr\":[" + list + "]}}"),
            &error);
        if (!config) {
            qWarning().noquote() << error;
            state.SkipWithError("the source of the longest names is refused");
            return;
        }
    } else {
        auto item = std::make_shared<VZClassItem>();
        item->vzname_Str = QString(1000000, QChar(0x6F2B));
        config->vzclass_Column->vzurl_Arr.append(item);
    }
    double longestStepMs = 0;
    runCase(state, { 1000, 200 }, [&] {
        QWidget screen;
        screen.resize(390, 844);
        auto* bar = new VZDetailHeaderView(&screen);
        bar->setGeometry(
            0, 0, 390, int(VZDetailHeaderView::heightFor(config->vzclass_Column->vzurl_Arr.size())));
        screen.show();
        QElapsedTimer step;
        step.start();
        bar->setVzSconfig(config);
        bar->showMovedPart();
        longestStepMs = std::max(longestStepMs, step.nsecsElapsed() / 1e6);
        step.restart();
        screen.grab();
        longestStepMs = std::max(longestStepMs, step.nsecsElapsed() / 1e6);
        return longestStepMs <= 50;
    });
    state.counters["longest_GUI_step_ms"] = longestStepMs;
    state.SetLabel(state.range(0) == 0 ? QStringLiteral("%1 names of 200 Han characters")
                                             .arg(config->vzclass_Column->vzurl_Arr.size())
                                             .toStdString()
                                       : std::string("a name of a million characters"));
}
BENCHMARK(BM_CategoryNames)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportBesideOwnSources(benchmark::State& state)
{
    const QString documents = KSFolders::documentsPath();
    QDir(documents + QStringLiteral("/DownJson")).removeRecursively();
    for (int i = 0; i < 5; ++i) {
        const QString folder
            = documents + (i % 2 ? QStringLiteral("/UserImportJson") : QStringLiteral("/UserCreateJson"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/own%1.json").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(sourceOfRules(100000 + i, 1, 10)) < 0)
            state.SkipWithError("cannot write the user's sources");
    }
    QTemporaryDir inbox;
    const QString archive = inbox.filePath(QStringLiteral("rules-new.zip"));
    QList<fixture::ZipEntry> entries { { QStringLiteral("rules/"), {} } };
    for (int i = 0; i < int(VZSourceCollection::MaximumSources) - 1; ++i)
        entries.append({ QStringLiteral("rules/%1.json").arg(i), sourceOfRules(i, 1, 10) });
    if (!fixture::writeZip(archive, entries))
        state.SkipWithError("cannot write the archive");
    qsizetype own = 0;
    runCase(state, { 1000, 200 }, [&] {
        QString error;
        bool refused = false;
        const bool installed = VZOpenFileImport::importArchive(
            archive, QStringLiteral("rules-new.zip"), documents, &error, &refused);
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        own = 0;
        for (const VZConfigPtr& config : VZCommon::getDownJsonArr())
            own += config->vzconfigId >= 100000 ? 1 : 0;
        return !installed && refused && error.contains(QStringLiteral("5")) && own == 5;
    });
    state.SetLabel(QStringLiteral("1,999 refused, %1 of the user's 5 read").arg(own).toStdString());
    for (const QString& name : { QStringLiteral("/UserImportJson"), QStringLiteral("/UserCreateJson") })
        QDir(documents + name).removeRecursively();
}
BENCHMARK(BM_ImportBesideOwnSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the slow answers' pages are widgets
    TestHome home;
    benchmark::Initialize(&argc, argv);
    std::printf(
        "goal_met = 1: regex <= 50 ms; pages <= 1000 ms and <= 200 MB rise; whole-page rules <= 500 "
        "ms; store <= 100 ms and <= 64 MB rise; the most categories read back <= 250 ms and <= 64 MB rise; "
        "slow sender ended by the %d ms deadline; chunked answer "
        "refused within 1 MB of the 64 MB cap; WebP bombs refused <= 50 ms and <= 64 MB rise; a shown "
        "page's image behind slow answers <= 1000 ms; a page cut from a 25-million-character paragraph "
        "<= 16 ms; decode memory <= 200 MB rise; item rules <= 1000 ms; upload body: served <= 1000 "
        "ms, trickled body's 408 by its grace; collection refused <= 1000 ms and <= 200 MB rise, the "
        "largest read with no GUI step over 50 ms and <= 200 MB rise; slow readers: served <= 1000 ms; "
        "whole-page comparisons <= 1000 ms and <= 200 MB rise; heavy decoders refused or <= 200 MB "
        "rise; whole downloads no GUI step over 50 ms and <= 200 MB rise; a shown page behind waiting "
        "decodes <= 1000 ms; source screens, refused imports and category names no GUI step over 50 ms "
        "and <= 200 MB rise; an import beside the user's own refused <= 1000 ms\n",
        kBenchDeadlineMs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

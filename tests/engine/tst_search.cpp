/*
 * Exercises the search engine: parsing HTML and JSON result pages into titles, building search
 * addresses and request parameters from a source's column, the Referer header of a one-page
 * search, and all-source searches answered by a local fixture server. searchSource turns a JSON
 * column, written with backticks for double quotes, into a source config, while fixtureFile and
 * details feed the parser and read its output. A Receiver set as the default engine's delegate
 * records each report with its error, and the live tests wait on those records. The default engine
 * is shared, so each live test sets its own delegate and clears the server's request log before
 * counting requests.
 */
#include "FixtureServer.h"
#include "SearchSources.h"
#include "TestHome.h"
#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZNetWork.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "shell/VZAppServices.h"
#include "ui/KSStatusOverlay.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Search results as a screen receives them.
class Receiver : public QObject, public VZNetWorkDelegate {
public:
    // Every array reported, in arrival order, empty ones included.
    QList<VZListModelArr> reports;
    QList<VZNetErrorPtr> errors; // beside each report
    void VZ_Class_SearchReturnArr(const VZListModelArr& arr) override { reports.append(arr); }
    // The end of a search is ignored; the tests count reports instead.
    void VZ_Class_SearchReturnFished() override { }
    // Records the error before passing the array on, so errors.at(i) pairs with reports.at(i) for
    // every report that arrives through here.
    void searchAnswered(const VZListModelArr& arr, const VZNetErrorPtr& error) override
    {
        errors.append(error);
        VZ_Class_SearchReturnArr(arr);
    }
    // Titles across all reports, e.g. reports holding 1, 0 and 1 titles give 2.
    int titleCount() const
    {
        int n = 0;
        for (const auto& r : reports)
            n += r.size();
        return n;
    }
};

// Backticks become double quotes so the column's JSON fits in C++ literals without escapes, and
// anything that does not parse to an object stops the whole run through qFatal. The column is
// wrapped in a config with id 7 and name 七, which htmlTitlesKept expects on every title.
std::shared_ptr<VZConfig> searchSource(const QString& column)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QString(column).replace('`', '"').toUtf8());
    if (!doc.isObject())
        qFatal("bad column JSON: %s", qPrintable(column));
    return VZConfigFromJson(QJsonObject { { "vzconfigId", 7 }, { "vzconfigName", "七" },
        { "vzconfigType", 0 }, { "vzsearch_Column", doc.object() } });
}

// Reads a page from the fixture sites' search folder; an unreadable file yields an empty array, so
// a missing fixture shows up as a wrong parse rather than an error.
QByteArray fixtureFile(const QString& name)
{
    QFile f(fixture::Server::sitesDir() + "/search/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Detail addresses in parse order, so a comparison checks order as well as content.
QStringList details(const VZListModelArr& titles)
{
    QStringList out;
    for (const auto& t : titles)
        out << t->vzcomic_Detail_Url;
    return out;
}

// %1 takes a quoted list rule; %2 takes extra parser fields that must begin with a comma, or
// nothing.
const QString kHtmlColumn = "{`vzresponHtml_Yes`: true, `vzdetailPreUrl`: `http://site.example@`, "
                            "`vzimgPreUrl`: `http://img.example@`, `vzparser`: {`vzlist_Str`: %1, "
                            "`vzname_Str`: `./a`, `vzauthor_Str`: `./span`, `vzintro_Str`: `./p`, "
                            "`vzcomic_Url`: `./a/@href`, `vzimg_Url`: `./img/@src` %2}}";
// Two list rules joined by $; kFirstList is the first one alone, used in the POST row where the
// rule is taken whole.
const QString kBothLists = "\"//ul[@class='list']/li$//div[@class='more']\"";
const QString kFirstList = "\"//ul[@class='list']/li\"";

// %1 names the JSON field read as the update time: time in the GET case, ptime in the POST case.
const QString kJsonColumn
    = "{`vzresponNodeArray`: [`data`, `list`], `vzdetailPreUrl`: `http://site.example/#/$/@`, "
      "`vzimgPreUrl`: `http://img.example/@`, `vzresponNodeComicUrlQArray`: [`q`], "
      "`vzparser`: {`vzname_Str`: `title`, `vzcomic_Url`: `id`, `vzimg_Url`: `cover`, "
      "`vzauthor_Str`: `author`, `vzstate_Str`: `status`, `vzupdate_Time`: `%1`, "
      "`vzintro_Str`: `desc`, `vzcomic_UrlJ`: `slug`, `vzcomic_UrlQ`: `key`, "
      "`vzreplaceImg_Url`: `http://img2.example/@`}}";

}

// Runs in a TestHome, with one fixture server shared by every test in the class.
class tst_search : public QObject {
    Q_OBJECT

    TestHome home;
    fixture::Server server;

private slots:
    void initTestCase()
    {
        // Fails early if the fixture server could not listen, since every live test depends on it.
        QVERIFY(server.isListening());
        // The echo route answers the Referer test's searches.
        server.addEchoRoute("/echo");
        // The application turns the engine's reports into its prompts.
        VZAppServices::showEngineReports(VZNetWork::VZ_Class_DefaultNetWork());
    }

    // post, replace and only feed ParseSearchData's last three arguments, which come in the order
    // replace, only, post.
    void htmlTitlesKept_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("only");
        QTest::addColumn<QStringList>("expected");
        const QString base = "http://site.example/comic/";
        // The keyword is written in simplified characters while the names are traditional; without
        // POST the $-joined rule also yields 201 beyond the POST row's three titles.
        QTest::newRow("name holds the keyword in traditional characters")
            << kHtmlColumn.arg(kBothLists, "") << "漫画" << false << false << false
            << QStringList { base + "101/", base + "102/index.html", base + "105/", base + "201/" };
        QTest::newRow("POST takes the list rule whole")
            << kHtmlColumn.arg(kFirstList, "") << "漫画" << true << false << false
            << QStringList { base + "101/", base + "102/index.html", base + "105/" };
        // With replace set, only names equal to the keyword after cutting are kept, so 漫画王国 leaves
        // 101 and 102.
        QTest::newRow("change of source: the cut name equals the keyword")
            << kHtmlColumn.arg(kBothLists, "") << "漫画王国" << false << true << false
            << QStringList { base + "101/", base + "102/index.html" };
        // With only set, even the keyword 无关 keeps every title that has a detail, 104 included,
        // and the cut turns 102/index.html into 102/.
        QTest::newRow("one source keeps every title with a detail, cut at the last separator")
            << kHtmlColumn.arg(kBothLists, ", `vzDetailUrl_Cut`: true, `vzDetailUrlSep`: `/`") << "无关"
            << false << false << true
            << QStringList { base + "101/", base + "102/", base + "104/", base + "105/", base + "201/" };
    }
    void htmlTitlesKept()
    {
        QFETCH(QString, column);
        QFETCH(QString, keyword);
        QFETCH(bool, post);
        QFETCH(bool, replace);
        QFETCH(bool, only);
        QFETCH(QStringList, expected);
        const auto source = searchSource(column);
        // The argument order is keyword, replace, only, post.
        const VZListModelArr titles = VZNetWork::VZ_Class_ParseSearchData(
            fixtureFile("result.html"), *source, keyword, replace, only, post);
        QCOMPARE(details(titles), expected);
        for (const auto& t : titles) {
            // Every title carries the id and name that searchSource gave the source.
            QCOMPARE(t->vzclassId, 7);
            QCOMPARE(t->vzconfigName, QStringLiteral("七"));
        }
    }

    void htmlFields()
    {
        const auto source = searchSource(kHtmlColumn.arg(kBothLists, ""));
        const VZListModelArr titles = VZNetWork::VZ_Class_ParseSearchData(
            fixtureFile("result.html"), *source, "漫画", false, false, false);
        // Guards the first() calls below, which need a non-empty list.
        QVERIFY(!titles.isEmpty());
        const VZListModel& first = *titles.first();
        QCOMPARE(first.vzcomic_Name, QStringLiteral("漫畫王國")); // compared simplified, kept as written
        QCOMPARE(first.vzcomic_Update, QStringLiteral("作者甲")); // the author rule fills the update
        QVERIFY(first.vzcomic_Author.isEmpty());
        QCOMPARE(first.vzcomic_Intro, QStringLiteral("简介一"));
        QCOMPARE(first.vzcomic_Img, QStringLiteral("http://img.example/cover/101.jpg"));

        // With vzimgType 1 the cover no longer comes from the ./img/@src rule, so it differs from
        // the cover.jpg address read above.
        const auto fromDetail = searchSource(kHtmlColumn.arg(kBothLists, ", `vzimgType`: 1"));
        const VZListModelArr covers = VZNetWork::VZ_Class_ParseSearchData(
            fixtureFile("result.html"), *fromDetail, "漫画", false, false, false);
        QCOMPARE(covers.first()->vzcomic_Img, QStringLiteral("http://img.examplecomic/101/101"));
    }

    void jsonFields()
    {
        // GET parse: post is false, and the update time is read from the time field.
        const auto get = searchSource(kJsonColumn.arg("time"));
        const VZListModelArr titles = VZNetWork::VZ_Class_ParseSearchData(
            fixtureFile("result.json"), *get, "漫画", false, false, false);
        QCOMPARE(titles.size(), 2); // no id: dropped; other name: dropped
        const VZListModel& one = *titles.at(0);
        QCOMPARE(one.vzcomic_Name, QStringLiteral("漫畫一"));
        QCOMPARE(one.vzcomic_Img, QStringLiteral("http://img.example/c11.jpg"));
        // Only @ in the prefix takes the id 11; # and $ stay as written.
        QCOMPARE(one.vzcomic_Detail_Url, QStringLiteral("http://site.example/#/$/11"));
        QCOMPARE(one.vzcomic_State, QStringLiteral("连载"));
        QCOMPARE(one.vzcomic_Author, QStringLiteral("甲"));
        // The time field holds seconds since the epoch, formatted through the same VZCommon
        // helper.
        QCOMPARE(one.vzcomic_Update, VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(1700000000));
        QCOMPARE(one.vzcomic_Intro, QStringLiteral("简介 ")); // the closing paragraph tag leaves a space
        const VZListModel& two = *titles.at(1);
        // An update that is already text is kept as given; missing state, author and intro become
        // 未知.
        QCOMPARE(two.vzcomic_Update, QStringLiteral("昨天"));
        QCOMPARE(two.vzcomic_State, QStringLiteral("未知"));
        QCOMPARE(two.vzcomic_Author, QStringLiteral("未知"));
        QCOMPARE(two.vzcomic_Intro, QStringLiteral("未知"));

        // POST parse of the same page, with the update read from ptime.
        const auto post = searchSource(kJsonColumn.arg("ptime"));
        const VZListModelArr posted = VZNetWork::VZ_Class_ParseSearchData(
            fixtureFile("result.json"), *post, "漫画", false, false, true);
        QCOMPARE(posted.size(), 2);
        // Under POST the same prefix yields a different address for title 11.
        QCOMPARE(posted.at(0)->vzcomic_Detail_Url, QStringLiteral("http://site.example/s11/Q11/11"));
        // Under POST the cover takes the vzreplaceImg_Url prefix instead of vzimgPreUrl.
        QCOMPARE(posted.at(0)->vzcomic_Img, QStringLiteral("http://img2.example/c11.jpg"));
        // The state keeps its markup under POST.
        QCOMPARE(posted.at(0)->vzcomic_State, QStringLiteral("<i>连载</i>"));
        QCOMPARE(posted.at(0)->vzcomic_Update, VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(1700000000));
        // A missing intro under POST becomes 暂无简介 rather than 未知.
        QCOMPARE(posted.at(1)->vzcomic_Intro, QStringLiteral("暂无简介"));
    }

    // In the source's address @ stands for the keyword and # for the page, which address() fills
    // with 2.
    void address_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("expected");
        const QString url = "http://s.example/q?w=@&page=#";
        // UTF-8 escaping turns the space into %20.
        QTest::newRow("UTF-8 escaped") << "`searchWordUtf8IsYes`: true"
                                       << "漫 画"
                                       << "http://s.example/q?w=%E6%BC%AB%20%E7%94%BB&page=2";
        // Inserted as written, and the keyword's own # is not taken for the page placeholder.
        QTest::newRow("as written") << "`urlOriginalIsYes`: true"
                                    << "漫画#1"
                                    << "http://s.example/q?w=漫画#1&page=2";
        // With neither flag set, the keyword is escaped in GB18030.
        QTest::newRow("GB18030 escaped") << "`urlOriginalIsYes`: false"
                                         << "漫画 a"
                                         << "http://s.example/q?w=%C2%FE%BB%AD%20a&page=2";
    }
    void address()
    {
        QFETCH(QString, flags);
        QFETCH(QString, keyword);
        QFETCH(QString, expected);
        const auto source = searchSource("{`vzsearch_Url`: `http://s.example/q?w=@&page=#`, " + flags + "}");
        QCOMPARE(VZNetWork::VZ_Class_SearchAddress(keyword, *source->vzsearch_Column, 2), expected);
    }

    void parameters()
    {
        // In vzparam_Dic values, @ takes the keyword and $ the current time in seconds.
        const auto escaped = searchSource(
            "{`vzparam_Dic`: {`kw`: `k@`, `t`: `&$`, `x`: `a b`}, `searchWordUtf8IsYes`: true}");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const VZRequestParameters p = VZNetWork::VZ_Class_SearchParameters("漫", *escaped->vzsearch_Column);
        QCOMPARE(p.value("kw").toString(), QStringLiteral("k%E6%BC%AB"));
        // Two seconds of slack cover the time between reading now and the call.
        QVERIFY(qAbs(p.value("t").toString().toLongLong() - now) <= 2);
        // With UTF-8 escaping on, every value is escaped whether or not it holds the keyword: a b
        // becomes a%20b.
        QCOMPARE(p.value("x").toString(), QStringLiteral("a%20b"));
        const auto original
            = searchSource("{`vzparam_Dic`: {`kw`: `k@`, `x`: `a b`}, `searchWordOriginalIsYes`: true}");
        const VZRequestParameters o = VZNetWork::VZ_Class_SearchParameters("漫", *original->vzsearch_Column);
        // With searchWordOriginalIsYes, both the keyword and the spaces go in unescaped.
        QCOMPARE(o.value("kw").toString(), QStringLiteral("k漫"));
        QCOMPARE(o.value("x").toString(), QStringLiteral("a b"));
        const auto bare = searchSource("{`vzparam_Dic`: {`kw`: `@`}, `vzresponGet_Yes`: true}");
        // A GET source gets no parameters even though its dictionary has an entry.
        QVERIFY(VZNetWork::VZ_Class_SearchParameters("漫", *bare->vzsearch_Column).isEmpty());
    }

    void refererEntryCarriesTheAddress()
    {
        Receiver receiver;
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        engine->setDelegate(&receiver);
        // Cleared so that requests 0 and 1 are this test's two searches.
        server.clearRequests();
        // Lowercase key first, then capitalized, each on a fresh source with the same own address.
        for (const char* key : { "referer", "Referer" }) {
            auto source = searchSource(QString("{`vzsearch_Url`: `%1/echo?w=@`, `urlOriginalIsYes`: true, "
                                               "`vzresponGet_Yes`: true, `vzresponHtml_Yes`: true}")
                                           .arg(server.baseUrl()));
            source->vzreqHeader = { { key, "http://own.example/" } };
            engine->VZ_Class_GetOneSeverSearchTextNoAddQueue("kw", source, false, 1);
            // One page at a time: a newer one-page search would drop this answer.
            QTRY_COMPARE(receiver.reports.size(), key[0] == 'r' ? 1 : 2);
        }
        const auto requests = server.requests();
        // A lowercase referer entry gives way, and the request carries the search address instead.
        QCOMPARE(requests.at(0).header("Referer"), server.url("/echo?w=kw").toUtf8());
        // A capitalized Referer entry with a value is sent as configured.
        QCOMPARE(requests.at(1).header("Referer"), QByteArray("http://own.example/"));
    }

    void allSourcesOfAScope_data()
    {
        QTest::addColumn<int>("scope");
        // Scope 2 keeps only sources of kind 1, while 9 lies beyond the scopes and searches all
        // sources.
        QTest::newRow("all") << 0;
        QTest::newRow("videos") << 2;
        QTest::newRow("out of range means all") << 9;
    }
    void allSourcesOfAScope()
    {
        QFETCH(int, scope);
        // 30 sources: mixed delays, every seventh failing, every fifth without a search address.
        const auto shape = [](int i) {
            searchfixture::SourceShape s;
            s.delayMs = (i * 37) % 250;
            s.status = i % 7 == 3 ? 500 : 200;
            s.hasSearchAddress = i % 5 != 4;
            s.kind = i % 3;
            return s;
        };
        searchfixture::install(server, 30, shape);
        // For scope 0 or 9, 30 sources less the six without an address give 24 reports, and
        // failures at 3, 10 and 17 leave 21 titles (24 fails but has no address). For scope 2,
        // kind-1 sources 1, 7, 10, 13, 16, 22, 25 and 28 give 8 reports, 7 titles and one failure.
        int expectedReports = 0, expectedTitles = 0, expectedFailures = 0;
        for (int i = 0; i < 30; ++i) {
            const auto s = shape(i);
            if (!s.hasSearchAddress || (scope == 2 && s.kind != 1))
                continue;
            ++expectedReports;
            expectedTitles += s.status == 200 ? 1 : 0;
            expectedFailures += s.status == 200 ? 0 : 1;
        }
        Receiver receiver;
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        engine->setDelegate(&receiver);
        engine->VZ_Class_GetAllServerSearchText("漫画", scope);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.reports.size(), expectedReports, 15000);
        // Another 300 ms followed by a second check catches any report beyond the expected count.
        QTest::qWait(300);
        QCOMPARE(receiver.reports.size(), expectedReports);
        QCOMPARE(receiver.titleCount(), expectedTitles);
        // A failed source answers empty, and says why; an answered one says nothing failed.
        int failures = 0;
        for (int i = 0; i < receiver.reports.size(); ++i) {
            // Relies on the Receiver keeping errors beside reports, index for index.
            if (const VZNetErrorPtr& error = receiver.errors.at(i)) {
                ++failures;
                QCOMPARE(error->kind, VZNetError::Status);
                QCOMPARE(error->httpStatus, 500);
                QVERIFY(receiver.reports.at(i).isEmpty());
            } else {
                QCOMPARE(receiver.reports.at(i).size(), 1);
            }
        }
        QCOMPARE(failures, expectedFailures);
        for (const auto& report : receiver.reports) {
            for (const auto& t : report) {
                QVERIFY(t->vzcomic_Name.startsWith("漫画 第"));
                // Under scope 2, every title must carry type 1.
                if (scope == 2)
                    QCOMPARE(t->type, 1);
            }
        }
    }

    void earlierSearchNeverLandsInALaterOne()
    {
        // Delays running from 150 ms to 150 + 20 * 11 = 370 ms keep the first search in flight
        // when the second starts.
        searchfixture::install(server, 12, [](int i) {
            searchfixture::SourceShape s;
            s.delayMs = 150 + 20 * i;
            return s;
        });
        Receiver receiver;
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        engine->setDelegate(&receiver);
        server.clearRequests();
        engine->VZ_Class_GetAllServerSearchText("甲", 0);
        QTRY_VERIFY(!server.requests().isEmpty()); // the first requests are on the wire
        // Started while the first search's requests are still waiting on the server.
        engine->VZ_Class_GetAllServerSearchText("乙", 0);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.reports.size(), 12, 15000);
        // 800 ms is more than the slowest delay, so any answer left over from the first search
        // would have arrived by now.
        QTest::qWait(800);
        QCOMPARE(receiver.reports.size(), 12);
        QCOMPARE(receiver.titleCount(), 12);
        for (const auto& report : receiver.reports)
            QVERIFY(report.first()->vzcomic_Name.startsWith("乙"));
    }

    void noKeywordOrNoSources()
    {
        Receiver receiver;
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        engine->setDelegate(&receiver);
        server.clearRequests();
        // A null keyword is refused before any request: the prompt appears through the hook set in
        // initTestCase, and no report is made.
        engine->VZ_Class_GetAllServerSearchText(QString(), 0);
        QTRY_COMPARE(KSStatusOverlay::currentText(), QStringLiteral("搜索内容不能为空！"));
        QVERIFY(receiver.reports.isEmpty());
        QVERIFY(server.requests().isEmpty());

        // A search over twelve sources, then at once one with no source installed: the empty
        // array arrives within the call, and the first search's pending operations issue nothing.
        searchfixture::install(server, 12, [](int) { return searchfixture::SourceShape(); });
        engine->VZ_Class_GetAllServerSearchText("甲", 0);
        // A fresh home with no sources installed, with 0 stored under VZDefault_GetVzConfigArr.
        TestHome empty;
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        engine->VZ_Class_GetAllServerSearchText("漫画", 0);
        // Exactly one report, and it is the second search's empty answer.
        QCOMPARE(receiver.reports.size(), 1);
        QVERIFY(receiver.reports.first().isEmpty());

        // Lets the first search's queued operations finish, then waits for a block posted to the
        // main thread, so deliveries those operations queued for the main thread before it have
        // run before the last checks.
        engine->searchQueue()->waitUntilAllOperationsAreFinished();
        bool drained = false;
        KSDispatch::mainAsync([&drained] { drained = true; });
        QVERIFY(QTest::qWaitFor([&] { return drained; }, 5000));
        QCOMPARE(receiver.reports.size(), 1);
        QVERIFY(server.requests().isEmpty());
    }
};

QTEST_MAIN(tst_search)
#include "tst_search.moc"

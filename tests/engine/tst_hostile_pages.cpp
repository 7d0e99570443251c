/*
 * Feeds rule evaluation, entity decoding and image-list building with costly input, and checks
 * that each ends with an empty or capped result. VZRuleSet evaluates XPath rules, optionally
 * followed by & and a pattern, against a parsed VZHtmlDocument. It charges all rules on one
 * document to a single VZRuleBudget. Once that budget is spent, every further rule on the page
 * yields empty text, and a different document starts afresh. The list tests hold
 * VZContentRecipes::fromHtml and VZNetWork::VZ_Class_NoRequestImageList to kMaxGeneratedImages and
 * kMaxListCharacters.
 */
#include "engine/VZContentRecipes.h"
#include "engine/VZHTMLText.h"
#include "engine/VZHtmlDocument.h"
#include "engine/VZNetWork.h"
#include "engine/VZRuleBudget.h"
#include "engine/VZRuleSet.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZContentColumn.h"
#include "records/VZContentParser.h"

#include <QTest>

// Pages and sources written to hurt: each must end with an empty or bounded result.

namespace {

// A page of n paragraphs, with marker (if any) in one last paragraph.
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's realloc always moves, which makes libxml2's building of a page's
// string quadratic; a smaller page still runs past the budget many times over.
constexpr qsizetype kLargePage = 64 * 1024;
#else
// 900 × 1024 = 921,600 characters, about 23,000 of the 40-character paragraphs built below.
constexpr qsizetype kLargePage = 900 * 1024;
#endif

// Sizes are counted in QString characters. The loop stops at the first size at or past bytes, so
// the page overshoots by at most one paragraph before the marker and closing tags are added.
QString paragraphs(qsizetype bytes, const QString& marker = QString())
{
    QString page = QStringLiteral("<html><body>");
    while (page.size() < bytes)
        page += QStringLiteral("<p>some words of a long chapter page</p>");
    if (!marker.isEmpty())
        page += QStringLiteral("<p>") + marker + QStringLiteral("</p>");
    return page + QStringLiteral("</body></html>");
}

// Sums the lengths of all entries, the quantity kMaxListCharacters limits.
qint64 characters(const QStringList& list)
{
    qint64 n = 0;
    for (const QString& s : list)
        n += s.size();
    return n;
}

} // namespace

class tst_hostile_pages : public QObject {
    Q_OBJECT

private slots:
    void costlyRuleYieldsNothing_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("page");
        // A catastrophic pattern: stopped, so no match.
        QTest::newRow("nested repetition") << "&(a+)+$" << QString(30, u'a') + "b";
        // Each of these matches the first paragraph given minutes; bounded, it gives nothing.
        const QString large = paragraphs(kLargePage, "zzz");
        // string(/) rebuilds the whole page as one string for each of the roughly 23,000
        // paragraphs tested.
        QTest::newRow("string() of the whole page per paragraph")
            << "//p[contains(string(/),'zzz')]" << large;
        QTest::newRow("the page as an argument per paragraph") << "//p[contains(/,'zzz')]" << large;
        QTest::newRow("concatenated page per paragraph") << "//p[string-length(concat(/,/)) > 0]" << large;
        QTest::newRow("normalised page per paragraph") << "//p[normalize-space(/) != 'zzz']" << large;
    }

    void costlyRuleYieldsNothing()
    {
        QFETCH(QString, rule);
        QFETCH(QString, page);
        const auto document = VZHtmlDocument::parse(page);
        QVERIFY(document);
        VZRuleSet rules;
        QCOMPARE(rules.evaluate(rule, document.get(), page), QString(""));
    }

    void cheapRulesStillWork_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("expected");
        // With no XPath part the pattern runs over the page text: (a+)b first matches "aaab", and
        // #1 returns its first group, "aaa".
        QTest::newRow("pattern") << "&(a+)b#1"
                                 << "aaa";
        QTest::newRow("string function") << "//p[contains(string(.),'zzz')]"
                                         << "zzz";
        QTest::newRow("concat") << "//p[concat(., '!') = 'zzz!']"
                                << "zzz";
        // string(/) is "aaabzzz", which contains "abz", so every p qualifies and the first one,
        // "aaab", is returned.
        QTest::newRow("string of the whole page") << "//p[contains(string(/),'abz')]"
                                                  << "aaab";
        // string(//p) takes only the first p, "aaab", so the second p is the only one that differs
        // from it.
        QTest::newRow("string of a node set's first node") << "//p[string(//p) != .]"
                                                           << "zzz";
        QTest::newRow("length of the context node") << "//p[string-length() = 3]"
                                                    << "zzz";
        QTest::newRow("context node normalised") << "//p[normalize-space() = 'aaab']"
                                                 << "aaab";
    }

    void cheapRulesStillWork()
    {
        QFETCH(QString, rule);
        QFETCH(QString, expected);
        const QString page = "<html><body><p>aaab</p><p>zzz</p></body></html>";
        const auto document = VZHtmlDocument::parse(page);
        VZRuleSet rules;
        QCOMPARE(rules.evaluate(rule, document.get(), page), expected);
    }

    void onePageSharesOneBudget_data()
    {
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<QString>("rule");
        // With 30 a's and a final b, (a+)+$ can never match, and backtracking tries exponentially
        // many ways to split the a's.
        QTest::newRow("catastrophic pattern per item") << QString(30, u'a') + "b"
                                                       << "a&(a+)+$";
        // Each item reads (and converts) the text of the whole page.
        QTest::newRow("the page's text per item") << QString(5000, u'w') << "ancestor::body";
        QTest::newRow("a pattern over the page per item") << QString(5000, u'w') << "ancestor::html&(w+)$";
    }

    void onePageSharesOneBudget()
    {
        // 100 items, each with a costly rule: once the page's budget is spent, every further
        // rule of the page yields the empty text, also a cheap one.
        QFETCH(QString, itemText);
        QFETCH(QString, rule);
        QString page = "<html><body>";
        for (int i = 0; i < 100; ++i)
            page += "<div class='item'><a href='/t" + QString::number(i) + "'>" + itemText + "</a></div>";
        page += "</body></html>";
        const auto document = VZHtmlDocument::parse(page);
        VZRuleSet rules;
        const auto items = rules.listItems("//div[@class='item']", document.get());
        QCOMPARE(items.size(), size_t(100));
        // Checked on the fresh budget, to show that the cheap rule works and fails later only
        // because the budget is gone.
        QCOMPARE(rules.evaluate("a/@href", items.front(), page), QString("/t0"));
        for (const VZHtmlNode& item : items)
            rules.evaluate(rule, item, page);
        QVERIFY(rules.budget().isSpent());
        QCOMPARE(rules.evaluate(rule, items.back(), page), QString(""));
        QCOMPARE(rules.evaluate("a/@href", items.back(), page), QString(""));

        // The next page starts afresh.
        const QString other = "<html><body><div class='item'><a href='/next'>x</a></div></body></html>";
        const auto next = VZHtmlDocument::parse(other);
        // The same VZRuleSet, already spent on the previous page, gets a full budget for this new
        // document.
        QCOMPARE(rules.evaluate("//a/@href", next.get(), other), QString("/next"));
    }

    void manyItemsReadingTheWholePageEndWithWhatTheyHave_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("itemText");
        // These items have no text, so string(/) is empty, yet building it still visits every
        // element of all 20,000 items.
        QTest::newRow("string of the page") << "a[not(contains(string(/),'zzz'))]/@href" << QString();
        QTest::newRow("the page as an argument") << "a[string-length(/) = 0]/@href" << QString();
        QTest::newRow("the page normalised") << "a[normalize-space(/) = '']/@href" << QString();
        // Comparisons and conversions that libxml2 takes for one step each, however much of the
        // page they read; each holds at every item.
        const QString words(40, u'w');
        // With 40 w's per item, the page's string is 800,000 characters. / != / is false, / > 0
        // and sum(/) = 1 compare NaN, and id(/) and lang(/) find nothing. Each not(...) therefore
        // holds, and every item would yield its href.
        QTest::newRow("the page compared with itself") << "a[not(/ != /)]/@href" << words;
        QTest::newRow("the page compared with a number") << "a[not(/ > 0)]/@href" << words;
        QTest::newRow("the page's sum") << "a[not(sum(/) = 1)]/@href" << words;
        QTest::newRow("the page as identifiers") << "a[not(id(/))]/@href" << words;
        QTest::newRow("the page as a language") << "a[not(lang(/))]/@href" << words;
        QTest::newRow("the page as a number") << "a[not((/)*1 = 1)]/@href" << words;
    }

    void manyItemsReadingTheWholePageEndWithWhatTheyHave()
    {
        // 20,000 items, of elements and no text (the whole page's string is empty, but each item
        // reading it walks every node of the page) or with a little text. The page's budget ends
        // it early, and the items read before keep their values.
        QFETCH(QString, rule);
        QFETCH(QString, itemText);
        QString page = "<html><body>";
        for (int i = 0; i < 20000; ++i)
            page += "<div class='item'><a href='/t" + QString::number(i) + "'><img src='/c.jpg'>" + itemText
                + "</a><span></span></div>";
        page += "</body></html>";
        const auto document = VZHtmlDocument::parse(page);
        VZRuleSet rules;
        const auto items = rules.listItems("//div[@class='item']", document.get());
        QCOMPARE(items.size(), size_t(20000));
        // Counts leading items with a value. These must be /t0, /t1 and so on, in order, and the
        // first empty value marks where the budget ran out.
        qsizetype valued = 0;
        for (const VZHtmlNode& item : items) {
            const QString value = rules.evaluate(rule, item, page);
            if (value.isEmpty())
                break;
            QCOMPARE(value, "/t" + QString::number(valued));
            ++valued;
        }
        QVERIFY(valued > 0);
        // Fewer than 2,000 of the 20,000 items may be read before the budget stops them.
        QVERIFY2(valued < 20000 / 10, qPrintable(QString::number(valued)));
        QVERIFY(rules.budget().isSpent());
        QCOMPARE(rules.evaluate(rule, items.back(), page), QString(""));
    }

    void walkThatBuildsNothingEndsAtTheTimeAllowance()
    {
        // Every item compares the whole page, of elements only, with itself: libxml2 walks the
        // page for each without a step counted or a string built. The processor time ends it.
        QString page = "<html><body>";
        for (int i = 0; i < 20000; ++i)
            page += "<div><a href='/t" + QString::number(i) + "'><img src='/c.jpg'></a><span></span></div>";
        page += "</body></html>";
        const auto document = VZHtmlDocument::parse(page);
        // Evaluated directly on the compiled expression with an explicit budget, without
        // VZRuleSet, so a stopped evaluation shows up as a null object.
        VZXPathCompExpr expr(VZCompileXPath("//a[/ != /]"));
        VZRuleBudget budget(VZRuleBudget::kPageOperations, 1'000'000);
        QVERIFY(!VZXPathObject(document->evaluate(expr.get(), document->rootElement().node(), &budget)));
        QVERIFY(budget.isSpent());
        // A rule of the same page that walks it once stays well within a page's allowance.
        VZRuleBudget fresh;
        VZXPathCompExpr cheap(VZCompileXPath("//a[1]/@href"));
        VZXPathObject found(document->evaluate(cheap.get(), document->rootElement().node(), &fresh));
        // //a[1] picks the first a of each parent, and each div holds one, so all 20,000 anchors
        // come back within a default budget.
        QVERIFY(found && found->nodesetval && found->nodesetval->nodeNr == 20000);
    }

    void ampersandsDecodeAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // An ampersand with no entity name after it is copied as text, and the &amp; after a
        // million of them must still be found and decoded.
        const QString many(1000000, u'&');
        QTest::newRow("a million ampersands") << many << many;
        QTest::newRow("a reference after them") << many + "&amp;" << many + "&";
        // With 40 letters before the semicolon, the text stays as it is. In the next row, the 20
        // zeros do not stop &#x…41; from decoding to A, which is code 0x41.
        QTest::newRow("a semicolon out of reach") << "&" + QString(40, u'a') + ";"
                                                  << "&" + QString(40, u'a') + ";";
        QTest::newRow("leading zeros within reach") << "&#x" + QString(20, u'0') + "41;"
                                                    << "A";
    }

    void ampersandsDecodeAsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(VZHTMLText::stringByDecodingHTMLEntities(text), decoded);
        // Plain-text conversion ends the paragraph with one space, hence decoded + " ".
        QCOMPARE(VZHTMLText::stringByConvertingHTMLToPlainText("<p>" + text + "</p>"), decoded + " ");
    }

    void numberedListsAreBounded_data()
    {
        QTest::addColumn<int>("recipe");
        QTest::addColumn<QString>("templateText");
        QTest::newRow("numbered template, long template") << 2 << QString(100 * 1024, u'x') + "{n}";
        QTest::newRow("numbered template, 1 MB template") << 2 << QString(1024 * 1024, u'x') + "{n}";
        QTest::newRow("count and first image, long address") << 1 << QString(100 * 1024, u'x') + "/1.jpg";
        QTest::newRow("list text, long prefix") << 3 << QString();
    }

    void numberedListsAreBounded()
    {
        QFETCH(int, recipe);
        QFETCH(QString, templateText);
        // The page claims 999999999 images.
        const QString page = "<html><body><div id='t'>" + templateText
            + "</div><span id='s'>1</span><span id='e'>999999999</span><div id='l'>"
            + QStringLiteral("a,").repeated(100000) + "</div></body></html>";
        const auto document = VZHtmlDocument::parse(page);
        VZContentColumn column;
        VZContentParser& parser = *column.vzparser;
        parser.vzparserType = recipe;
        // Recipe 3 splits the list div's text on ','; recipes 1 and 2 read the template div
        // together with the count and number rules.
        parser.vzimg_Url = recipe == 3 ? "//div[@id='l']" : "//div[@id='t']";
        parser.vzcount = "//span[@id='e']";
        parser.vzstart_Num = "//span[@id='s']";
        parser.vzend_Num = "//span[@id='e']";
        parser.vzseparate_Str = recipe == 3 ? "," : "{n}";
        if (recipe == 3)
            column.vzprefix_Url = QString(64 * 1024, u'h');
        const QStringList list = VZContentRecipes::fromHtml(document.get(), page, column, false);
        QVERIFY(!list.isEmpty());
        QVERIFY(list.size() <= VZContentRecipes::kMaxGeneratedImages || recipe == 3);
        QVERIFY(characters(list) <= VZContentRecipes::kMaxListCharacters);
    }

    void listWithoutRequestIsBounded_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<qint64>("count");
        QTest::newRow("1 MB rule") << "P/" << QString(1024 * 1024, u'r') + "$$" << qint64(999999999);
        QTest::newRow("numbered .webp, many numbers") << "@.webp" << QString() << qint64(999999999);
        QTest::newRow("ordinary") << "P/"
                                  << "c/$$.jpg" << qint64(3);
    }

    void listWithoutRequestIsBounded()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, rule);
        QFETCH(qint64, count);
        VZConfig config;
        config.vzcontent_Colum = std::make_shared<VZContentColumn>();
        config.vzcontent_Colum->vzprefix_Url = prefix;
        VZChapterModel chapter;
        chapter.vzstart_Num = 1;
        chapter.vzend_Num = count;
        chapter.vzrule = rule;
        chapter.vzconfigUrl = "C/";
        // In the ordinary row, $$ is replaced by each number from 1 to 3 and the prefix P/ is
        // added, giving P/c/1.jpg to P/c/3.jpg; vzconfigUrl does not appear in the result.
        const QStringList list = VZNetWork::VZ_Class_NoRequestImageList(chapter, config);
        QVERIFY(!list.isEmpty());
        // The cap is the smaller of the requested count and kMaxGeneratedImages, so the ordinary
        // row may give no more than 3 entries.
        QVERIFY(list.size() <= std::min<qint64>(count, VZContentRecipes::kMaxGeneratedImages));
        QVERIFY(characters(list) <= VZContentRecipes::kMaxListCharacters);
        if (count == 3)
            QCOMPARE(list, (QStringList { "P/c/1.jpg", "P/c/2.jpg", "P/c/3.jpg" }));
    }
};

QTEST_GUILESS_MAIN(tst_hostile_pages)
#include "tst_hostile_pages.moc"

/*
 * Pins the rule language the engine uses to pull values from HTML and JSON pages. A rule is an
 * XPath, optionally followed by #index to pick one match, or by &pattern and #group to run a
 * regular expression over the matched node's raw text or, with an empty XPath, over the whole page
 * text. VZRuleEvaluator gives one-shot answers, and VZRuleSet must give the same answers while
 * reusing page-wide results across list items. Both must return an empty rather than a null string
 * on every failure. Further tables cover list splitting, node lookup, evaluation limits, JSON
 * walking and parsing, page preparation with charset and cut markers, and integer reading.
 */
#include "engine/VZHtmlDocument.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

QByteArray fixtureBytes(const QString& name)
{
    // KESTRELLE_FIXTURES_DIR is a string-literal macro, so it joins "/rules/" at compile time; a
    // missing fixture aborts the whole run.
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/rules/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QString fixture(const QString& name)
{
    return QString::fromUtf8(fixtureBytes(name));
}

// The context of a row: the document itself when contextXPath is empty, else that match.
struct Page {
    // The text is kept beside its parse because page-wide patterns, those with an empty XPath
    // before &, read the text rather than the document.
    QString text;
    std::shared_ptr<VZHtmlDocument> document;
};

Page page(const QString& name)
{
    // The document is filled in after construction because it is parsed from p.text, the field set
    // just before.
    Page p { fixture(name), nullptr };
    p.document = VZHtmlDocument::parse(p.text);
    return p;
}

} // namespace

class tst_rule_evaluator : public QObject {
    Q_OBJECT
private slots:
    void evaluate_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("context"); // XPath of the element; empty: the document evaluator
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("expected");

        // li1 picks the first li anywhere in the page, li2 the second li of the list with class
        // list; rows evaluated against them test relative rules.
        const QString li1 = "//li[1]";
        const QString li2 = "//ul[@class='list']/li[2]";
        // A null rule and an empty rule both give the empty string, not null, as evaluate checks.
        QTest::newRow("nil rule") << "list.html"
                                  << "" << QString() << "";
        QTest::newRow("empty rule") << "list.html"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("plain, document") << "list.html"
                                         << ""
                                         << "//title"
                                         << "Rules & lists";
        QTest::newRow("relative to root element") << "list.html"
                                                  << ""
                                                  << "body/div[@id='hot']/a"
                                                  << "Hot One";
        // Plain element text is converted: the raw "  One   Piece &amp; Friends " of the
        // unconverted-subject row loses its surrounding and repeated spaces and has &amp; decoded
        // to &.
        QTest::newRow("doubly escaped ampersand, spaces dropped") << "list.html" << li1 << "h3/a"
                                                                  << "One Piece & Friends";
        QTest::newRow("attribute value") << "list.html" << li1 << "a/img/@data-src"
                                         << "/covers/101.jpg";
        QTest::newRow("text node") << "list.html" << li1 << "span/text()"
                                   << "A";
        QTest::newRow("element, // searches the whole page") << "list.html" << li1 << "//div[@id='hot']/a"
                                                             << "Hot One";
        // Relative rules stay inside the context element, so #1 asks for a second span under li2
        // and finds none.
        QTest::newRow("element, relative stays below") << "list.html" << li2 << "span#1"
                                                       << "";
        // Indexes count from zero: #0 is the first match and #2 the third.
        QTest::newRow("index 2 is the third match") << "list.html" << li1 << "span#2"
                                                    << "C";
        QTest::newRow("index beyond the matches") << "list.html" << li1 << "span#3"
                                                  << "";
        QTest::newRow("negative index") << "list.html" << li1 << "span#-1"
                                        << "";
        // A # with no number falls back to the first match, the same as #0.
        QTest::newRow("index without number") << "list.html" << li1 << "span#"
                                              << "A";
        // The pattern runs on the text of the node the XPath matched; group 1 captures the digits
        // after 第.
        QTest::newRow("pattern, group 1 of the node's text")
            << "list.html" << li1 << "p[@class='update']&第 (\\d+) 话#1"
            << "1002";
        QTest::newRow("pattern, no group: whole match") << "list.html" << li2 << "p[@class='update']&\\d+"
                                                        << "7";
        // An empty group number after # gives the whole match, here 第 7.
        QTest::newRow("pattern, empty group number") << "list.html" << li2 << "p&第 \\d+#"
                                                     << "第 7";
        // The # inside the XPath's quoted value is not taken as an index mark; only the # after
        // the pattern counts.
        QTest::newRow("pattern, XPath with #") << "list.html"
                                               << ""
                                               << "//a[@href!='#']/@href&/hot/(\\d)#1"
                                               << "1";
        QTest::newRow("pattern subject is unconverted") << "list.html" << li1 << "h3/a&^(.*)$#1"
                                                        << "  One   Piece &amp; Friends ";
        // An empty XPath before & makes the whole page text the subject, even when the context is
        // an element.
        QTest::newRow("pattern, empty XPath: whole page from an element")
            << "list.html" << li2 << "&\"total\": (\\d+)#1"
            << "42";
        // These rows fix the pattern options: . also matches line feeds, matching is
        // case-sensitive, and ^ anchors at the start of the whole subject rather than of each
        // line.
        QTest::newRow("dot matches line feeds") << "list.html"
                                                << ""
                                                << "&42,.\"id\": \"(\\w+)\"#1"
                                                << "abc";
        QTest::newRow("case-sensitive") << "list.html"
                                        << ""
                                        << "&TOTAL"
                                        << "";
        QTest::newRow("^ anchors at the subject start") << "list.html"
                                                        << ""
                                                        << "&^\"total\""
                                                        << "";
        // A rule ending in & with nothing after it, or with only #1, has no pattern and gives the
        // empty string rather than the node text.
        QTest::newRow("pattern absent") << "list.html"
                                        << ""
                                        << "//title&"
                                        << "";
        QTest::newRow("pattern empty") << "list.html"
                                       << ""
                                       << "//title&#1"
                                       << "";
        // When the XPath part matches nothing, the pattern is not retried on the page text.
        QTest::newRow("XPath without match, page would match") << "list.html"
                                                               << ""
                                                               << "//nothing&total"
                                                               << "";
        QTest::newRow("invalid pattern") << "list.html"
                                         << ""
                                         << "//title&("
                                         << "";
        // Asking for a group the pattern does not have, or for one that took no part in the match,
        // gives the empty string rather than an error.
        QTest::newRow("group beyond the pattern's") << "list.html"
                                                    << ""
                                                    << "//title&(R)ules#2"
                                                    << "";
        QTest::newRow("group that took no part") << "list.html"
                                                 << ""
                                                 << "//title&(x)?Rules#1"
                                                 << "";
        // XPath results that are numbers, such as count(...), are not turned into text.
        QTest::newRow("not a node set") << "list.html"
                                        << ""
                                        << "count(//li)"
                                        << "";
        QTest::newRow("invalid XPath") << "list.html"
                                       << ""
                                       << "//li["
                                       << "";
        // The fixture declares gbk; the expected Chinese shows the text was decoded by that
        // declaration.
        QTest::newRow("declared gbk, decoded text keeps Chinese") << "gbk_meta.html"
                                                                  << ""
                                                                  << "//h1"
                                                                  << "斗破苍穹";
        QTest::newRow("declared gbk, pattern") << "gbk_meta.html"
                                               << ""
                                               << "//p[@class='author']&作者：(.+)#1"
                                               << "天蚕土豆";
    }
    void evaluate()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, context);
        QFETCH(QString, rule);
        QFETCH(QString, expected);
        // Parsed afresh for every row, so no row sees another row's document.
        const Page p = page(fixture);
        QVERIFY(p.document);
        QString value;
        if (context.isEmpty()) {
            value = VZRuleEvaluator::xpathStr(rule, p.document.get(), p.text);
        } else {
            // The first match of the context XPath becomes the element, and the row goes through
            // the element overload.
            const VZHtmlNode element = p.document->firstChildWithXPath(context, 0);
            QVERIFY(!element.isNull());
            value = VZRuleEvaluator::xpathStr(rule, element, p.text);
        }
        // Checked apart from the value: every outcome, failures included, must be a non-null
        // string.
        QVERIFY(!value.isNull());
        QCOMPARE(value, expected);
    }

    void missingDocumentOrElement()
    {
        const QString text = fixture("list.html");
        // With no document the result is still the empty, non-null string.
        QCOMPARE(VZRuleEvaluator::xpathStr("//title", nullptr, text), QString(""));
        QVERIFY(!VZRuleEvaluator::xpathStr("//title", nullptr, text).isNull());
        QCOMPARE(VZRuleEvaluator::xpathStr("//title", VZHtmlNode(), text), QString(""));
        // The page-text pattern needs neither.
        QCOMPARE(VZRuleEvaluator::xpathStr("&\"id\": \"(\\w+)\"#1", VZHtmlNode(), text), QString("abc"));
        // Parsing a null string yields no document at all.
        QVERIFY(!VZHtmlDocument::parse(QString()));
    }

    // A rule set reuses page-wide values across items: the values must stay those of the
    // one-shot evaluator, item by item, also when the set moves on to another page.
    void ruleSetAgreesWithOneShotEvaluation()
    {
        // The rules mix context-free paths that a set may reuse across items, rules tied to the
        // item such as h3/a, current() and a union with a relative path, page-wide patterns,
        // indexed matches and a null rule.
        const QStringList rules { "h3/a", "//div[@id='hot']/a", "/html/head/title", "span#1", "//span#3",
            "&\"total\": (\\d+)#1", "//script&\"id\": \"(\\w+)\"#1", "a/img/@data-src&/covers/(\\d+)#1",
            "//li[1]/h3/a", "(//h3)[1]/a", "//h3/a | h3/a", "//li[h3/a = current()]", QString() };
        VZRuleSet set;
        // list.html comes twice with gbk_meta.html between, each parsed anew, so values reused on
        // one page must not leak into the next.
        for (const QString& name : { QString("list.html"), QString("gbk_meta.html"), QString("list.html") }) {
            const Page p = page(name);
            const std::vector<VZHtmlNode> items
                = set.listItems("//li$//div[@class='book']", p.document.get());
            QVERIFY(!items.empty());
            for (const VZHtmlNode& item : items) {
                for (const QString& rule : rules) {
                    QCOMPARE(set.evaluate(rule, item, p.text), VZRuleEvaluator::xpathStr(rule, item, p.text));
                    QCOMPARE(set.evaluate(rule, p.document.get(), p.text),
                        VZRuleEvaluator::xpathStr(rule, p.document.get(), p.text));
                }
            }
        }
    }

    // List pages are parsed on worker threads, several at a time.
    void parsesOnSeveralThreadsAtOnce()
    {
        const QString text = fixture("list.html");
        // Includes the invalid //li[ so that error handling also runs on every thread.
        const QStringList rules { "h3/a", "//title", "a/img/@data-src&(\\d+)#1", "&\"id\": \"(\\w+)\"#1",
            "//li[" };
        // Each call parses its own document and builds its own set, so the threads share only the
        // page text and the rule list.
        const auto valuesOf = [&] {
            const auto document = VZHtmlDocument::parse(text);
            VZRuleSet set;
            QStringList values;
            for (const VZHtmlNode& item : set.listItems("//li", document.get()))
                for (const QString& rule : rules)
                    values << set.evaluate(rule, item, text);
            return values;
        };
        // Reference values come from a single-threaded run before any worker starts.
        const QStringList expected = valuesOf();
        std::atomic<int> mismatches = 0;
        std::vector<std::thread> threads;
        // Four threads each repeat the whole parse 50 times, 200 runs in all, counting every
        // result that differs from the reference.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    if (valuesOf() != expected)
                        ++mismatches;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }

    // Free means the path does not depend on the context node. A leading / or // qualifies, even
    // with operators or | inside predicates or quotes. A relative start, a parenthesised first
    // step, a top-level comparison, a union with a relative path, a $ variable or unbalanced
    // brackets do not.
    void contextFree_data()
    {
        QTest::addColumn<QString>("xpath");
        QTest::addColumn<bool>("free");
        QTest::newRow("descendant") << "//div/a" << true;
        QTest::newRow("absolute") << "/html/body" << true;
        QTest::newRow("predicate with operators") << "//a[@x = 'a | b' and position() > 1]" << true;
        QTest::newRow("function step") << "//a/text()" << true;
        QTest::newRow("parenthesised step") << "(//h3)[1]" << false;
        QTest::newRow("relative") << "h3/a" << false;
        QTest::newRow("self-relative descendant") << ".//a" << false;
        QTest::newRow("union with relative") << "//a | b" << false;
        QTest::newRow("comparison") << "//a = ." << false;
        QTest::newRow("variable") << "//a[1]$x" << false;
        QTest::newRow("unbalanced") << "//a[" << false;
    }
    void contextFree()
    {
        QFETCH(QString, xpath);
        QFETCH(bool, free);
        QCOMPARE(VZRuleSet::isContextFree(xpath), free);
    }

    void listItems_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QStringList>("names");
        // Each item is named by the digits of its cover's data-src, so the expected lists read as
        // cover numbers in match order.
        QTest::newRow("one XPath") << "//ul[@class='list']/li" << true << QStringList { "101", "102" };
        // Alternatives joined by $ are evaluated in turn and their matches concatenated in rule
        // order, not in document order.
        QTest::newRow("alternatives in turn")
            << "//ul[@class='more']/li$//ul[@class='list']/li" << true << QStringList { "201", "101", "102" };
        // An item matched by two alternatives appears once for each of them.
        QTest::newRow("duplicates kept")
            << "//li[1]$//ul[@class='list']/li" << true << QStringList { "101", "201", "101", "102" };
        QTest::newRow("alternative matching nothing")
            << "//ol$//ul[@class='more']/li" << true << QStringList { "201" };
        // With split false the whole text, $ included, is one XPath, which matches nothing here.
        QTest::newRow("unsplit rule is one XPath")
            << "//ul[@class='more']/li$//ol" << false << QStringList {};
        QTest::newRow("empty") << "" << true << QStringList {};
    }
    void listItems()
    {
        QFETCH(QString, rule);
        QFETCH(bool, split);
        QFETCH(QStringList, names);
        const Page p = page("list.html");
        QStringList found;
        for (const VZHtmlNode& item : VZRuleEvaluator::listItems(rule, p.document.get(), split))
            found << VZRuleEvaluator::xpathStr("a/img/@data-src&(\\d+)#1", item, p.text);
        QCOMPARE(found, names);
    }

    void firstChildWithXPath_data()
    {
        QTest::addColumn<QString>("xpath");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("text"); // null: no node
        // Index 1 is the second match; attribute and text nodes can be returned as well as
        // elements.
        QTest::newRow("second match") << "//h3/a" << qint64(1) << "SecondTitle";
        QTest::newRow("attribute node") << "//img/@data-src" << qint64(2) << "/covers/201.jpg";
        QTest::newRow("text node") << "//span/text()" << qint64(3) << "D";
        // An index past the last match or below zero gives a null node, as does an XPath whose
        // result is a number or a boolean rather than a node set.
        QTest::newRow("beyond") << "//h3/a" << qint64(3) << QString();
        QTest::newRow("negative") << "//h3/a" << qint64(-1) << QString();
        QTest::newRow("number result") << "count(//h3)" << qint64(0) << QString();
        QTest::newRow("boolean result") << "boolean(//h3)" << qint64(0) << QString();
    }
    void firstChildWithXPath()
    {
        QFETCH(QString, xpath);
        QFETCH(qint64, index);
        QFETCH(QString, text);
        const Page p = page("list.html");
        const VZHtmlNode node = p.document->firstChildWithXPath(xpath, index);
        QCOMPARE(node.isNull(), text.isNull());
        if (!text.isNull())
            QCOMPARE(node.text(), text);
    }

    void pathologicalPatternGivesEmptyText()
    {
        // 64 letters a, then c: for (a+)+b there are 2^63 ways to split the run of a before
        // failure is certain, and the expected result is empty; (a+)+c matches at once and returns
        // the whole subject.
        const QString subject = QString(64, u'a') + u'c';
        QCOMPARE(VZRuleEvaluator::xpathStr("&(a+)+b", VZHtmlNode(), subject), QString(""));
        QCOMPARE(VZRuleEvaluator::xpathStr("&(a+)+c", VZHtmlNode(), subject), subject);
    }

    void expensiveXPathIsBounded()
    {
        QString html = "<html><body>";
        for (int i = 0; i < 6000; ++i)
            html += "<div>x</div>";
        html += "</body></html>";
        const auto document = VZHtmlDocument::parse(html);
        // Indexes count from zero, so #5999 is the last of the 6000 divs; a single linear walk of
        // this size stays within the limit.
        QCOMPARE(VZRuleEvaluator::xpathStr("//div#5999", document.get(), html), QString("x"));
        // Quadratic: every div counts all divs; stopped by the operation limit.
        QCOMPARE(VZRuleEvaluator::xpathStr("//div[count(//div) > 1]", document.get(), html), QString(""));
    }

    // Deep nesting, in the page or in the rule, must neither crash nor hang.
    void deepPageAndDeepRule()
    {
        // 100000 nested divs around one text.
        const QString html = QString("<div>").repeated(100000) + "deep" + QString("</div>").repeated(100000);
        const auto document = VZHtmlDocument::parse(html);
        QVERIFY(document);
        // These two results are not checked; the calls only have to return.
        VZRuleEvaluator::xpathStr("//div[not(div)]", document.get(), html);
        VZRuleEvaluator::xpathStr("count(//div//div)", document.get(), html);
        // A rule wrapped in 100000 parentheses and a pattern with 100000 unclosed groups must both
        // come back as the empty string.
        const QString rule = QString("(").repeated(100000) + "//div" + QString(")").repeated(100000);
        QCOMPARE(VZRuleEvaluator::xpathStr(rule, document.get(), html), QString(""));
        QCOMPARE(VZRuleEvaluator::xpathStr(
                     QString("&") + QString("(").repeated(100000) + "a", document.get(), html),
            QString(""));
    }

    void walkKeyPath_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("expected");
        // An empty path returns the root unchanged; the test swaps in {k: 1} as the root for this
        // row only.
        QTest::newRow("empty path: root") << QStringList {} << QJsonValue(QJsonObject { { "k", 1 } });
        QTest::newRow("object keys") << QStringList { "data", "total" } << QJsonValue(2);
        // Arrays are crossed through their first element: data.list is an array, and info.name is
        // read from its first entry.
        QTest::newRow("through an array by its first element")
            << QStringList { "data", "list", "info", "name" } << QJsonValue("甲");
        QTest::newRow("missing key stays missing")
            << QStringList { "data", "none", "list" } << QJsonValue(QJsonValue::Undefined);
        // A scalar reached before the path ends is returned as it is: total is 2, and x is
        // ignored.
        QTest::newRow("scalar stays") << QStringList { "data", "total", "x" } << QJsonValue(2);
        // An empty array has no first element to continue through, so the walk ends Undefined.
        QTest::newRow("empty array") << QStringList { "empty", "x" } << QJsonValue(QJsonValue::Undefined);
    }
    void walkKeyPath()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, expected);
        QJsonValue root = VZRuleEvaluator::parseJson(fixture("list.json").toUtf8());
        QVERIFY(root.isObject());
        QJsonObject object = root.toObject();
        // Inserted into the parsed fixture so that the empty-array row has an array to walk into.
        object.insert("empty", QJsonArray {});
        if (path.isEmpty())
            object = QJsonObject { { "k", 1 } };
        QCOMPARE(VZRuleEvaluator::walkKeyPath(object, path), expected);
    }

    void itemRecord_data()
    {
        QTest::addColumn<QJsonValue>("item");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QJsonValue>("expected");
        const QJsonObject item { { "info", QJsonObject { { "name", "甲" } } }, { "name", "outer" } };
        QTest::newRow("empty list: the item") << QJsonValue(item) << QStringList {} << QJsonValue(item);
        // Only the last key is looked up, and directly on the item: info, name yields the item's
        // own name, outer, not info.name.
        QTest::newRow("last key of the item itself")
            << QJsonValue(item) << QStringList { "info", "name" } << QJsonValue("outer");
        QTest::newRow("earlier keys ignored")
            << QJsonValue(item) << QStringList { "none", "info" } << QJsonValue(item.value("info"));
        QTest::newRow("missing") << QJsonValue(item) << QStringList { "none" }
                                 << QJsonValue(QJsonValue::Undefined);
        // An item that is not an object gives Undefined whatever the keys.
        QTest::newRow("item not an object")
            << QJsonValue(3) << QStringList { "x" } << QJsonValue(QJsonValue::Undefined);
    }
    void itemRecord()
    {
        QFETCH(QJsonValue, item);
        QFETCH(QStringList, keys);
        QFETCH(QJsonValue, expected);
        QCOMPARE(VZRuleEvaluator::itemRecord(item, keys), expected);
    }

    void parseJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fragment");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("object") << "{\"a\":1}" << false << QJsonValue(QJsonObject { { "a", 1 } });
        // Outside fragment mode only objects or arrays parse; a bare scalar or a truncated object
        // gives Undefined.
        QTest::newRow("scalar without markers") << "12" << false << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("broken") << "{\"a\":" << false << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("scalar fragment") << "12" << true << QJsonValue(12);
        QTest::newRow("text fragment") << " \"x\" " << true << QJsonValue("x");
        QTest::newRow("array fragment") << "[1]" << true << QJsonValue(QJsonArray { 1 });
        // Fragment mode takes exactly one JSON value of any kind, with surrounding spaces allowed.
        // Two values, nothing at all, or text such as 1],[2 that would become an array only once
        // wrapped in brackets all give Undefined.
        QTest::newRow("two values are no fragment") << "1,2" << true << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty fragment") << "" << true << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("bracket games") << "1],[2" << true << QJsonValue(QJsonValue::Undefined);
    }
    void parseJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, fragment);
        QFETCH(QJsonValue, expected);
        const QJsonValue value
            = fragment ? VZRuleEvaluator::parseJsonFragment(text) : VZRuleEvaluator::parseJson(text.toUtf8());
        QCOMPARE(value, expected);
    }

    void prepareHtml_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("title"); // first h1; null: no document
        // The bytes are GB18030 though the page declares gbk; decoding must still give 斗破苍穹, and
        // only the part between the markers remains.
        QTest::newRow("GB18030 bytes declaring gbk, cut") << "gb18030_page.html"
                                                          << "<!--list-->"
                                                          << "<!--end-->"
                                                          << "斗破苍穹";
        // A null begin marker leaves the page uncut, so the first h1 is a different one.
        QTest::newRow("uncut") << "gb18030_page.html" << QString() << ""
                               << "目录外";
        QTest::newRow("absent markers leave the page whole") << "gb18030_page.html"
                                                             << "<!--x-->"
                                                             << "<!--y-->"
                                                             << "目录外";
        QTest::newRow("UTF-8 page") << "list.html"
                                    << "<body>" << QString() << "";
    }
    void prepareHtml()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, title);
        const VZRuleEvaluator::HtmlPage page
            = VZRuleEvaluator::prepareHtml(fixtureBytes(fixture), begin, end);
        QVERIFY(page.document);
        QCOMPARE(VZRuleEvaluator::xpathStr("//h1", page.document.get(), page.text), title);
        // The begin marker does not survive a cut; it remains in the text only when no cut
        // happened, with a null begin or with markers absent from the page.
        QCOMPARE(page.text.contains("<!--list-->"), begin.isEmpty() || begin == "<!--x-->");
    }

    void prepareJson_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("walked"); // description of data.list.name
        // JSONP is cut between jsonp_cb( and ); so that the inner object parses; without markers
        // the whole answer is not JSON, and walking gives (null).
        QTest::newRow("JSONP cut by markers") << fixtureBytes("jsonp.js") << "jsonp_cb("
                                              << ");"
                                              << "甲";
        QTest::newRow("JSONP without markers")
            << fixtureBytes("jsonp.js") << QString() << QString() << "(null)";
        // A cut that leaves a bare scalar is still read, and the walk stops at the scalar, so 12
        // is reported.
        QTest::newRow("scalar between markers") << QByteArray("x=12;") << "x="
                                                << ";"
                                                << "12";
        QTest::newRow("scalar without markers") << QByteArray("12") << QString() << QString() << "(null)";
        // An empty begin, unlike a null one, counts as a marker, so the answer 12 is read as a
        // fragment.
        QTest::newRow("empty marker is a marker") << QByteArray("12") << "" << QString() << "12";
        // Invalid UTF-8 between the markers leaves nothing readable, described as (null).
        QTest::newRow("invalid UTF-8 with markers") << QByteArray("x=\xff;") << "x="
                                                    << ";"
                                                    << "(null)";
    }
    void prepareJson()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, walked);
        const QJsonValue root = VZRuleEvaluator::prepareJson(answer, begin, end);
        QCOMPARE(
            VZRuleEvaluator::jsonDescription(VZRuleEvaluator::walkKeyPath(root, { "data", "list", "name" })),
            walked);
    }

    void integerValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        // Leading spaces are skipped and reading stops at the first non-digit; a sign is honoured,
        // text without leading digits gives 0, and values too large for qint64 clamp to its
        // maximum.
        QTest::newRow("leading digits") << " 42abc" << qint64(42);
        QTest::newRow("sign") << "-3" << qint64(-3);
        QTest::newRow("no digits") << "x1" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("saturates") << "99999999999999999999999" << std::numeric_limits<qint64>::max();
    }
    void integerValue()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(VZRuleEvaluator::integerValue(text), value);
    }
};

QTEST_GUILESS_MAIN(tst_rule_evaluator)
#include "tst_rule_evaluator.moc"

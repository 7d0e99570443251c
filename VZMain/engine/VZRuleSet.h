#pragma once

#include "engine/VZHtmlDocument.h"
#include "engine/VZRuleBudget.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class VZRegex;

// The rules of one parse, each compiled once: every XPath and regular expression is compiled on
// first use and reused for every item of the page. A rule whose value cannot depend on the item
// (an absolute XPath such as "//..." or a pattern over the whole page) is evaluated once per page
// and its value reused for the other items. Values are those of the one-shot evaluator.
//
// Rule grammar, tested in this order:
//   null rule            -> the empty text
//   X&R#g (has "&")      -> regular expression R on the unconverted text of X's first match (on
//                           the page text when X is empty); capture group g (default 0)
//   X#n   (has "#")      -> text of X's n-th match (0-based), converted to plain text
//   X                    -> text of X's first match, converted to plain text
// Results are never null: anything missing yields the empty text.
//
// All the rule work on one page draws on one budget (VZRuleBudget); once it is spent, the
// page's remaining rules yield the empty text and its selections find nothing. A new page (another
// document or page text) starts a new budget.
//
// A rule set is used by one thread at a time, like the documents it evaluates.
class VZRuleSet {
public:
    using RuleId = int;

    VZRuleSet();
    ~VZRuleSet();
    VZRuleSet(const VZRuleSet&) = delete;
    VZRuleSet& operator=(const VZRuleSet&) = delete;

    // The same rule text always gives the same id.
    RuleId compile(const QString& rule);
    // True when the rule's value is the same for every item of one page.
    bool isPageWide(RuleId rule) const;

    // Document evaluator: the XPath context is the document's root element. document may be null.
    QString evaluate(RuleId rule, VZHtmlDocument* document, const QString& pageText);
    // Element evaluator: relative paths search below element, "//" paths the whole document.
    // pageText is the text of the whole page, not of the element.
    QString evaluate(RuleId rule, const VZHtmlNode& element, const QString& pageText);
    QString evaluate(const QString& rule, VZHtmlDocument* document, const QString& pageText);
    QString evaluate(const QString& rule, const VZHtmlNode& element, const QString& pageText);

    // All nodes xpath selects from context, in document order.
    std::vector<VZHtmlNode> select(const QString& xpath, const VZHtmlNode& context);
    // Items of a list rule: with splitAtDollar, the rule is alternatives joined by "$", and the
    // items are the matches of the first, then of the second...; duplicates are kept.
    std::vector<VZHtmlNode> listItems(
        const QString& listRule, VZHtmlDocument* document, bool splitAtDollar = true);
    // The index-th (0-based) match of xpath from context; null node when there is none.
    VZHtmlNode firstChildWithXPath(const QString& xpath, const VZHtmlNode& context, qint64 index);

    // True when xpath is one absolute location path, whose value does not depend on its context
    // node. Conservative: anything it cannot vouch for answers false.
    static bool isContextFree(const QString& xpath);

    // What is left of the current page's budget; tests and benchmarks read it.
    const VZRuleBudget& budget() const { return m_budget; }

private:
    struct Rule;
    xmlXPathCompExprPtr xpath(const QString& text);
    VZRegex* regex(const QString& pattern);
    QString evaluateAt(
        const Rule& rule, VZHtmlDocument* document, xmlNodePtr context, const QString& pageText);
    // The text of node, charged to the page's budget; empty once the budget was spent before.
    QString chargedText(xmlNodePtr node);
    QString evaluateMemo(RuleId id, VZHtmlDocument* document, xmlNodePtr context, const QString& pageText);
    // Forgets the memo and refills the budget when document or pageText is another page's.
    void enterPage(VZHtmlDocument* document, const QString& pageText);

    std::vector<Rule> m_rules;
    QHash<QString, RuleId> m_ruleIds;
    QHash<QString, std::shared_ptr<xmlXPathCompExpr>> m_xpaths;
    QHash<QString, std::shared_ptr<VZRegex>> m_regexes;

    // Values of page-wide rules for the page below; the references keep both alive, so their
    // addresses identify the page.
    std::shared_ptr<VZHtmlDocument> m_memoDocument;
    QString m_memoPageText;
    std::vector<std::optional<QString>> m_memo;
    VZRuleBudget m_budget;
};

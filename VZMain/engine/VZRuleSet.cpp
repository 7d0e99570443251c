/*
 * Compiles rule strings into Rule records once, caching compiled XPath expressions and regular
 * expressions by their text so each is built one time per rule set. compile assigns ids in order
 * and grows the memo in step, so one RuleId indexes both m_rules and m_memo. Each evaluate goes
 * through evaluateMemo, which first calls enterPage to clear stored values and refill the budget
 * when the page changed, then reuses a page-wide rule's stored value or runs evaluateAt afresh.
 * Every XPath evaluation and text read is charged to the one budget, including those of select and
 * firstChildWithXPath.
 */
#include "engine/VZRuleSet.h"

#include "engine/VZHTMLText.h"
#include "engine/VZRegex.h"
#include "engine/VZRuleEvaluator.h"

struct VZRuleSet::Rule {
    // Form is chosen by compile from the rule text; xpath and regex are borrowed from the rule
    // set's caches.
    enum Form { Nothing, Pattern, Index, Plain };
    Form form = Nothing;
    QString xpathText;
    xmlXPathCompExprPtr xpath = nullptr; // owned by m_xpaths
    VZRegex* regex = nullptr; // owned by m_regexes; null for an absent, empty or invalid pattern
    qint64 group = 0;
    // group is used only by Pattern rules and index only by Index rules; a negative index,
    // possible from a "-" suffix, makes nodeAt find nothing.
    qint64 index = 0;
    // Set when the value cannot vary with the context element, which lets evaluateMemo store it
    // once per page.
    bool pageWide = false;
};

namespace {

const QString& emptyText()
{
    // One static instance lets every empty result share a non-null string.
    static const QString empty = QStringLiteral("");
    return empty;
}

QString nonNull(QString text)
{
    // Turns a null result of conversion or matching into the empty text.
    return text.isNull() ? emptyText() : text;
}

// The first node of a result, or the index-th; null when the result is no node set or too short.
xmlNodePtr nodeAt(xmlXPathObjectPtr result, qint64 index)
{
    if (!result || result->type != XPATH_NODESET || !result->nodesetval || index < 0)
        return nullptr;
    if (index >= result->nodesetval->nodeNr)
        return nullptr;
    return result->nodesetval->nodeTab[index];
}

} // namespace

VZRuleSet::VZRuleSet() = default;
VZRuleSet::~VZRuleSet() = default;

bool VZRuleSet::isContextFree(const QString& xpath)
{
    // Only a path starting with '/' can ignore its context node; relative paths and "." depend on
    // it.
    if (!xpath.startsWith(u'/'))
        return false;
    int brackets = 0;
    int parentheses = 0;
    QChar quote;
    for (QChar c : xpath) {
        // Inside a quoted literal every character is skipped until the same quote closes it, so
        // brackets or operators in a string do not count.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            continue;
        case '[':
            ++brackets;
            continue;
        case ']':
            // A closer with no opener cannot be vouched for, so it answers false at once.
            if (--brackets < 0)
                return false;
            continue;
        case '(':
            ++parentheses;
            continue;
        case ')':
            if (--parentheses < 0)
                return false;
            continue;
        default:
            break;
        }
        if (brackets > 0 || parentheses > 0)
            continue; // predicates are evaluated against the step's own nodes
        // Outside predicates only the characters of location steps may appear: an operator, a
        // union, a variable or white space could bring the context node back in.
        const char16_t u = c.unicode();
        // Example: //div[@class='a b']/text() passes, since the quote and space sit inside a
        // predicate and the call's parentheses are counted; /a | /b fails at the first space.
        const bool stepCharacter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '/' || u == ':' || u == '@' || u == '*' || u == '.' || u == '-' || u == '_' || u > 127;
        // Non-ASCII characters count as name characters, except non-ASCII white space, which is
        // rejected like ASCII white space.
        if (!stepCharacter || (u > 127 && c.isSpace()))
            return false;
    }
    // An unclosed bracket, parenthesis or quote answers false.
    return brackets == 0 && parentheses == 0 && quote.isNull();
}

xmlXPathCompExprPtr VZRuleSet::xpath(const QString& text)
{
    auto it = m_xpaths.find(text);
    // The compiled result is cached whatever it is, so each XPath text is compiled at most once
    // per rule set.
    if (it == m_xpaths.end())
        it = m_xpaths.insert(
            text, std::shared_ptr<xmlXPathCompExpr>(VZCompileXPath(text), VZXPathCompExprDeleter()));
    return it.value().get();
}

VZRegex* VZRuleSet::regex(const QString& pattern)
{
    auto it = m_regexes.find(pattern);
    if (it == m_regexes.end())
        it = m_regexes.insert(pattern, std::make_shared<VZRegex>(pattern));
    // An invalid pattern stays cached so it is not recompiled, but callers get null, which makes
    // its Pattern rule yield the empty text.
    return it.value()->isValid() ? it.value().get() : nullptr;
}

VZRuleSet::RuleId VZRuleSet::compile(const QString& ruleText)
{
    // A null rule and an empty one are kept apart: the first yields nothing at all.
    const QString key = ruleText.isNull() ? QStringLiteral("\x01null") : ruleText;
    // Lookup by text makes compile idempotent: a repeated rule returns its first id without
    // touching any cache.
    const auto known = m_ruleIds.constFind(key);
    if (known != m_ruleIds.constEnd())
        return known.value();

    Rule rule;
    if (ruleText.isNull()) {
        rule.form = Rule::Nothing;
    } else if (ruleText.contains(u'&')) {
        rule.form = Rule::Pattern;
        const QStringList parts = ruleText.split(u'&');
        rule.xpathText = parts.value(0);
        if (parts.size() > 1) {
            const QStringList patternParts = parts.at(1).split(u'#');
            const QString pattern = patternParts.value(0);
            rule.group = patternParts.size() > 1 ? VZRuleEvaluator::integerValue(patternParts.at(1)) : 0;
            if (!pattern.isEmpty())
                rule.regex = regex(pattern);
        }
        // An empty path means the pattern runs on the page text, which no element changes, so that
        // rule is page-wide too.
        rule.pageWide = rule.xpathText.isEmpty() || isContextFree(rule.xpathText);
    } else if (ruleText.contains(u'#')) {
        rule.form = Rule::Index;
        const QStringList parts = ruleText.split(u'#');
        rule.xpathText = parts.value(0);
        // Example: //li#2 takes the third match; a non-numeric suffix reads as 0, the first match.
        rule.index = parts.size() > 1 ? VZRuleEvaluator::integerValue(parts.at(1)) : 0;
        rule.pageWide = isContextFree(rule.xpathText);
    } else {
        rule.form = Rule::Plain;
        rule.xpathText = ruleText;
        rule.pageWide = isContextFree(rule.xpathText);
    }
    // Only a non-empty path is compiled; Nothing rules and empty paths keep a null expression.
    if (rule.form != Rule::Nothing && !rule.xpathText.isEmpty())
        rule.xpath = xpath(rule.xpathText);

    // The id is the position in m_rules, and m_memo gets a matching empty slot, keeping both
    // vectors the same length.
    const RuleId id = RuleId(m_rules.size());
    m_rules.push_back(rule);
    m_memo.emplace_back();
    m_ruleIds.insert(key, id);
    return id;
}

bool VZRuleSet::isPageWide(RuleId rule) const
{
    // An id outside the range, such as one from another rule set, answers false instead of reading
    // past the end.
    return rule >= 0 && rule < RuleId(m_rules.size()) && m_rules[rule].pageWide;
}

QString VZRuleSet::evaluateAt(
    const Rule& rule, VZHtmlDocument* document, xmlNodePtr context, const QString& pageText)
{
    switch (rule.form) {
    case Rule::Nothing:
        return emptyText();
    case Rule::Pattern: {
        // A missing or invalid pattern gives the empty text without evaluating anything or
        // spending budget.
        if (!rule.regex)
            return emptyText();
        QString subject;
        // With no path the expression runs on the whole page text, so it works even with a null
        // document.
        if (rule.xpathText.isEmpty()) {
            subject = pageText;
        } else if (document && context) {
            VZXPathObject result(document->evaluate(rule.xpath, context, &m_budget));
            // Pattern rules take the raw node text, without the plain-text conversion the other
            // forms apply.
            subject = chargedText(nodeAt(result.get(), 0));
        }
        if (subject.isEmpty())
            return emptyText();
        return nonNull(rule.regex->firstMatchGroup(subject, rule.group, &m_budget));
    }
    case Rule::Index:
    case Rule::Plain: {
        if (!document || !context)
            return emptyText();
        VZXPathObject result(document->evaluate(rule.xpath, context, &m_budget));
        // Index rules use their stored 0-based position; Plain rules always take the first node.
        const QString text = chargedText(nodeAt(result.get(), rule.form == Rule::Index ? rule.index : 0));
        if (text.isEmpty())
            return emptyText();
        // The conversion walks the text once more.
        m_budget.spend(text.size() * VZRuleBudget::kOperationsPerTextCharacter);
        return nonNull(VZHTMLText::stringByConvertingHTMLToPlainText(text));
    }
    }
    return emptyText();
}

QString VZRuleSet::chargedText(xmlNodePtr node)
{
    if (!node || m_budget.isSpent())
        return QString();
    // Read in full even when it spends the rest of the budget (a chapter's one long text); the
    // rules after it on this page then yield nothing.
    const QString text = VZNodeText(node);
    // Cost grows with length: a 1000-character text spends 1000 times kOperationsPerTextCharacter.
    m_budget.spend(text.size() * VZRuleBudget::kOperationsPerTextCharacter);
    return text;
}

QString VZRuleSet::evaluateMemo(
    RuleId id, VZHtmlDocument* document, xmlNodePtr context, const QString& pageText)
{
    // An unknown id yields the empty text.
    if (id < 0 || id >= RuleId(m_rules.size()))
        return emptyText();
    const Rule& rule = m_rules[id];
    // enterPage runs before the memo is read, so a value stored for an earlier page is never
    // returned for a new one.
    enterPage(document, pageText);
    // Only a Pattern rule with an empty path can run without a node; every other form needs both
    // document and context.
    const bool needsNode = !(rule.form == Rule::Pattern && rule.xpathText.isEmpty());
    // A page-wide rule called without the node it needs is evaluated but not stored, so a later
    // call that has the node still computes a real value.
    if (!rule.pageWide || (needsNode && (!document || !context)))
        return evaluateAt(rule, document, context, pageText);

    std::optional<QString>& value = m_memo[id];
    // The first item of a page fills the slot; later items get that stored text, even when it is
    // empty.
    if (!value)
        value = evaluateAt(rule, document, context, pageText);
    return *value;
}

void VZRuleSet::enterPage(VZHtmlDocument* document, const QString& pageText)
{
    // The page is identified by the document pointer and by the page text's buffer, size and
    // nullness, not its contents, so an equal text in another buffer counts as a new page and
    // refills the budget.
    const bool samePage = m_memoDocument.get() == document
        && m_memoPageText.constData() == pageText.constData() && m_memoPageText.size() == pageText.size()
        && m_memoPageText.isNull() == pageText.isNull();
    if (samePage)
        return;
    // Holding references keeps the document and text buffer alive, so their addresses cannot be
    // reused by another page while remembered. shared_from_this needs the document to be owned by
    // a shared_ptr already, as VZHtmlDocument::parse returns it.
    m_memoDocument = document ? document->shared_from_this() : nullptr;
    m_memoPageText = pageText;
    for (auto& value : m_memo)
        value.reset();
    // The budget is refilled only on a page change, so all the work on one page shares it.
    m_budget.reset();
}

QString VZRuleSet::evaluate(RuleId rule, VZHtmlDocument* document, const QString& pageText)
{
    // A null document gives a null context, which only empty-path Pattern rules can still use.
    xmlNodePtr root = document ? xmlDocGetRootElement(document->doc()) : nullptr;
    return evaluateMemo(rule, document, root, pageText);
}

QString VZRuleSet::evaluate(RuleId rule, const VZHtmlNode& element, const QString& pageText)
{
    return evaluateMemo(rule, element.document(), element.node(), pageText);
}

QString VZRuleSet::evaluate(const QString& rule, VZHtmlDocument* document, const QString& pageText)
{
    // Compiling by text on each call is cheap after the first, since compile finds a known text
    // before building anything.
    return evaluate(compile(rule), document, pageText);
}

QString VZRuleSet::evaluate(const QString& rule, const VZHtmlNode& element, const QString& pageText)
{
    return evaluate(compile(rule), element, pageText);
}

std::vector<VZHtmlNode> VZRuleSet::select(const QString& xpathText, const VZHtmlNode& context)
{
    std::vector<VZHtmlNode> nodes;
    // A null context, or one without a document, selects nothing.
    if (context.isNull() || !context.document())
        return nodes;
    // select does not call enterPage, so its cost counts against whichever page was last
    // evaluated.
    VZXPathObject result(context.document()->evaluate(xpath(xpathText), context.node(), &m_budget));
    // A result that is not a node set, such as a number or a string, yields no nodes.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nodes;
    const xmlNodeSetPtr set = result->nodesetval;
    nodes.reserve(set->nodeNr);
    for (int i = 0; i < set->nodeNr; ++i) {
        // Namespace nodes in a result are copies that die with it.
        if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
            nodes.emplace_back(context.documentRef(), set->nodeTab[i]);
    }
    return nodes;
}

std::vector<VZHtmlNode> VZRuleSet::listItems(
    const QString& listRule, VZHtmlDocument* document, bool splitAtDollar)
{
    std::vector<VZHtmlNode> items;
    // An empty rule or a null document gives no items.
    if (!document || listRule.isEmpty())
        return items;
    const VZHtmlNode root = document->rootElement();
    // Example: //ul/li$//ol/li gives every ul item, then every ol item; without splitAtDollar the
    // '$' stays in the single XPath text.
    const QStringList alternatives = splitAtDollar ? listRule.split(u'$') : QStringList { listRule };
    for (const QString& alternative : alternatives) {
        std::vector<VZHtmlNode> found = select(alternative, root);
        items.insert(
            items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return items;
}

VZHtmlNode VZRuleSet::firstChildWithXPath(const QString& xpathText, const VZHtmlNode& context, qint64 index)
{
    // A negative index returns a null node before any evaluation.
    if (context.isNull() || !context.document() || index < 0)
        return VZHtmlNode();
    VZXPathObject result(context.document()->evaluate(xpath(xpathText), context.node(), &m_budget));
    xmlNodePtr node = nodeAt(result.get(), index);
    // A namespace node is a copy owned by the result and freed with it, so it is never returned.
    if (!node || node->type == XML_NAMESPACE_DECL)
        return VZHtmlNode();
    return VZHtmlNode(context.documentRef(), node);
}

#pragma once

#include <QString>

#include <memory>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

class VZHtmlDocument;
class VZRuleBudget;

// A node of a parsed page (element, attribute or text node). It keeps its document alive, so
// items of a list can outlive the code that parsed the page.
class VZHtmlNode {
public:
    VZHtmlNode() = default;
    VZHtmlNode(std::shared_ptr<VZHtmlDocument> document, xmlNodePtr node);

    bool isNull() const { return !m_node; }
    xmlNodePtr node() const { return m_node; }
    VZHtmlDocument* document() const { return m_document.get(); }
    const std::shared_ptr<VZHtmlDocument>& documentRef() const { return m_document; }

    // Text content: an element's descendant text joined, an attribute's value, a text node's text.
    // Markup removed and character references decoded by the parser; nothing else done.
    QString text() const;
    // The node serialised as HTML, for diagnostics.
    QString toHtml() const;

    // The node at the 0-based position among the matches of xpath evaluated with this node as
    // context; a null node when there are fewer matches, the index is negative or the result is
    // not a node set.
    VZHtmlNode firstChildWithXPath(const QString& xpath, qint64 index) const;

private:
    std::shared_ptr<VZHtmlDocument> m_document;
    xmlNodePtr m_node = nullptr;
};

// A parsed HTML page with its XPath context. The page is already decoded text: it is handed to
// libxml2 as UTF-8 with any charset the page declares ignored, in recovering mode, silently.
// One document is used by one thread at a time (its XPath context is mutable state).
class VZHtmlDocument : public std::enable_shared_from_this<VZHtmlDocument> {
    struct Private { };

public:
    // Null text gives no document; so does text libxml2 cannot make a document of.
    static std::shared_ptr<VZHtmlDocument> parse(const QString& text);
    static std::shared_ptr<VZHtmlDocument> parseUtf8(const QByteArray& utf8);

    // libxml2's one-time set-up; parse() calls it, the application may call it early on the
    // main thread.
    static void initialiseParser();
    // Silences libxml2's error output on the calling thread (its handlers are per thread).
    static void silenceErrorsOnThisThread();

    VZHtmlDocument(Private, htmlDocPtr doc);
    ~VZHtmlDocument();
    VZHtmlDocument(const VZHtmlDocument&) = delete;
    VZHtmlDocument& operator=(const VZHtmlDocument&) = delete;

    htmlDocPtr doc() const { return m_doc; }
    // The root element (the context of the document evaluator); null when the page has none.
    VZHtmlNode rootElement();
    VZHtmlNode firstChildWithXPath(const QString& xpath, qint64 index);

    // Evaluates a compiled expression with node as context, bounded by the operation limit and,
    // when given, by what is left of budget (which pays for the operations and processor time
    // used; without one, a page's allowance of processor time bounds the evaluation). Null when
    // evaluation failed, ran over a limit or the budget was already spent. node may be null
    // (nothing matches).
    xmlXPathObjectPtr evaluate(xmlXPathCompExprPtr expr, xmlNodePtr node, VZRuleBudget* budget = nullptr);

    // Upper bound on XPath operations per evaluation: an expensive expression fails instead of
    // running for minutes on a large page. Every character that a string function reads from
    // a node or builds counts as one operation, so string(/) on a large page is not one step.
    static constexpr unsigned long kXPathOperationLimit = 20'000'000;
    // What a string function pays for each node it passes while reading a node's string: a
    // step through a page larger than the processor's caches takes from two to six operations' time,
    // the more the busier the machine.
    static constexpr unsigned long kXPathOperationsPerNode = 6;

private:
    htmlDocPtr m_doc = nullptr;
    xmlXPathContextPtr m_xpath = nullptr;
};

// Compiles an XPath expression without printing errors; null when it does not compile.
xmlXPathCompExprPtr VZCompileXPath(const QString& xpath);

struct VZXPathObjectDeleter {
    void operator()(xmlXPathObjectPtr p) const { xmlXPathFreeObject(p); }
};
using VZXPathObject = std::unique_ptr<xmlXPathObject, VZXPathObjectDeleter>;

struct VZXPathCompExprDeleter {
    void operator()(xmlXPathCompExprPtr p) const { xmlXPathFreeCompExpr(p); }
};
using VZXPathCompExpr = std::unique_ptr<xmlXPathCompExpr, VZXPathCompExprDeleter>;

// Text content of any node kind as libxml2 gives it.
QString VZNodeText(xmlNodePtr node);

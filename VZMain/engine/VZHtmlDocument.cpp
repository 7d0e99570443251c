#include "engine/VZHtmlDocument.h"

#include "engine/VZRuleBudget.h"

#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <string>

#include <mutex>

namespace {

void ignoreGenericError(void*, const char*, ...)
{
}
void ignoreStructuredError(void*, xmlErrorPtr)
{
}

constexpr int kParseOptions = HTML_PARSE_IGNORE_ENC | HTML_PARSE_NONET | HTML_PARSE_RECOVER
    | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

// A context used only to compile: no document, no dictionary, so the expression can be run
// against any document.
xmlXPathContextPtr compileContext()
{
    thread_local struct Holder {
        xmlXPathContextPtr ctx = nullptr;
        ~Holder()
        {
            if (ctx)
                xmlXPathFreeContext(ctx);
        }
    } holder;
    if (!holder.ctx) {
        holder.ctx = xmlXPathNewContext(nullptr);
        if (holder.ctx)
            holder.ctx->error = ignoreStructuredError;
    }
    return holder.ctx;
}

// Charges the evaluation for n characters of string work; false (with the evaluation failed)
// once the operation limit is passed.
bool chargeStringWork(xmlXPathParserContextPtr ctxt, size_t n)
{
    xmlXPathContextPtr context = ctxt->context;
    context->opCount += n;
    if (context->opLimit != 0 && context->opCount > context->opLimit) {
        xmlXPathErr(ctxt, XPATH_OP_LIMIT_EXCEEDED);
        return false;
    }
    return true;
}

// The string value of node, charged to the evaluation while it is gathered: each node passed
// and each character counts, so reading a page of many nearly empty items is paid for by its
// size, not by its little text. Null, with the evaluation failed, once the limit is passed.
xmlChar* chargedStringValue(xmlXPathParserContextPtr ctxt, xmlNodePtr node)
{
    const bool tree = node
        && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE
            || node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE);
    if (!tree) {
        xmlChar* text = xmlXPathCastNodeToString(node);
        if (!chargeStringWork(ctxt, size_t(xmlStrlen(text)))) {
            xmlFree(text);
            return nullptr;
        }
        return text;
    }
    // The descendants in document order, their text joined (as xmlNodeGetContent does).
    std::string joined;
    xmlNodePtr at = node->children;
    while (at) {
        const size_t before = joined.size();
        if ((at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) && at->content) {
            joined += reinterpret_cast<const char*>(at->content);
        } else if (at->type == XML_ENTITY_REF_NODE) {
            xmlChar* text = xmlNodeGetContent(at);
            if (text)
                joined += reinterpret_cast<const char*>(text);
            xmlFree(text);
        }
        if (!chargeStringWork(ctxt, VZHtmlDocument::kXPathOperationsPerNode + joined.size() - before))
            return nullptr;
        if (at->type == XML_ELEMENT_NODE && at->children) {
            at = at->children;
            continue;
        }
        while (at != node && !at->next)
            at = at->parent;
        at = at == node ? nullptr : at->next;
    }
    xmlChar* text = xmlStrndup(reinterpret_cast<const xmlChar*>(joined.data()), int(joined.size()));
    if (!text)
        xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    return text;
}

// The string value of node (the empty string for none) as an XPath string; null, with the
// evaluation failed, once the limit is passed.
xmlXPathObjectPtr chargedString(xmlXPathParserContextPtr ctxt, xmlNodePtr node)
{
    xmlChar* text = node ? chargedStringValue(ctxt, node) : xmlStrdup(reinterpret_cast<const xmlChar*>(""));
    if (!text)
        return nullptr;
    xmlXPathObjectPtr string = xmlXPathWrapString(text);
    if (!string) {
        xmlFree(text);
        xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    }
    return string;
}

// The string functions of XPath with their work counted. libxml2 counts a call as one step,
// however long the strings it reads or builds and however many nodes it walks: contains(string(/),
// ...) for each of a page's paragraphs took minutes. A node-set argument is turned into its
// string here (which is what each of these functions does with it first) so its reading is paid
// for before it is used; so is the context node that string(), string-length() and
// normalize-space() read without an argument.
template <xmlXPathFunction Builtin> void countedStringFunction(xmlXPathParserContextPtr ctxt, int nargs)
{
    if (nargs < 0 || ctxt->valueNr < nargs)
        return Builtin(ctxt, nargs);
    for (int i = ctxt->valueNr - nargs; i < ctxt->valueNr; ++i) {
        xmlXPathObjectPtr arg = ctxt->valueTab[i];
        if (!arg || (arg->type != XPATH_NODESET && arg->type != XPATH_XSLT_TREE))
            continue;
        // A node set's string is that of its first node in document order.
        xmlNodeSetPtr set = arg->nodesetval;
        xmlNodePtr first = nullptr;
        if (set && set->nodeNr > 0) {
            xmlXPathNodeSetSort(set);
            first = set->nodeTab[0];
        }
        xmlXPathObjectPtr string = chargedString(ctxt, first);
        if (!string)
            return;
        xmlXPathFreeObject(arg);
        ctxt->valueTab[i] = string;
    }
    if (nargs == 0 && ctxt->context->node) {
        xmlXPathObjectPtr string = chargedString(ctxt, ctxt->context->node);
        if (!string)
            return;
        valuePush(ctxt, string);
        nargs = 1;
    }
    Builtin(ctxt, nargs);
    if (ctxt->error == XPATH_EXPRESSION_OK && ctxt->value && ctxt->value->type == XPATH_STRING
        && ctxt->value->stringval)
        chargeStringWork(ctxt, size_t(xmlStrlen(ctxt->value->stringval)));
}

xmlXPathFunction countedFunction(void*, const xmlChar* name, const xmlChar* namespaceUri)
{
    if (namespaceUri)
        return nullptr;
    static const struct {
        const char* name;
        xmlXPathFunction function;
    } kCounted[] = {
        { "string", countedStringFunction<xmlXPathStringFunction> },
        { "concat", countedStringFunction<xmlXPathConcatFunction> },
        { "contains", countedStringFunction<xmlXPathContainsFunction> },
        { "starts-with", countedStringFunction<xmlXPathStartsWithFunction> },
        { "substring", countedStringFunction<xmlXPathSubstringFunction> },
        { "substring-before", countedStringFunction<xmlXPathSubstringBeforeFunction> },
        { "substring-after", countedStringFunction<xmlXPathSubstringAfterFunction> },
        { "string-length", countedStringFunction<xmlXPathStringLengthFunction> },
        { "normalize-space", countedStringFunction<xmlXPathNormalizeFunction> },
        { "translate", countedStringFunction<xmlXPathTranslateFunction> },
        { "number", countedStringFunction<xmlXPathNumberFunction> },
    };
    for (const auto& entry : kCounted) {
        if (xmlStrEqual(name, reinterpret_cast<const xmlChar*>(entry.name)))
            return entry.function;
    }
    return nullptr;
}

} // namespace

void VZHtmlDocument::initialiseParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void VZHtmlDocument::silenceErrorsOnThisThread()
{
    thread_local bool silenced = false;
    if (silenced)
        return;
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
    silenced = true;
}

std::shared_ptr<VZHtmlDocument> VZHtmlDocument::parse(const QString& text)
{
    if (text.isNull())
        return nullptr;
    return parseUtf8(text.toUtf8());
}

std::shared_ptr<VZHtmlDocument> VZHtmlDocument::parseUtf8(const QByteArray& utf8)
{
    if (utf8.isNull())
        return nullptr;
    initialiseParser();
    silenceErrorsOnThisThread();
    if (utf8.size() > INT_MAX)
        return nullptr;
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", kParseOptions);
    if (!doc)
        return nullptr;
    return std::make_shared<VZHtmlDocument>(Private {}, doc);
}

VZHtmlDocument::VZHtmlDocument(Private, htmlDocPtr doc)
    : m_doc(doc)
{
    m_xpath = xmlXPathNewContext(m_doc);
    if (m_xpath) {
        m_xpath->error = ignoreStructuredError;
        xmlXPathRegisterFuncLookup(m_xpath, countedFunction, nullptr);
    }
}

VZHtmlDocument::~VZHtmlDocument()
{
    if (m_xpath)
        xmlXPathFreeContext(m_xpath);
    xmlFreeDoc(m_doc);
}

VZHtmlNode VZHtmlDocument::rootElement()
{
    return VZHtmlNode(shared_from_this(), xmlDocGetRootElement(m_doc));
}

VZHtmlNode VZHtmlDocument::firstChildWithXPath(const QString& xpath, qint64 index)
{
    return rootElement().firstChildWithXPath(xpath, index);
}

xmlXPathObjectPtr VZHtmlDocument::evaluate(xmlXPathCompExprPtr expr, xmlNodePtr node, VZRuleBudget* budget)
{
    if (!expr || !node || !m_xpath)
        return nullptr;
    if (budget && budget->isSpent())
        return nullptr;
    m_xpath->node = node;
    // Never 0, which libxml2 reads as "no limit".
    m_xpath->opLimit = budget ? std::min<qint64>(kXPathOperationLimit, budget->left()) : kXPathOperationLimit;
    m_xpath->opCount = 0;
    m_xpath->depth = 0;
    xmlXPathObjectPtr result = xmlXPathCompiledEval(expr, m_xpath);
    if (budget)
        budget->spend(qint64(std::max(m_xpath->opCount, 1ul)));
    return result;
}

xmlXPathCompExprPtr VZCompileXPath(const QString& xpath)
{
    if (xpath.isEmpty())
        return nullptr;
    VZHtmlDocument::initialiseParser();
    VZHtmlDocument::silenceErrorsOnThisThread();
    const QByteArray utf8 = xpath.toUtf8();
    return xmlXPathCtxtCompile(compileContext(), reinterpret_cast<const xmlChar*>(utf8.constData()));
}

QString VZNodeText(xmlNodePtr node)
{
    if (!node)
        return QString();
    // Text nodes and plain attributes hold their text: read it in place.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        return node->content ? QString::fromUtf8(reinterpret_cast<const char*>(node->content))
                             : QStringLiteral("");
    }
    if (node->type == XML_ATTRIBUTE_NODE && node->children && !node->children->next
        && node->children->type == XML_TEXT_NODE && node->children->content) {
        return QString::fromUtf8(reinterpret_cast<const char*>(node->children->content));
    }
    xmlChar* content = xmlNodeGetContent(node);
    if (!content)
        return QStringLiteral("");
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

VZHtmlNode::VZHtmlNode(std::shared_ptr<VZHtmlDocument> document, xmlNodePtr node)
    : m_document(std::move(document))
    , m_node(node)
{
}

QString VZHtmlNode::text() const
{
    return VZNodeText(m_node);
}

QString VZHtmlNode::toHtml() const
{
    if (!m_node || !m_document)
        return QString();
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return QString();
    htmlNodeDump(buffer, m_document->doc(), m_node);
    QString html
        = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return html;
}

VZHtmlNode VZHtmlNode::firstChildWithXPath(const QString& xpath, qint64 index) const
{
    if (!m_node || !m_document || index < 0)
        return VZHtmlNode();
    VZXPathCompExpr expr(VZCompileXPath(xpath));
    VZXPathObject result(m_document->evaluate(expr.get(), m_node));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return VZHtmlNode();
    const xmlNodeSetPtr set = result->nodesetval;
    if (index >= set->nodeNr)
        return VZHtmlNode();
    xmlNodePtr node = set->nodeTab[index];
    // Namespace nodes in a result are copies freed with the result: not returnable.
    if (!node || node->type == XML_NAMESPACE_DECL)
        return VZHtmlNode();
    return VZHtmlNode(m_document, node);
}

#include "engine/VZHtmlDocument.h"

#include "engine/VZRuleBudget.h"

#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include <malloc.h>

namespace {

// libxml2 counts a comparison, a sum or a conversion to a number as one operation, however much
// of the page it reads: "a[/ != /]" or "(/)*1" builds the whole page's string at every item for
// one step, out of reach of the functions counted below. What an evaluation builds goes through
// libxml2's allocator, so the allocator charges it to the evaluation running on this thread: a
// byte for each byte a large block is given or grows by (libxml2 grows a string a piece at a
// time, mostly in place), and the evaluation fails at its next step once past its limit. Small
// blocks (objects, short strings) are left to the step count. Walks that build nothing (the string
// of a page of elements only) are bounded by the evaluation's processor time, looked at every few
// blocks: each comparison or conversion asks for one at least.
struct AllocationMeter {
    xmlXPathContextPtr context = nullptr;
    // Inside a function that already charges its strings by their characters.
    int paused = 0;
    // Of this thread's processor time, in nanoseconds.
    qint64 deadline = 0;
    unsigned blocks = 0;
};
thread_local AllocationMeter t_meter;
constexpr size_t kMeteredBlockBytes = 1024;
constexpr unsigned kBlocksBetweenClockLooks = 16;

qint64 threadTimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void meter(size_t blockBytes, size_t newBytes)
{
    xmlXPathContextPtr context = t_meter.context;
    if (!context)
        return;
    if (blockBytes >= kMeteredBlockBytes && !t_meter.paused)
        context->opCount += newBytes;
    // Past the deadline, the step count runs out too.
    if (++t_meter.blocks % kBlocksBetweenClockLooks == 0 && threadTimeNs() > t_meter.deadline)
        context->opCount = std::max(context->opCount, context->opLimit + 1);
}

void meteredFree(void* block)
{
    std::free(block);
}

void* meteredMalloc(size_t bytes)
{
    meter(bytes, bytes);
    return std::malloc(bytes);
}

void* meteredRealloc(void* block, size_t bytes)
{
    const size_t had = block ? malloc_usable_size(block) : 0;
    if (bytes > had)
        meter(bytes, bytes - had);
    return std::realloc(block, bytes);
}

char* meteredStrdup(const char* text)
{
    const size_t bytes = std::strlen(text) + 1;
    meter(bytes, bytes);
    char* copy = static_cast<char*>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

struct PausedMeter {
    PausedMeter() { ++t_meter.paused; }
    ~PausedMeter() { --t_meter.paused; }
    PausedMeter(const PausedMeter&) = delete;
    PausedMeter& operator=(const PausedMeter&) = delete;
};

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
    const PausedMeter paused;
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
    std::call_once(once, [] {
        // Before the first block libxml2 allocates; its blocks are the C library's all the same.
        xmlMemSetup(meteredFree, meteredMalloc, meteredRealloc, meteredStrdup);
        xmlInitParser();
    });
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
    const qint64 started = threadTimeNs();
    m_xpath->node = node;
    // Never 0, which libxml2 reads as "no limit".
    m_xpath->opLimit = budget ? std::min<qint64>(kXPathOperationLimit, budget->left()) : kXPathOperationLimit;
    m_xpath->opCount = 0;
    m_xpath->depth = 0;
    const AllocationMeter metered = std::exchange(t_meter,
        { m_xpath, 0, started + (budget ? budget->timeLeft() : VZRuleBudget::kPageEvaluationNs), 0 });
    xmlXPathObjectPtr result = xmlXPathCompiledEval(expr, m_xpath);
    t_meter = metered;
    if (budget) {
        budget->spend(qint64(std::max(m_xpath->opCount, 1ul)));
        budget->spendTime(threadTimeNs() - started);
    }
    // Built past the limit in its last step: failed as if a step had followed.
    if (result && m_xpath->opCount > m_xpath->opLimit) {
        xmlXPathFreeObject(result);
        return nullptr;
    }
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

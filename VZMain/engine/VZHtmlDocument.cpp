#include "engine/VZHtmlDocument.h"

#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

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
    if (m_xpath)
        m_xpath->error = ignoreStructuredError;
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

xmlXPathObjectPtr VZHtmlDocument::evaluate(xmlXPathCompExprPtr expr, xmlNodePtr node)
{
    if (!expr || !node || !m_xpath)
        return nullptr;
    m_xpath->node = node;
    m_xpath->opLimit = kXPathOperationLimit;
    m_xpath->opCount = 0;
    m_xpath->depth = 0;
    return xmlXPathCompiledEval(expr, m_xpath);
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

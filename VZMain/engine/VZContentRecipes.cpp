/*
 * Builds the ordered list of image addresses for a chapter answer. parseAnswer sends JSON answers
 * to fromJson, which walks a key path to an array and takes one address per element. It sends HTML
 * answers to fromHtml, which runs one Recipe over the parsed page. A Recipe picks one method by
 * vzparserType, and each method passes its raw addresses through the VZContentFinish steps. All of
 * them end in append, which applies replacements and cut and enforces the character bound through
 * the m_full flag. The recipes that generate numbers also stop at kMaxGeneratedImages.
 */
#include "engine/VZContentRecipes.h"
#include "engine/VZNetWork_Private.h"

#include "data/VZCommon.h"
#include "engine/VZContentFinish.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "records/VZConfig.h"

#include <QJsonArray>
#include <QStringDecoder>

using namespace VZContentFinish;

namespace {

// Percent-decoding that refuses broken escapes and bytes that are not UTF-8; null then.
QString percentDecoded(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Every '%' must have two hex digits after it inside the text, so "a%2" and "a%zz" give null
    // while "a%20b" passes. Skipping the two digits keeps "%25" from being checked twice.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%')
            continue;
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes.at(i + 1))) || !isxdigit(uchar(bytes.at(i + 2))))
            return {};
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(QByteArray::fromPercentEncoding(bytes));
    if (utf8.hasError())
        return {};
    // An empty decode may come back null. It is made empty so that null means failure only.
    if (result.isNull())
        result = QStringLiteral("");
    return result;
}

QStringList splitOrWhole(const QString& text, const QString& separator)
{
    // An empty separator would split the text between every character, so the whole text is kept
    // as one entry instead.
    if (separator.isEmpty())
        return { text };
    return text.split(separator);
}

// One run of a recipe: the page, its rules and the list being built.
class Recipe {
public:
    // Keeps references to the page text and the column, so the Recipe must not outlive its
    // arguments. column.vzparser must point to a parser, because it is dereferenced here.
    Recipe(VZHtmlDocument* document, const QString& pageText, const VZContentColumn& column, bool isPost)
        : m_document(document)
        , m_page(pageText)
        , m_column(column)
        , m_parser(*column.vzparser)
        , m_isPost(isPost)
    {
    }

    QStringList run()
    {
        // Every type not listed, including 0, falls to elementList.
        switch (m_parser.vzparserType) {
        case 1:
            countAndFirstImage();
            break;
        case 2:
            numberedTemplate();
            break;
        case 3:
            listText();
            break;
        case 4:
            base64ListText();
            break;
        case 5:
            percentEncodedList();
            break;
        case 6:
            elementListWithFallback();
            break;
        case 11:
            secondElementList();
            break;
        default:
            elementList();
            break;
        }
        return m_out;
    }

private:
    QString documentValue(const QString& rule) { return m_rules.evaluate(rule, m_document, m_page); }
    QString elementValue(const QString& rule, const VZHtmlNode& node)
    {
        return m_rules.evaluate(rule, node, m_page);
    }
    std::vector<VZHtmlNode> nodes(const QString& xpath)
    {
        return m_rules.listItems(xpath, m_document, false);
    }

    QString unicode(const QString& address) const
    {
        // Applies only when the parser asks for it. A null result from replaceUnicode is taken as
        // failure, and the address is kept as it was.
        if (!m_parser.vzIsUnicode)
            return address;
        const QString decoded = VZCommon::replaceUnicode(address);
        return decoded.isNull() ? address : decoded;
    }
    QString prefixed(const QString& address, bool numberForm = false)
    {
        return applyPrefix(
            address, m_column.vzprefix_Url, [this](const QString& rule) { return documentValue(rule); },
            numberForm);
    }
    QString suffixed(const QString& address) const { return applySuffix(address, m_column.vzsuffix_Url); }
    // The two rules that always come last, then the address joins the list.
    // Past the list's size bound nothing more is added and the recipe stops.
    void append(const QString& address)
    {
        // m_full never resets. Once an address would cross the bound, every later address is
        // refused as well, even a shorter one, so the list is always a leading part of what the
        // recipe produced.
        if (m_full)
            return;
        const QString finished = applyCut(applyReplacements(address, m_parser.imgUrlReplaceDic),
            m_parser.vzimgCutStr, m_parser.vzimgCutIndex);
        // The size is counted after replacements and cut, in UTF-16 units. With 4194304 allowed
        // and 4194300 already used, a 5-character address sets m_full and is not added.
        if (m_characters + finished.size() > VZContentRecipes::kMaxListCharacters) {
            m_full = true;
            return;
        }
        m_characters += finished.size();
        m_out << finished;
    }
    // Character removal, entity remainder, prefix, suffix: the common middle of the list recipes.
    void appendFinished(const QString& address)
    {
        // The steps run from the inside out: characters, then "amp;", then prefix, then suffix. As
        // a result, quotes or "amp;" inside the column's prefix and suffix are never stripped.
        append(suffixed(prefixed(removeEntityRemainder(removeCharacters(address)))));
    }

    void countAndFirstImage()
    {
        const qint64 count = VZRuleEvaluator::integerValue(documentValue(m_parser.vzcount));
        const QString first = documentValue(m_parser.vzimg_Url);
        const QString name = first.split(QLatin1Char('/')).constLast();
        QString base = first;
        if (!name.isEmpty())
            base.remove(name);
        QString numberText = name;
        QString extension;
        if (name.contains(QLatin1String(".jpg"))) {
            extension = QStringLiteral(".jpg");
            // For .jpg names with a prefix set, only the part of the base after its last "com/" is
            // kept, behind the column prefix.
            if (!m_column.vzprefix_Url.isNull())
                base = m_column.vzprefix_Url + base.split(QStringLiteral("com/")).constLast();
        } else {
            extension = QStringLiteral(".webp");
        }
        const qint64 start = VZRuleEvaluator::integerValue(numberText.remove(extension));
        // The loop stops at the count, at kMaxGeneratedImages addresses, or when the list is full.
        for (qint64 n = start, made = 0; n < count && made < VZContentRecipes::kMaxGeneratedImages && !m_full;
             ++n, ++made)
            append(base + QString::number(n) + extension);
    }

    void numberedTemplate()
    {
        // Every occurrence of vzseparate_Str in the template is replaced by the number. Start 1,
        // end 3, template "p/#.png" and separator "#" give p/1.png, p/2.png and p/3.png, each
        // placed between the raw column prefix and suffix.
        const QString tmpl = documentValue(m_parser.vzimg_Url);
        const qint64 start = VZRuleEvaluator::integerValue(documentValue(m_parser.vzstart_Num));
        const qint64 end = VZRuleEvaluator::integerValue(documentValue(m_parser.vzend_Num));
        if (start > end)
            return;
        for (qint64 n = start, made = 0; made < VZContentRecipes::kMaxGeneratedImages && !m_full;
             ++n, ++made) {
            QString path = tmpl;
            if (!m_parser.vzseparate_Str.isEmpty())
                path.replace(m_parser.vzseparate_Str, QString::number(n));
            append(m_column.vzprefix_Url + path + m_column.vzsuffix_Url);
            // The end test runs after append, so end is inclusive: start equal to end gives one
            // address, and start above end gives none.
            if (n >= end)
                break;
        }
    }

    // An empty entry (after a trailing separator, say) names no image: the prefix alone would
    // become a page that never loads, so such entries are dropped.
    void listText()
    {
        QString text = documentValue(m_parser.vzimg_Url);
        // POST answers have characters stripped before the split, and get neither unicode decoding
        // nor numberForm. In both branches "amp;" is removed after the prefix, so it is also
        // removed from the prefix.
        if (m_isPost) {
            for (const QString& piece : splitOrWhole(removeCharacters(text), m_parser.vzseparate_Str)) {
                if (m_full)
                    return;
                if (!piece.trimmed().isEmpty())
                    append(suffixed(removeEntityRemainder(prefixed(piece))));
            }
            return;
        }
        // GET answers decode unicode for each piece and write the prefix rule's value as a padded
        // number when vzimgParserType is 1.
        const bool numberForm = m_parser.vzimgParserType == 1;
        for (const QString& piece : splitOrWhole(text, m_parser.vzseparate_Str)) {
            if (m_full)
                return;
            const QString cleaned = removeCharacters(unicode(piece));
            if (!cleaned.trimmed().isEmpty())
                append(suffixed(removeEntityRemainder(prefixed(cleaned, numberForm))));
        }
    }

    void base64ListText()
    {
        // A text that fails strict decoding yields no list at all.
        const QString text = decodeBase64Text(documentValue(m_parser.vzimg_Url));
        if (text.isNull())
            return;
        for (const QString& piece : splitOrWhole(text, m_parser.vzseparate_Str)) {
            if (m_full)
                return;
            // As in the plain list text, an empty entry names no image.
            if (m_isPost) {
                // Emptiness is judged after character removal, so a piece made only of quotes or
                // brackets is dropped.
                if (!removeCharacters(piece).trimmed().isEmpty())
                    appendFinished(piece);
                continue;
            }
            // The GET branch removes backslashes, then decodes unicode, then removes quotes and
            // brackets. Here "amp;" is removed before the prefix, unlike in listText.
            const QString cleaned = removeQuotesAndBrackets(unicode(removeBackslashes(piece)));
            if (!cleaned.trimmed().isEmpty())
                append(suffixed(prefixed(removeEntityRemainder(cleaned))));
        }
    }

    void percentEncodedList()
    {
        for (const QString& piece : documentValue(m_parser.vzimg_Url).split(QStringLiteral("%24"))) {
            if (m_full)
                return;
            if (!VZEngine::isUsableText(piece) || !piece.startsWith(QLatin1String("http")))
                continue;
            QString address = percentDecoded(piece.section(QStringLiteral("%23"), 0, 0));
            // A null result means a broken escape or invalid UTF-8, and the entry is skipped.
            if (address.isNull())
                continue;
            if (!m_isPost)
                address = unicode(address);
            appendFinished(address);
        }
    }

    void elementListWithFallback()
    {
        for (const VZHtmlNode& node : nodes(m_parser.vzlist_Str)) {
            if (m_full)
                return;
            QString value = elementValue(m_parser.vzimg_Url, node);
            // When the first image rule's value contains the separator, the second image rule is
            // evaluated on the same node instead.
            if (!m_parser.vzseparate_Str.isEmpty() && value.contains(m_parser.vzseparate_Str))
                value = elementValue(m_parser.vzimg_Url1, node);
            appendFinished(unicode(value));
        }
    }

    void secondElementList()
    {
        for (const VZHtmlNode& node : nodes(m_parser.vzlist_Str1)) {
            if (m_full)
                return;
            // This recipe uses the second list rule and has no unicode step for either request
            // kind.
            appendFinished(elementValue(m_parser.vzimg_Url, node));
        }
    }

    void elementList()
    {
        for (const VZHtmlNode& node : nodes(m_parser.vzlist_Str)) {
            if (m_full)
                return;
            const QString value = elementValue(m_parser.vzimg_Url, node);
            // Unicode decoding applies only to GET answers.
            appendFinished(m_isPost ? value : unicode(value));
        }
    }

    VZHtmlDocument* m_document;
    const QString& m_page;
    const VZContentColumn& m_column;
    const VZContentParser& m_parser;
    const bool m_isPost;
    // Each run has its own VZRuleSet, so separate runs share no rule state.
    VZRuleSet m_rules;
    QStringList m_out;
    // The running total of characters added, checked against kMaxListCharacters in append.
    qint64 m_characters = 0;
    bool m_full = false;
};

}

QStringList VZContentRecipes::fromHtml(
    VZHtmlDocument* document, const QString& pageText, const VZContentColumn& column, bool isPost)
{
    // A page with no text lists no image: the numbered and list-text recipes would otherwise
    // give the prefix alone, which a download stores as page 0001.
    if (pageText.isEmpty())
        return {};
    // The temporary Recipe lives until run has returned its list by value.
    return Recipe(document, pageText, column, isPost).run();
}

QStringList VZContentRecipes::fromJson(const QJsonValue& root, const VZContentColumn& column)
{
    // column.vzparser must not be null, because it is dereferenced before any check.
    const VZContentParser& parser = *column.vzparser;
    const QJsonValue list = VZRuleEvaluator::walkKeyPath(root, column.vzresponNodeUrlArr);
    QStringList out;
    // When there is no array at the key path, the result is an empty list.
    if (!list.isArray())
        return out;
    for (const QJsonValue& element : list.toArray()) {
        QString address;
        // Type 15 takes string elements as the addresses themselves. Other types read the
        // vzimg_Url key of each object element and combine it with the column prefix through
        // VZ_Class_UrlStr. Elements of any other shape are skipped.
        if (parser.vzparserType == 15) {
            if (!element.isString())
                continue;
            address = element.toString();
        } else {
            const QJsonValue value
                = element.isObject() ? element.toObject().value(parser.vzimg_Url) : QJsonValue();
            if (!value.isString())
                continue;
            address = VZCommon::VZ_Class_UrlStr(value.toString(), column.vzprefix_Url);
        }
        // Only replacements and cut apply on this road. Character removal, suffix and the
        // character bound do not.
        out << applyCut(
            applyReplacements(address, parser.imgUrlReplaceDic), parser.vzimgCutStr, parser.vzimgCutIndex);
    }
    return out;
}

QStringList VZContentRecipes::parseAnswer(const QByteArray& data, const VZContentColumn& column, bool isPost)
{
    const VZContentParser& parser = *column.vzparser;
    // A column without vzresponHtml_Yes is read as JSON.
    if (!column.vzresponHtml_Yes)
        return fromJson(VZRuleEvaluator::prepareJson(data, parser), column);
    const VZRuleEvaluator::HtmlPage page = VZRuleEvaluator::prepareHtml(data, parser);
    // Empty prepared text returns early, just like the empty-page guard in fromHtml.
    if (page.text.isEmpty())
        return {};
    return fromHtml(page.document.get(), page.text, column, isPost);
}

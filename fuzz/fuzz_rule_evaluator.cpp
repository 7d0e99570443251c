// A rule and a page, both from strangers: the first line is the rule, the rest the page's
// bytes. The page goes through answer preparation, the rule through both evaluators and the list
// split, and the page text through the HTML-to-text conversions.
#include "FuzzSetup.h"

#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsetup::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString rule = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray page = newline < 0 ? QByteArray() : input.mid(newline + 1);

    const VZRuleEvaluator::HtmlPage prepared = VZRuleEvaluator::prepareHtml(page, QString(), QString());
    VZRuleSet rules;
    rules.evaluate(rule, prepared.document.get(), prepared.text);
    int items = 0;
    for (const VZHtmlNode& item : rules.listItems(rule, prepared.document.get(), true)) {
        rules.evaluate(rule, item, prepared.text);
        if (++items == 16)
            break;
    }
    VZHTMLText::stringByConvertingHTMLToPlainText(prepared.text);
    VZHTMLText::VZStringByHTMLToPslainTextNoReplaceHuanhang(prepared.text);
    VZRuleEvaluator::prepareJson(page, rule, QString());
    return 0;
}

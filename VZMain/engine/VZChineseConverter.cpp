/*
 * Converts text between traditional and simplified Chinese with two OpenCC converters, one for
 * each direction. Each converter sits in a function-local static and is built at most once, on
 * first use, under std::call_once. When a converter fails to build it stays null. convert then
 * returns the input unchanged, and it does the same for empty text or for a conversion that
 * throws.
 */
#include "engine/VZChineseConverter.h"
#include "engine/VZEngineLog.h"

#include <SimpleConverter.hpp>

#include <memory>
#include <mutex>

namespace {

const opencc::SimpleConverter* loaded(
    const char* config, std::once_flag& once, std::unique_ptr<opencc::SimpleConverter>& converter)
{
    // The exception is caught inside the lambda, so call_once counts a failed load as done. The
    // load is never tried again, and the pointer stays null from then on.
    std::call_once(once, [&] {
        try {
            converter = std::make_unique<opencc::SimpleConverter>(config);
        } catch (const std::exception& e) {
            qCWarning(lcVZEngine) << "OpenCC" << config << "not loaded:" << e.what();
        }
    });
    return converter.get();
}

const opencc::SimpleConverter* traditionalToSimplified()
{
    static std::once_flag once;
    static std::unique_ptr<opencc::SimpleConverter> converter;
    return loaded("t2s.json", once, converter);
}

const opencc::SimpleConverter* simplifiedToTraditional()
{
    static std::once_flag once;
    static std::unique_ptr<opencc::SimpleConverter> converter;
    return loaded("s2t.json", once, converter);
}

QString convert(const opencc::SimpleConverter* converter, const QString& text)
{
    if (!converter || text.isEmpty())
        return text;
    try {
        return QString::fromStdString(converter->Convert(text.toStdString()));
    } catch (const std::exception&) {
        return text;
    }
}

}

QString VZChineseConverter::toSimplified(const QString& text)
{
    return convert(traditionalToSimplified(), text);
}

QString VZChineseConverter::toTraditional(const QString& text)
{
    return convert(simplifiedToTraditional(), text);
}

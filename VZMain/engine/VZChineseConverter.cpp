#include "engine/VZChineseConverter.h"
#include "engine/VZEngineLog.h"

#include <QDebug>

#include <SimpleConverter.hpp>

#include <memory>
#include <mutex>

namespace {

const opencc::SimpleConverter* traditionalToSimplified()
{
    static std::once_flag once;
    static std::unique_ptr<opencc::SimpleConverter> converter;
    std::call_once(once, [] {
        try {
            converter = std::make_unique<opencc::SimpleConverter>("t2s.json");
        } catch (const std::exception& e) {
            qCWarning(lcVZEngine) << "OpenCC t2s.json not loaded:" << e.what();
        }
    });
    return converter.get();
}

}

QString VZChineseConverter::toSimplified(const QString& text)
{
    const opencc::SimpleConverter* converter = traditionalToSimplified();
    if (!converter || text.isEmpty())
        return text;
    try {
        return QString::fromStdString(converter->Convert(text.toStdString()));
    } catch (const std::exception&) {
        return text;
    }
}

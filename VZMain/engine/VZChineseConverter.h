#pragma once

#include <QString>

// Traditional to simplified Chinese characters (OpenCC "t2s.json"). Safe on any thread; the
// converter is loaded once. When OpenCC cannot load its configuration the text stays as it is.
class VZChineseConverter {
public:
    static QString toSimplified(const QString& text);
};

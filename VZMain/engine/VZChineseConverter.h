#pragma once

#include <QString>

// Traditional to simplified Chinese characters (OpenCC "t2s.json") and back. Safe on any thread; the
// converter is loaded once. When OpenCC cannot load its configuration the text stays as it is.
class VZChineseConverter {
public:
    static QString toSimplified(const QString& text);
    // Simplified to traditional (OpenCC "s2t.json"), the same way.
    static QString toTraditional(const QString& text);
};

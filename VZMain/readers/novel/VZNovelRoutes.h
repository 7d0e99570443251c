#pragma once

#include <QString>

#include <functional>

class KSViewController;

// Screens the text reader opens that live on higher floors or are built later. Start-up fills the
// slots; until then the reader logs and does nothing.
struct VZNovelRoutes {
    // The change-of-source search over novel sources for a title (its detail address and its name
    // cut for searching). Answers the screen to push, or null.
    using ReplaceSourceFactory
        = std::function<KSViewController*(const QString& searchUrlStr, const QString& searchText)>;
    static inline ReplaceSourceFactory openReplaceSource;
};

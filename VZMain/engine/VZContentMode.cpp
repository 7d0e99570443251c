/*
 * Chooses a content mode by testing the kModes table from the top and returning the first entry
 * whose test passes. WebPage is the default when no test passes.
 */
#include "engine/VZContentMode.h"

#include "records/VZContentColumn.h"

namespace {

struct ModeRule {
    VZContentMode mode;
    bool (*applies)(const VZContentColumn& column);
};

// Read from the top: a column with several switches on takes the first.
constexpr ModeRule kModes[] = {
    { VZContentMode::NoRequest, [](const VZContentColumn& c) { return c.vznoRequest_Yes; } },
    { VZContentMode::PostRequest,
        [](const VZContentColumn& c) { return c.vzrequest_Yes && c.vzresponPost_Yes; } },
    { VZContentMode::GetRequest, [](const VZContentColumn& c) { return c.vzrequest_Yes; } },
    { VZContentMode::PageText, [](const VZContentColumn& c) { return c.vzstring_Yes; } },
    { VZContentMode::OneImagePerPage, [](const VZContentColumn& c) { return c.vzstringOne_Yes; } },
};

}

VZContentMode VZContentModeOf(const VZContentColumn& column)
{
    // The table order matters. PostRequest must stay above GetRequest, because both need
    // vzrequest_Yes, and a POST column would otherwise match GET.
    for (const ModeRule& rule : kModes) {
        if (rule.applies(column))
            return rule.mode;
    }
    return VZContentMode::WebPage;
}

#pragma once

#include "records/VZListModel.h"

class VZSearchVC;

// Opens the search across the installed sources for a title: the keyword is its name cut at the
// first bracket or separator, and the search page is pushed on the navigation stack of the
// screen on top. Null (and nothing opened) without a title or a navigation stack.
VZSearchVC* VZOpenTitleSearch(const VZListModelPtr& title);

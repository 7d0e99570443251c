/*
 * Turns a list title into a search: the keyword comes from VZCommon::filterStr, and the new search
 * screen is pushed, animated, onto the top screen's navigation controller and returned.
 */
#include "unlinked/common/VZTitleSearch.h"
#include "screenbase/VZPrompts.h"

#include "browse/search/VZSearchVC.h"
#include "data/VZCommon.h"
#include "ui/KSNavigationController.h"

VZSearchVC* VZOpenTitleSearch(const VZListModelPtr& title)
{
    if (!title)
        return nullptr;
    KSViewController* top = VZPrompts::currentTopViewController();
    KSNavigationController* nav = top ? top->navigationController() : nullptr;
    if (!nav)
        return nullptr;
    auto* search = new VZSearchVC;
    search->setSearchText(VZCommon::filterStr(title->vzcomic_Name));
    nav->pushViewController(search, true);
    return search;
}

#include "readers/novel/VZPage_VC.h"

#include "readers/novel/VZNovelSettings.h"

// Scroll mode waits for the kit's table view; until then it shows pages.
void VZPage_VC::loadTableView()
{
    m_tmpLookType = VZNovelSettings::PageCurl;
    loadPageCtrl(true);
}

void VZPage_VC::configContentText(bool, bool isBefore)
{
    reloadPageUIisBefore(isBefore, true);
}

void VZPage_VC::configContentTextScrollTop(bool)
{
    reloadPageUIisBefore(false, false, true);
}

/*
 * Keeps live routers in a chain through g_router and each router's m_hidden, newest first, so
 * shared() returns the newest and a router that goes is unlinked from wherever it sits. openTitle
 * picks a title's page and pushes it.
 */
#include "screenbase/VZRouter.h"

#include "screenbase/VZScreenLog.h"
#include "ui/KSNavigationController.h"
#include "ui/KSViewController.h"

namespace {

VZRouter* g_router = nullptr;

}

VZRouter::VZRouter(VZRoutes routes)
    : m_routes(std::move(routes))
    , m_hidden(g_router)
{
    g_router = this;
}

VZRouter::~VZRouter()
{
    // Routers normally go in reverse order of making; one that goes early is taken out of the chain.
    for (VZRouter** link = &g_router; *link; link = &(*link)->m_hidden) {
        if (*link == this) {
            *link = m_hidden;
            break;
        }
    }
}

VZRouter* VZRouter::shared()
{
    return g_router;
}

VZRouter* VZRouter::requireShared()
{
    if (!g_router)
        qFatal("a route was overridden while no router is owned");
    return g_router;
}

void VZRouter::nothingOpened(const char* what)
{
    qCInfo(lcVZBaseScreen) << what << "is not available; nothing opened";
}

void VZRouter::nothingDone(const char* what)
{
    qCInfo(lcVZBaseScreen) << what << "is not available; skipped";
}

KSViewController* VZRouter::openTitle(
    KSNavigationController* nav, const VZListModelPtr& title, const VZConfigPtr& config)
{
    if (!nav || !title)
        return nullptr;
    // vzconfigType 1 marks a video source; a null config opens the detail page.
    const bool video = config && config->vzconfigType == 1;
    KSViewController* page = video ? make(&VZRoutes::videoPage, "video page", title, config)
                                   : make(&VZRoutes::detailPage, "detail page", title, config);
    if (!page)
        return nullptr;
    page->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(page, true);
    return page;
}

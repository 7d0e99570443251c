/*
 * Builds the four-tab shell. On view load it hands over the built-in set, starts reading the
 * installed sources, runs the local configuration load, then builds the tabs. Each tab wraps its
 * root screen in a VZNavController whose tab item renders the normal image as a template and the
 * selected image as the original. vcArr collects the tabs in order before they are installed.
 */
#include "shell/VZTabBarController.h"

#include "browse/VZClassListVC.h"
#include "data/VZCommon.h"
#include "library/VZCollectMainVC.h"
#include "library/VZSetVC.h"
#include "library/VZUploadMainHomeVC.h"
#include "screenbase/VZInterfaceKit.h"
#include "screenbase/VZRouter.h"
#include "ui/KSImage.h"
#include "ui/KSTabBar.h"

namespace {

const QColor kSelectedColour(0x42, 0x9D, 0xD2);
const QColor kNormalColour(0x99, 0x99, 0x99);

}

VZTabBarController::VZTabBarController(QWidget* parent)
    : KSTabBarController(parent)
{
}

// The configuration fetch starts when the view loads: after the built-in set is handed over,
// before the tabs are built.
void VZTabBarController::viewDidLoad()
{
    KSTabBarController::viewDidLoad();
    configDataStr();
    // The installed sources are read on a worker from the start, so that no tab waits for them.
    VZCommon::whenSourcesRead(this, {});
    VZRouter::run(&VZRoutes::loadLocalConfig, "reading the local configuration");
    VZ_Class_config_UI();
}

void VZTabBarController::configDataStr()
{
    VZCommon::reloadBuiltInSet();
}

void VZTabBarController::VZ_Class_config_UI()
{
    // Cleared first so a repeated build does not append a second set of tabs after the first.
    vcArr.clear();
    tabBar()->setTranslucent(false);
    VZ_ClassVc(
        new VZUploadMainHomeVC, QStringLiteral("推荐"), QStringLiteral("tuijian"), QStringLiteral("tuijian"));
    VZ_ClassVc(viewFromXib<VZCollectMainVC>(), QStringLiteral("收藏"), QStringLiteral("shoucang"),
        QStringLiteral("shoucang"));
    VZ_ClassVc(viewFromXib<VZClassListVC>(), QStringLiteral("分类"), QStringLiteral("class"),
        QStringLiteral("class"));
    VZ_ClassVc(new VZSetVC, QStringLiteral("设置"), QStringLiteral("shezhi"), QStringLiteral("shezhi"));
    QList<KSViewController*> controllers;
    // setViewControllers takes KSViewController pointers, so the navigation controllers are copied
    // into that list one by one.
    for (VZNavController* nav : std::as_const(vcArr))
        controllers.append(nav);
    setViewControllers(controllers);
}

void VZTabBarController::VZ_ClassVc(
    KSViewController* root, const QString& title, const QString& imgNormal, const QString& imgSelect)
{
    // A null root adds no tab, so vcArr can then hold fewer than four controllers.
    if (!root)
        return;
    auto* nav = new VZNavController(root);
    showNavTitle(root, title, false);
    KSTabBarItem* item = nav->tabBarItem();
    item->setTitle(title);
    item->setImage(KSImage::named(imgNormal), KSTabBarItem::Rendering::Template);
    item->setSelectedImage(KSImage::named(imgSelect), KSTabBarItem::Rendering::Original);
    item->setTitleColor(kNormalColour, KSTabBarItem::State::Normal);
    item->setTitleColor(kSelectedColour, KSTabBarItem::State::Selected);
    // The bar-wide tints are set again for every tab; each call passes the same two colours.
    tabBar()->setTintColor(kSelectedColour);
    tabBar()->setUnselectedItemTintColor(kNormalColour);
    vcArr.append(nav);
}

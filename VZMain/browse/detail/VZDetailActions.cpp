/*
 * Static helpers that the detail pages call for their bottom bar and buttons. Chapter fetches end
 * in takeChapters or takeNoChapters, which fill the chapter tab and keep a favourite's cached list
 * in step through VZChapterListCache. read and download then work from the tab's chapters, and
 * replaceSource from the title's name and address. Pages are opened through the page's navigation
 * controller and the router, and status messages go through KSStatusOverlay.
 */
#include "browse/detail/VZDetailActions.h"
#include "screenbase/VZPrompts.h"

#include "browse/detail/VZChapterListCache.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZFavouriteScript.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "browse/detail/VZReadIndex.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"

#include <QPushButton>

namespace {

const QString kNoChapters = QStringLiteral("暂无章节");

QPushButton* barButton(QWidget* parent, const QString& title, const QString& colour)
{
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; color: %1;"
                                         " font-size: 17px; font-weight: bold; }")
                              .arg(colour));
    return button;
}

}

QPushButton* VZDetailActions::barIconButton(QWidget* parent, const QString& image)
{
    auto* button = new QPushButton(parent);
    button->setIcon(KSImage::named(image));
    button->setIconSize(QSize(22, 22));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

VZDetailActions::BottomBar VZDetailActions::makeBottomBar(QWidget* page)
{
    BottomBar bar;
    bar.view = new QWidget(page);
    bar.view->setAutoFillBackground(true);
    QPalette pal = bar.view->palette();
    pal.setColor(QPalette::Window, QColor(242, 242, 242));
    bar.view->setPalette(pal);
    bar.collect = barButton(bar.view, QStringLiteral("收藏"), QStringLiteral("#DD5343"));
    bar.replace = barButton(bar.view, QStringLiteral("换源"), QStringLiteral("#555555"));
    bar.read = barButton(bar.view, QStringLiteral("开始阅读"), QStringLiteral("black"));
    return bar;
}

int VZDetailActions::layoutBottomBar(const BottomBar& bar, int w, int h)
{
    // The taller 84 applies when VZ_Class_judgeIsiPhoneX answers true; the buttons stay 50 high at
    // the top of the bar, and the rest is left as a bottom margin.
    const int height = VZCommon::VZ_Class_judgeIsiPhoneX() ? 84 : 50;
    bar.view->setGeometry(0, h - height, w, height);
    // Favourite and change of source take a quarter each and read takes the rest. For w = 390: 97,
    // 97, and 194 starting at x = 196, with one-pixel gaps where the grey shows between them.
    const int quarter = w / 4;
    bar.collect->setGeometry(0, 1, quarter, 50);
    bar.replace->setGeometry(quarter + 1, 1, quarter, 50);
    bar.read->setGeometry(2 * quarter + 2, 1, w - (2 * quarter + 2), 50);
    return height;
}

bool VZDetailActions::isLocalTitle(const VZListModel& title)
{
    // Judged only by how the address ends, case-sensitively.
    return title.vzcomic_Detail_Url.endsWith(QLatin1String(".zip"));
}

bool VZDetailActions::offersDownload(const VZConfigPtr& config, const VZListModel& title)
{
    // A local archive is on the device already: there is no address to fetch chapters from.
    if (isLocalTitle(title))
        return false;
    // A null config offers download; a site-read source or a novel source does not.
    return !(config && (config->vzlookWay || config->vzconfigType == 2));
}

void VZDetailActions::takeChapters(bool isFavourite, VZListModel& title, VZDetailChapterListViewC* tab,
    const QList<VZChapterModelPtr>& chapters)
{
    // The unsorted copy and the displayed list are both set from the same answer.
    tab->setVzchapterNoSort_Arr(chapters);
    tab->setVzchapter_Arr(chapters);
    // A favourite with 40 cached chapters and a fetch of 42 rewrites the cache; a fetch of 38
    // leaves it as it is. The tab then takes the folder that write stored in the title.
    if (isFavourite && (title.vzChapterPath.isEmpty() || title.vzchapter_Count < chapters.size())) {
        VZChapterListCache::write(title, chapters);
        tab->setTmpChapterPath(title.vzChapterPath);
    }
}

QList<VZChapterModelPtr> VZDetailActions::takeNoChapters(VZListModel& title, VZDetailChapterListViewC* tab)
{
    QString folder;
    const QList<VZChapterModelPtr> cached = VZChapterListCache::read(title, &folder);
    // The tab takes the database's folder even when nothing could be read from it.
    tab->setTmpChapterPath(folder);
    if (!cached.isEmpty()) {
        tab->setVzchapterNoSort_Arr(cached);
        tab->setVzchapter_Arr(cached);
        KSStatusOverlay::dismiss();
    } else if (VZDataBase::VZ_Class_SelectComicDbCollectModel(title) == 1
        && KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess) != 1) {
        KSStatusOverlay::dismiss();
        VZPrompts::configRemind();
    } else {
        KSStatusOverlay::showError(QStringLiteral("加载失败!"));
        KSStatusOverlay::dismissWithDelay(1.0);
    }
    return cached;
}

void VZDetailActions::read(
    VZDetailChapterListViewC* tab, const VZListModel& title, const VZConfigPtr& config, const QImage& cover)
{
    if (tab->vzchapter_Arr.isEmpty()) {
        // Nothing to open: say so rather than leave the tap unanswered.
        KSStatusOverlay::showInfo(kNoChapters);
        KSStatusOverlay::dismissWithDelay(1.5);
        return;
    }
    // The index is computed against vzchapter_Arr, the list the tab shows.
    const qint64 index = VZReadIndex::readIndex(title, tab->vzchapter_Arr);
    if (config && config->vzlookWay) {
        // For a site-read source the reminder flag decides: a non-zero flag opens the site at
        // once, and zero shows the reminder first.
        if (KSUserDefaults::standard().integerForKey(VZDefault_LookWayRemind) != 0)
            tab->yuanWangLookIndex(index);
        else
            tab->remindLookWayIndex(index);
        return;
    }
    // The flag is written and synchronised before openReader, so it is already stored when the
    // reader page opens.
    KSUserDefaults::standard().setInteger(VZDefault_DetailDeviceIsPor, 1);
    KSUserDefaults::standard().synchronize();
    tab->openReader(index, cover);
}

bool VZDetailActions::toggleFavourite(bool isFavourite, VZListModel& title, VZDetailChapterListViewC* tab)
{
    if (!isFavourite) {
        // Adding passes the tab's known folder and its unsorted chapters; the tab then takes
        // whatever folder add left in the title.
        VZFavouriteScript::add(title, tab->tmpChapterPath, tab->vzchapterNoSort_Arr);
        tab->setTmpChapterPath(title.vzChapterPath);
        return true;
    }
    // Checked before removal, so the wait message shows only when downloaded chapters exist; the
    // result is false either way.
    const bool hadDownloads = !VZDataBase::VZ_Class_selectFinishedDownChapterArr(title).isEmpty();
    if (hadDownloads)
        KSStatusOverlay::showStatus(QStringLiteral("正在删除已下载章节，请稍等..."));
    VZFavouriteScript::remove(title);
    if (hadDownloads)
        KSStatusOverlay::dismissWithDelay(1.5);
    return false;
}

void VZDetailActions::replaceSource(
    KSViewController* from, const VZListModelPtr& title, const VZConfigPtr& config)
{
    // A null title, or one with neither a name nor an address, shows an error. A page without a
    // navigation controller returns without a message.
    if (!title || (title->vzcomic_Name.isEmpty() && title->vzcomic_Detail_Url.isEmpty())) {
        KSStatusOverlay::showError(QStringLiteral("换源出错！"));
        KSStatusOverlay::dismissWithDelay(1.0);
        return;
    }
    KSNavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav)
        return;
    VZRoutes::ReplaceSourceRequest request;
    // Only a novel source (type 2) searches as non-comic; a null config counts as comic.
    request.isComic = !(config && config->vzconfigType == 2);
    request.searchText = VZCommon::filterStr(title->vzcomic_Name);
    request.searchUrlStr = title->vzcomic_Detail_Url;
    if (KSViewController* page = VZRouter::make(&VZRoutes::replaceSource, "change-of-source page", request))
        nav->pushViewController(page, true);
}

void VZDetailActions::download(KSViewController* from, VZDetailChapterListViewC* tab,
    const VZListModelPtr& title, const VZConfigPtr& config)
{
    KSNavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav)
        return;
    VZRoutes::DownloadRequest request;
    request.chapters = tab->vzchapter_Arr;
    request.config = config;
    // title is dereferenced here, so it must not be null. The chooser gets the whole displayed
    // list and the read position computed the same way read does.
    request.lookIndex = VZReadIndex::readIndex(*title, tab->vzchapter_Arr);
    request.listModel = title;
    if (KSViewController* page = VZRouter::make(&VZRoutes::downloadChooser, "download chooser", request))
        nav->pushViewController(page, true);
}

void VZDetailActions::share(KSViewController* from, const VZListModel& title, const QImage& cover)
{
    // The share text joins the app name and the title's name; the link comes from
    // VZNewDetailViewC::shareAddress.
    const QString text
        = QStringLiteral("%1，免费看『%2』 ").arg(QStringLiteral("KestrelleAPP"), title.vzcomic_Name);
    KSShareSheet(text, QUrl(VZNewDetailViewC::shareAddress()), cover).present(from);
}

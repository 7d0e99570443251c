/*
 * Drives the chapter list of one title: tableView() builds the table once, and its data source and
 * delegate closures read vzchapter_Arr live, so any change to that list needs reloadData() to
 * refresh the rows, the header count and the empty view. The section header reverses the list on
 * tap and, with two or more routes, opens a sheet that swaps the shown route while keeping the
 * user's reversed order. A row tap opens either an in-app reader (novel or comic, by the config
 * type) or the source's site, sometimes after a reminder alert, pushed on the host screen's
 * navigation stack. The empty view and the "到底" button exist only after viewDidLoad; until then
 * resizing and empty-state updates skip them.
 */
#include "browse/detail/VZDetailChapterListViewC.h"

#include "browse/detail/VZReadIndex.h"
#include "data/VZDefaults.h"
#include "engine/VZNetWork.h"
#include "readers/video/VZVideoEpisodes.h"
#include "screenbase/VZChapterListTableCell.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Identifier under which the header factory is registered and dequeued; both uses must match.
const QString kHeaderId = QStringLiteral("VZChapterListHeader");

// The 35-point strip above the rows: the count, "排序" and its icon; a tap sorts.
class ChapterHeader : public KSCollectionReusableView {
public:
    ChapterHeader()
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        count = new QLabel(this);
        sort = new QLabel(QStringLiteral("排序"), this);
        // Count and sort label share one 13 px black plain-text style.
        for (QLabel* l : { count, sort }) {
            l->setTextFormat(Qt::PlainText);
            QFont font = l->font();
            font.setPixelSize(13);
            l->setFont(font);
            l->setStyleSheet(QStringLiteral("color: black;"));
        }
        sort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        icon = new QLabel(this);
        icon->setPixmap(KSImage::named(QStringLiteral("detailPai")).pixmap(15, 15));
        icon->setAlignment(Qt::AlignCenter);
        route = new QPushButton(this);
        route->setObjectName(QStringLiteral("routeBtn"));
        route->setStyleSheet(QStringLiteral("QPushButton { color: rgb(105, 144, 239); font-size: 13px;"
                                            " border: 1px solid rgb(105, 144, 239); border-radius: 4px; }"));
        route->hide();
        // Forwarded through routeTapped, which viewForHeader sets again each time the header is
        // dequeued, so a tap reaches the current controller.
        connect(route, &QPushButton::clicked, this, [this] {
            if (routeTapped)
                routeTapped();
        });
        setCursor(Qt::PointingHandCursor);
    }
    QLabel* count;
    QLabel* sort;
    QLabel* icon;
    QPushButton* route;
    std::function<void()> tapped;
    std::function<void()> routeTapped;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int w = width();
        count->setGeometry(20, 0, w - 110, 35);
        icon->setGeometry(w - 25, 0, 15, 35);
        // The sort label fills the gap between the count and the icon: with w = 375 the count
        // spans 20–285, the sort label 285–350 (65 wide) and the icon 350–365.
        sort->setGeometry(20 + w - 110, 0, (w - 25) - (20 + w - 110), 35);
        // The route in use, left of the sort; a tap offers the others.
        route->setGeometry(w - 160, 6, 64, 23);
    }
    void paintEvent(QPaintEvent* event) override
    {
        KSCollectionReusableView::paintEvent(event);
        QPainter p(this);
        // Half-point grey rule along the bottom edge, inset 20 from the left to line up with the
        // count.
        p.fillRect(QRectF(20, height() - 0.5, width() - 20, 0.5), QColor(0xDD, 0xDD, 0xDD));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a release inside the header counts as a tap, so dragging off it cancels the sort.
        if (rect().contains(event->position().toPoint()) && tapped)
            tapped();
    }
};

}

VZDetailChapterListViewC::VZDetailChapterListViewC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

// Shown in the empty view when no specific load failure was set; the leading newlines push the
// text down inside the view.
QString VZDetailChapterListViewC::emptyText()
{
    return QStringLiteral(
        "\n\n\n\n\n\n\n漫画无法观看，请查看如下：\n1.请检查网络是否正常；\n2.尝试返回上一层重新进入；\n"
        "3.搜索该漫画，更换其他源进行观看\n4.加入QQ群进行反馈。");
}

KSTableView* VZDetailChapterListViewC::tableView()
{
    if (m_table)
        return m_table;
    m_table = new KSTableView(this);
    m_table->setRowHeight(50);
    m_table->setSectionHeaderHeight(35);
    m_table->setAlwaysBounceVertical(true);
    m_table->registerCell(VZChapterListTableCell::identifier(), [] { return new VZChapterListTableCell; });
    m_table->registerSupplementaryView(kHeaderId, [] { return new ChapterHeader; });
    // Reads the member on every reload, so the row count always follows vzchapter_Arr as it
    // stands.
    m_table->tableDataSource().numberOfRows = [this](int) { return int(vzchapter_Arr.size()); };
    m_table->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZChapterListTableCell*>(
            table->dequeueReusableCell(VZChapterListTableCell::identifier(), path));
        const VZChapterModelPtr& chapter = vzchapter_Arr.at(path.row());
        cell->chapterNameLab->setText(chapter->vzchapter_Name);
        // The chapter the title was last read at is drawn red; every other row is reset to black
        // because cells can be dequeued again with an old colour.
        const bool current = vzlist_Model && VZReadIndex::isCurrent(*vzlist_Model, *chapter);
        cell->chapterNameLab->setStyleSheet(
            current ? QStringLiteral("color: #DD5343;") : QStringLiteral("color: black;"));
        // A config type of 2 is treated as a novel source: its rows get no site button, and
        // openReader picks the novel reader.
        const bool novel = vzSconfig && vzSconfig->vzconfigType == 2;
        cell->netReadBtn->setVisible(!novel);
        // Cleared first so a dequeued cell never keeps the block of the row it showed before, even
        // when this row gets none.
        cell->netClickBlock = nullptr;
        if (!novel && siteButtonsAct) {
            // The block can outlive the controller; the QPointer turns a late tap into a no-op.
            QPointer<VZDetailChapterListViewC> self(this);
            const qint64 row = path.row();
            cell->netClickBlock = [self, row] {
                if (self)
                    self->yuanWangLookIndex(row);
            };
        }
        return static_cast<KSTableViewCell*>(cell);
    };
    m_table->tableDelegate().heightForRow = [](const KSIndexPath&) { return 50.0; };
    m_table->tableDelegate().heightForHeader = [](int) { return 35.0; };
    m_table->tableDelegate().viewForHeader = [this](KSTableView* table, int section) {
        auto* header
            = static_cast<ChapterHeader*>(table->dequeueReusableSupplementaryView(kHeaderId, section));
        // Count text, tap action and route button are set again on every dequeue, since one header
        // object can be handed back for a later reload.
        header->count->setText(countText());
        header->tapped = [this] { sortComic(); };
        header->route->setVisible(routes.size() > 1);
        // QList::value gives an empty title when routeIndex is out of range instead of failing.
        header->route->setText(routeTitles().value(routeIndex));
        header->routeTapped = [this] { routeClick(); };
        return static_cast<KSCollectionReusableView*>(header);
    };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& path) {
        m_table->deselectRow(path, true);
        didSelectRow(path.row());
    };
    // The empty view sits in the table's coordinates as if it were content, so it must be moved
    // again on every scroll.
    connect(m_table, &KSScrollView::didScroll, this, &VZDetailChapterListViewC::placeEmptyView);
    return m_table;
}

QString VZDetailChapterListViewC::countText() const
{
    if (countFormat)
        return countFormat(vzchapter_Arr.size());
    return QStringLiteral("共%1章").arg(vzchapter_Arr.size());
}

void VZDetailChapterListViewC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    tableView()->show();

    m_empty = new KSEmptyStateView(this);
    // A specific failure text replaces the general hints.
    m_empty->setTitle(m_loadFailure.isEmpty() ? emptyText() : m_loadFailure);
    QFont font = m_empty->titleLabel()->font();
    font.setPixelSize(16);
    font.setBold(true);
    m_empty->titleLabel()->setFont(font);
    m_empty->titleLabel()->setWordWrap(true);
    // Lets taps pass through to the table underneath, so the header stays tappable while the empty
    // view covers the rows.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_down = new QPushButton(QStringLiteral("到底"), this);
    m_down->setIcon(KSImage::named(QStringLiteral("dibu")));
    m_down->setStyleSheet(
        QStringLiteral("QPushButton { background: #F0F0F0; color: #515151; border-radius: 25px;"
                       " font-size: 9px; }"));
    connect(m_down, &QPushButton::clicked, this, [this] { VZ_Class_down_Click(); });
    m_down->show();
    // reloadData may have run before m_empty existed, when updateEmptyState did nothing, so the
    // state is applied here.
    updateEmptyState();
}

void VZDetailChapterListViewC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad built the table; nothing to lay out then.
    if (!m_table)
        return;
    m_table->setGeometry(rect());
    // Kept inside the tab, clear of the rows' site buttons.
    if (m_down) {
        m_down->setGeometry(
            downButtonPlace ? downButtonPlace(size()) : QRect(width() - 150, height() - 50 - 20, 50, 50));
        m_down->raise();
    }
    placeEmptyView();
}

void VZDetailChapterListViewC::placeEmptyView()
{
    if (!m_empty || !m_table)
        return;
    // Below the count strip, wherever the list's content starts (under a page's header), and
    // above "到底", which stays over the tab's lower part.
    const int top = int(35 - m_table->contentOffset().y());
    int bottom = top + height() - 35;
    // Stops 8 points above "到底" when the button overlaps the area; with the default place in a
    // 600-high tab and offset 0, bottom becomes 530 − 8 = 522 instead of 600.
    if (m_down && m_down->geometry().intersects(QRect(0, top, width(), bottom - top)))
        bottom = m_down->geometry().top() - 8;
    // Clamped at zero height when the button lies above the computed top.
    m_empty->setGeometry(0, top, width(), qMax(0, bottom - top));
}

void VZDetailChapterListViewC::setLoadFailure(const QString& text)
{
    m_loadFailure = text;
    // Before viewDidLoad only the text is stored; viewDidLoad applies it when it creates the view.
    if (m_empty)
        m_empty->setTitle(m_loadFailure.isEmpty() ? emptyText() : m_loadFailure);
}

void VZDetailChapterListViewC::reloadData()
{
    tableView()->reloadData();
    updateEmptyState();
}

void VZDetailChapterListViewC::updateEmptyState()
{
    if (m_empty)
        m_empty->setVisible(vzchapter_Arr.isEmpty());
}

void VZDetailChapterListViewC::sortComic()
{
    // Reverses only the shown list; vzchapterNoSort_Arr keeps the fetched order, and m_reversed
    // records the flip so a route change can repeat it.
    std::reverse(vzchapter_Arr.begin(), vzchapter_Arr.end());
    m_reversed = !m_reversed;
    reloadData();
}

void VZDetailChapterListViewC::setRoutes(const QList<QList<VZChapterModelPtr>>& list, qint64 shown)
{
    routes = list;
    // Clamps the shown route into range: 3 routes with shown 5 give 2, shown −1 gives 0, and an
    // empty list gives qMax(1, 0) − 1 = 0.
    routeIndex = qBound(qint64(0), shown, qint64(qMax(qsizetype(1), list.size()) - 1));
}

QStringList VZDetailChapterListViewC::routeTitles() const
{
    return VZVideoEpisodes::routeSheetTitles(routes.size());
}

qint64 VZDetailChapterListViewC::routeOfLastRead(
    const VZListModel& title, const QList<QList<VZChapterModelPtr>>& routes)
{
    // Returns the first route in list order that contains the last-read chapter, so a chapter
    // present on several routes resolves to the earliest one.
    for (qsizetype i = 0; i < routes.size(); ++i) {
        if (!VZReadIndex::currentRows(title, routes.at(i)).isEmpty())
            return i;
    }
    return 0;
}

QList<VZChapterModelPtr> VZDetailChapterListViewC::takeLists(
    const VZChapterLists& lists, const VZListModel& title)
{
    if (!lists.isRoutes) {
        // Clears any routes from a previous page so the header hides the route button.
        setRoutes({}, 0);
        return lists.chapters;
    }
    setRoutes(lists.routes, routeOfLastRead(title, lists.routes));
    // value() yields an empty list if the routes list is empty.
    return lists.routes.value(routeIndex);
}

void VZDetailChapterListViewC::chooseRoute(qint64 index)
{
    if (index < 0 || index >= routes.size())
        return;
    // Saved before the call below, which resets m_reversed to false for the freshly fetched order.
    const bool reversed = m_reversed;
    routeIndex = index;
    // Both lists get the new route: the unsorted copy in fetched order, the shown copy to be
    // reversed next if needed.
    setVzchapterNoSort_Arr(routes.at(index));
    setVzchapter_Arr(routes.at(index));
    if (reversed) {
        std::reverse(vzchapter_Arr.begin(), vzchapter_Arr.end());
        m_reversed = true;
    }
    reloadData();
    if (routeChosen)
        routeChosen();
}

void VZDetailChapterListViewC::routeClick()
{
    KSViewController* from = host();
    // With no host or fewer than two routes there is nothing to choose from, so no sheet is shown.
    if (!from || routes.size() < 2)
        return;
    auto* sheet = KSAlertController::alertControllerWithTitle(
        QStringLiteral("线路选择"), QString(), KSAlertController::Style::Alert);
    QPointer<VZDetailChapterListViewC> self(this);
    const QStringList titles = routeTitles();
    for (qint64 i = 0; i < titles.size(); ++i) {
        sheet->addAction(titles.at(i),
            i == routeIndex ? KSAlertController::ActionStyle::Destructive
                            : KSAlertController::ActionStyle::Default,
            [self, i] {
                // The sheet can outlive the tab; a choice made after the tab is gone does nothing.
                if (self)
                    self->chooseRoute(i);
            });
    }
    sheet->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    from->presentViewController(sheet, true);
}

void VZDetailChapterListViewC::VZ_Class_down_Click()
{
    if (vzchapter_Arr.isEmpty())
        return;
    // Selects the bottom row (the last chapter in the shown order, the first one after a reversal)
    // and scrolls to it with the position the page configured.
    const KSIndexPath last = KSIndexPath::forRow(int(vzchapter_Arr.size() - 1), 0);
    tableView()->selectRow(last, true);
    tableView()->scrollToRow(last, KSCollectionView::ScrollPosition(selectScrollPosition), true);
}

KSViewController* VZDetailChapterListViewC::host()
{
    if (hostScreen)
        return hostScreen;
    return this;
}

void VZDetailChapterListViewC::didSelectRow(qint64 row)
{
    if (row < 0 || row >= vzchapter_Arr.size())
        return;
    // A source flagged with vzlookWay only opens on its own site: a stored nonzero reminder
    // setting means the user chose "不再提醒", so the site opens at once; otherwise the alert asks
    // first.
    if (vzSconfig && vzSconfig->vzlookWay) {
        if (KSUserDefaults::standard().integerForKey(VZDefault_LookWayRemind) != 0)
            yuanWangLookIndex(row);
        else
            remindLookWayIndex(row);
        return;
    }
    KSUserDefaults::standard().setInteger(VZDefault_DetailDeviceIsPor, 1);
    KSUserDefaults::standard().synchronize();
    // Stands in for a missing title model so rowTapIndex always gets a reference.
    VZListModel none;
    openReader(VZReadIndex::rowTapIndex(vzlist_Model ? *vzlist_Model : none, vzchapter_Arr, row),
        rowShareImage ? rowShareImage() : QImage());
}

void VZDetailChapterListViewC::openReader(qint64 index, const QImage& shareImg)
{
    KSViewController* from = host();
    KSNavigationController* nav = from ? from->navigationController() : nullptr;
    // Without a navigation stack on the host nothing can be pushed, so the tap is dropped.
    if (!nav)
        return;
    VZRoutes::ReaderRequest request;
    request.config = vzSconfig;
    request.listModel = vzlist_Model;
    request.chapters = vzchapter_Arr;
    // An index of −1 (none handed) starts the reader at the first chapter.
    request.index = qMax<qint64>(0, index);
    request.shareImg = shareImg;
    const bool novel = vzSconfig && vzSconfig->vzconfigType == 2;
    // Marks the title as read in-app (0); opening the site sets 1 instead.
    if (vzlist_Model)
        vzlist_Model->vzLookType = 0;
    KSViewController* reader = novel ? VZRouter::make(&VZRoutes::novelReader, "novel reader", request)
                                     : VZRouter::make(&VZRoutes::comicReader, "comic reader", request);
    if (reader)
        nav->pushViewController(reader, true);
}

void VZDetailChapterListViewC::remindLookWayIndex(qint64 index)
{
    KSViewController* from = host();
    if (!from)
        return;
    auto* alert = KSAlertController::alertControllerWithTitle(QStringLiteral("提醒"),
        QStringLiteral("当前源仅支持去原网阅读，是否观看？"), KSAlertController::Style::Alert);
    QPointer<VZDetailChapterListViewC> self(this);
    alert->addAction(QStringLiteral("观看"), KSAlertController::ActionStyle::Destructive, [self, index] {
        if (self)
            self->yuanWangLookIndex(index);
    });
    alert->addAction(QStringLiteral("不再提醒"), KSAlertController::ActionStyle::Default, [self, index] {
        // Stored even if the tab is gone, so later taps on this kind of source skip the alert.
        KSUserDefaults::standard().setInteger(VZDefault_LookWayRemind, 1);
        KSUserDefaults::standard().synchronize();
        if (self)
            self->yuanWangLookIndex(index);
    });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    from->presentViewController(alert, true);
}

void VZDetailChapterListViewC::yuanWangLookIndex(qint64 index)
{
    // Row taps and the cells' site-button blocks can hold a stale row after the list shrank or was
    // replaced; out-of-range rows are ignored.
    if (index < 0 || index >= vzchapter_Arr.size())
        return;
    KSViewController* from = host();
    KSNavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav)
        return;
    VZRoutes::SiteRequest request;
    const QString address = vzchapter_Arr.at(index)->vzchapter_Url;
    // When the source's column config sets urlOriginalIsYes, the query of the chapter address is
    // percent-encoded before loading.
    request.urlStr = vzSconfig && vzSconfig->vzcontent_Colum->urlOriginalIsYes
        ? VZNetWork::VZ_Class_PercentEncodeQuery(address)
        : address;
    if (vzlist_Model)
        vzlist_Model->vzLookType = 1;
    request.listModel = vzlist_Model;
    request.config = vzSconfig;
    if (KSViewController* site = VZRouter::make(&VZRoutes::siteReader, "site reader", request)) {
        // The site screen is pushed with the bottom bar hidden.
        site->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(site, true);
    }
}

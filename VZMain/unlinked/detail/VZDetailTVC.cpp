/*
 * Implements the single-table detail page. viewDidLoad builds the bottom bar, looks the title up
 * in the database for the button texts and the stored record, then builds the chapter list with
 * the header box as its table header, adds the floating bar and buttons, lays them out and starts
 * the fetch. The fetch's answer, matched by generation, merges the detail into the record and
 * hands the chapters to the chapter list. Each appearance rereads the stored record, so the
 * reader's position shows. The bar and bottom buttons forward to VZDetailActions.
 */
#include "unlinked/detail/VZDetailTVC.h"

#include "browse/detail/VZDetailActions.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZDetailMerge.h"
#include "browse/detail/VZHeaderView.h"
#include "browse/detail/VZReadIndex.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "net/KSImageView.h"
#include "screenbase/VZLoadFailure.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"
#include "unlinked/common/VZUnlinkedLog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

const QString kCollect = QStringLiteral("收藏");
const QString kCancelCollect = QStringLiteral("取消收藏");

// The table's header: the bar's colour under the floating buttons, the title's header below.
class HeaderBox : public QWidget {
protected:
    // The header view covers only the part from top + 34 down (see layoutPage); this fill shows in
    // the strip above it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x42, 0x9D, 0xD2)); }
};

}

VZDetailTVC::VZDetailTVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    // The tab bar hides when this page is pushed; the page shows its own bottom bar instead.
    setHidesBottomBarWhenPushed(true);
}

VZDetailTVC::~VZDetailTVC() = default;

QString VZDetailTVC::countText(const VZListModel& title, qsizetype count)
{
    // State "1" wins over an update text; e.g. count 12, state "0" and a usable update text give
    // the second form with 12 and that text.
    if (title.vzcomic_State == QLatin1String("1"))
        return QStringLiteral("共%1章，已完结").arg(count);
    if (VZDetailMerge::isUsableText(title.vzcomic_Update))
        return QStringLiteral("共%1章，%2更新").arg(count).arg(title.vzcomic_Update);
    return QStringLiteral("共%1章").arg(count);
}

void VZDetailTVC::mergeDetail(VZListModel& title, const VZDetailModel& detail)
{
    title.vzcomic_Intro = detail.vzcomic_Intro;
    title.vzcomic_Update = detail.vzcomic_Update;
    if (title.vzcomic_Author.isEmpty() || title.vzcomic_Author == QStringLiteral("未知"))
        title.vzcomic_Author = detail.vzcomic_Author;
}

KSTableView* VZDetailTVC::tableView()
{
    return m_chapters ? m_chapters->tableView() : nullptr;
}

const QList<VZChapterModelPtr>& VZDetailTVC::vzchapter_Arr() const
{
    // Reads m_chapters unchecked, so it is valid only after viewDidLoad has built the chapter
    // list; the two accessors below work the same way.
    return m_chapters->vzchapter_Arr;
}

const QList<VZChapterModelPtr>& VZDetailTVC::vzchapterNoSort_Arr() const
{
    return m_chapters->vzchapterNoSort_Arr;
}

QString VZDetailTVC::tmpChapterPath() const
{
    return m_chapters->tmpChapterPath;
}

bool VZDetailTVC::isFavourite() const
{
    // Read from the button's text, so it is whatever the last update of collectBtn set; false
    // before configBottom.
    return collectBtn && collectBtn->text() == kCancelCollect;
}

void VZDetailTVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The empty state starts as blank lines while the first fetch runs.
    loadText = loadingText();
    navCustomView()->hide();
    // A page opened without a record gets an empty one, so everything below can dereference
    // m_model.
    if (!m_model)
        m_model = std::make_shared<VZListModel>();

    // Built before the database lookup, because that lookup sets the texts of collectBtn and
    // readBtn.
    configBottom();
    // A title already in the database takes its stored row; one not stored is tagged with the
    // source's id, or 0 without a source.
    if (!VZDataBase::VZ_Class_SelectComicDbModel(*m_model).isNull()) {
        if (VZDataBase::VZ_Class_SelectComicDbCollectModel(*m_model) == 1)
            collectBtn->setText(kCancelCollect);
        readBtn->setText(QStringLiteral("继续阅读"));
        if (const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model))
            m_model = stored;
    } else {
        m_model->vzclassId = m_config ? m_config->vzconfigId : 0;
    }
    // configTable and configNav read m_model and m_config as settled above, and layoutPage needs
    // every widget those two create.
    configTable();
    configNav();
    VZ_Class_SetBackBtn();
    layoutPage();
    VZ_Class_getData();
}

void VZDetailTVC::configTable()
{
    // The chapter list owns the table; this page hosts it, supplies the header and reads its rows.
    m_chapters = new VZDetailChapterListViewC;
    m_chapters->hostScreen = this;
    m_chapters->setVzSconfig(m_config);
    m_chapters->setVzlist_Model(m_model);
    m_chapters->siteButtonsAct = false;
    m_chapters->selectScrollPosition = int(KSCollectionView::ScrollPosition::CenteredVertically);
    QPointer<VZDetailTVC> self(this);
    // Each callback holds a guarded pointer: once the page is gone it returns an empty value or
    // does nothing.
    m_chapters->countFormat
        = [self](qsizetype count) { return self ? countText(*self->m_model, count) : QString(); };
    m_chapters->rowShareImage = [self] { return self ? self->headView->backImgView->image() : QImage(); };
    m_chapters->routeChosen = [self] {
        if (self)
            self->selectCurrentChapters();
    };
    // "到底" keeps its place on the page: above the bottom bar's area, 150 points from the right.
    m_chapters->downButtonPlace = [](const QSize&) {
        const QSize screen = KSDevice::screenSize();
        const int inset = VZCommon::VZ_Class_judgeIsiPhoneX() ? 34 : 0;
        // E.g. a 375x812 screen with the 34-point inset gives x = 225 and y = 812 − 34 − 94 − 30 =
        // 654, for a 54x54 square.
        return QRect(screen.width() - 150, screen.height() - inset - 94 - 30, 54, 54);
    };
    m_chapters->setParent(this);
    m_chapters->loadViewIfNeeded();
    // The radius is half of the 54-point side, which makes the button round.
    m_chapters->downButton()->setStyleSheet(
        QStringLiteral("QPushButton { background: #F0F0F0; color: #515151; border-radius: 27px;"
                       " font-size: 9px; }"));
    setEmptyText(loadText);

    // The box is the table's header; the header view is its child and is placed by layoutPage.
    m_headerBox = new HeaderBox;
    headView = new VZHeaderView(m_headerBox);
    headView->vzSconfig = m_config;
    headView->setVzlist_Model(m_model);
    m_headerBox->resize(screenWidth(), headerHeight());
    tableView()->setTableHeaderView(m_headerBox);
    tableView()->setTableFooterView(new QWidget);
    // Every scroll decides again whether the bar shows (see scrolled).
    connect(tableView(), &KSScrollView::didScroll, this, &VZDetailTVC::scrolled);
    m_chapters->show();
}

int VZDetailTVC::headerHeight() const
{
    // E.g. a 375-point-wide phone with navBarTop 44: int(375 × 0.55) = 206, plus 44 plus 10 gives
    // 260.
    const qreal share = KSDevice::isPad() ? 0.5 : 0.55;
    return int(screenWidth() * share) + navBarTop() + 10;
}

void VZDetailTVC::configNav()
{
    // The bar starts hidden; the back and share buttons are separate children and are raised over
    // it in layoutPage.
    vznav_View = new QWidget(this);
    vznav_View->setObjectName(QStringLiteral("vznav_View"));
    vznav_View->setAutoFillBackground(true);
    QPalette blue = vznav_View->palette();
    blue.setColor(QPalette::Window, QColor(0x42, 0x9D, 0xD2));
    vznav_View->setPalette(blue);
    vznav_TitleLab = new QLabel(vznav_View);
    vznav_TitleLab->setTextFormat(Qt::PlainText);
    vznav_TitleLab->setAlignment(Qt::AlignCenter);
    vznav_TitleLab->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 500;"));
    vznav_TitleLab->setText(m_model->vzcomic_Name);
    vznav_View->hide();

    vzback_Btn = VZDetailActions::barIconButton(this, QStringLiteral("backImage"));
    vzback_Btn->setObjectName(QStringLiteral("vzback_Btn"));
    connect(vzback_Btn, &QPushButton::clicked, this, [this] { VZ_Class_back_Click(); });
    setBackButton(vzback_Btn);
    vzback_Btn->show();
    vzshare_Btn = VZDetailActions::barIconButton(this, QStringLiteral("share"));
    connect(vzshare_Btn, &QPushButton::clicked, this, [this] { VZ_Class_share_Click(); });
    vzshare_Btn->show();
    // The download button is made only when VZDetailActions offers a download for this source and
    // title; otherwise vzdownload_Btn stays null and layoutPage skips it.
    if (VZDetailActions::offersDownload(m_config, *m_model)) {
        vzdownload_Btn = VZDetailActions::barIconButton(this, QStringLiteral("download"));
        connect(vzdownload_Btn, &QPushButton::clicked, this, [this] { VZ_Class_download_Click(); });
        vzdownload_Btn->show();
    }
}

void VZDetailTVC::configBottom()
{
    // The bar's widgets come from VZDetailActions; this page keeps the pointers and connects the
    // clicks.
    const VZDetailActions::BottomBar bar = VZDetailActions::makeBottomBar(this);
    bottomView = bar.view;
    collectBtn = bar.collect;
    replaceBtn = bar.replace;
    readBtn = bar.read;
    connect(collectBtn, &QPushButton::clicked, this, [this] { collectClick(); });
    connect(replaceBtn, &QPushButton::clicked, this, [this] { replaceSource(); });
    connect(readBtn, &QPushButton::clicked, this, [this] { readClick(); });
    bottomView->show();
}

void VZDetailTVC::layoutPage()
{
    // Nothing is laid out before configTable has built the chapter list.
    if (!m_chapters)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int top = navBarTop();
    const int bottomHeight
        = VZDetailActions::layoutBottomBar({ bottomView, collectBtn, replaceBtn, readBtn }, w, h);
    // The bottom bar's height is taken off the chapter list, so the two do not overlap.
    m_chapters->setGeometry(0, 0, w, h - bottomHeight);
    // Only a width change resizes the header box, which is then set again as the table header.
    if (m_headerBox->width() != w) {
        m_headerBox->resize(w, headerHeight());
        tableView()->setTableHeaderView(m_headerBox);
    }
    // The header view starts 34 points below the top inset, leaving HeaderBox's coloured strip
    // above it under the floating buttons.
    headView->setGeometry(0, top + 34, w, m_headerBox->height() - top - 34);
    vznav_View->setGeometry(0, 0, w, navBarHeight());
    vznav_TitleLab->setGeometry(60, top, w - 120, 44);
    vzback_Btn->setGeometry(10, top, 44, 44);
    // Share sits at the right edge; download, when present, sits 44 points further left (w − 93
    // against w − 49).
    vzshare_Btn->setGeometry(w - 49, top, 44, 44);
    if (vzdownload_Btn)
        vzdownload_Btn->setGeometry(w - 93, top, 44, 44);
    // Raised last, so the bar and its buttons stay above the chapter list laid out beneath them;
    // the bar goes first, so the buttons end above it.
    for (QWidget* over : { static_cast<QWidget*>(vznav_View), static_cast<QWidget*>(vzback_Btn),
             static_cast<QWidget*>(vzshare_Btn), static_cast<QWidget*>(vzdownload_Btn) })
        if (over)
            over->raise();
}

void VZDetailTVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZDetailTVC::scrolled()
{
    // E.g. an offset of 63 hides the bar and 64 shows it.
    vznav_View->setVisible(tableView()->contentOffset().y() >= NavShowOffset);
}

void VZDetailTVC::setEmptyText(const QString& text)
{
    loadText = text;
    // When the chapter list has no empty view, only loadText keeps the text.
    if (KSEmptyStateView* empty = m_chapters->emptyView())
        empty->setTitle(text);
}

void VZDetailTVC::VZ_Class_getData()
{
    KSStatusOverlay::showStatus(QStringLiteral("加载中..."));
    // Each fetch gets a new generation; takeDetail drops the answer of any earlier fetch.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // An answer that comes after the page is gone is still logged, then ignored.
    QPointer<VZDetailTVC> self(this);
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetDetailChapterListUrl(m_model->vzcomic_Detail_Url,
        m_config,
        [self, generation](
            const VZChapterLists& chapters, const VZDetailModelPtr& detail, const VZNetErrorPtr& error) {
            VZLoadFailure::log(lcVZUnlinked, "detail page", error);
            if (self)
                self->takeDetail(generation, chapters, detail);
        });
}

void VZDetailTVC::takeDetail(quint64 generation, const VZChapterLists& lists, const VZDetailModelPtr& detail)
{
    // A stale answer changes nothing; m_loading stays as the newer fetch set it.
    if (generation != m_generation)
        return;
    m_loading = false;
    // Without a detail, the record keeps its introduction, update text and author.
    if (detail)
        mergeDetail(*m_model, *detail);
    const QList<VZChapterModelPtr> chapters = m_chapters->takeLists(lists, *m_model);
    if (!chapters.isEmpty()) {
        VZDetailActions::takeChapters(isFavourite(), *m_model, m_chapters, chapters);
        showChapters(chapters);
        KSStatusOverlay::dismiss();
    } else {
        // No chapters in the answer: the empty text changes from blank lines to the list's empty
        // text, and any cached chapters are shown instead.
        loadError1 = true;
        setEmptyText(VZDetailChapterListViewC::emptyText());
        const QList<VZChapterModelPtr> cached = VZDetailActions::takeNoChapters(*m_model, m_chapters);
        if (!cached.isEmpty())
            showChapters(cached);
        headView->setVzlist_Model(m_model);
    }
    // Both paths reload the table and select the current chapter.
    m_chapters->reloadData();
    selectCurrentChapters();
}

void VZDetailTVC::showChapters(const QList<VZChapterModelPtr>& chapters)
{
    // The count comes from the list actually shown; the header and the chapter list then get the
    // updated record.
    m_model->vzchapter_Count = chapters.size();
    headView->vzSconfig = m_config;
    headView->setVzlist_Model(m_model);
    m_chapters->setVzlist_Model(m_model);
}

void VZDetailTVC::selectCurrentChapters()
{
    // Every row currentRows returns is selected and centred in turn, so with several rows the last
    // one ends centred.
    for (qint64 row : VZReadIndex::currentRows(*m_model, m_chapters->vzchapter_Arr)) {
        const KSIndexPath path = KSIndexPath::forRow(int(row), 0);
        tableView()->selectRow(path, true);
        tableView()->scrollToRow(path, KSCollectionView::ScrollPosition::CenteredVertically, true);
    }
}

void VZDetailTVC::viewDidAppear(bool animated)
{
    VZBaseViewController::viewDidAppear(animated);
    // Runs on every appearance, so coming back from the reader shows the position the database now
    // holds.
    getDateBaseListModel();
}

void VZDetailTVC::viewDidDisappear(bool animated)
{
    VZBaseViewController::viewDidDisappear(animated);
    KSStatusOverlay::dismiss();
}

void VZDetailTVC::getDateBaseListModel()
{
    // A title not in the database leaves the page as it is.
    if (VZDataBase::VZ_Class_SelectComicDbModel(*m_model).isNull())
        return;
    readBtn->setText(QStringLiteral("继续阅读"));
    if (const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model)) {
        // The reader wrote the reading position into the row: take it, keep what the fetch
        // learnt that the row does not hold.
        stored->vzChapterPath = m_model->vzChapterPath;
        // The larger chapter count wins; e.g. stored 40 and fetched 42 keep 42.
        if (stored->vzchapter_Count < m_model->vzchapter_Count)
            stored->vzchapter_Count = m_model->vzchapter_Count;
        m_model = stored;
        m_chapters->setVzlist_Model(m_model);
    }
    m_chapters->reloadData();
    // A collect value of 1 switches to the cancel text; other values leave the button's text as it
    // is.
    if (VZDataBase::VZ_Class_SelectComicDbCollectModel(*m_model) == 1)
        collectBtn->setText(kCancelCollect);
}

void VZDetailTVC::collectClick()
{
    // VZDetailActions returns the toggled state, and the button text follows it; isFavourite reads
    // that text.
    const bool favourite = VZDetailActions::toggleFavourite(isFavourite(), *m_model, m_chapters);
    collectBtn->setText(favourite ? kCancelCollect : kCollect);
}

void VZDetailTVC::replaceSource()
{
    VZDetailActions::replaceSource(this, m_model, m_config);
}

void VZDetailTVC::readClick()
{
    // The header's cover image is passed along with the read action.
    VZDetailActions::read(m_chapters, *m_model, m_config, headView->backImgView->image());
}

void VZDetailTVC::VZ_Class_back_Click()
{
    // Without a navigation controller the back button does nothing.
    if (KSNavigationController* nav = navigationController())
        nav->popViewController(true);
}

void VZDetailTVC::VZ_Class_share_Click()
{
    VZDetailActions::share(this, *m_model, headView->backImgView->image());
}

void VZDetailTVC::VZ_Class_download_Click()
{
    VZDetailActions::download(this, m_chapters, m_model, m_config);
}

void VZDetailTVC::VZ_Class_down_Click()
{
    // Forwarded to the chapter list, which owns the table and the chapter order.
    m_chapters->VZ_Class_down_Click();
}

void VZDetailTVC::sortComic()
{
    m_chapters->sortComic();
}

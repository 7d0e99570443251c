/*
 * Builds the introduction tab: a lazily created collection view whose scrolling content header
 * holds the introduction label and a load-failure view, followed by a grid of recommended titles.
 * Setting the title, the failure or a resize all go through layoutPage, which sizes the label to
 * its wrapped text, places the failure under it and resizes the header to fit both. Tapping a
 * recommendation opens that title on the host screen's navigation stack.
 */
#include "browse/detail/VZDetailIntroViewC.h"

#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "screenbase/VZLoadFailure.h"
#include "screenbase/VZRouter.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"

#include <QLabel>

namespace {

// The failure's room under the introduction: its title and hint with space around them.
constexpr int kFailureHeight = 160;

}

VZDetailIntroViewC::VZDetailIntroViewC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

QLabel* VZDetailIntroViewC::introLab()
{
    // The label is made inside collectionView(), so this call guarantees it exists before it is
    // returned.
    collectionView();
    return m_intro;
}

KSCollectionView* VZDetailIntroViewC::collectionView()
{
    if (m_grid)
        return m_grid;
    m_grid = new KSCollectionView(this);
    // The introduction scrolls with the grid, above its first row.
    auto* box = new QWidget;
    m_intro = new QLabel(box);
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    m_intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = m_intro->font();
    font.setPixelSize(15);
    m_intro->setFont(font);
    m_intro->setStyleSheet(QStringLiteral("color: #555555;"));
    m_failure = VZLoadFailure::makeEmptyView(box);
    // Provisional size; layoutPage resizes the header to the real width and content height.
    box->resize(KSDevice::screenSize().width(), 20);
    m_grid->setContentHeaderView(box);
    m_grid->setSectionInset(QMarginsF(5, 0, 5, 5));
    m_grid->setMinimumInteritemSpacing(5);
    m_grid->setMinimumLineSpacing(5);
    m_grid->registerCell(VZImgListCollectionCell::identifier(), [] { return new VZImgListCollectionCell; });
    m_grid->dataSource().numberOfItems = [this](int) { return int(m_recommend.size()); };
    m_grid->dataSource().cellForItem = [this](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZImgListCollectionCell*>(
            view->dequeueReusableCell(VZImgListCollectionCell::identifier(), path));
        const VZListModelPtr& title = m_recommend.at(path.item);
        cell->loadCover(title->vzcomic_Img);
        cell->setVzlist_Model(title);
        return cell;
    };
    m_grid->delegate().sizeForItem = [this](const KSIndexPath&) {
        // Falls back to the screen width while the tab has not been laid out yet and its width is
        // still 0.
        return VZImgListCollectionCell::itemSize(
            width() > 0 ? width() : KSDevice::screenSize().width(), KSDevice::isPad());
    };
    m_grid->delegate().didSelectItem = [this](const KSIndexPath& path) {
        m_grid->deselectItem(path, true);
        didSelectItem(path.item);
    };
    return m_grid;
}

void VZDetailIntroViewC::setVzlist_Model(const VZListModelPtr& model)
{
    m_model = model;
    introLab()->setText(model ? model->vzcomic_Intro : QString());
    layoutPage();
}

void VZDetailIntroViewC::setLoadFailure(const VZNetErrorPtr& error)
{
    // Ensures m_failure exists before it is shown or hidden.
    collectionView();
    if (error)
        VZLoadFailure::show(m_failure, error);
    else
        m_failure->hide();
    layoutPage();
}

void VZDetailIntroViewC::setRecommendArr(const QList<VZListModelPtr>& list)
{
    m_recommend = list;
    collectionView()->reloadData();
}

void VZDetailIntroViewC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    collectionView()->show();
    layoutPage();
}

void VZDetailIntroViewC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZDetailIntroViewC::layoutPage()
{
    const int w = width() > 0 ? width() : KSDevice::screenSize().width();
    const int textWidth = w - 30;
    // An empty introduction takes no height; otherwise the label's wrapped height at the given
    // width, e.g. 375 wide gives a 345-wide text column.
    const int textHeight = introLab()->text().isEmpty() ? 0 : introLab()->heightForWidth(textWidth);
    introLab()->setGeometry(15, 10, textWidth, qMax(0, textHeight));
    const int failureHeight = m_failure->isHidden() ? 0 : kFailureHeight;
    m_failure->setGeometry(0, 10 + qMax(0, textHeight) + 10, w, failureHeight);
    // Header height is 10 + text + 10 + failure: 60 points of text with a visible failure give
    // 240, no text and no failure give 20.
    collectionView()->contentHeaderView()->resize(w, 10 + qMax(0, textHeight) + 10 + failureHeight);
    collectionView()->setGeometry(0, 0, w, height());
}

void VZDetailIntroViewC::didSelectItem(qint64 k)
{
    if (k < 0 || k >= m_recommend.size())
        return;
    // Pushes on the detail page's stack when set, since the tab itself may not be in a navigation
    // controller.
    KSViewController* from = hostScreen ? hostScreen.data() : this;
    KSNavigationController* nav = from->navigationController();
    if (!nav)
        return;
    const VZListModelPtr& title = m_recommend.at(k);
    VZRouter::openTitle(nav, title, vzSconfig);
}

/*
 * Lists the installed sources in a three-section grid split by kind through VZConfigGroups,
 * rebuilt from the installed list on load and at every appearance. A section's items are its
 * sources followed, where shown, by the add cell, so the last index is the add cell and the others
 * index the section's list directly. A tap on a source hands it to chooseListBlock and pops the
 * chooser; a tap on the add cell pushes source management and keeps the chooser on the stack.
 */
#include "browse/category/VZChooseListVC.h"

#include "browse/category/VZClassListCollectionCell.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"

#include <QLabel>

namespace {

const QString kHeaderId = QStringLiteral("VZChooseListHeader");
const QColor kGroupedBackground(242, 242, 247);

// A white strip with the section's name in bold.
KSCollectionReusableView* sectionHeader(KSCollectionView* view, int section, const QString& title)
{
    KSCollectionReusableView* header = view->dequeueReusableSupplementaryView(kHeaderId, section);
    auto* label = header->findChild<QLabel*>();
    // Header views are reused, so the label is built and styled only the first time a view is
    // handed out; later calls set only its text and width.
    if (!label) {
        header->setAutoFillBackground(true);
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, Qt::white);
        header->setPalette(pal);
        label = new QLabel(header);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(17);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black;"));
    }
    label->setText(title);
    label->setGeometry(15, 0, view->viewport()->width() - 20, 35);
    label->show();
    return header;
}

}

VZChooseListVC::VZChooseListVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

QString VZChooseListVC::sectionTitle(int section)
{
    static const QStringList titles { QStringLiteral("漫源"), QStringLiteral("动漫源"),
        QStringLiteral("书源") };
    // A section outside 0 to 2 gets an empty title from QStringList::value.
    return titles.value(section);
}

const QList<VZConfigPtr>& VZChooseListVC::section(int s) const
{
    // Any section past 1 maps to the book list.
    return s == 0 ? m_groups.configArr : s == 1 ? m_groups.videoConfigArr : m_groups.bookConfigArr;
}

int VZChooseListVC::itemCount(int s) const
{
    // E.g. no video sources gives 0 items in section 1, while two comic sources give 3 items in
    // section 0, the third being the add cell.
    const int sources = int(section(s).size());
    // The comic section always offers the add cell; the others only beside a source.
    return s == 0 || sources > 0 ? sources + 1 : 0;
}

bool VZChooseListVC::isAddCell(int s, int item) const
{
    // With itemCount 0 the last index is -1, so no item of an empty section counts as the add
    // cell.
    return item == itemCount(s) - 1;
}

VZConfigPtr VZChooseListVC::sourceAt(int s, int item) const
{
    // Null for the add cell's index and for any index outside the section.
    return item >= 0 && item < section(s).size() ? section(s).at(item) : nullptr;
}

void VZChooseListVC::getData()
{
    m_groups = VZConfigGroups::group(VZCommon::VZ_Class_GetSeverConfigArr());
    // getData may run before viewDidLoad builds the grid; the groups are still refreshed then.
    if (collectionView)
        collectionView->reloadData();
}

void VZChooseListVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGroupedBackground);
    setPalette(pal);
    titleLab()->setText(QStringLiteral("源列表"));

    collectionView = new KSCollectionView(this);
    collectionView->setBackgroundColor(kGroupedBackground);
    collectionView->setSectionInset(QMarginsF(10, 10, 10, 10));
    collectionView->setMinimumInteritemSpacing(10);
    collectionView->setMinimumLineSpacing(10);
    collectionView->registerCell(
        VZClassListCollectionCell::identifier(), [] { return new VZClassListCollectionCell; });
    collectionView->registerSupplementaryView(kHeaderId, [] { return new KSCollectionReusableView; });
    // Always three sections; empty ones collapse through a header height of 0 and no inset.
    collectionView->dataSource().numberOfSections = [] { return 3; };
    collectionView->dataSource().numberOfItems = [this](int s) { return itemCount(s); };
    collectionView->dataSource().cellForItem = [this](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZClassListCollectionCell*>(
            view->dequeueReusableCell(VZClassListCollectionCell::identifier(), path));
        cell->setBackgroundColor(Qt::white);
        // Reused cells are reset to no item before being drawn as a source or as the add cell.
        cell->setItem(nullptr);
        if (isAddCell(path.section, path.item)) {
            cell->showAddMark(QColor(0x42, 0x9D, 0xD2));
        } else {
            const VZConfigPtr config = sourceAt(path.section, path.item);
            cell->nameLab->setText(VZSourceFile::shownName(config->vzconfigName));
            // Red marks the source whose id is saved as the categories tab's choice.
            const bool chosen
                = config->vzconfigId == KSUserDefaults::standard().integerForKey(VZDefault_ComicListShow);
            cell->setTextColor(chosen ? QColor(0xDD, 0x53, 0x43) : QColor(Qt::black));
        }
        return cell;
    };
    collectionView->dataSource().headerForSection
        = [](KSCollectionView* view, int s) { return sectionHeader(view, s, sectionTitle(s)); };
    collectionView->delegate().headerSize = [this](int s) {
        return QSizeF(collectionView->viewport()->width(), s == 0 || itemCount(s) > 0 ? 35 : 0);
    };
    collectionView->delegate().insetForSection
        = [this](int s) { return itemCount(s) > 0 ? QMarginsF(10, 10, 10, 10) : QMarginsF(); };
    collectionView->delegate().sizeForItem = [this](const KSIndexPath&) {
        const qreal w = collectionView->viewport()->width();
        // Eight cells a row on a pad, five elsewhere: 60 and 90 are the two insets of 10 plus 4 or
        // 7 gaps of 10, so a 390-wide viewport gives (390-60)/5 = 66 wide and 52.8 high.
        const qreal item = KSDevice::isPad() ? (w - 90) / 8 : (w - 60) / 5;
        return QSizeF(item, 0.8 * item);
    };
    collectionView->delegate().didSelectItem = [this](const KSIndexPath& path) {
        collectionView->deselectItem(path);
        tapItem(path.section, path.item);
    };
    getData();
}

void VZChooseListVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // Rebuilt at each appearance, so sources installed while source management was on top show on
    // return.
    getData();
}

void VZChooseListVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    // A resize may come before viewDidLoad creates the grid.
    if (collectionView)
        collectionView->setGeometry(0, navBarHeight(), width(), height() - navBarHeight());
}

void VZChooseListVC::tapItem(int s, int item)
{
    KSNavigationController* nav = navigationController();
    if (item < 0 || item >= itemCount(s))
        return;
    if (isAddCell(s, item)) {
        if (!nav)
            return;
        // Nothing is pushed when the router gives no screen.
        if (KSViewController* sources = VZRouter::make(&VZRoutes::sourceManagement, "source management"))
            nav->pushViewController(sources, true);
        return;
    }
    // The callback runs before the pop, while the chooser is still on the stack.
    if (chooseListBlock)
        chooseListBlock(sourceAt(s, item));
    if (nav)
        nav->popViewController(true);
}

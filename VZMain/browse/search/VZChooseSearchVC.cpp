/*
 * Shows the sources in four sections: the scope records first, then the three groups that
 * VZConfigGroups makes from all configured sources. Chosen records are drawn in red. The groups
 * are rebuilt on each appearance. A tap hands the record to chooseListBlock and pops the page.
 */
#include "browse/search/VZChooseSearchVC.h"

#include "browse/category/VZClassListCollectionCell.h"
#include "browse/search/VZSearchScope.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"

#include <QLabel>

namespace {

const QString kHeaderId = QStringLiteral("VZChooseSearchHeader");
const QColor kGroupedBackground(242, 242, 247);

}

VZChooseSearchVC::VZChooseSearchVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

QString VZChooseSearchVC::sectionTitle(int section)
{
    // There is one title per section, and value() gives an empty title for any section outside 0
    // to 3.
    static const QStringList titles { QStringLiteral("源类型"), QStringLiteral("漫源"),
        QStringLiteral("动漫源"), QStringLiteral("小说源") };
    return titles.value(section);
}

const QList<VZConfigPtr>& VZChooseSearchVC::section(int s) const
{
    switch (s) {
    case 0:
        return allConfigArr;
    case 1:
        return m_groups.configArr;
    case 2:
        return m_groups.videoConfigArr;
    // Any section past 2 reads the third group, so the four sections reported to the view must
    // match this switch.
    default:
        return m_groups.bookConfigArr;
    }
}

bool VZChooseSearchVC::isMarked(int s, int item) const
{
    const VZConfigPtr record = section(s).value(item);
    // value() gives a null record for an item out of range, and such an item is never marked.
    // Section 0 is flagged to isChosen apart from the groups.
    return record && VZSearchScope::isChosen(*record, tmpConfig.get(), s == 0);
}

void VZChooseSearchVC::getData()
{
    // The groups are rebuilt from the full source list each time, so changes made elsewhere show
    // on return. The view is reloaded only once it exists.
    m_groups = VZConfigGroups::group(VZCommon::VZ_Class_GetSeverConfigArr());
    if (collectionView)
        collectionView->reloadData();
}

void VZChooseSearchVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGroupedBackground);
    setPalette(pal);
    allConfigArr = VZSearchScope::scopeRecords();
    titleLab()->setText(QStringLiteral("源列表"));

    collectionView = new KSCollectionView(this);
    collectionView->setBackgroundColor(kGroupedBackground);
    collectionView->setMinimumInteritemSpacing(10);
    collectionView->setMinimumLineSpacing(10);
    collectionView->registerCell(
        VZClassListCollectionCell::identifier(), [] { return new VZClassListCollectionCell; });
    collectionView->registerSupplementaryView(kHeaderId, [] { return new KSCollectionReusableView; });
    collectionView->dataSource().numberOfSections = [] { return 4; };
    collectionView->dataSource().numberOfItems = [this](int s) { return int(section(s).size()); };
    collectionView->dataSource().cellForItem = [this](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZClassListCollectionCell*>(
            view->dequeueReusableCell(VZClassListCollectionCell::identifier(), path));
        cell->setBackgroundColor(Qt::white);
        cell->setItem(nullptr);
        cell->nameLab->setText(VZSourceFile::shownName(section(path.section).at(path.item)->vzconfigName));
        cell->setTextColor(isMarked(path.section, path.item) ? QColor(0xDD, 0x53, 0x43) : QColor(Qt::black));
        return cell;
    };
    collectionView->dataSource().headerForSection = [](KSCollectionView* view, int s) {
        KSCollectionReusableView* header = view->dequeueReusableSupplementaryView(kHeaderId, s);
        auto* label = header->findChild<QLabel*>();
        // A reused header keeps the label made the first time, which findChild finds again, so the
        // background and the font are set up only once per header view.
        if (!label) {
            header->setAutoFillBackground(true);
            QPalette white = header->palette();
            white.setColor(QPalette::Window, Qt::white);
            header->setPalette(white);
            label = new QLabel(header);
            label->setTextFormat(Qt::PlainText);
            QFont font = label->font();
            font.setPixelSize(17);
            font.setBold(true);
            label->setFont(font);
        }
        label->setText(sectionTitle(s));
        label->setGeometry(15, 0, view->viewport()->width() - 20, 35);
        label->show();
        return header;
    };
    collectionView->delegate().headerSize = [this](int s) {
        // Section 0's header always shows. Any other empty section gets a zero-height header and,
        // below, zero insets, so it takes no space.
        return QSizeF(collectionView->viewport()->width(), s == 0 || !section(s).isEmpty() ? 35 : 0);
    };
    collectionView->delegate().insetForSection
        = [this](int s) { return section(s).isEmpty() ? QMarginsF() : QMarginsF(10, 10, 10, 10); };
    collectionView->delegate().sizeForItem = [this](const KSIndexPath&) {
        const qreal w = collectionView->viewport()->width();
        // The 60 and 90 are the two 10-pixel insets plus four or seven 10-pixel gaps, giving five
        // items a row, or eight on a tablet. For example, a viewport width of 375 gives (375 - 60)
        // / 5 = 63 wide and 50.4 tall.
        const qreal item = KSDevice::isPad() ? (w - 90) / 8 : (w - 60) / 5;
        return QSizeF(item, 0.8 * item);
    };
    collectionView->delegate().didSelectItem = [this](const KSIndexPath& path) {
        collectionView->deselectItem(path);
        tapItem(path.section, path.item);
    };
    getData();
}

void VZChooseSearchVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    getData();
}

void VZChooseSearchVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    if (!collectionView)
        return;
    const int top = navBarHeight();
    // A 34-pixel strip is left at the bottom when VZ_Class_judgeIsiPhoneX reports true.
    const int bottom = VZCommon::VZ_Class_judgeIsiPhoneX() ? 34 : 0;
    collectionView->setGeometry(0, top, width(), height() - top - bottom);
}

void VZChooseSearchVC::tapItem(int s, int item)
{
    // The block gets only an in-range record, but the page is popped after every tap, even when no
    // block is set.
    if (chooseListBlock && item >= 0 && item < section(s).size())
        chooseListBlock(section(s).at(item));
    if (KSNavigationController* nav = navigationController())
        nav->popViewController(true);
}

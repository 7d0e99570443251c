/*
 * Two settings screens for the text reader. The main list shows the page-turn mode and the screen
 * orientation with their current values, and a tap pushes a child list of the options for that
 * row. The child marks the stored option with a check, writes a new choice to KSUserDefaults as
 * soon as it is tapped and reloads its marks. The main list reads the values again in
 * viewWillAppear, so going back shows the new choice. Both screens share the row-building helpers
 * and fitRows, which re-places the rows on every resize.
 */
#include "readers/novel/VZMoreSetVC.h"

#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"
#include "ui/KSNavigationController.h"

#include <QLabel>
#include <QListWidget>

namespace {

QListWidget* groupedList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: rgb(242, 242, 242); padding-top: 10px; }"
                       " QListWidget::item { background: white; border-bottom: 1px solid #EEEEEE;"
                       " color: black; font-size: 15px; }"));
    return list;
}

// A row with its title on the left and a text on the right.
QWidget* row(const QString& left, const QString& right, bool check)
{
    // The row widget has no parent until setItemWidget hands it to the list. Its right label is
    // kept as a property so layoutRow can find it again later.
    auto* w = new QWidget;
    auto* l = new QLabel(left, w);
    l->setObjectName(QStringLiteral("leftLab"));
    l->setGeometry(15, 0, 200, 50);
    auto* r = new QLabel(right, w);
    r->setObjectName(check ? QStringLiteral("selectImg") : QStringLiteral("rightLab"));
    r->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r->setStyleSheet(
        check ? QStringLiteral("color: #DD5343; font-size: 18px;") : QStringLiteral("color: #888888;"));
    r->setObjectName(check ? QStringLiteral("selectImg") : QStringLiteral("rightLab"));
    w->setProperty("rightLabel", QVariant::fromValue<QObject*>(r));
    return w;
}

void layoutRow(QWidget* w, int width)
{
    // The right label ends 15 from the row's right edge: on a 375-wide list it spans 160 to 360.
    if (auto* r = qobject_cast<QLabel*>(w->property("rightLabel").value<QObject*>()))
        r->setGeometry(width - 215, 0, 200, 50);
}

// Fills the list with one 50-point row per text pair.
void fill(QListWidget* list, const QStringList& left, const QStringList& right, bool check)
{
    list->clear();
    for (int i = 0; i < left.size(); ++i) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, 50));
        // value(i) gives an empty string when the right-hand list is shorter than the left.
        QWidget* w = row(left.at(i), right.value(i), check);
        layoutRow(w, list->width());
        list->setItemWidget(item, w);
    }
}

// The list fills the page under the base screen's bar.
void fitRows(QWidget* page, QListWidget* list)
{
    if (!list)
        return;
    const int top = VZBaseViewController::navBarHeight();
    // The height is kept at zero or more for a page shorter than the bar.
    list->setGeometry(0, top, page->width(), qMax(0, page->height() - top));
    for (int i = 0; i < list->count(); ++i)
        if (QWidget* w = list->itemWidget(list->item(i)))
            layoutRow(w, list->width());
}

}

VZMoreSetVC::VZMoreSetVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZMoreSetVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(false);
    setTitle(QStringLiteral("更多设置"));
    titleLab()->setText(title());
    VZ_Class_SetBackBtn();
    m_tableView = groupedList(this);
    fitRows(this, m_tableView);
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { didSelectRow(m_tableView->row(item)); });
    getData();
}

void VZMoreSetVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    getData();
}

void VZMoreSetVC::getData()
{
    const auto& store = KSUserDefaults::standard();
    const qint64 look = store.integerForKey(VZDefUesrSaveLookTypeNew);
    const qint64 device = store.integerForKey(VZDefUesrSaveDeviceType);
    // The stored page-turn value is 1-based: 1 to 3 pick the first three modes, and any other
    // value, 4 included, shows "上下滑动". Orientation 0 shows "竖屏" and any other value "横屏".
    sourceArr = { look >= 1 && look <= 3 ? fanyeArr.at(int(look) - 1) : fanyeArr.at(3),
        device == 0 ? pingmuArr.at(0) : pingmuArr.at(1) };
    if (!m_tableView)
        return;
    fill(m_tableView, dataArr, sourceArr, false);
}

void VZMoreSetVC::didSelectRow(int r)
{
    if (r < 0 || r >= dataArr.size())
        return;
    m_tableView->clearSelection();
    auto* child = new VZMoreSetChildVC;
    child->setTitle(dataArr.at(r));
    // Row 0 opens the four page-turn modes with joinType 1, and row 1 opens the two orientations
    // with joinType 2.
    child->dataArr = r == 0 ? fanyeArr : pingmuArr;
    child->joinType = r == 0 ? 1 : 2;
    if (navigationController())
        navigationController()->pushViewController(child, true);
    else
        child->deleteLater();
}

void VZMoreSetVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    fitRows(this, m_tableView);
}

VZMoreSetChildVC::VZMoreSetChildVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZMoreSetChildVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    // The option list names the row it was opened from.
    titleLab()->setText(title());
    VZ_Class_SetBackBtn();
    m_tableView = groupedList(this);
    fitRows(this, m_tableView);
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { didSelectRow(m_tableView->row(item)); });
    reload();
}

int VZMoreSetChildVC::checkedRow() const
{
    const auto& store = KSUserDefaults::standard();
    // The page-turn mode is stored 1-based, so a stored 3 checks row 2; the orientation is stored
    // as the row itself.
    return joinType == 1 ? int(store.integerForKey(VZDefUesrSaveLookTypeNew)) - 1
                         : int(store.integerForKey(VZDefUesrSaveDeviceType));
}

void VZMoreSetChildVC::reload()
{
    QStringList marks;
    for (int i = 0; i < dataArr.size(); ++i)
        marks << (i == checkedRow() ? QStringLiteral("✓") : QString());
    fill(m_tableView, dataArr, marks, true);
}

void VZMoreSetChildVC::didSelectRow(int r)
{
    if (r < 0 || r >= dataArr.size())
        return;
    m_tableView->clearSelection();
    auto& store = KSUserDefaults::standard();
    // Tapping row 2 of the page-turn list stores 3, which getData then shows as "上下平移".
    if (joinType == 1)
        store.setInteger(VZDefUesrSaveLookTypeNew, r + 1);
    else
        store.setInteger(VZDefUesrSaveDeviceType, r);
    store.synchronize();
    reload();
}

void VZMoreSetChildVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    fitRows(this, m_tableView);
}

#include "readers/novel/VZMoreSetVC.h"

#include "foundation/data/VZDefaults.h"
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
                       " color: black; font-size: 15px; padding-left: 15px; }"));
    return list;
}

// A row with its title on the left and a text on the right.
QWidget* row(const QString& left, const QString& right, bool check)
{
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
    if (auto* r = qobject_cast<QLabel*>(w->property("rightLabel").value<QObject*>()))
        r->setGeometry(width - 215, 0, 200, 50);
}

}

VZMoreSetVC::VZMoreSetVC(QWidget* parent)
    : KSViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZMoreSetVC::viewDidLoad()
{
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(false);
    setTitle(QStringLiteral("更多设置"));
    m_tableView = groupedList(this);
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { didSelectRow(m_tableView->row(item)); });
    getData();
}

void VZMoreSetVC::viewWillAppear(bool)
{
    getData();
}

void VZMoreSetVC::getData()
{
    const auto& store = KSUserDefaults::standard();
    const qint64 look = store.integerForKey(VZDefUesrSaveLookTypeNew);
    const qint64 device = store.integerForKey(VZDefUesrSaveDeviceType);
    sourceArr = { look >= 1 && look <= 3 ? fanyeArr.at(int(look) - 1) : fanyeArr.at(3),
        device == 0 ? pingmuArr.at(0) : pingmuArr.at(1) };
    if (!m_tableView)
        return;
    m_tableView->clear();
    for (int i = 0; i < dataArr.size(); ++i) {
        auto* item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(0, 50));
        QWidget* w = row(dataArr.at(i), sourceArr.at(i), false);
        layoutRow(w, m_tableView->viewport()->width());
        m_tableView->setItemWidget(item, w);
    }
}

void VZMoreSetVC::didSelectRow(int r)
{
    if (r < 0 || r >= dataArr.size())
        return;
    m_tableView->clearSelection();
    auto* child = new VZMoreSetChildVC;
    child->setTitle(dataArr.at(r));
    child->dataArr = r == 0 ? fanyeArr : pingmuArr;
    child->joinType = r == 0 ? 1 : 2;
    if (navigationController())
        navigationController()->pushViewController(child, true);
    else
        child->deleteLater();
}

void VZMoreSetVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    if (!m_tableView)
        return;
    m_tableView->setGeometry(rect());
    for (int i = 0; i < m_tableView->count(); ++i)
        if (QWidget* w = m_tableView->itemWidget(m_tableView->item(i)))
            layoutRow(w, m_tableView->viewport()->width());
}

VZMoreSetChildVC::VZMoreSetChildVC(QWidget* parent)
    : KSViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZMoreSetChildVC::viewDidLoad()
{
    m_tableView = groupedList(this);
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { didSelectRow(m_tableView->row(item)); });
    reload();
}

int VZMoreSetChildVC::checkedRow() const
{
    const auto& store = KSUserDefaults::standard();
    return joinType == 1 ? int(store.integerForKey(VZDefUesrSaveLookTypeNew)) - 1
                         : int(store.integerForKey(VZDefUesrSaveDeviceType));
}

void VZMoreSetChildVC::reload()
{
    m_tableView->clear();
    const int checked = checkedRow();
    for (int i = 0; i < dataArr.size(); ++i) {
        auto* item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(0, 50));
        QWidget* w = row(dataArr.at(i), i == checked ? QStringLiteral("✓") : QString(), true);
        layoutRow(w, m_tableView->viewport()->width());
        m_tableView->setItemWidget(item, w);
    }
}

void VZMoreSetChildVC::didSelectRow(int r)
{
    if (r < 0 || r >= dataArr.size())
        return;
    m_tableView->clearSelection();
    auto& store = KSUserDefaults::standard();
    if (joinType == 1)
        store.setInteger(VZDefUesrSaveLookTypeNew, r + 1);
    else
        store.setInteger(VZDefUesrSaveDeviceType, r);
    store.synchronize();
    reload();
}

void VZMoreSetChildVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    if (!m_tableView)
        return;
    m_tableView->setGeometry(rect());
    for (int i = 0; i < m_tableView->count(); ++i)
        if (QWidget* w = m_tableView->itemWidget(m_tableView->item(i)))
            layoutRow(w, m_tableView->viewport()->width());
}

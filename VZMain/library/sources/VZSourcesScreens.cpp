#include "library/sources/VZSourcesScreens.h"

#include "foundation/ui/VZBaseViewController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"
#include "ui/KSViewController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keeps a bar button at its distance from the right edge as the bar changes width.
class RightAnchor : public QObject {
public:
    RightAnchor(QPushButton* button, int rightInset, QObject* parent)
        : QObject(parent)
        , m_button(button)
        , m_inset(rightInset)
    {
    }

    void place(QWidget* bar)
    {
        if (m_button)
            m_button->move(bar->width() - m_inset - m_button->width(), m_button->y());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> m_button;
    int m_inset;
};

class SwipeFilter : public QObject {
public:
    SwipeFilter(KSTableView* table, QObject* parent)
        : QObject(parent)
        , m_table(table)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_start = static_cast<QMouseEvent*>(event)->globalPosition();
            break;
        case QEvent::MouseButtonRelease: {
            const QPointF delta = static_cast<QMouseEvent*>(event)->globalPosition() - m_start;
            if (m_table && delta.x() < -40 && qAbs(delta.y()) < 24) {
                m_table->setEditing(true, true);
                return true;
            }
            if (m_table && delta.x() > 40 && qAbs(delta.y()) < 24 && m_table->isEditing()) {
                m_table->setEditing(false, true);
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            if (m_table) {
                m_table->setEditing(!m_table->isEditing(), true);
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<KSTableView> m_table;
    QPointF m_start;
};

} // namespace

namespace VZSourcesScreens {

KSTableView* makeTable(QWidget* parent, qreal rowHeight)
{
    auto* table = new KSTableView(parent);
    table->setBackgroundColor(kGroupedGrey);
    table->setRowHeight(rowHeight);
    table->setSectionHeaderHeight(0);
    return table;
}

void fill(QWidget* view, QWidget* child)
{
    auto* layout = new QVBoxLayout(view);
    // Below the screen's own bar.
    layout->setContentsMargins(0, VZBaseViewController::navBarHeight(), 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void push(KSViewController* from, KSViewController* screen)
{
    KSNavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation) {
        delete screen;
        return;
    }
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

QPushButton* addBarButton(VZBaseViewController* screen, const QString& title, std::function<void()> action,
    int width, int rightInset, int height)
{
    QWidget* bar = screen->navCustomView();
    auto* button = new QPushButton(title, bar);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: white; font-size: 15px; }"));
    button->setGeometry(0, VZBaseViewController::navBarTop(), width, height);
    QObject::connect(button, &QPushButton::clicked, screen, [action] { action(); });
    auto* anchor = new RightAnchor(button, rightInset, button);
    bar->installEventFilter(anchor);
    anchor->place(bar);
    button->show();
    return button;
}

void enableSwipeToDelete(KSTableViewCell* cell, KSTableView* table)
{
    if (cell->property("vzSwipeToDelete").toBool())
        return;
    cell->setProperty("vzSwipeToDelete", true);
    cell->installEventFilter(new SwipeFilter(table, cell));
}

} // namespace VZSourcesScreens

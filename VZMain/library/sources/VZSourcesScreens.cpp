#include "library/sources/VZSourcesScreens.h"

#include "foundation/ui/VZBaseViewController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"
#include "ui/KSTableViewCell.h"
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
    SwipeFilter(KSTableViewCell* cell, KSTableView* table)
        : QObject(cell)
        , m_cell(cell)
        , m_table(table)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_table || watched != m_cell)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_start = static_cast<QMouseEvent*>(event)->globalPosition();
            break;
        case QEvent::MouseButtonRelease: {
            const QPointF delta = static_cast<QMouseEvent*>(event)->globalPosition() - m_start;
            const bool sideways = qAbs(delta.y()) < 24;
            if (sideways && delta.x() < -40) {
                m_table->swipeRow(m_cell->indexPath());
                return true;
            }
            // A swipe back, or a tap anywhere on a row, hides the revealed button first.
            if (m_table->swipedRow() && ((sideways && delta.x() > 40) || delta.manhattanLength() < 8)) {
                m_table->endSwipe();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            if (m_table->swipedRow() == m_cell->indexPath())
                m_table->endSwipe();
            else
                m_table->swipeRow(m_cell->indexPath());
            return true;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KSTableViewCell* m_cell;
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

QString barButtonStyle(const QString& colour)
{
    return QStringLiteral(
        "QPushButton { border: none; background: transparent; color: %1; font-size: 15px; }")
        .arg(colour);
}

QPushButton* addBarButton(VZBaseViewController* screen, const QString& title, std::function<void()> action,
    int width, int rightInset, int height)
{
    QWidget* bar = screen->navCustomView();
    auto* button = new QPushButton(title, bar);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(barButtonStyle(QStringLiteral("white")));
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
    cell->installEventFilter(new SwipeFilter(cell, table));
}

} // namespace VZSourcesScreens

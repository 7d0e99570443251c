/*
 * Provides the helpers the source screens share: a grey table with a fixed row height and a layout
 * that fills a screen below its bar. It also pushes a screen onto the navigation stack and adds
 * white text buttons to a screen's custom bar. Each bar button is kept right-aligned by a
 * RightAnchor, an event filter installed on the bar that re-places the button on every resize.
 */
#include "library/sources/VZSourcesScreens.h"

#include "screenbase/VZBaseViewController.h"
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

    // For example, a 375-wide bar with inset 5 and a 60-wide button places the button at x = 375 −
    // 5 − 60 = 310, keeping its y. Once the button is destroyed, the QPointer is null and nothing
    // moves.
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
        // The resize is passed on rather than consumed, so the bar still handles it itself.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> m_button;
    int m_inset;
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
    // With no source screen or no navigation controller, the new screen is deleted, so push
    // disposes of the screen whether or not it is shown.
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
    // The anchor is parented to the button and is destroyed with it. place runs once immediately
    // because the bar may already have its final width, in which case no resize would follow.
    auto* anchor = new RightAnchor(button, rightInset, button);
    bar->installEventFilter(anchor);
    anchor->place(bar);
    return button;
}

} // namespace VZSourcesScreens

/*
 * Paints a row of tab items in equal slots and reports taps by index; changing the selection is
 * left to whoever listens. Items are held through QPointer, so an item deleted elsewhere becomes a
 * null entry that painting skips. Each item's changed signal repaints the bar. itemRect, imageRect
 * and titleRect share one geometry, used for both painting and hit-testing.
 */
#include "KSTabBar.h"

#include "KSImage.h"

#include <QMouseEvent>
#include <QPainter>

KSTabBar::KSTabBar(QWidget* parent)
    : QWidget(parent)
{
}

void KSTabBar::setItems(const QList<KSTabBarItem*>& items)
{
    // Old connections are cut before the list is replaced, so a dropped item no longer repaints
    // this bar.
    for (const auto& item : m_items)
        if (item)
            disconnect(item, nullptr, this, nullptr);
    m_items.clear();
    for (KSTabBarItem* item : items) {
        m_items.append(item);
        // Null entries are kept so that indices still match the caller's list.
        if (item)
            connect(item, &KSTabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    update();
}

QList<KSTabBarItem*> KSTabBar::items() const
{
    QList<KSTabBarItem*> list;
    for (const auto& item : m_items)
        list.append(item);
    return list;
}

void KSTabBar::setSelectedIndex(int index)
{
    // Any index is stored; one outside the items, like the initial -1, draws every item
    // unselected.
    m_selected = index;
    update();
}

void KSTabBar::setTintColor(const QColor& colour)
{
    m_tint = colour;
    update();
}

void KSTabBar::setUnselectedItemTintColor(const QColor& colour)
{
    m_unselectedTint = colour;
    update();
}

void KSTabBar::setBarColor(const QColor& colour)
{
    m_barColor = colour;
    update();
}

void KSTabBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    // Only layoutChanged is emitted; the bar itself is not repainted here.
    emit layoutChanged();
}

void KSTabBar::setBottomInset(int inset)
{
    m_bottomInset = inset;
    update();
}

QRect KSTabBar::itemRect(int index) const
{
    const int n = m_items.size();
    if (index < 0 || index >= n)
        return {};
    // Slot edges come from width × index / n in integers, so the slots tile the width with no
    // gaps. Width 100 with three items gives 0–33, 33–66 and 66–100.
    const int left = width() * index / n;
    const int right = width() * (index + 1) / n;
    // Height is the fixed content height, so the bottom inset lies outside every slot and taps
    // there match no item.
    return QRect(left, 0, right - left, contentHeight);
}

QRect KSTabBar::imageRect(int index) const
{
    const QRect item = itemRect(index);
    if (item.isNull())
        return {};
    // The icon is centred in its slot 5 px from the top; the title starts at y 32, just under the
    // icon.
    return QRect(item.center().x() - iconSize / 2, 5, iconSize, iconSize);
}

QRect KSTabBar::titleRect(int index) const
{
    const QRect item = itemRect(index);
    if (item.isNull())
        return {};
    return QRect(item.left(), 32, item.width(), 14);
}

void KSTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_barColor);
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 60));

    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    for (int i = 0; i < m_items.size(); ++i) {
        KSTabBarItem* item = m_items.at(i);
        if (!item)
            continue;
        const bool selected = i == m_selected;
        const QColor tint = selected ? m_tint : m_unselectedTint;
        QIcon icon = item->image();
        KSTabBarItem::Rendering rendering = item->imageRendering();
        // A selected item uses its selected image, with that image's rendering mode, only when it
        // has one.
        if (selected && !item->selectedImage().isNull()) {
            icon = item->selectedImage();
            rendering = item->selectedImageRendering();
        }
        const QRect imageBox = imageRect(i);
        if (!icon.isNull()) {
            // Template rendering draws the icon in the tint; otherwise the image keeps its own
            // colours. Both use the screen's pixel ratio.
            const QPixmap pixmap = rendering == KSTabBarItem::Rendering::Template
                ? KSImage::tinted(icon, imageBox.size(), tint, devicePixelRatioF())
                : icon.pixmap(imageBox.size(), devicePixelRatioF());
            painter.drawPixmap(imageBox, pixmap);
        }
        QColor titleColour
            = item->titleColor(selected ? KSTabBarItem::State::Selected : KSTabBarItem::State::Normal);
        // An invalid colour from the item means none is set, so the tint applies.
        if (!titleColour.isValid())
            titleColour = tint;
        painter.setPen(titleColour);
        painter.drawText(titleRect(i), Qt::AlignHCenter | Qt::AlignTop, item->title());

        // A null badge value draws nothing; an empty but non-null string still draws an empty
        // pill.
        if (!item->badgeValue().isNull()) {
            const QString badge = item->badgeValue();
            // At least 18 px wide, so one character sits in a circle and longer text widens it
            // into a pill.
            const int w = qMax(18, painter.fontMetrics().horizontalAdvance(badge) + 10);
            // Anchored at the icon's top-right corner, overlapping it.
            const QRect badgeBox(imageBox.right() - 6, imageBox.top() - 3, w, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF, 0x3B, 0x30));
            painter.drawRoundedRect(badgeBox, 9, 9);
            painter.setPen(Qt::white);
            painter.drawText(badgeBox, Qt::AlignCenter, badge);
        }
    }
}

void KSTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first slot containing the point wins; the tap is only reported, and the selection is not
    // changed here.
    for (int i = 0; i < m_items.size(); ++i)
        if (itemRect(i).contains(event->position().toPoint())) {
            emit itemTapped(i);
            return;
        }
}

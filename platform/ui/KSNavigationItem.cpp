/*
 * Holds what a screen shows in the navigation bar and emits changed for every edit, its own or a
 * bar button item's. The bar rebuilds on that signal.
 */
#include "KSNavigationItem.h"

KSNavigationItem::KSNavigationItem(QObject* parent)
    : QObject(parent)
{
}

void KSNavigationItem::setTitle(const QString& title)
{
    // A null title and an empty title count as different, so switching between them still emits
    // changed.
    if (m_title == title && m_title.isNull() == title.isNull())
        return;
    m_title = title;
    emit changed();
}

void KSNavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    emit changed();
}

void KSNavigationItem::adopt(KSBarButtonItem* item)
{
    if (!item)
        return;
    item->setParent(this);
    // UniqueConnection stops an item that is set again from relaying its changes twice.
    connect(item, &KSBarButtonItem::changed, this, &KSNavigationItem::changed, Qt::UniqueConnection);
}

void KSNavigationItem::setLeftBarButton(KSBarButtonItem* item)
{
    adopt(item);
    m_left = item;
    emit changed();
}

void KSNavigationItem::setRightBarButton(KSBarButtonItem* item)
{
    setRightBarButtons(item ? QList<KSBarButtonItem*> { item } : QList<KSBarButtonItem*> {});
}

QList<KSBarButtonItem*> KSNavigationItem::rightBarButtons() const
{
    QList<KSBarButtonItem*> items;
    // Items destroyed elsewhere leave null guards, which are skipped here.
    for (const auto& item : m_right)
        if (item)
            items.append(item);
    return items;
}

void KSNavigationItem::setRightBarButtons(const QList<KSBarButtonItem*>& items)
{
    m_right.clear();
    for (KSBarButtonItem* item : items) {
        adopt(item);
        m_right.append(item);
    }
    emit changed();
}

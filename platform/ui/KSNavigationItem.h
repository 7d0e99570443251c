#pragma once

#include "KSBarButtonItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

// What a screen shows in its navigation controller's bar while it is on top.
class KSNavigationItem : public QObject {
    Q_OBJECT
public:
    explicit KSNavigationItem(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

    // Items are kept by this navigation item (it becomes their parent); nullptr removes.
    KSBarButtonItem* leftBarButton() const { return m_left; }
    void setLeftBarButton(KSBarButtonItem* item);
    KSBarButtonItem* rightBarButton() const { return m_right.isEmpty() ? nullptr : m_right.first().data(); }
    void setRightBarButton(KSBarButtonItem* item);
    // Right to left, the first one outermost.
    QList<KSBarButtonItem*> rightBarButtons() const;
    void setRightBarButtons(const QList<KSBarButtonItem*>& items);

signals:
    void changed();

private:
    void adopt(KSBarButtonItem* item);

    QString m_title;
    bool m_hidesBackButton = false;
    QPointer<KSBarButtonItem> m_left;
    QList<QPointer<KSBarButtonItem>> m_right;
};

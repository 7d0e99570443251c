#pragma once

#include "KSIndexPath.h"

#include <QWidget>

// A view a collection view makes once and shows again for other positions (cells, headers).
class KSCollectionReusableView : public QWidget {
    Q_OBJECT
public:
    explicit KSCollectionReusableView(QWidget* parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // The position currently shown; a reused view gets its new one before the data source fills it.
    KSIndexPath indexPath() const { return m_indexPath; }

    // Called before the view is handed out again: drop what belongs to the old position
    // (images in flight, texts).
    virtual void prepareForReuse() { }

private:
    friend class KSCollectionView;
    QString m_reuseIdentifier;
    KSIndexPath m_indexPath;
};

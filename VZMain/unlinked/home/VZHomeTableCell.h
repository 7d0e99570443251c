#pragma once

#include "ui/KSCollectionView.h"
#include "ui/KSTableViewCell.h"

// The fixed grid of one section, which remembers the row that hosts it.
class HomeCollectionView : public KSCollectionView {
    Q_OBJECT
public:
    using KSCollectionView::KSCollectionView;
    KSIndexPath indexPath;
};

// One row of the earlier home page: a section's grid filling the row.
class VZHomeTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZHomeTableCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZHomeTableCell"); }
    HomeCollectionView* homeView = nullptr;

    // The page fills the grid: it becomes the grid's data source and delegate for this row.
    using Configure = std::function<void(HomeCollectionView* view)>;
    void setCollViewDataSourceAndDelegate(const Configure& configure, const KSIndexPath& indexPath);

protected:
    void layoutParts() override;
};

#pragma once

#include "unlinked/common/VZTitleListDriver.h"

// The title list of the rankings page: the titles of the selected ranking (a category item of
// the ranking source) as search result rows without the source tag.
class VZRankDataSource : public VZTitleListDriver {
    Q_OBJECT
public:
    static constexpr qreal rowHeight = 120;

    using VZTitleListDriver::VZTitleListDriver;

    // Takes over the title list and requests the first page at once, without the header.
    void configTableView(KSTableView* table);

protected:
    void registerCells(KSTableView* table) override;
    KSTableViewCell* cellForRow(KSTableView* table, const KSIndexPath& path) override;
    qreal heightForRow() const override { return rowHeight; }
};

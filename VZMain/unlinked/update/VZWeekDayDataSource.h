#pragma once

#include "unlinked/common/VZTitleListDriver.h"

// One day list of the update schedule: the titles the schedule source lists under one category
// item, in tall rows. The seven day tabs differ only in their item and in whether the first
// load shows the refresh header.
class VZWeekDayDataSource : public VZTitleListDriver {
    Q_OBJECT
public:
    enum class FirstLoad { ShowHeader, Quiet };
    // The day list of a tab (0 "今天", 1 "昨天", 2…6 the days before): its item and first load.
    struct Day {
        qint64 weekType;
        FirstLoad firstLoad;
    };
    static Day dayOfTab(int tab);

    explicit VZWeekDayDataSource(FirstLoad firstLoad = FirstLoad::Quiet, QObject* parent = nullptr);

    // Takes over the table and starts the first load.
    void configTableView(KSTableView* table);

protected:
    void registerCells(KSTableView* table) override;
    KSTableViewCell* cellForRow(KSTableView* table, const KSIndexPath& path) override;
    qreal heightForRow() const override;

private:
    FirstLoad m_firstLoad;
};

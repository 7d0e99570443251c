#pragma once

#include "records/VZConfig.h"
#include "unlinked/update/VZSelectContainerView.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>

#include "ui/KSTableView.h"
#include "ui/KSViewController.h"
class VZWeekDayDataSource;

// The day pages of the update schedule: seven tabs titled from today's date ("今天", "昨天",
// then the weekdays before), each a table driven by its day list, all reading the schedule
// source of the chosen provider. The titles are worked out once, when the page is made.
class VZUpdateChildDataSource : public QObject, public VZSelectContainerViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 dayCount = 7;

    explicit VZUpdateChildDataSource(KSViewController* superVC, QObject* parent = nullptr);

    // The seven tab titles for the moment now, weekdays taken in timeZone's calendar.
    static QStringList getDateWeek(const QDateTime& now = QDateTime::currentDateTime(),
        const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // Schedule source id of a provider (VZDefault_ChooseRankType): 1 → 1000000, others 1100000.
    static qint64 scheduleSourceId(qint64 provider);

    QStringList titles;
    VZConfigPtr vzconfig;
    QPointer<KSViewController> superVC;

    // The day list and table of a tab (0 "今天" … 6); null outside.
    VZWeekDayDataSource* dataSourceAt(qint64 tab) const;
    KSTableView* tableAt(qint64 tab) const;

    // The schedule source of the stored provider (null when the built-in set has none).
    void configServer();
    // After a provider change: every day list reloads from its first page with the new source;
    // the titles stay.
    void reloadServerConfig();

    qint64 numberInSelectContainerView(VZSelectContainerView* container) override;
    QWidget* selectContainerView_viewAtIndex(VZSelectContainerView* container, qint64 index) override;
    QString selectContainerView_itemsAtIndex(VZSelectContainerView* container, qint64 index) override;

private:
    void configView();

    QList<QPointer<KSTableView>> m_tables; // by tab
    QList<VZWeekDayDataSource*> m_lists; // by tab, owned
};

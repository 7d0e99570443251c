/*
 * Supplies the update screen's day pages. At construction it works out the seven tab titles,
 * fetches the schedule source of the stored provider, and makes one table and one
 * VZWeekDayDataSource per tab; each list is owned by this object and set up with its tab's week
 * type and that source. As the container's delegate it hands out titles and tables by index. A
 * provider change passes the new source to every list and reloads it.
 */
#include "unlinked/update/VZUpdateChildDataSource.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTableView.h"
#include "ui/KSViewController.h"
#include "unlinked/common/VZUnlinkedLog.h"
#include "unlinked/update/VZWeekDayDataSource.h"

VZUpdateChildDataSource::VZUpdateChildDataSource(KSViewController* owner, QObject* parent)
    : QObject(parent)
{
    titles = getDateWeek();
    // configServer must come before configView, which hands vzconfig to each day list.
    configServer();
    superVC = owner;
    configView();
}

QStringList VZUpdateChildDataSource::getDateWeek(const QDateTime& now, const QTimeZone& timeZone)
{
    static const QStringList names { QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"),
        QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六") };
    QStringList result;
    for (qint64 i = 0; i < dayCount; ++i) {
        QString title;
        if (i == 0) {
            title = QStringLiteral("今天");
        } else if (i == 1) {
            title = QStringLiteral("昨天");
        } else {
            // Whole days of seconds back, the weekday read in the given zone (Monday 1 … Sunday 7).
            const int weekday = now.addSecs(-i * 86400).toTimeZone(timeZone).date().dayOfWeek();
            // Example: on a Wednesday, tab 2 is Monday, dayOfWeek 1, giving names[1] "周一"; a
            // Sunday gives 7, and 7 % 7 picks names[0] "周日".
            title = names.at(weekday % 7);
        }
        qCDebug(lcVZUnlinked) << "day tab" << i << title;
        result.append(title);
    }
    return result;
}

qint64 VZUpdateChildDataSource::scheduleSourceId(qint64 provider)
{
    return provider == 1 ? 1000000 : 1100000;
}

void VZUpdateChildDataSource::configServer()
{
    vzconfig = VZCommon::VZ_Class_WeekGetOneServer(
        scheduleSourceId(KSUserDefaults::standard().integerForKey(VZDefault_ChooseRankType)));
}

void VZUpdateChildDataSource::configView()
{
    for (int tab = 0; tab < dayCount; ++tab) {
        const VZWeekDayDataSource::Day day = VZWeekDayDataSource::dayOfTab(tab);
        auto* table = new KSTableView;
        table->setAutoFillBackground(true);
        QPalette pal = table->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        table->setPalette(pal);
        // The list is parented to this object; the table is made without a parent and held by
        // QPointer, so a table destroyed elsewhere reads back as null.
        auto* list = new VZWeekDayDataSource(day.firstLoad, this);
        list->setWeekType(day.weekType);
        list->setVzconfig(vzconfig);
        list->configTableView(table);
        m_tables.append(table);
        m_lists.append(list);
    }
}

VZWeekDayDataSource* VZUpdateChildDataSource::dataSourceAt(qint64 tab) const
{
    return tab >= 0 && tab < m_lists.size() ? m_lists.at(tab) : nullptr;
}

KSTableView* VZUpdateChildDataSource::tableAt(qint64 tab) const
{
    return tab >= 0 && tab < m_tables.size() ? m_tables.at(tab).data() : nullptr;
}

void VZUpdateChildDataSource::reloadServerConfig()
{
    configServer();
    for (VZWeekDayDataSource* list : std::as_const(m_lists)) {
        list->setVzconfig(vzconfig);
        list->reloadData();
    }
}

qint64 VZUpdateChildDataSource::numberInSelectContainerView(VZSelectContainerView*)
{
    return titles.size();
}

QWidget* VZUpdateChildDataSource::selectContainerView_viewAtIndex(VZSelectContainerView*, qint64 index)
{
    // Indexes outside the tabs are clamped to the nearest tab's table.
    return tableAt(qBound<qint64>(0, index, m_tables.size() - 1));
}

QString VZUpdateChildDataSource::selectContainerView_itemsAtIndex(VZSelectContainerView*, qint64 index)
{
    return index >= 0 && index < titles.size() ? titles.at(index) : QString();
}

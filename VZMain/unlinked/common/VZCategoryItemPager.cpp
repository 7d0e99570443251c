/*
 * Implements the category pager. refresh starts a new generation at the item's first page and
 * loadMore advances the page; both go through request, whose answer comes back into takeAnswer.
 * takeAnswer drops answers of an older generation. It replaces the rows for the first page and
 * appends them for later pages, and an empty page sets the footer to no more data.
 */
#include "unlinked/common/VZCategoryItemPager.h"

#include "engine/VZNetWork.h"
#include "records/VZColumn.h"
#include "screenbase/VZLoadFailure.h"
#include "unlinked/common/VZUnlinkedLog.h"

#include <QPointer>

VZCategoryItemPager::VZCategoryItemPager(QObject* parent)
    : QObject(parent)
{
}

VZClassItemPtr VZCategoryItemPager::classItem() const
{
    if (!vzconfig || !vzconfig->vzclass_Column || weekType < 0)
        return nullptr;
    const QList<VZClassItemPtr>& items = vzconfig->vzclass_Column->vzurl_Arr;
    return weekType < items.size() ? items.at(weekType) : nullptr;
}

void VZCategoryItemPager::refresh()
{
    // Bumped even when there is no item, so an answer still on its way from the previous item is
    // dropped.
    ++m_generation;
    const VZClassItemPtr item = classItem();
    if (!item) {
        // Nothing to ask for: the list is empty for good, not waiting for an answer.
        m_loading = false;
        pageNum = 0;
        dataArrs.clear();
        emit listChanged();
        emit headerEnded();
        setFooter(FooterState::NoMoreData);
        return;
    }
    // The item's vzpageNum is its first page; e.g. with vzpageNum 1, refresh asks for page 1 and
    // later loadMore calls ask for 2, 3 and so on.
    pageNum = item->vzpageNum;
    request();
}

bool VZCategoryItemPager::loadMore()
{
    // Blocks a second page while one is loading, and any page after the end or without an item;
    // the caller then learns nothing was sent.
    if (m_loading || m_footer == FooterState::NoMoreData || !classItem())
        return false;
    ++pageNum;
    request();
    return true;
}

void VZCategoryItemPager::request()
{
    const VZClassItemPtr item = classItem();
    m_loading = true;
    const quint64 generation = m_generation;
    const qint64 page = pageNum;
    // The completion can come after the pager is gone; the guarded pointer makes that a no-op,
    // though the failure is still logged.
    QPointer<VZCategoryItemPager> self(this);
    // Always a GET, whatever the source's category column says about POST.
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetListUrl(item->vzurl_Str, page, vzconfig,
        [self, generation, page](const VZListModelArr& list, bool, const VZNetErrorPtr& error) {
            VZLoadFailure::log(lcVZUnlinked, "category page", error);
            if (self)
                self->takeAnswer(generation, page, list);
        });
}

void VZCategoryItemPager::takeAnswer(quint64 generation, qint64 page, const QList<VZListModelPtr>& titles)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    const VZClassItemPtr item = classItem();
    // Compared with the item's first page: a refresh's answer replaces the list, while a later
    // page's answer is appended.
    if (item && page == item->vzpageNum)
        dataArrs.clear();
    dataArrs.append(titles);
    emit headerEnded();
    setFooter(titles.isEmpty() ? FooterState::NoMoreData : FooterState::Idle);
    emit listChanged();
}

VZListModelPtr VZCategoryItemPager::titleAt(qint64 row) const
{
    return row >= 0 && row < dataArrs.size() ? dataArrs.at(row) : nullptr;
}

void VZCategoryItemPager::setFooter(FooterState state)
{
    m_footer = state;
    emit footerStateChanged(state);
}

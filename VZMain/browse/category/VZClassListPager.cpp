/*
 * Pages through a source's categories. VZ_Class_getData clears the list, bumps the generation and
 * takes the starting page number from the category entry. getNextData asks for the following page.
 * send hands either request to the shared network engine, as a POST when the source's category
 * column carries parameters and as a GET otherwise. A completion reaches takeGetAnswer or
 * takePostAnswer only while the pager still exists and its captured generation still matches, so a
 * reload discards answers in flight. Both answers append the titles, record the error, stop the
 * header and set the footer. A POST answer also asks again until enough titles are held.
 */
#include "browse/category/VZClassListPager.h"

#include "browse/VZBrowseLog.h"
#include "engine/VZNetWork.h"
#include "screenbase/VZLoadFailure.h"

#include <QPointer>

VZClassListPager::VZClassListPager(QObject* parent)
    : QObject(parent)
{
}

qsizetype VZClassListPager::categoryCount() const
{
    // Zero without a source, so the range checks in both loaders fail before vzurl_Arr is ever
    // touched.
    return vzSconfig ? vzSconfig->vzclass_Column->vzurl_Arr.size() : 0;
}

bool VZClassListPager::isPost() const
{
    return vzSconfig && !vzSconfig->vzclass_Column->vzparam_Dic.isEmpty();
}

bool VZClassListPager::VZ_Class_getData(qint64 index)
{
    // A reload outdates every answer still on its way.
    ++m_generation;
    m_loading = false;
    m_answered = false;
    m_lastError = nullptr;
    vzcomic_Arr.clear();
    emit listChanged();
    // An index outside the categories still leaves the list cleared and announced, and stops the
    // header so the refresh control does not keep spinning.
    if (index < 0 || index >= categoryCount()) {
        emit headerEnded();
        return false;
    }
    // The page number counts up from the entry's vzpageNum after each answer that brings titles:
    // an entry starting at 1 asks for page 1, then 2, and so on.
    tmpvzpageNum = vzSconfig->vzclass_Column->vzurl_Arr.at(index)->vzpageNum;
    send();
    return true;
}

bool VZClassListPager::getNextData()
{
    // Refusing while m_loading keeps one page in flight at a time; a reload clears m_loading so
    // its first page can still go out.
    if (m_loading || tmpClickNum < 0 || tmpClickNum >= categoryCount())
        return false;
    send();
    return true;
}

void VZClassListPager::send()
{
    const VZClassItemPtr item = vzSconfig->vzclass_Column->vzurl_Arr.at(tmpClickNum);
    m_loading = true;
    // The captured generation and the QPointer let a late completion be dropped once a reload
    // happened or the pager was destroyed.
    const quint64 generation = m_generation;
    QPointer<VZClassListPager> self(this);
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    if (isPost()) {
        engine->VZ_Class_PostListUrl(item->vzurl_Str, tmpvzpageNum, item, vzSconfig,
            [self, generation](const VZListModelArr& list, bool, const VZNetErrorPtr& error) {
                if (self)
                    self->takePostAnswer(generation, list, error);
            });
    } else {
        engine->VZ_Class_GetListUrl(item->vzurl_Str, tmpvzpageNum, vzSconfig,
            [self, generation](const VZListModelArr& list, bool paged, const VZNetErrorPtr& error) {
                if (self)
                    self->takeGetAnswer(generation, list, paged, error);
            });
    }
}

void VZClassListPager::takeGetAnswer(
    quint64 generation, const QList<VZListModelPtr>& titles, bool paged, const VZNetErrorPtr& error)
{
    // An answer of an older generation changes nothing, not even m_loading, which now belongs to
    // the newer request.
    if (generation != m_generation)
        return;
    m_loading = false;
    takeError(error);
    append(titles);
    emit headerEnded();
    emit listChanged();
    // A GET category keeps paging only when the engine reports it as paged and the page held
    // titles; otherwise the footer shows there is no more data.
    if (!titles.isEmpty() && paged) {
        ++tmpvzpageNum;
        setFooter(FooterState::Idle);
    } else {
        setFooter(FooterState::NoMoreData);
    }
}

void VZClassListPager::takePostAnswer(
    quint64 generation, const QList<VZListModelPtr>& titles, const VZNetErrorPtr& error)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    takeError(error);
    append(titles);
    emit headerEnded();
    emit listChanged();
    // An empty POST page ends paging; a page with titles always moves the page number on.
    if (titles.isEmpty()) {
        setFooter(FooterState::NoMoreData);
        return;
    }
    ++tmpvzpageNum;
    setFooter(FooterState::Idle);
    // Keeps filling until PostFillCount titles are held: with 8 titles a page it asks three pages
    // and holds 24. getNextData sends from inside this answer, which works because m_loading was
    // cleared above.
    if (vzcomic_Arr.size() < PostFillCount)
        getNextData();
}

void VZClassListPager::append(const QList<VZListModelPtr>& titles)
{
    // With stampsSourceId, each title's vzclassId is overwritten with the source's id before the
    // title joins the list.
    if (stampsSourceId && vzSconfig) {
        for (const VZListModelPtr& title : titles)
            title->vzclassId = vzSconfig->vzconfigId;
    }
    vzcomic_Arr.append(titles);
}

void VZClassListPager::takeError(const VZNetErrorPtr& error)
{
    // Runs on every answer, successes included, so a null error clears the one before it.
    m_answered = true;
    m_lastError = error;
    VZLoadFailure::log(lcVZBrowse, "category page", error);
}

void VZClassListPager::setFooter(FooterState state)
{
    m_footer = state;
    emit footerStateChanged(state);
}

#include "readers/novel/VZPage_VC.h"

#include "data/VZDataBase.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageTurnRules.h"
#include "ui/KSTableView.h"

#include <QDateTime>
#include <QTimer>

// The place in the text: what is saved, how a relayout keeps it, and the keyboard focus.

std::pair<QString, qint64> VZPage_VC::placeToSave()
{
    // Both modes store the page of the paged modes that holds the text at the top, and that
    // text's character beside it, so either mode opens where the other was left.
    if (m_tmpLookType == VZNovelSettings::Scroll && m_tableView) {
        const Place place = m_tableView->placeAtTop();
        if (m_failedChapters.contains(place.chapter))
            return {};
        if (place.chapter >= 0 && place.chapter < bookChptserArr.size())
            return { bookChptserArr.at(place.chapter)->vzchapter_Name,
                VZPageTurnRules::storePlace(place.page, place.offset) };
    }
    if (m_shownChapterName.isNull() || m_failedChapters.contains(m_shownChapterIndex))
        return {};
    if (m_tmpLookType == VZNovelSettings::Scroll)
        return { m_shownChapterName, 0 };
    // An empty edge page keeps its number alone: it stands for the chapter's end or start.
    const bool onPage = m_pageIndex >= 0 && m_pageIndex < m_pageModel->pageCount();
    const Place place = onPage ? placeInView() : Place {};
    return { m_shownChapterName, VZPageTurnRules::storePlace(qMax(0, m_pageIndex), place.offset) };
}

void VZPage_VC::placeMoved()
{
    // Stored as it moves, so that a crash loses a second of reading at most.
    if (!m_saveTimer) {
        m_saveTimer = new QTimer(this);
        m_saveTimer->setSingleShot(true);
        m_saveTimer->setInterval(kSaveDelayMs);
        connect(m_saveTimer, &QTimer::timeout, this, &VZPage_VC::saveIfMoved);
    }
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

void VZPage_VC::saveIfMoved()
{
    const auto [name, page] = placeToSave();
    if (!bookLsitMdoel || name.isNull() || (name == m_savedName && page == m_savedPage))
        return;
    VZListModel& m = *bookLsitMdoel;
    m.vzchapterSelectName = name;
    m.vzpageSelectNum = page;
    m.vzchapterUpdateCount = 0;
    m.vzlook_Time = QDateTime::currentSecsSinceEpoch();
    m_savedName = name;
    m_savedPage = page;
    // Only the reading columns: whatever else of the row changed meanwhile stays.
    if (!m.vzcomic_Detail_Url.isEmpty())
        VZDataBase::VZ_Class_UpdateComicDbPosition(m);
}

VZPage_VC::Place VZPage_VC::placeInView()
{
    if (m_tableView)
        return m_tableView->placeAtTop();
    if (!m_pageCtrl || m_pagedChapter < 0 || m_pagedChapter != m_shownChapterIndex)
        return {};
    const QList<int>& pages = m_pageModel->pageArray();
    Place place;
    place.chapter = m_pagedChapter;
    place.page = qBound(0, m_pageIndex, int(pages.size()) - 1);
    // The empty edge pages stand for the chapter's start and end.
    place.offset = m_pageIndex < 0    ? 0
        : m_pageIndex >= pages.size() ? int(m_pageModel->attributedString().text.size())
                                      : pages.at(m_pageIndex);
    // The text a relayout kept in view is the place while its page shows.
    const int next = m_pageIndex + 1 < pages.size() ? pages.at(m_pageIndex + 1)
                                                    : int(m_pageModel->attributedString().text.size()) + 1;
    if (m_anchor >= place.offset && m_anchor < next && m_pageIndex >= 0)
        place.offset = m_anchor;
    return place;
}

void VZPage_VC::showChapterOf(const Place& place)
{
    if (!m_tableView || place.chapter < 0 || place.chapter == m_shownChapterIndex
        || place.chapter >= bookChptserArr.size())
        return;
    const VZPageTableModel* row = m_tableView->rowOf(place.chapter);
    if (!row)
        return;
    m_tmpTitleStr = row->name;
    m_tmpContentStr = row->content;
    m_shownChapterIndex = place.chapter;
    lookBookIndex = place.chapter;
    m_shownChapterName = bookChptserArr.at(place.chapter)->vzchapter_Name;
}

void VZPage_VC::takeFocus()
{
    // Keys read on from the moment the reader shows, whatever the mode.
    if (!isVisible())
        return;
    if (m_tableView)
        m_tableView->tableView()->setFocus(Qt::OtherFocusReason);
    else if (m_pageCtrl)
        m_pageCtrl->setFocus(Qt::OtherFocusReason);
}

void VZPage_VC::showPlaceInRows(const Place& place)
{
    if (m_tableView && place.chapter >= 0 && m_tableView->rowOf(place.chapter))
        m_tableView->showPlace(place);
}

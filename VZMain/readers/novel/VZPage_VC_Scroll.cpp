/*
 * Runs the continuous scroll mode of the novel reader. loadTableView replaces any paged or earlier
 * scroll view with a VZNovelScrollView and wires its callbacks. Chapter requests load data, a tap
 * toggles the bars, a drag hides them, a finished layout ends loading, and scrolling schedules a
 * save. configContentText adds, replaces or recolours rows, and configContentTextScrollTop keeps
 * only the current chapter. Both lay the rows out for the screen first and end in finishIfLaidOut,
 * which keeps the loading cover up while a worker is still laying text out.
 */
#include "readers/novel/VZPage_VC.h"

#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZBottomView.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZTopView.h"
#include "ui/KSStatusOverlay.h"

#include <QLabel>

QLabel* VZPage_VC::chapterNameLab() const
{
    return m_tableView ? m_tableView->chapterNameLab() : nullptr;
}

void VZPage_VC::loadTableView()
{
    // Deleting through the QPointer's data() clears the pointer, so only one reading view exists
    // at a time.
    if (m_pageCtrl)
        delete m_pageCtrl.data();
    if (m_tableView)
        delete m_tableView.data();
    auto* view = new VZNovelScrollView(this);
    m_tableView = view;
    view->setChapterCount(int(bookChptserArr.size()));
    // The row list starts empty, anchored at the current chapter.
    view->rows().reset(lookBookIndex);
    QPointer<VZPage_VC> self(this);
    view->loadChapter = [self](int chapter, bool isBefore) {
        if (!self)
            return;
        self->lookBookIndex = chapter;
        self->SG_Method_loadData(chapter, isBefore);
    };
    view->tapped = [self] {
        if (self)
            self->showOrHiddenTopBottomView();
    };
    view->dragStarted = [self] {
        if (self)
            self->hiddenTopAndBottomView(true);
    };
    // A long chapter is laid out on a worker: the loading cover stays until it shows.
    view->laidOut = [self] {
        // While another chapter is still pending, the cover stays up after this layout.
        if (self && !self->m_chapterPending)
            self->stopLoading();
    };
    view->scrolled = [self] {
        if (self)
            self->placeMoved();
    };
    view->show();
    // The view goes to the bottom, then the overlay and the bars are raised above it, so the
    // dimming and the bars stay on top.
    view->lower();
    takeFocus();
    if (m_nightView)
        m_nightView->raise();
    if (m_topView) {
        m_topView->raise();
        m_bottomView->raise();
        m_setView->raise();
    }
    configContentText(false, false);
}

void VZPage_VC::configContentText(bool add, bool isBefore, bool again)
{
    if (!m_tableView)
        return;
    KSStatusOverlay::dismiss();
    layoutRows();
    if (add) {
        // A row is made only when both title and text are non-null. Otherwise nothing is added,
        // but the loading state is still settled.
        if (!m_tmpTitleStr.isNull() && !m_tmpContentStr.isNull()) {
            m_tableView->chapterNameLab()->setText(m_tmpTitleStr);
            auto row = VZPageTableModel::makeDeferred(
                m_tmpTitleStr, m_tmpContentStr, m_fontNum, m_lineSpaceNum, m_contentColor);
            row.chapter = m_shownChapterIndex;
            // again swaps out the chapter's existing row instead of adding a second one at the top
            // or bottom.
            if (again)
                m_tableView->replaceRow(row, isBefore);
            else
                m_tableView->addRow(row, isBefore);
        }
    } else {
        m_tableView->setTextColor(m_contentColor);
    }
    finishIfLaidOut();
}

void VZPage_VC::layoutRows()
{
    const QSizeF s = screen();
    qreal top = VZNovelGeometry::top(s);
    qreal pad = VZNovelGeometry::pad();
    // When the load failed, the rows get at least the top and bottom space that keeps the text
    // clear of both bars.
    if (m_failed) {
        // Nothing but the help text, shown with the bars: it starts below the top one.
        const QRectF clear = VZNovelGeometry::textFrameClearOfBars(s);
        top = qMax(top, clear.top());
        pad = qMax(pad, s.height() - clear.bottom());
    }
    // The last argument is true only on a notched screen in landscape.
    m_tableView->layoutFor(s, top, pad, VZNovelGeometry::notched() && s.width() > s.height());
    m_tableView->setPageFrame(VZNovelGeometry::textFrame(s).size());
}

void VZPage_VC::finishIfLaidOut()
{
    // A new row is laid out on a worker: the cover stays and the pulls go on until it shows.
    if (!m_tableView->isLaidOut()) {
        startLoading();
        return;
    }
    m_tableView->endPulls();
    stopLoading();
}

void VZPage_VC::configContentTextScrollTop(bool add)
{
    if (!m_tableView)
        return;
    KSStatusOverlay::dismiss();
    layoutRows();
    // Falls back to lookBookIndex before any chapter has been shown, when m_shownChapterIndex is
    // negative.
    const int index = m_shownChapterIndex >= 0 ? m_shownChapterIndex : lookBookIndex;
    if (add && !m_tmpTitleStr.isNull() && !m_tmpContentStr.isNull()) {
        m_tableView->chapterNameLab()->setText(m_tmpTitleStr);
        auto row = VZPageTableModel::makeDeferred(
            m_tmpTitleStr, m_tmpContentStr, m_fontNum, m_lineSpaceNum, m_contentColor);
        row.chapter = index;
        m_tableView->keepOnly(row, index);
    } else {
        m_tableView->rows().reset(index);
    }
    finishIfLaidOut();
}

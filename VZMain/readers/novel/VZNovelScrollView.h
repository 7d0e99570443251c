#pragma once

#include "readers/novel/VZPageTableModel.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KSLoadMoreFooter;
class KSRefreshHeader;
class KSTableView;
class QLabel;

// The scroll mode of the text reader: whole chapters as the rows of one table, the name of the
// chapter at the top of the view above it, pull down for the chapter before, pull up for the one
// after. The reader loads; this view keeps the rows and the chapter range. A row is laid out on a
// worker, once per width, and shows when its layout arrives: painting and scrolling only draw.
class VZNovelScrollView : public QWidget {
    Q_OBJECT
public:
    explicit VZNovelScrollView(QWidget* parent = nullptr);
    ~VZNovelScrollView() override;

    // The reader's loads: a pull asks for a chapter index.
    std::function<void(int chapter, bool isBefore)> loadChapter;
    std::function<void()> tapped; // shows or hides the bars
    std::function<void()> dragStarted; // hides the bars
    std::function<void()> laidOut; // the last row waiting for its layout got it
    std::function<void()> scrolled; // the text at the top of the view may have changed

    // A place in the rows: a chapter, the offset in its text of the last character of the line at
    // the top of the view, and the page of the paged modes that holds that character.
    struct Place {
        int chapter = -1;
        int offset = -1; // -1: the start of page
        int page = 0;
    };

    VZNovelScrollRows& rows() { return m_rows; }
    KSTableView* tableView() const { return m_table; }
    QLabel* chapterNameLab() const { return m_label; }
    KSRefreshHeader* header() const { return m_header; }
    KSLoadMoreFooter* footer() const { return m_footer; }
    void setChapterCount(int count) { m_chapterCount = count; }

    // Places the table and the label for a reader of size screen.
    void layoutFor(const QSizeF& screen, qreal top, qreal pad, bool notchedLandscape);
    // A delivered chapter as a new row (on top when isBefore), then a reload. The pulls end when
    // the row is laid out.
    void addRow(const VZPageTableModel& row, bool isBefore);
    // A chapter delivered again in place of the row it gave before, then a reload.
    void replaceRow(const VZPageTableModel& row, bool isBefore);
    // Only row, at chapter index (a relayout after a setting).
    void keepOnly(const VZPageTableModel& row, int index);
    // Restyles the rows in place (colour change): text colour only.
    void setTextColor(const QColor& color);
    void endPulls();
    void pullDown();
    void pullUp();
    // Shows the name of the row at the top of the visible area.
    void updateChapterName();
    // Whether every row holds its layout at the table's width.
    bool isLaidOut() const;
    // Whether some row holds it, so there is text to show.
    bool showsText() const;
    // A pull control is loading a chapter.
    bool isPulling() const;
    // The frame the paged modes cut pages into; rows are cut the same way, to name their pages.
    void setPageFrame(const QSizeF& frame) { m_pageFrame = frame; }
    // The place at the top of the view; while a place asked for waits for its row's layout, that one.
    Place placeAtTop();
    // Brings a place of a row to the top of the view, now or once that row is laid out.
    void showPlace(const Place& place);
    // The row of a chapter, or null.
    const VZPageTableModel* rowOf(int chapter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Layout {
        qreal width;
        std::shared_ptr<std::atomic_bool> cancelled;
    };
    // The height the table gives a row: measured, the last one measured while a new width is laid
    // out, or nothing yet.
    static qreal shownHeight(const VZPageTableModel& row);
    void requestLayout(const VZPageTableModel& row);
    void takeLayout(const VZPageTableModel& measured, qreal width);
    void cancelLayouts(bool all);
    // The row the top of the view is in (the nearest one laid out), and how far into it.
    struct Anchor {
        quint64 serial = 0;
        qreal into = 0;
    };
    int rowAtTop();
    Anchor anchorAtTop();
    // Rows came, went or grew: the anchor's row goes back where it was in the view.
    void keepAnchor(const Anchor& anchor);
    // Brings the place asked for to the top of the view once its row is laid out; false while it
    // waits.
    bool applyTarget();
    // Pulls in the chapter after the place asked for when it waits for one.
    void pullForTarget();
    // The keys pressed at an end while the chapter beyond loaded act once it shows, one by one.
    void pressWaitingKeys();

    KSTableView* m_table = nullptr;
    QLabel* m_label = nullptr;
    KSRefreshHeader* m_header = nullptr;
    KSLoadMoreFooter* m_footer = nullptr;
    VZNovelScrollRows m_rows;
    int m_chapterCount = 0;
    QHash<quint64, Layout> m_layouts; // by row serial: layouts being made
    QSizeF m_pageFrame;
    std::optional<Place> m_target; // a place waiting for its row's layout
    bool m_targetNeedsNext = false; // and for the chapter after it
    QList<int> m_keysWaiting; // keys pressed at an end while the chapter beyond loads, in order
    QTimer m_pressTimer; // presses the next of them
};

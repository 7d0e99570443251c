#pragma once

#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>

class QLabel;
class QPushButton;
class KSEmptyStateView;
class KSTableView;

// The tab "目录" of the detail page: the chapters as shown (reversible), the chapter last read
// in red, a tap opens the reader that fits the source, and a button reads a chapter on the
// source's own site.
class VZDetailChapterListViewC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZDetailChapterListViewC(QWidget* parent = nullptr);

    VZConfigPtr vzSconfig;
    VZListModelPtr vzlist_Model;
    QList<VZChapterModelPtr> vzchapter_Arr; // as shown, top row first
    QList<VZChapterModelPtr> vzchapterNoSort_Arr; // as fetched or read from the cache
    QString tmpChapterPath;
    // The screen whose navigation stack readers are pushed on and alerts shown from (the
    // detail page): the tab may not be on screen yet when the read button needs it.
    QPointer<KSViewController> hostScreen;

    void setVzSconfig(const VZConfigPtr& config) { vzSconfig = config; }
    void setVzlist_Model(const VZListModelPtr& model) { vzlist_Model = model; }
    void setVzchapter_Arr(const QList<VZChapterModelPtr>& list) { vzchapter_Arr = list; }
    // A list as fetched: the shown order starts unreversed with it.
    void setVzchapterNoSort_Arr(const QList<VZChapterModelPtr>& list)
    {
        vzchapterNoSort_Arr = list;
        m_reversed = false;
    }
    void setTmpChapterPath(const QString& path) { tmpChapterPath = path; }

    KSTableView* tableView();
    void reloadData();
    QString countText() const; // "共%@章", or what countFormat makes of the count

    // Where the one-table detail page differs: the count line, the rows' site buttons (no
    // action there), the place of "到底", where a selected row scrolls to, and the cover a
    // tapped row hands the reader.
    std::function<QString(qsizetype count)> countFormat;
    bool siteButtonsAct = true;
    std::function<QRect(const QSize& tabSize)> downButtonPlace;
    int selectScrollPosition = 0; // a KSCollectionView::ScrollPosition
    std::function<QImage()> rowShareImage;

    // Route lists (a page whose chapters come on several lines): the tab shows one route at a
    // time and its header offers the others ("线路1", "线路2", ...). Fewer than two routes: no
    // choice is offered.
    QList<QList<VZChapterModelPtr>> routes;
    qint64 routeIndex = 0;
    void setRoutes(const QList<QList<VZChapterModelPtr>>& list, qint64 shown);
    QStringList routeTitles() const;
    // Shows route `index` in the order the tab shows (reversed when the user reversed it).
    void chooseRoute(qint64 index);
    // The route sheet "线路选择".
    void routeClick();
    // The first route holding the chapter the title was last read at, else 0.
    static qint64 routeOfLastRead(const VZListModel& title, const QList<QList<VZChapterModelPtr>>& routes);
    // After a route was chosen (the page marks the chapter last read in it).
    std::function<void()> routeChosen;
    // A fetched page's lists: with routes, the route the title was last read in (else the first)
    // is the one shown and the others are offered. Returns the chapters to show.
    QList<VZChapterModelPtr> takeLists(const VZChapterLists& lists, const VZListModel& title);

    void sortComic();
    void VZ_Class_down_Click();
    void didSelectRow(qint64 row);
    void remindLookWayIndex(qint64 index);
    void yuanWangLookIndex(qint64 index);
    // Opens the fitting reader on the list as shown at index (-1: no index handed, starts at 0).
    void openReader(qint64 index, const QImage& shareImg);

    // Why the chapters did not load (empty once they do): an empty list says it instead of the
    // general hints, which send the person to the network whatever failed.
    void setLoadFailure(const QString& text);
    KSEmptyStateView* emptyView() const { return m_empty; }
    QPushButton* downButton() const { return m_down; }
    static QString emptyText();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KSViewController* host();
    void updateEmptyState();
    void placeEmptyView();
    KSTableView* m_table = nullptr;
    KSEmptyStateView* m_empty = nullptr;
    QPushButton* m_down = nullptr;
    bool m_reversed = false;
    QString m_loadFailure;
};

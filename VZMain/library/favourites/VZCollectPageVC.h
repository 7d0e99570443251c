#pragma once

#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>
#include <QStringList>

class KSCollectionView;
class QLabel;
class VZCollectRefresh;

// Notifications inside the favourites tab (no object).
inline const QString NotiRefreshClick = QStringLiteral("NotiRefreshClick");
inline const QString NotiRefreshBtnEnableNo = QStringLiteral("NotiRefreshBtnEnableNo");
inline const QString NotiRefreshBtnEnableYes = QStringLiteral("NotiRefreshBtnEnableYes");
inline const QString NotiSortChangeType = QStringLiteral("NotiSortChangeType");

// One page of the favourites tab: a grid of favourite titles with a header that counts them and
// names their order (a tap on it picks another order), new-chapter marks, and the check for new
// chapters. The pages differ only in their list.
class VZCollectPageVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZCollectPageVC(QWidget* parent = nullptr);
    ~VZCollectPageVC() override;

    // The names of the four orders, by the value of the order setting.
    static const QStringList& orderNames();
    // The text of a title's update mark, or empty when it has no new chapter.
    static QString updateText(const VZListModel& title);

    QList<VZListModelPtr> collectArr;
    KSCollectionView* collectionView = nullptr;
    QWidget* sectionView = nullptr;
    QLabel* sectionLeftLab = nullptr;
    QLabel* sectionRightLab = nullptr;
    QWidget* noneView = nullptr;
    VZCollectRefresh* refreshQue();

    // Reads the list again, reloads the grid and the header, shows the empty view when empty.
    void VZ_Class_getData();
    void configSectionTitle();
    // The order alert.
    void sortCollectData();
    // Stores the order and tells both pages.
    static void chooseOrder(qint64 order);
    // Checks this page's titles for new chapters.
    virtual void refreshCollectData();
    // Checks of any page that have not ended yet (GUI thread).
    static int checksRunning() { return s_checksRunning; }
    // The video page for a title of a video source, else the detail page.
    void openTitle(qint64 index);

protected:
    virtual QList<VZListModelPtr> readList() const = 0;
    // Where a page differs from the tab's (the single favourites page): whether it follows the
    // tab's own notifications, what choosing an order does, the start and end of a check, and
    // where the grid lies in the page.
    virtual void observeTabNotifications();
    virtual void orderChosen(qint64 order) { chooseOrder(order); }
    virtual void refreshStarted();
    virtual void refreshEnded();
    virtual QRect gridRect() const { return rect(); }
    void layoutPage();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VZCollectRefresh* m_refresh = nullptr;
    static inline int s_checksRunning = 0;
};

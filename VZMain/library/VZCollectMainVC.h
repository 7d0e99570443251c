#pragma once

#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

class KSPagedContainer;
class QLabel;
class QPushButton;
class VZCollectBookVC;
class VZCollectClindVC;

// Root screen of the favourites tab: a header with the titles of its two pages (comics and
// videos, novels) and the button that checks every favourite for new chapters.
class VZCollectMainVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZCollectMainVC(QWidget* parent = nullptr);

    QWidget* navView = nullptr;
    QLabel* leftLab = nullptr;
    QLabel* rightLab = nullptr;
    QPushButton* refreshBtn = nullptr;
    KSPagedContainer* scrollView = nullptr;
    VZCollectClindVC* clindVC = nullptr;
    VZCollectBookVC* bookVC = nullptr;
    // Every favourite; only whether there is any matters here.
    QList<VZListModelPtr> collectArr;

    void leftClick();
    void rightClick();
    // Bold title for the page in view.
    void changeScrollView(int page);
    void refreshBtnClick();
    void refreshBtnEnableNo();
    void refreshBtnEnableYes();

    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configScrollView();
    void layoutPage();
};

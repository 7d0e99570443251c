#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QPointer>

#include "ui/KSPagedContainer.h"
#include "unlinked/ranking/VZRankingVC.h"
#include "unlinked/update/VZWeekVC.h"

class KSScrollView;
class QLabel;
class QPushButton;

// The update screen: the weekly schedule and the rankings side by side, picked by swiping or by
// their titles in the screen's own bar. Both read the sources of one provider, which the
// chooser changes for both at once.
class VZUpdateMainVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZUpdateMainVC(QWidget* parent = nullptr);

    // Display names of the two providers (chooser actions and provider button).
    static QString providerName(qint64 provider);

    QWidget* navView() const { return m_navView; }
    QLabel* leftLab() const { return m_leftLab; }
    QLabel* rightLab() const { return m_rightLab; }
    QWidget* textLineView() const { return m_textLineView; }
    QPushButton* leftBtn() const { return m_leftBtn; }
    QPushButton* searchBtn() const { return m_searchBtn; }
    KSScrollView* scrollView() const;
    VZWeekVC* update() const { return m_update; }
    VZRankingVC* rank() const { return m_rank; }

    void configLeftBtnTitle();
    void leftClick();
    void rightClick();
    // Title emphasis: the ranking title is bold once the pages have moved more than halfway.
    void changeScrollView();
    // Whether the ranking title is the bold one for a page offset x on a screen width wide.
    static bool rankTitleEmphasised(qreal offsetX, qreal width);
    void searchBtnClick();
    // The provider chooser "请选择追漫榜单".
    void leftBtnClick();
    // Stores provider p and reloads both pages; nothing when p is stored already.
    void chooseProvider(qint64 provider);
    void reloadRankData();

    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configScrollView();
    void layoutPage();
    int barHeight() const;
    int tabHeight() const;

    QWidget* m_navView = nullptr;
    QLabel* m_leftLab = nullptr;
    QLabel* m_rightLab = nullptr;
    QWidget* m_textLineView = nullptr;
    QPushButton* m_leftBtn = nullptr;
    QPushButton* m_searchBtn = nullptr;
    QPointer<KSPagedContainer> m_pages;
    QPointer<VZWeekVC> m_update;
    QPointer<VZRankingVC> m_rank;
};

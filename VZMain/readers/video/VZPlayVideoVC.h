#pragma once

#include "readers/video/VZVideoEpisodes.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class KSCollectionView;
class KSIdleInhibitor;
class KSVideoPlayerView;
class QLabel;
class QPushButton;
class VZPlayVideoHeadView;

// The page of one title of a video source: the player on top, the introduction with the share,
// favourite and line buttons, and the grid of episodes. Episodes come from the source's detail
// rules or are written into the title's detail address; the page plays the tapped episode from
// the position saved for it, keeps the last episode and position, and toggles the favourite.
// The rules are plain members (tests call them); the widgets only show and forward taps.
class VZPlayVideoVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZPlayVideoVC(QWidget* parent = nullptr);
    ~VZPlayVideoVC() override;

    // ---- what the opener hands over -----------------------------------------------------------
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }
    void setVzlist_Model(const VZListModelPtr& title) { m_model = title; }
    VZConfigPtr vzSconfig() const { return m_config; }
    VZListModelPtr vzlist_Model() const { return m_model; }

    // ---- state (tests look at it) ---------------------------------------------------------------
    QList<VZChapterModelPtr> vzchapter_Arr;
    QStringList vzvideo_Arr;
    QList<QList<VZChapterModelPtr>> xianluMoreListArr;
    QStringList xianluArr;
    qint64 xianluSelect = 0;
    qint64 vzlook_Index = -1;

    VZPlayVideoHeadView* headView() const { return m_headView; }
    KSCollectionView* collectView() const { return m_collectView; }
    KSVideoPlayerView* player() const { return m_player; }
    QWidget* videoView() const { return m_videoView; }
    QLabel* failLab() const { return m_failLab; }
    int bottomViewH() const { return m_bottomViewH; }
    VZVideoEpisodes::Kind kind() const;
    bool isMoreList() const;
    // A detail or content fetch is in flight.
    bool isLoading() const { return m_detailLoading || m_contentLoading; }
    // The address and start handed to the player last (empty before any play).
    QUrl playedUrl() const { return m_playedUrl; }
    double playedStart() const { return m_playedStart; }
    // Whether something was handed to the player on this visit.
    bool hasPlayed() const { return m_played; }

    // ---- what taps do -----------------------------------------------------------------------------
    void VZ_Class_getNewDetailData();
    void VZ_Class_getData();
    void VZ_Class_getMoreListData();
    void didSelectEpisode(qint64 index);
    void loadVideo();
    void VZ_Class_ConfigPlayer();
    void VZ_Class_TerminateSaveData();
    void VZ_Class_share_Click();
    void collectClick();
    // The line sheet's entries, and what choosing one does.
    QStringList lineSheetTitles() const;
    void chooseLine(const QString& entry);
    void xianluClick();
    void backBtnClick();

    bool dismissWithEscape() override;
    bool shouldAutorotate() const override { return false; }
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

signals:
    // The grid was filled from the detail fetch or the chosen line.
    void episodesShown();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void VZ_Class_configCollection();
    void layoutPage();
    QSizeF itemSize() const;
    void configHeadView();
    void selectCurrent(bool afterDelay);
    void makePlayer();
    void playAddress(const QString& address);
    void showFailure(const QString& text);
    double playerTime() const;

    VZConfigPtr m_config;
    VZListModelPtr m_model;
    VZPlayVideoHeadView* m_headView = nullptr;
    KSCollectionView* m_collectView = nullptr;
    QWidget* m_videoView = nullptr;
    QWidget* m_bottomView = nullptr;
    QPushButton* m_backBtn = nullptr;
    QLabel* m_failLab = nullptr;
    KSVideoPlayerView* m_player = nullptr; // a child of the player area
    KSIdleInhibitor* m_idle = nullptr;
    int m_bottomViewH = 0;

    // Every detail fetch and every play carries a generation; older answers are dropped.
    quint64 m_detailGeneration = 0;
    quint64 m_playGeneration = 0;
    bool m_detailLoading = false;
    bool m_contentLoading = false;
    bool m_played = false;
    QUrl m_playedUrl;
    double m_playedStart = 0;
    bool m_saved = false;
};

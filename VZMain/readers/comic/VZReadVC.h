#pragma once

#include "readers/comic/VZReadChapterLoader.h"
#include "readers/comic/VZReadState.h"
#include "records/VZConfig.h"
#include "ui/KSIndexPath.h"
#include "ui/KSViewController.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

class KSCollectionView;
class KSCollectionViewCell;
class KSIdleInhibitor;
class KSSidePullControl;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;
class VZMenuVC;

// The comic image reader: one or more consecutive chapters of a title on a black collection view,
// scrolled vertically or turned as pages left to right or right to left, optionally with every
// two-page scan cut into halves. Pulling at an edge loads the neighbouring chapter; the directory
// jumps anywhere; the position is saved as a chapter opened or chosen there shows, as it changes
// (at most once a second), on leaving and when the application goes away. The rules live in
// VZReadState; this screen draws them and forwards taps.
class VZReadVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZReadVC(QWidget* parent = nullptr);
    ~VZReadVC() override;

    // ---- what the opener hands over -----------------------------------------------------------
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }
    void setVzlist_Model(const VZListModelPtr& title);
    void setVzchapterNoSort_Arr(const QList<VZChapterModelPtr>& chapters);
    void setVzchapter_Arr(const QList<VZChapterModelPtr>& chapters) { m_reversedChapters = chapters; }
    void setVzlook_Index(qint64 index);
    void setShareImg(const QImage& image) { m_shareImg = image; }
    VZConfigPtr vzSconfig() const { return m_config; }
    VZListModelPtr vzlist_Model() const { return m_state.vzlist_Model; }
    QImage shareImg() const { return m_shareImg; }

    // A reader of a title's chapter list, opening chapter `index`.
    static VZReadVC* comicReader(const VZConfigPtr& config, const VZListModelPtr& title,
        const QList<VZChapterModelPtr>& chapters, qint64 index, const QImage& shareImg = QImage());
    // A reader of downloaded chapters (the finished downloads of a title); reads their files, no
    // network. The source is looked up by the chapters' source id when it is installed.
    static VZReadVC* downloadedChapterReader(
        const VZListModelPtr& title, const QList<VZChapterModelPtr>& downloads, qint64 index);

    // ---- state and parts (tests look at them) ---------------------------------------------------
    VZReadState& state() { return m_state; }
    VZReadChapterLoader& loader() { return m_loader; }
    KSCollectionView* collectionView() const { return m_collection; }
    KSSidePullControl* sideRefreshHeader() const { return m_header; }
    KSSidePullControl* sideRefreshFooter() const { return m_footer; }
    KSSidePullControl* sideRefreshTopHeader() const { return m_topHeader; }
    KSSidePullControl* sideRefreshBottomFooter() const { return m_bottomFooter; }
    QLabel* loadingLab() const { return m_loadingLab; }
    QLabel* loadingBotLab() const { return m_loadingBotLab; }
    QLabel* vzloadLab() const { return m_vzloadLab; }
    QLabel* vzchapter_Info() const { return m_chapterInfo; }
    QLabel* topViewTitleLab() const { return m_topTitle; }
    QWidget* loadingView() const { return m_loadingView; }
    QWidget* vzlight_View() const { return m_lightView; }
    QPushButton* vzlight_Btn() const { return m_lightBtn; }
    bool barsShown() const { return m_topViewTop == 0; }
    bool setViewShown() const { return m_setViewBot == 0; }
    bool cutViewShown() const { return m_cutViewBot == 0; }
    bool isLoadingShown() const;
    // How long after a posted read error its texts appear.
    void setReadErrorDelay(double seconds) { m_readErrorDelay = seconds; }
    qint64 HerOrVer() const { return m_herOrVer; }

    // ---- what taps and bars do (the widgets only forward to these) -----------------------------
    void tapAt(const QPointF& point);
    // The page read now, the label, the look-ahead, from the content offset; runs on every move of
    // the content the reader did not make itself (wheel, drag, glide, keys, taps, zoom).
    void scrollViewDidEndDecelerating();
    // Ctrl+wheel in vertical mode: the strip shown `scale` times the screen width (1 to 3), the
    // point under the pointer staying where it is.
    void zoomVertical(double scale, const QPointF& viewportPoint);
    void showTopBottomView();
    void hiddenTopBottomView();
    void showSetView();
    void showCutView();
    void lightClick();
    void shareClick();
    void directoryClick();
    void backClick();
    void backVc();
    void setReadingMode(qint64 mode);
    void setCutMode(qint64 cut);
    // true: landscape.
    void setOrientation(bool landscape);
    // The directory's choice.
    void chooseChapter(qint64 index);
    // Saves the position (leaving, background, quit).
    void VZ_Class_TerminateSaveData();
    // The screen turned.
    void refreshView();

    bool shouldAutorotate() const override { return false; }
    KSInterfaceOrientationMask supportedInterfaceOrientations() const override;
    KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }
    bool prefersStatusBarHidden() const override { return !barsShown(); }
    // Escape hides the bars and sheets, as a tap on the page does.
    bool dismissWithEscape() override;

signals:
    // A chapter section was attached and the reader put on its page.
    void chapterShown(qint64 chapterIndex);
    void readErrorShown();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepBackSwipeOff();
    // The vertical strip's picture at the top of the view and how far into it the view starts
    // (a share of its height).
    struct TopPicture {
        KSIndexPath path;
        double into = 0;
    };
    std::optional<TopPicture> topPicture();
    // False when the strip's end held the view short of it.
    bool showTopPicture(const TopPicture& top);
    // The picture of the vertical strip the view keeps in place while pictures join it or take
    // their measured height: the one at the top of the view, or the next one when that one still
    // stands at the placeholder height with its top passed (it shows nothing of itself yet). By
    // its chapter, so a chapter joined in front moves no anchor; `into` is how far the top of the
    // view is below the picture's top (negative above it).
    struct Anchor {
        qint64 chapter = -1;
        int item = 0;
        double into = 0;
    };
    // `measuring`: pictures whose measured height the layout does not hold yet.
    std::optional<Anchor> anchorAtTop(const QList<KSIndexPath>& measuring = {});
    // The layout changed: the anchor's picture goes back where it was in the view, and a glide,
    // spring back or drag under way goes on from there.
    void keepAnchor(const std::optional<Anchor>& anchor);
    // The reader moving its own content (a load attached, a switch of mode, a turn): the place is
    // not read from the offset meanwhile.
    struct Placing {
        explicit Placing(VZReadVC* reader)
            : count(reader->m_placing)
        {
            ++count;
        }
        ~Placing() { --count; }
        Placing(const Placing&) = delete;
        Placing& operator=(const Placing&) = delete;
        int& count;
    };
    // Stores the place a moment after it changed, at most once a second, so a kill loses little.
    void savePlaceSoon();
    // set-up
    void buildViews();
    void buildBars();
    void buildSheets();
    void buildLoadingView();
    void setCollection();
    void configGest();
    void VZ_Class_configColl();
    void configSetViewBtn();
    void configCutViewBtn();
    void layoutChrome();
    // loading
    void VZ_Class_getData(const VZReadState::Load& load);
    void pull(bool next, KSSidePullControl* control);
    void loaded(const VZReadLoadToken& token, const QStringList& entries, const QList<double>& heights);
    void loadFailed(const VZReadLoadToken& token, bool showTexts, const QString& reason = QString());
    // Every load has ended and none brought a chapter: the failure is all there is to show.
    bool isEmptyFailure() const;
    void endAllLoading();
    void showLoadingView();
    void dissLoadingView();
    // Keys pressed at an edge while the chapter beyond loaded act once it is in, one by one.
    void pressWaitingKeys();
    void showReadErrorTexts(const QString& reason);
    void VZ_Class_jump_Chapter_Index();
    void selectItem(const VZReadState::Item& item, bool animated);
    // cells
    KSCollectionViewCell* cellForItem(const KSIndexPath& indexPath);
    QSizeF sizeForItem(const KSIndexPath& indexPath) const;
    void heightMeasured(const KSIndexPath& indexPath, const QString& entry, const QSize& size);
    // A page zoomed by a double tap: the single tap waiting since its first press is off.
    void cancelPendingTap();
    // At the first or last page loaded, a turn further (-1 leftwards or upwards, 1 rightwards or
    // downwards) starts the pull control of that edge; false when there is a page to turn to.
    bool pullAtEdge(int direction);
    // The pull control a turn that way reaches.
    KSSidePullControl* controlAt(int direction) const;
    // Keys go to the pages once nothing covers them.
    void giveKeysBack();
    void flushHeightReloads();
    // bars
    void animateChrome(int topTop, int bottomBot, int setBot, int cutBot, bool refreshStatusBar);
    void VZ_Class_device_Por();
    void VZ_Class_device_Right();
    void applyOrientation();
    double bottomBand() const;
    bool isPaging() const;

    VZReadState m_state;
    VZReadChapterLoader m_loader;
    VZConfigPtr m_config;
    QList<VZChapterModelPtr> m_reversedChapters;
    QImage m_shareImg;
    VZReadState::Load m_pending;
    bool m_pulled = false; // the load under way was pulled in beside the pages shown
    QList<int> m_keysWaiting;
    qint64 m_herOrVer = 1;
    double m_readErrorDelay = 10.0;
    bool m_saveOnLeave = true;
    int m_placing = 0;
    QTimer* m_saveTimer = nullptr;

    KSCollectionView* m_collection = nullptr;
    KSSidePullControl* m_header = nullptr;
    KSSidePullControl* m_footer = nullptr;
    KSSidePullControl* m_topHeader = nullptr;
    KSSidePullControl* m_bottomFooter = nullptr;
    // The top picture a turn kept short of, at the strip's end, and the offset the view rested at
    // instead: a turn back before any move shows that picture again, not the one rested on.
    std::optional<TopPicture> m_turnTop;
    QPointF m_turnRest;
    QList<KSIndexPath> m_heightReloads;
    bool m_heightFlushQueued = false;
    bool m_placeAfterFlush = false;

    QWidget* m_topView = nullptr;
    QLabel* m_topTitle = nullptr;
    QPushButton* m_backBtn = nullptr;
    QPushButton* m_shareBtn = nullptr;
    QWidget* m_bottomView = nullptr;
    QPushButton* m_lightBtn = nullptr;
    QWidget* m_setView = nullptr;
    QPushButton* m_setViewUpBtn = nullptr;
    QPushButton* m_setViewLeftBtn = nullptr;
    QPushButton* m_setViewRiManBtn = nullptr;
    QPushButton* m_setViewHorBtn = nullptr;
    QPushButton* m_setViewVerBtn = nullptr;
    QWidget* m_cutView = nullptr;
    QPushButton* m_noCutBtn = nullptr;
    QPushButton* m_leftCutBtn = nullptr;
    QPushButton* m_rightCutBtn = nullptr;
    QWidget* m_lightView = nullptr;
    QLabel* m_chapterInfo = nullptr;
    QLabel* m_vzloadLab = nullptr;
    QWidget* m_loadingView = nullptr;
    QLabel* m_loadingLab = nullptr;
    QLabel* m_loadingBotLab = nullptr;
    QVariantAnimation* m_chromeAnimation = nullptr;
    KSIdleInhibitor* m_idle = nullptr;
    QPointF m_pressAt;
    QPointF m_overlayPressAt;
    bool m_pressed = false;
    quint64 m_tapSerial = 0;
    // bar and sheet positions: 0 shown, negative hidden (points off the edge)
    int m_topViewTop = -88;
    int m_bottomViewBot = -93;
    int m_setViewBot = -134;
    int m_cutViewBot = -134;
};

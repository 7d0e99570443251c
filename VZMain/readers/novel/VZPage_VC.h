#pragma once

#include "engine/VZHTTPSession.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageReadModel.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "ui/KSViewController.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QTimer;
class VZBottomSetView;
class VZBottomView;
class VZNovelWebLoader;
class VZReadViewController;
class VZTopView;

// The text reader: one chapter at a time as pages (page curl, horizontal or vertical slide) or
// whole chapters in one scroll; moves into the neighbouring chapter at either end, keeps its
// settings in the user-defaults store and the reading position in the title record.
class VZPage_VC : public KSViewController {
    Q_OBJECT
public:
    static inline const QString kHelpText
        = QStringLiteral("章节加载错误，请检查下网络是否正常；\n\n如网络正常，请换源观看；\n\n应用支持『自建"
                         "书源』或『导入』其他人制作的书源；"
                         "\n\n请到设置中的『源管理』页面查看，或加入『QQ交流群』寻求群友帮助！");
    // What a chapter that did not load shows: the site's answer when it gave one (an HTTP error),
    // else the help text.
    static QString failureText(const VZNetErrorPtr& error);
    static inline const QString kChapterError = QStringLiteral("章节错误，加载失败！");
    static inline const QString kConverting = QStringLiteral("转换中...");
    // Chapters longer than this are paginated on a worker.
    static constexpr int kWorkerPaginationChars = 20000;

    explicit VZPage_VC(QWidget* parent = nullptr);
    ~VZPage_VC() override;

    // Inputs, set before the push.
    std::shared_ptr<VZConfig> configs;
    std::shared_ptr<VZListModel> bookLsitMdoel;
    QList<std::shared_ptr<VZChapterModel>> bookChptserArr;
    int lookBookIndex = 0;
    QImage shareImg;

    // Loads chapter index; isBefore: the previous chapter (opens on its last page).
    void SG_Method_loadData(int index, bool isBefore);
    void getBookContent(int index, bool isBefore) { SG_Method_loadData(index, isBefore); }
    // Takes a delivered chapter.
    void loadContentStr(const QString& text, const QString& title, bool isBefore);
    void reloadPageUIisBefore(bool isBefore, bool isLoad, bool isFirst = false);
    void loadPageCtrl(bool isFirst);
    // Stores the reading position.
    void SG_Method_TermateSsaveData();
    void refreshView();
    void refreshViewDevice();

    // Page requests of the paged view and the end of a turn.
    VZReadViewController* beforeController();
    VZReadViewController* afterController();
    void currentController(VZReadViewController* shown);

    // Bars and settings.
    void showOrHiddenTopBottomView();
    void hiddenTopAndBottomView(bool animated);
    void showSettingsBar();
    void configJianju();
    void SG_Method_shsareClick();
    QList<QVariant> shareItems() const;
    void backClick();
    void menuClick();
    void replaceSourceClick();
    void nightClick();
    void changedSlide(float value);
    void fontStep(int delta);
    void spacingStep(int step);
    void fantiClick();
    void moreClick();
    void bgColorChosen();

    // State, for the bars, the scroll mode and tests.
    int pageIndex() const { return m_pageIndex; }
    bool isLoading() const { return m_loading; }
    bool isNoContinueRead() const { return m_isNoContinueRead; }
    QString tmpContentStr() const { return m_tmpContentStr; }
    QString tmpTitleStr() const { return m_tmpTitleStr; }
    std::shared_ptr<const VZPageReadModel> pageModel() const { return m_pageModel; }
    VZPageContainer* pageCtrl() const { return m_pageCtrl; }
    VZNovelScrollView* tableView() const { return m_tableView; }
    QLabel* chapterNameLab() const;
    VZTopView* topView() const { return m_topView; }
    VZBottomView* bottomView() const { return m_bottomView; }
    VZBottomSetView* setView() const { return m_setView; }
    QWidget* nightView() const { return m_nightView; }
    VZNovelWebLoader* webLoader() const { return m_web; }
    int fontNum() const { return m_fontNum; }
    int lineSpaceNum() const { return m_lineSpaceNum; }
    QColor backColor() const { return m_backColor; }
    QColor contentColor() const { return m_contentColor; }
    int tmpLookType() const { return m_tmpLookType; }
    quint64 loadGeneration() const { return m_generation; }
    // The text at the top of the view: its chapter, a character of it and the page that holds it.
    using Place = VZNovelScrollView::Place;
    Place placeInView();
    // The place is stored this long after it moves, at most once in that time.
    static constexpr int kSaveDelayMs = 1000;

    KSInterfaceOrientationMask supportedInterfaceOrientations() const override;
    KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    bool shouldAutorotate() const override { return false; }
    bool prefersStatusBarHidden() const override { return true; }
    // Escape hides the bars and the settings bar, as a tap on the page does.
    bool dismissWithEscape() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deliver(quint64 generation, const QString& text, const QString& title, bool isBefore,
        const VZNetErrorPtr& error = {});
    void takeDelivered(quint64 generation, quint64 delivery, const QString& text, const QString& title,
        bool isBefore, bool failed);
    // Nothing but a chapter that did not load to show: the bars and the ways out stay.
    void setFailed(bool failed);
    void showBars();
    void applyPages(const std::shared_ptr<VZPageReadModel>& model, bool isBefore, bool isLoad, bool isFirst,
        std::optional<int> keep, int chapter);
    // The chapter of place becomes the current one (the scroll mode shows several).
    void showChapterOf(const Place& place);
    void showPlaceInRows(const Place& place);
    // The chapter name and page to store, or a null name when nothing was shown.
    std::pair<QString, qint64> placeToSave();
    void placeMoved();
    void saveIfMoved();
    void takeFocus();
    // Keys come back to the text once a sheet, menu or alert this reader opened is gone.
    void keysBackWhenClosed(QObject* part);
    std::shared_ptr<VZPageReadModel> newPageModel() const;
    VZReadViewController* getReadCotroller(int pageIndex);
    VZReadViewController* pageFromAnswer(int kind, int page, int chapter, bool isBefore, const QString& info);
    void configTopBottomView();
    void layoutBars();
    void applyColours();
    void relayoutAfterSetting();
    void startLoading();
    void stopLoading();
    void placeLoadingSign();
    // The chapter before (isBefore) or after the one in view, asked for by a turn at its end: the
    // page read stays in view until it comes, and a turn brings it in.
    void loadNeighbour(int chapter, bool isBefore);
    void loadChapter(int index, bool isBefore, int neighbourTurn);
    // A turn asked for while a chapter loads: true when it waits (towards the neighbour coming,
    // counted; nothing to turn in), false when it turns within the chapter in view, giving the
    // neighbour up.
    bool turnWaits(bool forward);
    void markShown();
    QSizeF screen() const;
    void loadTableView();
    void configContentText(bool add, bool isBefore, bool again = false);
    void configContentTextScrollTop(bool add);
    void finishIfLaidOut();
    void layoutRows();

    int m_pageIndex = 0;
    bool m_isNoContinueRead = false;
    bool m_loading = false;
    bool m_failed = false;
    QString m_tmpContentStr;
    QString m_tmpTitleStr;
    QString m_shownChapterName; // the chapter the position refers to, once shown
    int m_shownChapterIndex = -1;
    int m_loadingIndex = -1;
    std::shared_ptr<VZPageReadModel> m_pageModel;
    quint64 m_generation = 0; // chapter loads
    quint64 m_layoutGeneration = 0; // paginations
    quint64 m_webLoad = 0;
    quint64 m_webGeneration = 0;
    bool m_webIsBefore = false;
    QString m_webChapterName;
    int m_fontNum = 20;
    int m_lineSpaceNum = 10;
    QColor m_backColor;
    QColor m_contentColor;
    int m_tmpDeviceType = 0;
    int m_tmpLookType = 1;
    QPointer<VZPageContainer> m_pageCtrl;
    QPointer<VZNovelScrollView> m_tableView;
    QWidget* m_actView = nullptr;
    QWidget* m_nightView = nullptr;
    VZTopView* m_topView = nullptr;
    VZBottomView* m_bottomView = nullptr;
    VZBottomSetView* m_setView = nullptr;
    VZNovelWebLoader* m_web = nullptr;
    QSize m_laidOutSize;
    bool m_saveOnDestroy = true;
    bool m_scrollJump = false;
    // The chapter load whose text was taken last, with the place its first text started from:
    // a page that moves on by script delivers the chapter again, and that text replaces the
    // first from the same place.
    struct Taken {
        quint64 generation = 0;
        quint64 delivery = 0;
        int pageIndex = 0;
        bool isNoContinueRead = false;
        bool scrollJump = false;
    } m_taken;
    quint64 m_deliveries = 0;
    bool m_chapterPending = false; // a chapter load not delivered yet
    int m_neighbourTurn = 0; // 1 or -1: the chapter loading is the one after or before, asked by a turn
    int m_turnsWaiting = 0; // presses towards it meanwhile: turned on into it once it shows
    bool m_paginating = false;
    int m_pagedChapter = -1; // the chapter m_pageModel holds
    std::optional<int> m_keepOffset; // the next relayout keeps this character of the text in view
    QSet<int> m_failedChapters; // shown with the help text instead: never stored as the place
    int m_openOffset = -1; // the stored character the first chapter opens at; -1: its page's start
    int m_anchor = -1; // paged: the character the last relayout kept in view, until a turn
    QTimer* m_saveTimer = nullptr;
    QString m_savedName;
    qint64 m_savedPage = -1;
};

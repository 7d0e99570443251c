/*
 * Runs the chapter chooser for one title. The table lists vzchapter_Arr, and each row's status
 * comes from finishedDownArr (the title's download rows, re-read from the database) together with
 * the download queue. Chapters in willDownloadArr are tinted. Row taps toggle the choice through
 * addWillDownArr; the bottom buttons choose all, queue the choice or cancel running downloads;
 * each row's status label acts on that one chapter. Almost every change ends in
 * downFininshedReload, which re-reads the rows and reloads the table, so cellForRow recomputes
 * status, colours and callbacks; a list-reload notification triggers it too.
 */
#include "library/downloads/VZDownVC.h"

#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "library/VZDownManger.h"
#include "library/downloads/VZDownChapterTableCell.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// Statuses are compared by text in cellForRow, didSelectRow and statusTapped, and allBtn's caption
// itself records which action the button will take, so these texts must stay distinct.
const QString kStart = QStringLiteral("开始下载");
const QString kQueued = QStringLiteral("下载中");
const QString kDone = QStringLiteral("已下载");
const QString kUnfinished = QStringLiteral("未完成");
const QString kAll = QStringLiteral("全选");
const QString kNone = QStringLiteral("全不选");

} // namespace

VZDownVC::VZDownVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

bool VZDownVC::everythingChosen(qsizetype chosen, qsizetype chapters, qsizetype downloadRows)
{
    // Only counts are compared: with 10 chapters and 3 download rows, 7 chosen chapters mean
    // everything is chosen.
    return chosen == chapters - downloadRows;
}

QString VZDownVC::statusText(
    const QList<VZChapterModelPtr>& downloadRows, const QString& chapterUrl, const Queued& queued)
{
    // The first row with the chapter's URL decides: state 2 is done; state 1 is queued while the
    // queue still holds it (or when no check is given) and unfinished otherwise; any other state
    // offers a start.
    for (const VZChapterModelPtr& row : downloadRows) {
        if (row->vzchapter_Url != chapterUrl)
            continue;
        if (row->vzload_State == 2)
            return kDone;
        if (row->vzload_State == 1)
            return !queued || queued(row) ? kQueued : kUnfinished;
        return kStart;
    }
    // A chapter without a download row can be started.
    return kStart;
}

void VZDownVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    titleLab()->setText(QStringLiteral("选择下载章节"));

    downTableView = new KSTableView(this);
    downTableView->setObjectName(QStringLiteral("downTableView"));
    downTableView->setRowHeight(50);
    downTableView->registerCell(
        VZDownChapterTableCell::identifier(), [] { return new VZDownChapterTableCell; });
    // Row count and cell content read vzchapter_Arr directly, so any change to it needs reloadData
    // to keep path.item in range.
    downTableView->tableDataSource().numberOfRows = [this](int) { return int(vzchapter_Arr.size()); };
    downTableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZDownChapterTableCell*>(
            table->dequeueReusableCell(VZDownChapterTableCell::identifier(), path));
        const VZChapterModelPtr& chapter = vzchapter_Arr.at(path.item);
        cell->chapterTitleLab->setText(chapter->vzchapter_Name);
        cell->chapterTitleLab->setStyleSheet(
            path.item == vzlook_Index ? QStringLiteral("color: #DD5343;") : QStringLiteral("color: black;"));
        cell->setChosen(willDownloadArr.contains(chapter));
        const QString status = statusOf(path.item);
        cell->downProgressLab->setText(status);
        cell->downProgressLab->setStyleSheet(status == kDone ? QStringLiteral("color: #999999;")
                : status == kUnfinished                      ? QStringLiteral("color: #DD5343;")
                                                             : QStringLiteral("color: black;"));
        cell->vzChapter_moel = chapter;
        const qint64 row = path.item;
        // The callback captures the row and the status computed now, so a tap acts on the state
        // that was shown; each reload installs a fresh one.
        cell->clickBlcok = [this, row, status] { statusTapped(row, status); };
        return cell;
    };
    downTableView->tableDelegate().didSelectRow = [this](const KSIndexPath& path) {
        // The selection is cleared at once, so the table never keeps a highlight; the choice shows
        // through the cell's tint instead.
        downTableView->deselectRow(path);
        didSelectRow(path.item);
    };

    bottomView = new QWidget(this);
    bottomView->setObjectName(QStringLiteral("bottomView"));
    bottomView->setAutoFillBackground(true);
    QPalette grey = bottomView->palette();
    grey.setColor(QPalette::Window, QColor(242, 242, 242));
    bottomView->setPalette(grey);
    allBtn = new QPushButton(kAll, bottomView);
    downloadBtn = new QPushButton(QStringLiteral("下载"), bottomView);
    cancelBtn = new QPushButton(QStringLiteral("取消下载"), bottomView);
    for (QPushButton* b : { allBtn, downloadBtn, cancelBtn }) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { color: black; border: none; font-size: 15px; }"));
    }
    connect(allBtn, &QPushButton::clicked, this, &VZDownVC::allBtnClick);
    connect(downloadBtn, &QPushButton::clicked, this, &VZDownVC::downloadBtnClick);
    connect(cancelBtn, &QPushButton::clicked, this, &VZDownVC::cancelBtnCick);

    bottomBtn = new QPushButton(QStringLiteral("到底"), this);
    bottomBtn->setObjectName(QStringLiteral("bottomBtn"));
    bottomBtn->setIcon(KSImage::named(QStringLiteral("dibu")));
    bottomBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F0F0F0; color: #515151; border-radius: 27px; font-size: 9pt; }"));
    connect(bottomBtn, &QPushButton::clicked, this, &VZDownVC::downBtnClick);

    // Changes announced through this notification re-read the rows, so statuses follow the queue
    // while this screen is open.
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_DownListReload, [this](const KSNotification&) { downFininshedReload(); });
    // The screen starts with an empty choice and a disabled download button, after reading the
    // current rows.
    willDownloadArr.clear();
    downFininshedReload();
    setDownloadEnabled(false);
    layoutPage();
}

void VZDownVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZDownVC::layoutPage()
{
    if (!downTableView)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int bar = navBarHeight();
    // Notched devices get 34 more at the bottom: bottomView becomes 84 tall with the buttons in
    // its top 50, and the floating button rises by the same 34.
    const int lift = KSDevice::hasNotch() ? 34 : 0;
    const int bottomHeight = 50 + lift;
    downTableView->setGeometry(0, bar, w, h - bar - bottomHeight);
    bottomView->setGeometry(0, h - bottomHeight, w, bottomHeight);
    allBtn->setGeometry(0, 0, w / 3, 50);
    downloadBtn->setGeometry(w / 3, 0, w / 3, 50);
    // The last third takes the remainder: width 376 gives buttons at 0, 125 and 250, the last 126
    // wide.
    cancelBtn->setGeometry(2 * w / 3, 0, w - 2 * w / 3, 50);
    bottomBtn->setGeometry(w - 150, h - 215 - lift, 54, 54);
    // Raised so the floating button stays above the table, which was created earlier.
    bottomBtn->raise();
}

void VZDownVC::setDownloadEnabled(bool enabled)
{
    downloadBtn->setEnabled(enabled);
    // The style sheet is replaced whole, so it repeats the shared button style with only the
    // colour changed.
    downloadBtn->setStyleSheet(enabled
            ? QStringLiteral("QPushButton { color: black; border: none; font-size: 15px; }")
            : QStringLiteral("QPushButton { color: #999999; border: none; font-size: 15px; }"));
}

void VZDownVC::downFininshedReload()
{
    // Without a title model there are no rows, so every chapter reads as startable.
    finishedDownArr = vzlist_Model ? VZDataBase::VZ_Class_selectDownChapterArr(*vzlist_Model)
                                   : QList<VZChapterModelPtr>();
    if (downTableView)
        downTableView->reloadData();
}

bool VZDownVC::hasDownloadRow(const QString& chapterUrl) const
{
    for (const VZChapterModelPtr& row : finishedDownArr) {
        if (row->vzchapter_Url == chapterUrl)
            return true;
    }
    return false;
}

void VZDownVC::fillChapter(const VZChapterModelPtr& chapter, qint64 index) const
{
    // Stamps the chapter with its index and its title's name, address and class before it joins
    // the choice or the queue.
    chapter->vz_loc = index;
    if (vzlist_Model) {
        chapter->vz_comicName = vzlist_Model->vzcomic_Name;
        chapter->vz_comicUrl = vzlist_Model->vzcomic_Detail_Url;
        chapter->vzclassId = vzlist_Model->vzclassId;
    }
}

void VZDownVC::addWillDownArr(qint64 index, bool allDown)
{
    if (index < 0 || index >= vzchapter_Arr.size())
        return;
    const VZChapterModelPtr& chapter = vzchapter_Arr.at(index);
    // A chapter that already has a download row, in any state, can be neither chosen nor unchosen
    // here.
    if (hasDownloadRow(chapter->vzchapter_Url))
        return;
    // A single tap on a chosen chapter removes it, but select-all (allDown) leaves it chosen, so
    // select-all never turns anything off.
    if (!willDownloadArr.contains(chapter)) {
        fillChapter(chapter, index);
        willDownloadArr << chapter;
    } else if (!allDown) {
        willDownloadArr.removeAll(chapter);
    }
    // Reloads after every single change, so select-all reloads once per chapter.
    downFininshedReload();
}

void VZDownVC::removeWillDownArr()
{
    willDownloadArr.clear();
    downFininshedReload();
    allBtn->setText(kAll);
    setDownloadEnabled(false);
}

QString VZDownVC::statusOf(qint64 index) const
{
    return statusText(
        finishedDownArr, vzchapter_Arr.at(index)->vzchapter_Url, [](const VZChapterModelPtr& row) {
            return VZDownManger::VZ_Class_defalutManger()->checkRepeatModel(row);
        });
}

void VZDownVC::queueUnfinished(qint64 index)
{
    if (vzlist_Model) {
        // collect is set to 1 and saved before queuing, as statusTapped also does.
        vzlist_Model->collect = 1;
        VZDataBase::VZ_Class_UpdateComicDbModel(*vzlist_Model);
    }
    const VZChapterModelPtr chapter = vzchapter_Arr.at(index);
    fillChapter(chapter, index);
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // The chapter is added and the queue started; the choice is left untouched.
    queue->addDownModel(chapter);
    queue->startDownUrlArr();
    downFininshedReload();
}

void VZDownVC::didSelectRow(qint64 index)
{
    // A chapter that ended unfinished cannot be chosen (its row holds it): a tap on it retries it.
    if (index >= 0 && index < vzchapter_Arr.size() && statusOf(index) == kUnfinished) {
        queueUnfinished(index);
        return;
    }
    addWillDownArr(index, false);
    // The caption switches to un-choose-all once the choice reaches the number of chapters without
    // rows.
    allBtn->setText(everythingChosen(willDownloadArr.size(), vzchapter_Arr.size(), finishedDownArr.size())
            ? kNone
            : kAll);
    setDownloadEnabled(!willDownloadArr.isEmpty());
}

void VZDownVC::allBtnClick()
{
    // The caption decides which action runs.
    if (allBtn->text() == kAll) {
        for (qint64 i = 0; i < vzchapter_Arr.size(); ++i)
            addWillDownArr(i, true);
        allBtn->setText(kNone);
        setDownloadEnabled(true);
    } else {
        removeWillDownArr();
    }
    // The title model is saved whichever branch ran.
    if (vzlist_Model)
        VZDataBase::VZ_Class_UpdateComicDbModel(*vzlist_Model);
}

// The queue is driven from the GUI thread only: its lists have no lock.
void VZDownVC::downloadBtnClick()
{
    if (vzlist_Model)
        VZDataBase::VZ_Class_UpdateComicDbModel(*vzlist_Model);
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // The choice goes to the queue in the order chosen; then it is cleared along with the caption
    // and the button, and the reload shows the new rows.
    for (const VZChapterModelPtr& chapter : std::as_const(willDownloadArr))
        queue->addDownModel(chapter);
    queue->startDownUrlArr();
    willDownloadArr.clear();
    allBtn->setText(kAll);
    setDownloadEnabled(false);
    downFininshedReload();
    KSStatusOverlay::showStatus(QStringLiteral("开始下载中..."));
    KSStatusOverlay::dismissWithDelay(1.5);
}

void VZDownVC::cancelBtnCick()
{
    KSStatusOverlay::showStatus(QStringLiteral("正在取消下载..."));
    KSStatusOverlay::dismissWithDelay(1.5);
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // Iterates a copy, so the loop is unaffected if finishedDownArr is replaced while cancelling.
    const QList<VZChapterModelPtr> rows = finishedDownArr;
    for (const VZChapterModelPtr& row : rows) {
        // Only rows in state 1 are cancelled; finished rows stay.
        if (row->vzload_State == 1)
            queue->cancelDownModel(row);
    }
    // Clearing the choice also reloads, which shows the cancelled rows.
    removeWillDownArr();
}

void VZDownVC::downBtnClick()
{
    if (vzchapter_Arr.isEmpty())
        return;
    // Section 0, last item: the table is scrolled so the last chapter sits centred.
    const KSIndexPath last { 0, int(vzchapter_Arr.size() - 1) };
    downTableView->selectRow(last, true);
    downTableView->scrollToRow(last, KSCollectionView::ScrollPosition::CenteredVertically, true);
}

void VZDownVC::statusTapped(qint64 index, QString status)
{
    if (index < 0 || index >= vzchapter_Arr.size())
        return;
    // A retry of an unfinished chapter keeps the chapters chosen meanwhile: they would otherwise
    // never be downloaded, without a word.
    if (status == kUnfinished) {
        queueUnfinished(index);
        return;
    }
    // Any status other than unfinished drops the whole choice before acting on the single chapter.
    removeWillDownArr();
    if (vzlist_Model) {
        vzlist_Model->collect = 1;
        VZDataBase::VZ_Class_UpdateComicDbModel(*vzlist_Model);
    }
    const VZChapterModelPtr chapter = vzchapter_Arr.at(index);
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // A done chapter needs nothing more; the choice has still been cleared and the model saved,
    // and no reload runs.
    if (status == kDone) {
        return;
    } else if (status == kQueued) {
        // A queued chapter is cancelled; a startable one is stamped and queued.
        queue->cancelDownModel(chapter);
    } else {
        fillChapter(chapter, index);
        queue->addDownModel(chapter);
        queue->startDownUrlArr();
    }
    downFininshedReload();
}

/*
 * Shows one title's downloaded chapters in a table of up to two sections. Section 0 holds the
 * finished chapters from the database. Section 1 holds the rows whose load state is 1, and it
 * exists only when there are any. downFininshedReload refills both lists and the last-read index,
 * then reloads the table; it runs on load, after every delete or retry, and whenever
 * VZNoti_DownListReload is posted. Row buttons keep the row index they were built with, so every
 * handler checks bounds again. Deletes pass through a confirmation alert that finds the chapter
 * again by pointer.
 */
#include "library/downloads/VZHaveDownloadedVC.h"

#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "library/VZDownManger.h"
#include "library/VZLibraryBackup.h"
#include "library/VZTitleGrid.h"
#include "library/downloads/VZDownloadRules.h"
#include "library/downloads/VZHaveDownTableVCell.h"
#include "screenbase/VZRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

VZHaveDownloadedVC::VZHaveDownloadedVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    // The bottom bar stays hidden while this page is on the navigation stack, so the read button
    // along the bottom edge is not covered.
    setHidesBottomBarWhenPushed(true);
}

void VZHaveDownloadedVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    // With no title model the title stays empty, and the two lists stay empty too (see
    // downFininshedReload).
    titleLab()->setText(m_model ? m_model->vzcomic_Name : QString());

    downTable = new KSTableView(this);
    downTable->setObjectName(QStringLiteral("downTable"));
    downTable->setRowHeight(50);
    downTable->setTableFooterView(new QWidget);
    downTable->registerCell(VZHaveDownTableVCell::identifier(), [] { return new VZHaveDownTableVCell; });
    // Section 1 and its header exist only while unfinishedDownArr has rows, so a fully downloaded
    // title shows a single plain section.
    downTable->tableDataSource().numberOfSections = [this] { return unfinishedDownArr.isEmpty() ? 1 : 2; };
    downTable->tableDataSource().numberOfRows = [this](int section) {
        return int(section == 0 ? finishedDownArr.size() : unfinishedDownArr.size());
    };
    downTable->tableDataSource().titleForHeader
        = [](int section) { return section == 1 ? QStringLiteral("未完成") : QString(); };
    downTable->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZHaveDownTableVCell*>(
            table->dequeueReusableCell(VZHaveDownTableVCell::identifier(), path));
        // The handlers below keep this row number, not the chapter. A reload before a tap can
        // shift the rows, so each handler checks the index against the current list.
        const qint64 row = path.item;
        if (path.section == 0) {
            // The second argument marks the last-read chapter: the row is marked only when it
            // equals vzlook_Index.
            cell->setChapter(finishedDownArr.at(row)->vzchapter_Name, row == vzlook_Index);
            cell->setState(QString(), QString(), false);
            cell->delClick = [this, row] { deleteChapterClick(row); };
            return cell;
        }
        const VZChapterModelPtr& chapter = unfinishedDownArr.at(row);
        // A chapter already in the download manager's queue shows the queued text. Its missing
        // images are not counted (-1 is passed), and setState gets false as its third argument.
        const bool queued = VZDownManger::VZ_Class_defalutManger()->checkRepeatModel(chapter);
        cell->setChapter(chapter->vzchapter_Name, false);
        cell->setState(chapter->vzchapter_Url,
            unfinishedText(queued, queued ? -1 : VZDownManger::missingImages(*chapter)), !queued);
        cell->delClick = [this, row] { deleteUnfinishedClick(row); };
        cell->retryClick = [this, row] { retryChapter(row); };
        return cell;
    };
    downTable->tableDelegate().didSelectRow = [this](const KSIndexPath& path) {
        // Only finished chapters open on a tap; unfinished rows react only to their own buttons.
        if (path.section == 0)
            openChapter(path.item);
    };

    readBtn = new QPushButton(QStringLiteral("开始阅读"), this);
    readBtn->setObjectName(QStringLiteral("readBtn"));
    readBtn->setStyleSheet(
        QStringLiteral("QPushButton { background: #429DD2; color: white; border: none; font-size: 16px; }"));
    connect(readBtn, &QPushButton::clicked, this, &VZHaveDownloadedVC::readBtnClick);

    // The trash button belongs to the navigation bar's custom view, not to the page. layoutPage
    // positions it and raises it above its siblings.
    trashBtn = VZTitleGrid::makeTrashButton(navCustomView());
    connect(trashBtn, &QPushButton::clicked, this, &VZHaveDownloadedVC::deleteAllClick);

    bottomBtn = new QPushButton(QStringLiteral("到底"), this);
    bottomBtn->setObjectName(QStringLiteral("bottomBtn"));
    bottomBtn->setIcon(KSImage::named(QStringLiteral("dibu")));
    bottomBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F0F0F0; color: #515151; border-radius: 27px; font-size: 11px; }"));
    connect(bottomBtn, &QPushButton::clicked, this, &VZHaveDownloadedVC::scrollToBottom);

    // Any part of the app that changes the download list can post this notification to refresh
    // both sections here.
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_DownListReload, [this](const KSNotification&) { downFininshedReload(); });
    // The page is laid out before the first reload so the table has its final size when it loads
    // rows.
    layoutPage();
    downFininshedReload();
}

void VZHaveDownloadedVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // Each appearance rereads the reading position, because the reader may have moved it since the
    // last visit.
    VZ_Class_chooseSelect();
}

void VZHaveDownloadedVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZHaveDownloadedVC::layoutPage()
{
    // resizeEvent can arrive before viewDidLoad has created the widgets, so nothing is positioned
    // until then.
    if (!downTable)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int bar = navBarHeight();
    const int readHeight = 50;
    // The table fills the space between the nav bar and the 50-pixel read button. For example,
    // with h = 800 and bar = 64, the table spans y 64 to 750 and the button spans y 750 to 800.
    downTable->setGeometry(0, bar, w, h - bar - readHeight);
    readBtn->setGeometry(0, h - readHeight, w, readHeight);
    trashBtn->setGeometry(w - 49, navBarTop(), 44, 44);
    trashBtn->raise();
    const int lift = KSDevice::hasNotch() ? 34 : 0;
    // The 54-pixel round "到底" button floats over the table, 150 pixels from the right edge. It
    // sits 34 pixels higher on notched devices.
    bottomBtn->setGeometry(w - 150, h - 215 - lift, 54, 54);
    bottomBtn->raise();
}

void VZHaveDownloadedVC::downFininshedReload()
{
    // The index is reset first, so without a model the first row is marked.
    vzlook_Index = 0;
    finishedDownArr
        = m_model ? VZDataBase::VZ_Class_selectFinishedDownChapterArr(*m_model) : QList<VZChapterModelPtr>();
    unfinishedDownArr
        = m_model ? VZDataBase::VZ_Class_selectDownChapterArr(*m_model) : QList<VZChapterModelPtr>();
    // Only rows with load state 1 stay in the unfinished section; every other state is dropped
    // from it.
    unfinishedDownArr.removeIf([](const VZChapterModelPtr& row) { return row->vzload_State != 1; });
    if (m_model)
        vzlook_Index = VZDownloadRules::lookIndex(finishedDownArr, m_model->vzchapterSelectName);
    if (downTable)
        downTable->reloadData();
}

void VZHaveDownloadedVC::VZ_Class_chooseSelect()
{
    vzlook_Index = 0;
    if (m_model) {
        // The stored row is read fresh from the database. Its selected chapter name is adopted
        // only when the row exists and has a detail URL; otherwise the model keeps its own.
        const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model);
        if (row && !row->vzcomic_Detail_Url.isEmpty())
            m_model->vzchapterSelectName = row->vzchapterSelectName;
        vzlook_Index = VZDownloadRules::lookIndex(finishedDownArr, m_model->vzchapterSelectName);
    }
    if (!downTable)
        return;
    downTable->reloadData();
    // The selection and scroll wait 500 ms after the reload, and the index is checked again when
    // the timer fires. The timer takes this page as its context, so it does not fire after the
    // page is gone.
    QTimer::singleShot(500, this, [this] {
        if (vzlook_Index >= 0 && vzlook_Index < finishedDownArr.size()) {
            downTable->selectRow({ 0, int(vzlook_Index) }, true);
            downTable->scrollToRow(
                { 0, int(vzlook_Index) }, KSCollectionView::ScrollPosition::CenteredVertically, true);
        }
    });
}

void VZHaveDownloadedVC::scrollToBottom()
{
    // With no finished chapters there is no last row to select.
    if (finishedDownArr.isEmpty())
        return;
    const KSIndexPath last { 0, int(finishedDownArr.size() - 1) };
    downTable->selectRow(last, true);
    downTable->scrollToRow(last, KSCollectionView::ScrollPosition::CenteredVertically, true);
}

void VZHaveDownloadedVC::readBtnClick()
{
    // The read button opens the last-read chapter. It does nothing when vzlook_Index is outside
    // the finished list.
    if (vzlook_Index >= 0 && vzlook_Index < finishedDownArr.size())
        openChapter(vzlook_Index);
}

void VZHaveDownloadedVC::openChapter(qint64 index)
{
    // A chapter can be pushed only from inside a navigation controller; without one the call does
    // nothing.
    if (index < 0 || index >= finishedDownArr.size() || !navigationController())
        return;
    VZRoutes::ReaderRequest request;
    request.config = m_config;
    request.listModel = m_model;
    // The reader gets the whole finished list along with the index into it, not just the one
    // chapter.
    request.chapters = finishedDownArr;
    request.index = index;
    // When the router cannot build the reader, nothing is pushed.
    if (KSViewController* reader = VZRouter::make(&VZRoutes::comicReader, "comic reader", request)) {
        reader->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(reader, true);
    }
}

void VZHaveDownloadedVC::deleteChapterClick(qint64 index)
{
    if (index < 0 || index >= finishedDownArr.size())
        return;
    // The chapter, not the row, goes to the alert. deleteFinished looks it up again once the user
    // confirms.
    askToDelete(finishedDownArr.at(index), &VZHaveDownloadedVC::deleteFinished);
}

void VZHaveDownloadedVC::askToDelete(
    const VZChapterModelPtr& chapter, void (VZHaveDownloadedVC::*remove)(const VZChapterModelPtr&))
{
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("确定删除章节[%1]？").arg(chapter->vzchapter_Name), QString(),
        KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Destructive,
        [self = QPointer<VZHaveDownloadedVC>(this), chapter, remove] {
            if (self)
                (self->*remove)(chapter);
        });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    presentViewController(alert, true);
}

void VZHaveDownloadedVC::deleteFinished(const VZChapterModelPtr& chapter)
{
    // A reload while the alert was up may have moved or removed the chapter. indexOf finds its
    // current row, or returns -1 and nothing is deleted.
    const qint64 at = finishedDownArr.indexOf(chapter);
    if (at >= 0)
        deleteChapter(at);
}

void VZHaveDownloadedVC::deleteChapter(qint64 index)
{
    if (index < 0 || index >= finishedDownArr.size())
        return;
    const VZChapterModelPtr chapter = finishedDownArr.at(index);
    // The database row goes first, then the manager's copy. The reload afterwards rebuilds both
    // sections from the database.
    VZDataBase::VZ_Class_RemoveDownChapter(*chapter);
    VZDownManger::VZ_Class_defalutManger()->VZ_Class_RemoveChapterModel(chapter);
    downFininshedReload();
}

QString VZHaveDownloadedVC::unfinishedText(bool queued, qint64 missing)
{
    if (queued)
        return QStringLiteral("下载中");
    // For example, 3 missing images give "未完成，缺3张". Both 0 and the -1 used for queued chapters
    // give plain "未完成".
    return missing > 0 ? QStringLiteral("未完成，缺%1张").arg(missing) : QStringLiteral("未完成");
}

void VZHaveDownloadedVC::retryChapter(qint64 index)
{
    if (index < 0 || index >= unfinishedDownArr.size())
        return;
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // The chapter is queued and the queue started. The reload then redraws the row with its queued
    // state.
    queue->addDownModel(unfinishedDownArr.at(index));
    queue->startDownUrlArr();
    downFininshedReload();
}

void VZHaveDownloadedVC::deleteUnfinishedClick(qint64 index)
{
    if (index < 0 || index >= unfinishedDownArr.size())
        return;
    askToDelete(unfinishedDownArr.at(index), &VZHaveDownloadedVC::forgetUnfinished);
}

void VZHaveDownloadedVC::forgetUnfinished(const VZChapterModelPtr& chapter)
{
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    // A chapter started again meanwhile: its end then leaves no row behind.
    queue->cancelDownModel(chapter);
    // The chapter is cancelled in the queue before its database row is removed.
    VZDataBase::VZ_Class_RemoveDownChapter(*chapter);
    queue->VZ_Class_RemoveChapterModel(chapter);
    downFininshedReload();
}

void VZHaveDownloadedVC::deleteAllClick()
{
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("确定删除该漫画下载的所有章节？"), QString(), KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Destructive,
        [self = QPointer<VZHaveDownloadedVC>(this)] {
            if (self)
                self->deleteAll();
        });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    presentViewController(alert, true);
}

void VZHaveDownloadedVC::deleteAll()
{
    // Both sections are deleted together. With nothing in either list, no overlay is shown and
    // nothing is touched.
    const QList<VZChapterModelPtr> chapters = finishedDownArr + unfinishedDownArr;
    if (chapters.isEmpty())
        return;
    KSStatusOverlay::showStatus(QStringLiteral("正在删除已下载章节，请稍等..."));
    // The database call for the whole comic takes the first chapter as its argument. The manager
    // is then told about every chapter from both lists.
    VZDataBase::VZ_Class_RemoveOneComicAllDown(*chapters.first());
    VZDownManger* queue = VZDownManger::VZ_Class_defalutManger();
    for (const VZChapterModelPtr& chapter : chapters)
        queue->VZ_Class_RemoveOneComic(chapter);
    KSStatusOverlay::dismissWithDelay(1.5);
    downFininshedReload();
    // The downloads backup is saved only after the reload, so the on-screen lists already reflect
    // the deletion.
    VZLibraryBackup::saveDownloads();
}

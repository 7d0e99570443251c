#pragma once

#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

#include <functional>

class KSTableView;
class QPushButton;

// "选择下载章节": the chapters of a title with their download status; the user chooses chapters
// one by one or all at once and hands them to the download queue, or cancels the queued ones.
class VZDownVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZDownVC(QWidget* parent = nullptr);

    // Inputs.
    VZListModelPtr vzlist_Model;
    QList<VZChapterModelPtr> vzchapter_Arr;
    qint64 vzlook_Index = 0;
    VZConfigPtr vzSconfig;

    // The choice, in the order chosen, and every download row of the title.
    QList<VZChapterModelPtr> willDownloadArr;
    QList<VZChapterModelPtr> finishedDownArr;

    KSTableView* downTableView = nullptr;
    QWidget* bottomView = nullptr;
    QPushButton* allBtn = nullptr;
    QPushButton* downloadBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    QPushButton* bottomBtn = nullptr;

    // Everything is chosen when the choice holds every chapter that has no download row.
    static bool everythingChosen(qsizetype chosen, qsizetype chapters, qsizetype downloadRows);
    // The status text of a chapter by its download row's state: "已下载", "下载中" or "开始下载";
    // an unfinished row that the queue no longer holds (`queued` says no) failed: "未完成".
    using Queued = std::function<bool(const VZChapterModelPtr& row)>;
    static QString statusText(
        const QList<VZChapterModelPtr>& downloadRows, const QString& chapterUrl, const Queued& queued = {});

    void downFininshedReload();
    // Chooses or un-chooses the chapter at the index; a chapter with a download row is passed
    // over; allDown only ever chooses.
    void addWillDownArr(qint64 index, bool allDown);
    void removeWillDownArr();
    // A row tap; on an unfinished chapter, the same as a tap on its status.
    void didSelectRow(qint64 index);
    void allBtnClick();
    void downloadBtnClick();
    void cancelBtnCick();
    void downBtnClick();
    // The status label of the row at the index was tapped, reading `status`; an unfinished
    // chapter is queued again and the choice stays.
    // The status is taken by value: the reload below replaces the cell callback that holds it.
    void statusTapped(qint64 index, QString status);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
    void setDownloadEnabled(bool enabled);
    void fillChapter(const VZChapterModelPtr& chapter, qint64 index) const;
    bool hasDownloadRow(const QString& chapterUrl) const;
    QString statusOf(qint64 index) const;
    // Queues the unfinished chapter at the index again, keeping the choice.
    void queueUnfinished(qint64 index);
};

#pragma once

#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

class KSTableView;
class QPushButton;

// The finished downloads of one title: the chapter last read is marked, a tap reads a chapter
// offline, and chapters are deleted one by one or all at once. Chapters that did not finish
// follow in a section of their own, with the images they miss, to be started again.
class VZHaveDownloadedVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZHaveDownloadedVC(QWidget* parent = nullptr);

    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model) { m_model = model; }
    VZConfigPtr vzSconfig() const { return m_config; }
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }

    QList<VZChapterModelPtr> finishedDownArr;
    // The title's unfinished rows (state 1), in chapter order: section 1 of the table.
    QList<VZChapterModelPtr> unfinishedDownArr;
    qint64 vzlook_Index = 0;
    KSTableView* downTable = nullptr;
    QPushButton* readBtn = nullptr;
    QPushButton* bottomBtn = nullptr;
    QPushButton* trashBtn = nullptr;

    // Reads the finished chapters again and marks the one last read.
    void downFininshedReload();
    // On appearance: the reading position may have changed in the reader.
    void VZ_Class_chooseSelect();
    void readBtnClick();
    // Opens the chapter at that row in the comic reader.
    void openChapter(qint64 index);
    // The delete button of a row: asks before deleteChapter.
    void deleteChapterClick(qint64 index);
    void deleteChapter(qint64 index);
    // The retry and delete buttons of the unfinished row at that index.
    void retryChapter(qint64 index);
    void deleteUnfinishedClick(qint64 index);
    // An unfinished row's text: "下载中" while the queue holds the chapter, else "未完成" with
    // the number of images missing when its folder notes it.
    static QString unfinishedText(bool queued, qint64 missing);
    // The trash button: asks before deleteAll (nothing to ask when there is nothing).
    void deleteAllClick();
    void deleteAll();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
    void scrollToBottom();
    // Asks "确定删除章节[…]？" before remove runs with the chapter.
    void askToDelete(
        const VZChapterModelPtr& chapter, void (VZHaveDownloadedVC::*remove)(const VZChapterModelPtr&));
    // The finished chapter, wherever its row is by now.
    void deleteFinished(const VZChapterModelPtr& chapter);
    // Forgets an unfinished chapter: out of the queue, its row and its files.
    void forgetUnfinished(const VZChapterModelPtr& chapter);

    VZListModelPtr m_model;
    VZConfigPtr m_config;
};

#pragma once

#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

class KSTableView;
class QPushButton;

// The finished downloads of one title: the chapter last read is marked, a tap reads a chapter
// offline, and chapters are deleted one by one or all at once.
class VZHaveDownloadedVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZHaveDownloadedVC(QWidget* parent = nullptr);

    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model) { m_model = model; }
    VZConfigPtr vzSconfig() const { return m_config; }
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }

    QList<VZChapterModelPtr> finishedDownArr;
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

    VZListModelPtr m_model;
    VZConfigPtr m_config;
};

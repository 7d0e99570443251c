#pragma once

#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

class KSCollectionView;
class KSEmptyStateView;
class QPushButton;

// "下载列表": every title with downloads as a grid of covers, the latest first; a tap opens the
// title's downloaded chapters, the trash button deletes every download.
class VZDownloadVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZDownloadVC(QWidget* parent = nullptr);

    QList<VZListModelPtr> downArr;
    KSCollectionView* downCollection = nullptr;
    KSEmptyStateView* emptyView = nullptr;
    QPushButton* trashBtn = nullptr;

    // Reads the titles again and reloads the grid.
    void reloadList();
    // The trash button: asks before deleteAll.
    void deleteAllClick();
    // Deletes every download row and file, then backs the (empty) table up.
    void deleteAll();
    // Opens the downloaded chapters of the title at that index.
    void openTitle(qint64 index);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
};

#pragma once

#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>

class KSCollectionView;
class KSEmptyStateView;
class QPushButton;

// "观看历史": every title opened, favourites included, the latest read first; the trash button
// clears the titles that are not favourites.
class VZHistoryVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZHistoryVC(QWidget* parent = nullptr);

    QList<VZListModelPtr> historyArr;
    KSCollectionView* collectionView = nullptr;
    KSEmptyStateView* emptyView = nullptr;
    QPushButton* trashBtn = nullptr;

    // Reads the titles again and reloads the grid.
    void VZ_Class_getData();
    // The trash button: asks before deleteHistory.
    void deleteClick();
    // Deletes every title that is not a favourite and backs the rest up. False on failure
    // (the table and the grid stay as they were).
    bool deleteHistory();
    // Opens the title at that index: the video page for a video source, else the detail page.
    void openTitle(qint64 index);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
};

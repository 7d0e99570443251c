#pragma once

#include "library/favourites/VZCollectClindVC.h"

class QLabel;
class QPushButton;

// The single favourites page of comics and videos: the favourites tab's first page with a bar of
// its own holding the refresh and upload buttons. It checks and re-sorts by itself instead of
// through the tab's notifications.
class VZFavouriteVC : public VZCollectClindVC {
    Q_OBJECT
public:
    explicit VZFavouriteVC(QWidget* parent = nullptr);

    QWidget* navView = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* navRightBtn = nullptr;
    // The button a check disables; the same one the bar shows on its right.
    QPushButton* refreshBtn = nullptr;
    QPushButton* uploadBtn = nullptr;
    KSCollectionView* collectView() const { return collectionView; }

    void navRightBtnClick();
    // The local-network upload page.
    void uploadvc();
    void refreshCollectData() override;

    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void observeTabNotifications() override { }
    void orderChosen(qint64 order) override;
    void refreshStarted() override;
    void refreshEnded() override;
    QRect gridRect() const override;

private:
    void layoutBar();
};

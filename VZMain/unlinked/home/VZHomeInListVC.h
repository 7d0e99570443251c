#pragma once

#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

class KSCollectionView;

// A whole section of the earlier home page as a grid; a title opens the search for its name.
class VZHomeInListVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZHomeInListVC(QWidget* parent = nullptr);

    QList<VZListModelPtr> vzdataArr;
    KSCollectionView* collectionView = nullptr;

    void configCollection();
    void didSelectItem(qint64 index);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void layoutPage();
};

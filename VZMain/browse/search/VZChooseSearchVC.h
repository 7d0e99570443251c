#pragma once

#include "browse/category/VZConfigGroups.h"
#include "screenbase/VZBaseViewController.h"

#include <functional>

class KSCollectionView;

// "源列表" of the search entry: the four scopes (all, comic, video, novel sources), then every
// source by kind; the current choice in red. A tap hands the record back and pops the page.
class VZChooseSearchVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZChooseSearchVC(QWidget* parent = nullptr);

    VZConfigPtr tmpConfig;
    std::function<void(const VZConfigPtr&)> chooseListBlock;
    KSCollectionView* collectionView = nullptr;

    QList<VZConfigPtr> allConfigArr;
    VZConfigGroups groups() const { return m_groups; }
    const QList<VZConfigPtr>& section(int s) const;
    static QString sectionTitle(int section);
    bool isMarked(int section, int item) const;

    void getData();
    void tapItem(int section, int item);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VZConfigGroups m_groups;
};

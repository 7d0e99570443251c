#pragma once

#include "browse/category/VZConfigGroups.h"
#include "screenbase/VZBaseViewController.h"

#include <functional>

class KSCollectionView;

// "源列表": every installed source as a name in three sections by kind (漫源, 动漫源, 书源), the
// categories tab's source in red, and a "➕" cell that opens source management.
class VZChooseListVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZChooseListVC(QWidget* parent = nullptr);

    std::function<void(const VZConfigPtr&)> chooseListBlock;
    KSCollectionView* collectionView = nullptr;

    // The sections as shown: sources, then the add cell where the section shows one.
    VZConfigGroups groups() const { return m_groups; }
    int itemCount(int section) const;
    bool isAddCell(int section, int item) const;
    VZConfigPtr sourceAt(int section, int item) const;
    static QString sectionTitle(int section);

    void getData();
    void tapItem(int section, int item);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QList<VZConfigPtr>& section(int s) const;
    VZConfigGroups m_groups;
};

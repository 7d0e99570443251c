#pragma once

#include "library/sources/VZYRuleVC.h"
#include "records/VZClassItem.h"

// The editor page "分类列表配置": the category column's rules and its list of
// categories.
class VZYClassVC : public VZYRuleVC {
    Q_OBJECT
public:
    explicit VZYClassVC(QWidget* parent = nullptr);

    QList<VZClassItemPtr> classDicArr;

    void didSelectRow(int section, int row) override;
    // The category dialog and what its "添加" does.
    void addHttpHeader();
    void addCategory(const QString& name, const QString& url);
    void deleteCategory(int row);

protected:
    void viewDidLoad() override;
    int numberOfSections() const override { return 2; }
    int numberOfRows(int section) const override;
    void fillCell(VZSetYuanTableCell* cell, int section, int row) override;
};

/*
 * Extends the rule page for the category column with a second section listing classDicArr, a
 * working copy of the column's vzurl_Arr. The last row of section 0 opens the category dialog.
 * Each add or delete rewrites vzurl_Arr from classDicArr, so the shared record stays in step. The
 * base viewDidLoad must run first, because it loads the record and prepares the column before
 * vzclass_Column is read here.
 */
#include "library/sources/VZYClassVC.h"

#include "library/sources/VZSetYuanTableCell.h"
#include "library/sources/VZSourcesScreens.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QLineEdit>

VZYClassVC::VZYClassVC(QWidget* parent)
    : VZYRuleVC(VZYuanEditor::Page::Class, parent)
{
}

void VZYClassVC::viewDidLoad()
{
    VZYRuleVC::viewDidLoad();
    classDicArr = m_record->vzclass_Column->vzurl_Arr;
    // The base page sets no commitDelete; here only section 1 rows are deleted, matching
    // canEditRow.
    m_table->tableDataSource().commitDelete = [this](const KSIndexPath& indexPath) {
        if (indexPath.section == 1)
            deleteCategory(indexPath.row());
    };
    m_table->reloadData();
}

int VZYClassVC::numberOfRows(int section) const
{
    return section == 1 ? int(classDicArr.size()) : VZYRuleVC::numberOfRows(section);
}

void VZYClassVC::fillCell(VZSetYuanTableCell* cell, int section, int row)
{
    if (section == 0) {
        VZYRuleVC::fillCell(cell, section, row);
        return;
    }
    const VZClassItemPtr item = classDicArr.value(row);
    cell->setTag(0);
    cell->titleLab()->setText(QStringLiteral("   %1").arg(item ? item->vzname_Str : QString()));
    cell->subLab()->setText(item ? item->vzurl_Str : QString());
    cell->subLab()->show();
    cell->inputTextFiled()->hide();
    cell->setAccessoryType(KSTableViewCell::Accessory::None);
}

void VZYClassVC::didSelectRow(int section, int row)
{
    VZYRuleVC::didSelectRow(section, row);
    // The base call ends editing first. The check uses numberOfRows(0), so whichever row comes
    // last in section 0 opens the category dialog.
    if (section == 0 && row == numberOfRows(0) - 1)
        addHttpHeader();
}

void VZYClassVC::addHttpHeader()
{
    VZShowEditorDialog(QStringLiteral("请输入分类的信息"), QStringLiteral("请输入分类名称"),
        QStringLiteral("请输入分类URL"), this,
        [this](const QString& name, const QString& url) { addCategory(name, url); });
}

void VZYClassVC::addCategory(const QString& name, const QString& url)
{
    auto item = std::make_shared<VZClassItem>();
    item->vzname_Str = name;
    item->vzurl_Str = url;
    // Every new category starts at page 1.
    item->vzpageNum = 1;
    classDicArr.append(item);
    m_record->vzclass_Column->vzurl_Arr = classDicArr;
    m_table->reloadData();
}

void VZYClassVC::deleteCategory(int row)
{
    // An out-of-range row leaves the categories unchanged.
    if (row < 0 || row >= classDicArr.size())
        return;
    classDicArr.removeAt(row);
    m_record->vzclass_Column->vzurl_Arr = classDicArr;
    m_table->deleteRows({ KSIndexPath::forRow(row, 1) }, true);
}

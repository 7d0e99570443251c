/*
 * Runs the import menu screen: a one-section table of the three fixed rows in uploadArr, drawn
 * with the shared settings cell. Each row leads to another screen. viewDidLoad fills uploadArr
 * before configSubView, so the data-source lambdas find the titles. Taps are deselected and then
 * handled by didSelectRow by row index.
 */
#include "library/VZUploadMainHomeVC.h"

#include "library/VZLibraryLog.h"
#include "library/VZSetTableCell.h"
#include "library/sources/VZImportYViewController.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZSourcesScreens.h"
#include "screenbase/VZRouter.h"
#include "ui/KSTableView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kCellId = QStringLiteral("VZSetTableCell");

} // namespace

VZUploadMainHomeVC::VZUploadMainHomeVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

void VZUploadMainHomeVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("推荐"));
    titleLab()->setText(title());
    backBtn()->hide();
    uploadArr
        = { QStringLiteral("wifi上传"), QStringLiteral("制作自定义源"), QStringLiteral("导入自定义源") };
    configSubView();
}

void VZUploadMainHomeVC::configSubView()
{
    m_table = VZSourcesScreens::makeTable(this, 50);
    m_table->setSectionHeaderHeight(0);
    VZSourcesScreens::fill(this, m_table);
    m_table->registerCell(kCellId, [] { return new VZSetTableCell; });
    KSTableViewDataSource& source = m_table->tableDataSource();
    source.numberOfSections = [] { return 1; };
    source.numberOfRows = [this](int) { return int(uploadArr.size()); };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        auto* cell = static_cast<VZSetTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        // value() gives an empty title instead of failing for a row outside the list.
        cell->lblTitle()->setText(uploadArr.value(indexPath.row()));
        // The switch and the right label are hidden explicitly on every use, rather than relying
        // on the cell's starting state.
        cell->swtch()->hide();
        cell->lblRight()->hide();
        // Every row gets a disclosure mark, since each one opens another screen.
        cell->setAccessoryType(KSTableViewCell::Accessory::DisclosureIndicator);
        return cell;
    };
    source.canEditRow = [](const KSIndexPath&) { return false; };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        m_table->deselectRow(indexPath);
        didSelectRow(indexPath.row());
    };
}

void VZUploadMainHomeVC::didSelectRow(int row)
{
    switch (row) {
    case 0:
        // When VZRouter::make returns null, nothing is pushed and the tap has no effect.
        if (KSViewController* upload
            = VZRouter::make(&VZRoutes::uploadScreen, "the local-network upload screen"))
            VZSourcesScreens::push(this, upload);
        break;
    case 1:
        VZSourcesScreens::push(this, new VZSetYuanVC);
        break;
    case 2:
        VZ_Class_UploadBook();
        break;
    default:
        break;
    }
}

void VZUploadMainHomeVC::VZ_Class_UploadBook()
{
    VZSourcesScreens::push(this, new VZImportYViewController);
}

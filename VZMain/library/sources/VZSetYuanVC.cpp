/*
 * Runs the source editor's main page and the two-field dialog the rule pages share. The page edits
 * m_record, a clone of tmpConfig or a new record, and publishes it as the shared userCreateConfig
 * so the rule pages pushed from here edit the same object. Section 0 has name and id text fields
 * followed by disclosure rows; section 1 lists headerDic, the request headers. headerDic is
 * written back into the record after each add or delete. Text edits reach the record through
 * endEditTextFiled, and "保存" passes the whole record to VZYuanEditor::save.
 */
#include "library/sources/VZSetYuanVC.h"

#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "library/VZLibraryLog.h"
#include "library/sources/VZSetYuanTableCell.h"
#include "library/sources/VZSourcesScreens.h"
#include "library/sources/VZYChapterVC.h"
#include "library/sources/VZYClassVC.h"
#include "library/sources/VZYContentVC.h"
#include "library/sources/VZYDetailVC.h"
#include "library/sources/VZYSearchVC.h"
#include "library/sources/VZYuanEditor.h"
#include "records/VZRecordFields.h"
#include "screenbase/CTCustomPopView.h"
#include "store/KSFolders.h"
#include "ui/KSBarButtonItem.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
const QString kCellId = QStringLiteral("VZSetYuanTableCell");
constexpr double kMessageSeconds = 1.5;

// The look both editor dialogs share.
CTCustomPopView* editorDialog(
    const QString& title, const QString& keyPlaceholder, const QString& valuePlaceholder)
{
    // clickBackgroundHide is cleared. The two text fields are added key first, then value, which
    // is the order the "添加" handler reads them back by index.
    auto* pop = new CTCustomPopView(title, QString());
    pop->clickBackgroundHide = false;
    pop->titleSpace = 20;
    pop->messageSpace = 25;
    pop->titleFont.setPixelSize(17);
    pop->titleColor = Qt::black;
    pop->messageFont.setPixelSize(15);
    pop->messageColor = Qt::gray;
    pop->buttonFont.setPixelSize(15);
    pop->textFieldFont.setPixelSize(15);
    pop->textFieldColor = Qt::black;
    pop->lineColor = QColor(220, 220, 220);
    pop->addCustomTextFieldForPlaceholder(keyPlaceholder, 999999, QString(), false);
    pop->addCustomTextFieldForPlaceholder(valuePlaceholder, 999999, QString(), false);
    return pop;
}

} // namespace

// Shared with the rule pages: the dialog that asks for two texts.
void VZShowEditorDialog(const QString& title, const QString& keyPlaceholder, const QString& valuePlaceholder,
    QObject* owner, std::function<void(const QString& key, const QString& value)> added)
{
    CTCustomPopView* pop = editorDialog(title, keyPlaceholder, valuePlaceholder);
    // The "取消" handler only logs the tapped button's tag property.
    pop->addCustomButton(QStringLiteral("取消"), QColor(92, 92, 92), [](QPushButton* button) {
        qCInfo(lcVZLibrary) << "dialog closed with button" << button->property("tag");
    });
    // Both pointers are weak. If the owning page or the dialog has been destroyed by the time "添加"
    // is tapped, the handler returns without calling added.
    QPointer<QObject> guard(owner);
    QPointer<CTCustomPopView> dialog(pop);
    pop->addCustomButton(QStringLiteral("添加"), Qt::red, [guard, dialog, added](QPushButton*) {
        if (!guard || !dialog)
            return;
        const QList<CTCustomTextfield*> fields = dialog->textFieldsArray();
        // fields.value(i) gives null past the end of the list, so a missing field yields an empty
        // string rather than an out-of-range access.
        added(fields.value(0) ? fields.value(0)->text() : QString(),
            fields.value(1) ? fields.value(1)->text() : QString());
    });
    pop->showPopView();
}

VZSetYuanVC::VZSetYuanVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZSetYuanVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(VZYuanEditor::pageTitle(VZYuanEditor::Page::Main));
    titleLab()->setText(title());
    // The eight titles fix the row order didSelectRow relies on: rows 0 and 1 are text fields,
    // rows 2 to 6 push rule pages, and row 7 opens the header dialog.
    titleArr = { QStringLiteral("名称"), QStringLiteral("标识"), QStringLiteral("分类"),
        QStringLiteral("搜索"), QStringLiteral("详情"), QStringLiteral("章节"), QStringLiteral("内容"),
        QStringLiteral("HTTP协议头") };
    subTitleArr = { QStringLiteral("请输入源名必须具有唯一性"), QStringLiteral("请输入数值必须具有唯一性") };
    // Rows 0 and 1 have their own prompts, and every later row shows "配置", so subTitleArr ends up
    // the same length as titleArr.
    for (int i = 2; i < titleArr.size(); ++i)
        subTitleArr << QStringLiteral("配置");
    VZSourcesScreens::addBarButton(this, QStringLiteral("保存"), [this] { VZ_Class_SaveBook(); });

    // An installed source is edited on a copy: nothing changes where it is in use until "保存".
    m_record = tmpConfig ? VZRecordClone(*tmpConfig) : std::make_shared<VZConfig>();
    // The record is shared before any rule page can be pushed, because VZYRuleVC reads
    // userCreateConfig in its own viewDidLoad.
    VZCommon::DefaultVZCommon()->setUserCreateConfig(m_record);
    // headerDic is a working copy of the record's headers; addHeader and deleteHeader copy it back
    // after each change.
    headerDic = m_record->vzreqHeader;

    m_table = VZSourcesScreens::makeTable(this, 50);
    m_table->setSwipeToDelete(true);
    VZSourcesScreens::fill(this, m_table);
    m_table->registerCell(kCellId, [] { return new VZSetYuanTableCell; });
    KSTableViewDataSource& source = m_table->tableDataSource();
    source.numberOfSections = [] { return 2; };
    source.numberOfRows
        = [this](int section) { return section == 0 ? int(titleArr.size()) : int(headerDic.size()); };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        auto* cell = static_cast<VZSetYuanTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        // A reused cell still carries its connection from its previous row. Dropping it means one
        // edit never calls endEditTextFiled twice.
        cell->disconnect(this);
        const int row = indexPath.row();
        if (indexPath.section == 1) {
            // Header rows are found by position in headerDic.keys(), which QMap returns in sorted
            // key order, so the rows are listed by name.
            const QString name = headerDic.keys().value(row);
            cell->titleLab()->setText(QStringLiteral("   %1").arg(name));
            cell->subLab()->setText(headerDic.value(name));
            cell->subLab()->show();
            cell->inputTextFiled()->hide();
            cell->setAccessoryType(KSTableViewCell::Accessory::None);
            return cell;
        }
        cell->titleLab()->setText(titleArr.value(row));
        const bool isField = row < 2;
        cell->inputTextFiled()->setVisible(isField);
        cell->subLab()->setVisible(!isField);
        cell->setAccessoryType(
            isField ? KSTableViewCell::Accessory::None : KSTableViewCell::Accessory::DisclosureIndicator);
        if (isField) {
            // The name field gets kNameTag and the id field kNameTag + 1; endEditTextFiled passes
            // these tags on to VZYuanEditor.
            cell->setTag(VZYuanEditor::kNameTag + row);
            cell->inputTextFiled()->setPlaceholderText(subTitleArr.value(row));
            cell->inputTextFiled()->setText(configWriteArr.value(row));
            cell->inputTextFiled()->setInputMethodHints(row == 1 ? Qt::ImhDigitsOnly : Qt::ImhNone);
            connect(cell, &VZSetYuanTableCell::textEditingEnded, this, &VZSetYuanVC::endEditTextFiled);
        } else {
            cell->setTag(0);
            cell->subLab()->setText(subTitleArr.value(row));
        }
        return cell;
    };
    // Only header rows can be swiped to delete; the fixed rows of section 0 cannot.
    source.canEditRow = [](const KSIndexPath& indexPath) { return indexPath.section == 1; };
    source.commitDelete = [this](const KSIndexPath& indexPath) { deleteHeader(indexPath.row()); };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        m_table->deselectRow(indexPath);
        didSelectRow(indexPath.section, indexPath.row());
    };
    // Starting a drag posts resignTextFiledNoti, so a field being edited loses focus and commits
    // its text through textEditingEnded.
    connect(m_table, &KSScrollView::willBeginDragging, this,
        [] { KSNotificationCenter::defaultCenter().post(resignTextFiledNoti); });
    getData();
}

void VZSetYuanVC::getData()
{
    // A null name becomes an empty string. An id of 0 or less also shows as empty, so the field
    // displays its placeholder instead of "0".
    configWriteArr = { m_record->vzconfigName.isNull() ? QStringLiteral("") : m_record->vzconfigName,
        m_record->vzconfigId > 0 ? QString::number(m_record->vzconfigId) : QStringLiteral("") };
    // getData can run before viewDidLoad creates the table; in that case it only fills
    // configWriteArr.
    if (m_table)
        m_table->reloadData();
}

void VZSetYuanVC::endEditTextFiled(int tag, const QString& text)
{
    // Tags belonging to other pages are ignored, so only name and id edits reach takeText here.
    if (VZYuanEditor::pageForTag(tag) != VZYuanEditor::Page::Main)
        return;
    VZYuanEditor::takeText(*m_record, VZYuanEditor::Page::Main, tag, text);
}

void VZSetYuanVC::didSelectRow(int section, int row)
{
    // Any tap first ends editing, so a pending text edit is stored before a new page or dialog
    // opens.
    KSNotificationCenter::defaultCenter().post(resignTextFiledNoti);
    if (section != 0)
        return;
    switch (row) {
    case 2:
        VZSourcesScreens::push(this, new VZYClassVC);
        break;
    case 3:
        VZSourcesScreens::push(this, new VZYSearchVC);
        break;
    case 4:
        VZSourcesScreens::push(this, new VZYDetailVC);
        break;
    case 5:
        VZSourcesScreens::push(this, new VZYChapterVC);
        break;
    case 6:
        VZSourcesScreens::push(this, new VZYContentVC);
        break;
    case 7:
        addHttpHeader();
        break;
    // Rows 0 and 1 fall through to here: tapping a text-field row does nothing more.
    default:
        break;
    }
}

void VZSetYuanVC::addHttpHeader()
{
    VZShowEditorDialog(QStringLiteral("请输入HTTP协议头信息"), QStringLiteral("请输入HTTP协议头Key"),
        QStringLiteral("请输入HTTP协议头Value"), this,
        [this](const QString& key, const QString& value) { addHeader(key, value); });
}

void VZSetYuanVC::addHeader(const QString& name, const QString& value)
{
    // QMap::insert replaces the value of an existing key, so adding a header whose name is already
    // listed changes that entry instead of adding a row.
    headerDic.insert(name, value);
    m_record->vzreqHeader = headerDic;
    getData();
}

void VZSetYuanVC::deleteHeader(int row)
{
    const QString name = headerDic.keys().value(row);
    // An out-of-range row leaves the headers unchanged.
    if (row < 0 || row >= headerDic.size())
        return;
    headerDic.remove(name);
    m_record->vzreqHeader = headerDic;
    // The row is removed with animation instead of a full reload. headerDic already has one fewer
    // entry, which matches the new count numberOfRows reports.
    m_table->deleteRows({ KSIndexPath::forRow(row, 1) }, true);
}

void VZSetYuanVC::VZ_Class_SaveBook()
{
    QString path;
    // save receives the documents folder and an out-parameter for the path. On Saved, that path
    // becomes the record's sourceFilePath.
    const VZYuanEditor::SaveOutcome outcome
        = VZYuanEditor::save(*m_record, KSFolders::documentsPath(), &path);
    if (outcome == VZYuanEditor::SaveOutcome::Saved) {
        // Later saves of this editing replace the file just written.
        m_record->sourceFilePath = path;
        KSStatusOverlay::showSuccess(VZYuanEditor::messageFor(outcome));
    } else
        KSStatusOverlay::showError(VZYuanEditor::messageFor(outcome));
    // The success or error overlay is dismissed after kMessageSeconds, 1.5 seconds.
    KSStatusOverlay::dismissWithDelay(kMessageSeconds);
}

/*
 * Drives one rule page of the source editor from the row list VZYuanEditor gives for its page.
 * Text rows show a field, choice rows show the current choice and open a two-action alert, and
 * other rows show "设置". The page works on the shared userCreateConfig, creating one if none
 * exists, and writes each change straight into it through VZYuanEditor. Subclasses reshape the
 * table by overriding numberOfSections, numberOfRows and fillCell, which the data-source lambdas
 * call virtually.
 */
#include "library/sources/VZYRuleVC.h"

#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "library/sources/VZSetYuanTableCell.h"
#include "library/sources/VZSourcesScreens.h"
#include "ui/KSAlertController.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {
const QString kCellId = QStringLiteral("VZSetYuanTableCell");
}

VZYRuleVC::VZYRuleVC(VZYuanEditor::Page page, QWidget* parent)
    : VZBaseViewController(parent)
    , m_page(page)
{
    setHidesBottomBarWhenPushed(true);
}

void VZYRuleVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(VZYuanEditor::pageTitle(m_page));
    titleLab()->setText(title());
    m_rows = VZYuanEditor::rows(m_page);
    for (const VZYuanEditor::Row& row : m_rows) {
        titleArr << row.title;
        // subTitleArr stays index-aligned with m_rows: text rows get kTextPrompt, choice rows
        // their first action's label, and any other kind "设置".
        if (row.kind == VZYuanEditor::RowKind::Text)
            subTitleArr << VZYuanEditor::kTextPrompt;
        else if (row.kind == VZYuanEditor::RowKind::Choice)
            subTitleArr << VZYuanEditor::choiceActions(row.choice).at(0);
        else
            subTitleArr << QStringLiteral("设置");
    }
    m_record = VZCommon::DefaultVZCommon()->userCreateConfig();
    // If this page opens without the main page having set a record, it starts a new one and shares
    // it, so pages opened afterwards edit the same object.
    if (!m_record) {
        m_record = std::make_shared<VZConfig>();
        VZCommon::DefaultVZCommon()->setUserCreateConfig(m_record);
    }
    VZYuanEditor::prepareColumn(*m_record, m_page);

    m_table = VZSourcesScreens::makeTable(this, 50);
    m_table->setSwipeToDelete(true);
    VZSourcesScreens::fill(this, m_table);
    m_table->registerCell(kCellId, [] { return new VZSetYuanTableCell; });
    KSTableViewDataSource& source = m_table->tableDataSource();
    source.numberOfSections = [this] { return numberOfSections(); };
    source.numberOfRows = [this](int section) { return numberOfRows(section); };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        auto* cell = static_cast<VZSetYuanTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        // This drops the connection a reused cell kept from its previous row, so one edit triggers
        // endEditTextFiled only once.
        cell->disconnect(this);
        fillCell(cell, indexPath.section, indexPath.row());
        return cell;
    };
    // The base page has a single section, so swipe-to-delete only matters for subclasses that add
    // section 1.
    source.canEditRow = [](const KSIndexPath& indexPath) { return indexPath.section == 1; };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        m_table->deselectRow(indexPath);
        didSelectRow(indexPath.section, indexPath.row());
    };
    connect(m_table, &KSScrollView::willBeginDragging, this,
        [] { KSNotificationCenter::defaultCenter().post(resignTextFiledNoti); });
    getData();
}

int VZYRuleVC::numberOfRows(int section) const
{
    // Sections other than 0 are empty here; subclasses that add sections override this.
    return section == 0 ? int(m_rows.size()) : 0;
}

void VZYRuleVC::fillCell(VZSetYuanTableCell* cell, int section, int row)
{
    if (section != 0)
        return;
    // at() needs row inside m_rows, which holds because numberOfRows reports m_rows.size() for
    // section 0.
    const VZYuanEditor::Row& rowInfo = m_rows.at(row);
    cell->titleLab()->setText(rowInfo.title);
    const bool isText = rowInfo.kind == VZYuanEditor::RowKind::Text;
    cell->inputTextFiled()->setVisible(isText);
    cell->subLab()->setVisible(!isText);
    cell->setAccessoryType(
        isText ? KSTableViewCell::Accessory::None : KSTableViewCell::Accessory::DisclosureIndicator);
    if (isText) {
        cell->setTag(rowInfo.tag);
        cell->inputTextFiled()->setPlaceholderText(VZYuanEditor::kTextPrompt);
        // configWriteArr is built in the same order as m_rows, so the row index picks that row's
        // stored text.
        cell->inputTextFiled()->setText(configWriteArr.value(row));
        connect(cell, &VZSetYuanTableCell::textEditingEnded, this, &VZYRuleVC::endEditTextFiled);
    } else {
        cell->setTag(0);
        // Choice rows read the record's current value through choiceText instead of the cached
        // subTitleArr entry, so they reflect the last choice.
        cell->subLab()->setText(rowInfo.kind == VZYuanEditor::RowKind::Choice
                ? VZYuanEditor::choiceText(*m_record, rowInfo)
                : subTitleArr.value(row));
    }
}

void VZYRuleVC::getData()
{
    configWriteArr.clear();
    for (const VZYuanEditor::Row& row : m_rows)
        configWriteArr << VZYuanEditor::textOf(*m_record, row);
    if (m_table)
        m_table->reloadData();
}

void VZYRuleVC::endEditTextFiled(int tag, const QString& text)
{
    VZYuanEditor::takeText(*m_record, m_page, tag, text);
}

void VZYRuleVC::didSelectRow(int section, int row)
{
    KSNotificationCenter::defaultCenter().post(resignTextFiledNoti);
    // Ending the edit comes first; out-of-range rows and rows that are not choices do nothing
    // more.
    if (section != 0 || row < 0 || row >= m_rows.size())
        return;
    const VZYuanEditor::Row& rowInfo = m_rows.at(row);
    if (rowInfo.kind != VZYuanEditor::RowKind::Choice)
        return;
    const QStringList actions = VZYuanEditor::choiceActions(rowInfo.choice);
    auto* alert = KSAlertController::alertControllerWithTitle(
        VZYuanEditor::choiceTitle(rowInfo.choice), QString(), KSAlertController::Style::Alert);
    // The actions capture a weak pointer, so a choice made after the page is destroyed is dropped.
    QPointer<VZYRuleVC> self(this);
    alert->addAction(actions.at(0), KSAlertController::ActionStyle::Default, [self, row] {
        if (self)
            self->choose(row, true);
    });
    alert->addAction(actions.at(1), KSAlertController::ActionStyle::Default, [self, row] {
        if (self)
            self->choose(row, false);
    });
    presentViewController(alert, true);
}

void VZYRuleVC::choose(int row, bool first)
{
    // Only choice rows carry a flag, so any other row, or one out of range, is ignored.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).kind != VZYuanEditor::RowKind::Choice)
        return;
    // The value flag returns is assigned directly, so the choice goes straight into the record
    // (first action true, second false); getData then refreshes the shown text.
    m_rows.at(row).flag(*m_record) = first;
    getData();
}

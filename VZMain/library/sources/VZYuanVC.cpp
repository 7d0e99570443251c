/*
 * Shows the installed sources in a table. Section 0 lists the sources that were read; section 1,
 * present only when there are any, lists the files that reading left out. Loading runs off the GUI
 * thread, and a generation counter drops stale answers. showSources replaces both arrays and
 * reloads the table. Rows open, edit, share or delete a source through the store; a delete updates
 * the array before the table, so the table's counts stay in step. A reminder alert appears on each
 * showing until an import has been recorded as successful.
 */
#include "library/sources/VZYuanVC.h"

#include "browse/VZClassListVC.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "engine/VZNetWork.h"
#include "library/sources/VZImportYViewController.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZSourcesScreens.h"
#include "library/sources/VZYuanStore.h"
#include "library/sources/VZYuanTableCell.h"
#include "screenbase/VZYinSiWebVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSBarButtonItem.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "data/VZCommon.h"

namespace {
const QString kCellId = QStringLiteral("VZYuanTableCell");
}

VZYuanVC::VZYuanVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZYuanVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("源管理"));
    titleLab()->setText(title());
    // VZ_Class_SetNav
    VZSourcesScreens::addBarButton(this, QStringLiteral("管理"), [this] { VZ_Class_SetBook(); });

    m_table = VZSourcesScreens::makeTable(this, 50);
    m_table->setSwipeToDelete(true);
    VZSourcesScreens::fill(this, m_table);
    m_table->registerCell(kCellId, [] { return new VZYuanTableCell; });
    KSTableViewDataSource& source = m_table->tableDataSource();
    // The second section exists only while there are left-out files; both counts read the arrays
    // directly.
    source.numberOfSections = [this] { return leftOutArr.isEmpty() ? 1 : 2; };
    source.numberOfRows
        = [this](int section) { return int(section == 0 ? titleArr.size() : leftOutArr.size()); };
    source.titleForHeader = [](int section) { return section == 1 ? kLeftOutHeader : QString(); };
    // The screens' tables have no headers; only the sources left out have one.
    m_table->tableDelegate().heightForHeader = [](int section) { return section == 1 ? 28.0 : 0.0; };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        // The cast holds because only VZYuanTableCell is registered under kCellId.
        auto* cell = static_cast<VZYuanTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        cell->setLeftOut(indexPath.section == 1);
        if (indexPath.section == 1) {
            const VZLeftOutSource leftOut = leftOutArr.value(indexPath.row());
            cell->titleLab()->setText(
                VZSourceFile::shownName(leftOut.name.left(VZSourceFile::MaximumNameLength)));
            cell->showButtons(false);
            return cell;
        }
        const VZConfigPtr config = titleArr.value(indexPath.row());
        // Only sources carrying the user-create mark show the share and edit buttons.
        const bool made = config && config->vzconfigUserCreate == VZConfigUserCreateMark;
        cell->titleLab()->setText(config ? VZSourceFile::shownName(config->vzconfigName) : QString());
        cell->showButtons(made);
        // The blocks hold a guarded pointer and the row number from this configuration; once the
        // screen is gone, a tap does nothing.
        QPointer<VZYuanVC> self(this);
        const int row = indexPath.row();
        cell->importBlock = [self, row] {
            if (self)
                self->shareRow(row);
        };
        cell->editBlock = [self, row] {
            if (self)
                self->editRow(row);
        };
        return cell;
    };
    // A swipe delete goes to the left-out path or the source path, depending on the section.
    source.commitDelete = [this](const KSIndexPath& indexPath) {
        if (indexPath.section == 1)
            deleteLeftOutRow(indexPath.row());
        else
            deleteRow(indexPath.row());
    };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        m_table->deselectRow(indexPath);
        if (indexPath.section == 1)
            openLeftOutRow(indexPath.row());
        else
            openRow(indexPath.row());
    };

    m_empty = new QLabel(kEmptyText, m_table);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setStyleSheet(QStringLiteral("QLabel { color: #555555; font-size: 16px; font-weight: bold; "
                                          "background: transparent; }"));
    // Placed before any width is known; showSources sets it again from the screen's width.
    m_empty->setGeometry(0, 180, 390, 120);
    m_empty->hide();
}

void VZYuanVC::viewWillAppear(bool)
{
    reloadSources();
}

void VZYuanVC::viewWillDisappear(bool)
{
    // Closes any error overlay so it does not stay up after the screen leaves.
    KSStatusOverlay::dismiss();
}

void VZYuanVC::reloadSources()
{
    loadViewIfNeeded();
    // The folders are never read on the GUI thread: a large collection takes seconds. An older
    // answer than the last asked for is dropped.
    const int generation = ++m_generation;
    VZCommon::withSources(this, [this, generation](const QList<VZConfigPtr>& sources) {
        if (generation == m_generation)
            showSources(sources);
    });
}

void VZYuanVC::showSources(const QList<VZConfigPtr>& sources)
{
    // Records which generation is on screen.
    m_shownGeneration = m_generation;
    titleArr = sources;
    // What the same reading left out; it is in memory with the sources.
    leftOutArr = VZCommon::leftOutSources();
    // Any open swipe is closed before the reload, since the row it was on may have moved or gone.
    m_table->endSwipe();
    m_table->reloadData();
    // The width falls back to 390 when the view has none yet; the label shows only when both lists
    // are empty.
    m_empty->setGeometry(0, 160, width() > 0 ? width() : 390, 120);
    m_empty->setVisible(titleArr.isEmpty() && leftOutArr.isEmpty());
    // The reminder runs on every load until the stored import flag is 1.
    remindImport();
}

void VZYuanVC::remindImport()
{
    // Any value other than 1, a missing one included, shows the alert.
    if (KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess) != 1)
        VZ_Class_SetBook();
}

void VZYuanVC::VZ_Class_SetBook()
{
    auto* alert = KSAlertController::alertControllerWithTitle(QStringLiteral("重要提示"),
        QStringLiteral("\nKestrelle是一个源解析工具，将制作好的源导入即可观看对应源的内容，"
                       "导入源越多内容越丰富。\n\n"
                       "源：一个网站规则的描述。有多种导入方式：\n\n1."
                       "自行创建，请点击『创建新源』；\n\n"
                       "2.导入其他人制作好的源；\n\n如果还有疑问，可以加入QQ群详询！\n"),
        KSAlertController::Style::Alert);
    // Each action holds a guarded pointer, so an action chosen after the screen is gone does
    // nothing.
    QPointer<VZYuanVC> self(this);
    alert->addAction(QStringLiteral("关闭"), KSAlertController::ActionStyle::Cancel, nullptr);
    alert->addAction(QStringLiteral("创建新源"), KSAlertController::ActionStyle::Default, [self] {
        if (self)
            VZSourcesScreens::push(self, new VZSetYuanVC);
    });
    alert->addAction(QStringLiteral("gitee搜索"), KSAlertController::ActionStyle::Default, [self] {
        if (self)
            self->openWebPage(kGiteeSearchUrl);
    });
    alert->addAction(QStringLiteral("github搜索"), KSAlertController::ActionStyle::Default, [self] {
        if (self)
            self->openWebPage(kGithubSearchUrl);
    });
    alert->addAction(QStringLiteral("去导入"), KSAlertController::ActionStyle::Destructive, [self] {
        if (self)
            self->VZ_Class_UploadBook();
    });
    presentViewController(alert, true);
}

void VZYuanVC::openWebPage(const QString& address)
{
    auto* page = new VZYinSiWebVC;
    // The address's query is percent-encoded before the web page gets it.
    page->urlStr = VZNetWork::VZ_Class_PercentEncodeQuery(address);
    VZSourcesScreens::push(this, page);
}

void VZYuanVC::VZ_Class_UploadBook()
{
    VZSourcesScreens::push(this, new VZImportYViewController);
}

void VZYuanVC::openDocumentInResourceFolder(const QString& name)
{
    // This path may not exist; shareFile then shows nothing.
    shareFile(VZYuanStore::userCreatePath(name, KSFolders::documentsPath()));
}

void VZYuanVC::shareRow(int row)
{
    const VZConfigPtr config = titleArr.value(row);
    if (!config)
        return;
    // The editor's file the row was read from; a marked source read from elsewhere offers the
    // editor's file of its name.
    QString folder;
    // Shares the file the row came from when it lies in the editor folder; otherwise it falls back
    // to the editor's file for the source name.
    if (VZYuanStore::isInSourceFolder(config->sourceFilePath, KSFolders::documentsPath(), &folder)
        && folder == VZUserCreateJsonFolder)
        shareFile(config->sourceFilePath);
    else
        openDocumentInResourceFolder(config->vzconfigName);
}

void VZYuanVC::shareFile(const QString& path)
{
    const QFileInfo info(path);
    // Only a regular file that is not a link is shared; otherwise nothing happens and m_lastShared
    // keeps its old value.
    if (!info.isFile() || info.isSymLink())
        return;
    m_lastShared = path;
    // The file is shared as stored: its enciphered text, its address and a copy saved elsewhere.
    QFile file(path);
    // Reads at most the file size limit. A file that cannot be opened is shared with an empty
    // text, but still with its address and file.
    const QString text = file.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(file.read(VZSourceFile::MaximumFileSize))
        : QString();
    KSShareSheet sheet(text, QUrl::fromLocalFile(path));
    sheet.setFile(path);
    sheet.present(this);
}

void VZYuanVC::openRow(int row)
{
    const VZConfigPtr config = titleArr.value(row);
    if (!config)
        return;
    // The categories page shows this source instead of the one saved for the tab.
    auto* list = new VZClassListVC;
    list->setVzSconfig(config);
    list->isYuanJoin = true;
    VZSourcesScreens::push(this, list);
}

void VZYuanVC::editRow(int row)
{
    const VZConfigPtr config = titleArr.value(row);
    // Only marked sources can be edited, which matches the rows that show the edit button.
    if (!config || config->vzconfigUserCreate != VZConfigUserCreateMark)
        return;
    auto* editor = new VZSetYuanVC;
    editor->setTmpConfig(config);
    VZSourcesScreens::push(this, editor);
}

void VZYuanVC::deleteRow(int row)
{
    const VZConfigPtr config = titleArr.value(row);
    if (!config)
        return;
    // A refused delete closes the swipe, shows an error and leaves both the row and the array as
    // they were.
    if (!VZYuanStore::deleteSourceFile(*config, KSFolders::documentsPath())) {
        m_table->endSwipe();
        KSStatusOverlay::showError(kDeleteFailed);
        KSStatusOverlay::dismissWithDelay(1.0);
        return;
    }
    // The array shrinks before the table deletes the row, so the table's counts match the data
    // source.
    titleArr.removeAt(row);
    m_table->deleteRows({ KSIndexPath::forRow(row, 0) }, true);
    m_empty->setVisible(titleArr.isEmpty() && leftOutArr.isEmpty());
}

void VZYuanVC::openLeftOutRow(int row)
{
    // Rows outside the list are ignored.
    if (row < 0 || row >= leftOutArr.size())
        return;
    const VZLeftOutSource& leftOut = leftOutArr.at(row);
    // Shows the truncated name, the reason the reading gave, and the file's name without its
    // folder.
    auto* alert = KSAlertController::alertControllerWithTitle(kLeftOutHeader,
        QStringLiteral("『%1』未能加载：%2\n\n文件：%3")
            .arg(VZSourceFile::shownName(leftOut.name.left(VZSourceFile::MaximumNameLength)), leftOut.reason,
                QFileInfo(leftOut.path).fileName()),
        KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Cancel, nullptr);
    presentViewController(alert, true);
}

void VZYuanVC::deleteLeftOutRow(int row)
{
    if (row < 0 || row >= leftOutArr.size())
        return;
    if (!VZYuanStore::deleteLeftOutFile(leftOutArr.at(row).path, KSFolders::documentsPath())) {
        m_table->endSwipe();
        KSStatusOverlay::showError(kDeleteFailed);
        KSStatusOverlay::dismissWithDelay(1.0);
        return;
    }
    leftOutArr.removeAt(row);
    // Removing the last left-out file removes section 1, so the whole table reloads instead of
    // deleting a row from a section that no longer exists.
    if (leftOutArr.isEmpty())
        m_table->reloadData();
    else
        m_table->deleteRows({ KSIndexPath::forRow(row, 1) }, true);
    m_empty->setVisible(titleArr.isEmpty() && leftOutArr.isEmpty());
}

bool VZYuanVC::emptyTextShown() const
{
    // False until viewDidLoad has made the label.
    return m_empty && !m_empty->isHidden();
}

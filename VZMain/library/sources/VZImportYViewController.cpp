/*
 * Lets the user type or pick an address and hand it to the shared VZImportYuan import. A tap on a
 * history row copies that address into the text field; the import bar button strips spaces from
 * the field and starts the import, and on success the address is stored in user defaults and,
 * three seconds later, the overlay is dismissed and the list read again. The field keeps a grey
 * placeholder while empty and unfocused, driven by focus events caught in eventFilter, and the
 * button's colour follows the import's importingChanged signal.
 */
#include "library/sources/VZImportYViewController.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "library/VZSetTableCell.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZSourcesScreens.h"
#include "store/KSUserDefaults.h"
#include "ui/KSBarButtonItem.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// The same identifier registers the cell type and dequeues it, so both uses must match.
const QString kCellId = QStringLiteral("VZSetTableCell");
const QColor kPlaceholderColour(0xBB, 0xBB, 0xBB);

void setTextColour(QPlainTextEdit* edit, const QColor& colour)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
}
} // namespace

VZImportYViewController::VZImportYViewController(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZImportYViewController::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("导入自定义源"));
    titleLab()->setText(title());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VZSourcesScreens::kGroupedGrey);
    setPalette(palette);

    m_filed = new QPlainTextEdit(this);
    QFont font = m_filed->font();
    font.setPixelSize(14);
    m_filed->setFont(font);
    m_filed->setFrameShape(QFrame::NoFrame);
    m_filed->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; }"));
    // Focus changes of the field reach eventFilter, which switches the placeholder.
    m_filed->installEventFilter(this);

    m_header = new QWidget(this);
    auto* headerLabel = new QLabel(QStringLiteral("历史记录"), m_header);
    headerLabel->setTextFormat(Qt::PlainText);
    headerLabel->setStyleSheet(QStringLiteral("QLabel { color: black; font-size: 15px; }"));
    headerLabel->setGeometry(15, 0, 200, 35);

    m_table = VZSourcesScreens::makeTable(this, 44);
    m_table->registerCell(kCellId, [] { return new VZSetTableCell; });
    KSTableViewDataSource& source = m_table->tableDataSource();
    source.numberOfSections = [] { return 1; };
    source.numberOfRows = [this](int) { return int(yuanList.size()); };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        auto* cell = static_cast<VZSetTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        // value() gives an empty string for a row outside the list instead of failing.
        cell->lblTitle()->setText(yuanList.value(indexPath.row()));
        cell->lblTitle()->setStyleSheet(QStringLiteral("QLabel { color: #555555; font-size: 12px; }"));
        cell->swtch()->hide();
        cell->lblRight()->hide();
        return cell;
    };
    // Rows cannot be edited, so the history cannot be deleted from the table.
    source.canEditRow = [](const KSIndexPath&) { return false; };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        m_table->deselectRow(indexPath);
        // Writes the text in black directly, so the chosen address is not taken for the
        // placeholder.
        configFiledText(yuanList.value(indexPath.row()));
    };

    m_importBtn = VZSourcesScreens::addBarButton(
        this, QStringLiteral("导入"), [this] { importBtnClick(); }, 44, 11, 50);
    // Connected before reading the current state, so an import that started before this page
    // opened still greys the button.
    connect(VZImportYuan::shared(), &VZImportYuan::importingChanged, this,
        &VZImportYViewController::showImporting);
    showImporting(VZImportYuan::shared()->isImporting());
    layoutViews();
    // With an empty field this puts the grey placeholder in from the start.
    configFiled(false);
    loadData();
}

void VZImportYViewController::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    if (isViewLoaded())
        layoutViews();
}

void VZImportYViewController::layoutViews()
{
    if (!m_filed || !m_table)
        return;
    const int w = screenWidth();
    const int top = navBarHeight() + 15;
    // Field at top (navigation bar + 15), 100 high; header 15 below it; table after the 35-high
    // header down to the bottom, less 34 where the check reports an iPhone X. With a 64 bar and
    // height 812 on such a device: field at 79, header at 194, table at 229 and 549 high.
    const int bottom = screenHeight() - (VZCommon::VZ_Class_judgeIsiPhoneX() ? 34 : 0);
    m_filed->setGeometry(15, top, qMax(0, w - 30), 100);
    m_header->setGeometry(0, top + 115, w, 35);
    m_table->setGeometry(0, top + 150, w, qMax(0, bottom - top - 150));
}

bool VZImportYViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filed) {
        if (event->type() == QEvent::FocusIn)
            configFiled(true);
        else if (event->type() == QEvent::FocusOut)
            configFiled(false);
    }
    // Events are only observed: the base class still receives every one.
    return VZBaseViewController::eventFilter(watched, event);
}

void VZImportYViewController::configFiled(bool editing)
{
    if (editing) {
        // Only the exact placeholder text is cleared, so typed text stays when focus returns.
        if (m_filed->toPlainText() == kPlaceholder)
            m_filed->setPlainText(QString());
        setTextColour(m_filed, Qt::black);
    } else if (m_filed->toPlainText().isEmpty()) {
        m_filed->setPlainText(kPlaceholder);
        setTextColour(m_filed, kPlaceholderColour);
    }
}

void VZImportYViewController::showImporting(bool importing)
{
    // Grey while any import runs, white otherwise.
    m_importBtn->setStyleSheet(
        VZSourcesScreens::barButtonStyle(importing ? QStringLiteral("#9A9A9A") : QStringLiteral("white")));
}

void VZImportYViewController::configFiledText(const QString& text)
{
    m_filed->setPlainText(text);
    setTextColour(m_filed, Qt::black);
}

void VZImportYViewController::loadData()
{
    const QString stored = KSUserDefaults::standard().stringForKey(VZDefault_DownImportUrl);
    // A blank or whitespace-only stored address adds no row.
    if (!stored.trimmed().isEmpty())
        yuanList.append(stored);
    if (m_table)
        m_table->reloadData();
}

void VZImportYViewController::importBtnClick()
{
    QString address = m_filed->toPlainText();
    address.remove(QLatin1Char(' '));
    QPointer<VZImportYViewController> self(this);
    VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(
        address, true, [self, address](bool success, const QString&) {
            // Failures need nothing here: VZImportYuan shows its own message when isShow is true.
            if (!success)
                return;
            // The stored address is the one without spaces, as sent to the import.
            KSUserDefaults::standard().setString(VZDefault_DownImportUrl, address);
            KSUserDefaults::standard().synchronize();
            KSStatusOverlay::showSuccess(VZImportYuan::kSucceeded);
            KSDispatch::mainAfter(3.0, self, [self] {
                KSStatusOverlay::dismiss();
                // The overlay is dismissed even when the page is gone; only the reload needs the
                // page.
                if (self)
                    self->loadData();
            });
        });
}

/*
 * Shows a full-screen chapter list under a blue title bar, with a back control and a round "到底"
 * button. The rows are built once in viewDidLoad from bookChptserArr, and the row at lookBookIndex
 * is drawn in red, selected and scrolled to the centre. resizeEvent places every piece. A tapped
 * row goes to selectBlock and the screen dismisses itself; the back control only dismisses it.
 */
#include "readers/novel/VZMenu_TabelVC.h"

#include "readers/novel/VZNovelGeometry.h"
#include "ui/KSDevice.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// A selected row keeps its own text colour (the current chapter's red) on the grey highlight.
class VZChapterRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Without this the selected row would use the palette's highlighted-text colour; copying the
    // row's own foreground keeps the current chapter red on the grey selection.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
    }
};

}

VZMenu_TabelVC::VZMenu_TabelVC(QWidget* parent)
    : KSViewController(parent)
{
}

void VZMenu_TabelVC::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_bar = new QWidget(this);
    m_bar->setStyleSheet(QStringLiteral("background: #429DD2;"));
    m_titleLab = new QLabel(title(), m_bar);
    m_titleLab->setTextFormat(Qt::PlainText);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    m_backBtn = new QPushButton(QStringLiteral("〈"), m_bar);
    m_backBtn->setFlat(true);
    m_backBtn->setStyleSheet(QStringLiteral("color: white; font-size: 22px; border: none;"));
    connect(m_backBtn, &QPushButton::clicked, this, &VZMenu_TabelVC::backClick);
    setBackButton(m_backBtn);

    m_tableView = new QListWidget(this);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setItemDelegate(new VZChapterRowDelegate(m_tableView));
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { font-size: 15px; } QListWidget::item { "
                                              "border-bottom: 1px solid #EEEEEE; padding-left: 15px; }"
                                              " QListWidget::item:selected { background: #F2F2F2; }"));
    // The list copies names and colours only here, so it shows bookChptserArr and lookBookIndex as
    // they stand when the view loads.
    for (int i = 0; i < bookChptserArr.size(); ++i) {
        auto* item = new QListWidgetItem(bookChptserArr.at(i)->vzchapter_Name, m_tableView);
        item->setSizeHint(QSize(0, 50));
        item->setForeground(i == lookBookIndex ? QColor(0xDD, 0x53, 0x43) : QColor(Qt::black));
    }
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { didSelectRow(m_tableView->row(item)); });

    m_bottomBtn = new QPushButton(QStringLiteral("到底"), this);
    m_bottomBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F0F0F0; color: #515151; border-radius: 25px; font-size: 9px; }"));
    connect(m_bottomBtn, &QPushButton::clicked, this, &VZMenu_TabelVC::bottomClick);

    if (lookBookIndex >= 0 && lookBookIndex < bookChptserArr.size()) {
        m_tableView->setCurrentRow(lookBookIndex);
        QPointer<VZMenu_TabelVC> self(this);
        // The scroll waits for the event loop, so the centring is worked out once the list has
        // been sized by resizeEvent; the guard skips it if the screen has gone.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_tableView->scrollToItem(
                    self->m_tableView->item(self->lookBookIndex), QAbstractItemView::PositionAtCenter);
        });
    }
}

void VZMenu_TabelVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    // Before viewDidLoad none of the child widgets exist, and m_bar stands in for all of them.
    if (!m_bar)
        return;
    const auto [barH, top] = KSDevice::navigationBar();
    m_bar->setGeometry(0, 0, width(), barH);
    m_backBtn->setGeometry(4, top, 44, 44);
    m_titleLab->setGeometry(50, top, width() - 100, 44);
    m_tableView->setGeometry(0, top + 44, width(), height() - top - 44);
    const int bottom = VZNovelGeometry::notched() ? 34 : 0;
    // The button sits 14 from the right edge and 30 above the bottom, 34 higher on the notched
    // phone: at a height of 812 there, its top is 812 - 34 - 64 - 30 = 684.
    m_bottomBtn->setGeometry(width() - 64, height() - bottom - 64 - 30, 50, 50);
    m_bottomBtn->raise();
}

void VZMenu_TabelVC::didSelectRow(int row)
{
    m_tableView->clearSelection();
    // The bounds check limits selectBlock to real rows, but the screen dismisses itself whatever
    // the row.
    if (selectBlock && row >= 0 && row < bookChptserArr.size())
        selectBlock(row);
    dismissViewController(true);
}

void VZMenu_TabelVC::bottomClick()
{
    if (bookChptserArr.isEmpty())
        return;
    // With 120 chapters the last row is 119; it is selected, so it takes the grey highlight, and
    // then centred.
    const int last = int(bookChptserArr.size()) - 1;
    m_tableView->setCurrentRow(last);
    m_tableView->scrollToItem(m_tableView->item(last), QAbstractItemView::PositionAtCenter);
}

void VZMenu_TabelVC::backClick()
{
    dismissViewController(true);
}

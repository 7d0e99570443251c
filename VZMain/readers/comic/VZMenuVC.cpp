/*
 * Builds the chapter directory screen: a coloured bar with a back button, a table whose rows are
 * read straight from vzchapter_Arr with the row at vzlook_Index in red, and a round button that
 * scrolls to the last row. The caller fills vzchapter_Arr, vzlook_Index and selectBlock before the
 * view loads, because the data source reads them on every redraw and the delayed scroll reads them
 * selectDelay seconds later. A chosen row goes to selectBlock and then the screen dismisses
 * itself; the back button only dismisses.
 */
#include "readers/comic/VZMenuVC.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "ui/KSDevice.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QPushButton>

namespace {

// One key both registers the row factory and dequeues rows, so the two calls must use the same
// string.
const QString kRow = QStringLiteral("VZChapterListTableCell");

// A chapter row: only its name label is used.
class VZMenuRow : public KSTableViewCell {
public:
    VZMenuRow()
        : KSTableViewCell(KSTableViewCell::Style::Default)
    {
        // The label is a child of the content view and shows plain text, so a chapter name is
        // never read as markup.
        chapterNameLab = new QLabel(contentView());
        chapterNameLab->setTextFormat(Qt::PlainText);
        chapterNameLab->setStyleSheet(QStringLiteral("font-size: 15px; background: transparent;"));
    }
    QLabel* chapterNameLab = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        KSTableViewCell::resizeEvent(event);
        // The label keeps a 15 px margin on each side and the full row height; in a 375 px row it
        // is 345 px wide.
        chapterNameLab->setGeometry(15, 0, width() - 30, height());
    }
};

}

VZMenuVC::VZMenuVC(QWidget* parent)
    : KSViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZMenuVC::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_bar = new QWidget(this);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(QStringLiteral("background: #429DD2;"));
    // The title is read once here; a title set after viewDidLoad does not reach the label.
    m_titleLab = new QLabel(title(), m_bar);
    m_titleLab->setTextFormat(Qt::PlainText);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    m_back = new QPushButton(QStringLiteral("〈"), m_bar);
    m_back->setFlat(true);
    m_back->setStyleSheet(QStringLiteral("color: white; font-size: 20px; border: none;"));
    connect(m_back, &QPushButton::clicked, this, [this] { backClick(); });
    setBackButton(m_back);

    m_table = new KSTableView(this);
    m_table->setRowHeight(50);
    m_table->registerCell(kRow, [] { return new VZMenuRow; });
    // The count is asked of the list on each call, so replacing vzchapter_Arr changes the rows at
    // the next reload.
    m_table->tableDataSource().numberOfRows = [this](int) { return int(vzchapter_Arr.size()); };
    m_table->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* row = static_cast<VZMenuRow*>(table->dequeueReusableCell(kRow, path));
        // value() gives a null pointer for a row outside the list, which leaves the label empty.
        const VZChapterModelPtr chapter = vzchapter_Arr.value(path.row());
        row->chapterNameLab->setText(chapter ? chapter->vzchapter_Name : QString());
        // The colour is set on every reuse, not only for the current row, so a recycled row never
        // keeps an earlier red.
        row->chapterNameLab->setStyleSheet(
            QStringLiteral("font-size: 15px; background: transparent; color: %1;")
                .arg(path.row() == vzlook_Index ? "#DD5343" : "black"));
        return row;
    };
    m_table->tableDelegate().didSelectRow = [this](const KSIndexPath& path) { didSelectRow(path.row()); };

    m_down = new QPushButton(QStringLiteral("到底"), this);
    m_down->setStyleSheet(QStringLiteral("QPushButton { background: #F0F0F0; color: #515151; font-size: 9px; "
                                         "border-radius: 27px; }"));
    // A 54 px square with a 27 px radius draws as a circle.
    m_down->setFixedSize(54, 54);
    connect(m_down, &QPushButton::clicked, this, [this] { downBtnClick(); });

    KSDispatch::mainAfter(selectDelay, this, [this] {
        // An index of -1, the default, or one past the end of the list skips the scroll.
        if (vzlook_Index >= 0 && vzlook_Index < vzchapter_Arr.size())
            scrollToRow(vzlook_Index);
    });
}

void VZMenuVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    // Resizes that come before viewDidLoad find no widgets yet and change nothing.
    if (!m_bar)
        return;
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    const auto [barH, top] = KSDevice::navigationBar();
    m_bar->setGeometry(0, 0, width(), barH);
    m_back->setGeometry(4, top, 44, 44);
    m_titleLab->setGeometry(50, top, width() - 100, 44);
    m_table->setGeometry(0, barH, width(), height() - barH);
    const int n = notched ? 34 : 0;
    // The button sits 100 px from the right and its bottom edge 40 px plus the notch margin above
    // the bottom: in an 800 px high view without a notch it spans 706 to 760.
    m_down->move(width() - 100, height() - n - 64 - 30);
    m_down->raise();
}

void VZMenuVC::scrollToRow(qint64 row)
{
    const KSIndexPath path = KSIndexPath::forRow(int(row), 0);
    // Layout runs first so the row has a place before it is selected and centred.
    m_table->layoutIfNeeded();
    m_table->selectRow(path, true);
    m_table->scrollToRow(path, KSCollectionView::ScrollPosition::CenteredVertically, true);
}

void VZMenuVC::didSelectRow(qint64 row)
{
    m_table->deselectRow(KSIndexPath::forRow(int(row), 0), true);
    // A missing selectBlock is skipped and the screen still closes.
    if (selectBlock)
        selectBlock(row);
    dismissViewController(true);
}

void VZMenuVC::downBtnClick()
{
    // On an empty list nothing scrolls; otherwise the last index, size minus one, is centred.
    if (!vzchapter_Arr.isEmpty())
        scrollToRow(vzchapter_Arr.size() - 1);
}

void VZMenuVC::backClick()
{
    dismissViewController(true);
}

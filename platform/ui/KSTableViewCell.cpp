/*
 * Lays out a table row from a text label, a detail label whose size, colour and placement depend
 * on the style, an optional image, an accessory and a delete button. layoutParts works from the
 * right edge inwards: the delete button when editing, then the accessory view or the space for a
 * drawn accessory, then it splits what remains by style. paintEvent draws the built-in accessory
 * and the separator from the same right edge. The delete button only calls m_onDelete, which the
 * table sets.
 */
#include "KSTableViewCell.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
const int kPad = 15;
const int kAccessoryWidth = 20;
const int kDeleteWidth = 72;

QLabel* makeLabel(QWidget* parent, int pixelSize, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // Labels pass clicks through so presses reach the cell.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
}

KSTableViewCell::KSTableViewCell(Style style, QWidget* parent)
    : KSCollectionViewCell(parent)
    , m_style(style)
{
    setBackgroundColor(Qt::white);
    setSelectedBackgroundColor(QColor(0xD9, 0xD9, 0xD9));
    m_image = new QLabel(contentView());
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setScaledContents(true);
    m_image->hide();
    m_text = makeLabel(contentView(), 17, Qt::black);
    // Subtitle uses a smaller detail font; Value1 a grey, right-aligned detail beside the text.
    m_detail = makeLabel(contentView(), style == Style::Subtitle ? 12 : 17,
        style == Style::Value1 ? QColor(0x8E, 0x8E, 0x93) : QColor(Qt::black));
    if (style == Style::Value1)
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #FF3B30; color: white; border: none; font-size: 15px; }"));
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    // Shown only when layoutParts sees editing on.
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (m_onDelete)
            m_onDelete();
    });
}

void KSTableViewCell::setAccessoryType(Accessory accessory)
{
    m_accessory = accessory;
    layoutParts();
    update();
}

void KSTableViewCell::setAccessoryView(QWidget* view)
{
    if (m_accessoryView == view)
        return;
    // Replacing the accessory view deletes the old one and reparents the new one onto the cell.
    delete m_accessoryView;
    m_accessoryView = view;
    if (view)
        view->setParent(this);
    layoutParts();
}

void KSTableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    // None sets an invalid highlight colour; other styles restore the grey.
    setSelectedBackgroundColor(style == SelectionStyle::None ? QColor() : QColor(0xD9, 0xD9, 0xD9));
}

void KSTableViewCell::setSeparatorHidden(bool hidden)
{
    m_separatorHidden = hidden;
    update();
}

void KSTableViewCell::setSeparatorInset(qreal inset)
{
    m_separatorInset = inset;
    update();
}

void KSTableViewCell::setEditing(bool editing)
{
    // Unchanged state skips relayout, as updateDeleteButtons calls this for every visible cell.
    if (m_editing == editing)
        return;
    m_editing = editing;
    layoutParts();
}

void KSTableViewCell::prepareForReuse()
{
    m_text->clear();
    m_detail->clear();
    // Cleared so the next layout finds no image and starts the text at the left pad.
    m_image->clear();
    m_image->hide();
}

void KSTableViewCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    layoutParts();
}

void KSTableViewCell::layoutParts()
{
    const int h = height();
    // right marks where the labels end, moving left for each part placed on the right.
    int right = width() - kPad;
    m_deleteButton->setVisible(m_editing);
    if (m_editing) {
        m_deleteButton->setGeometry(width() - kDeleteWidth, 0, kDeleteWidth, h);
        // 375 wide and editing: the button spans 303 to 375 and the labels end at 295.
        right = width() - kDeleteWidth - 8;
    }
    if (m_accessoryView) {
        const QSize s = m_accessoryView->sizeHint();
        m_accessoryView->setGeometry(right - s.width(), (h - s.height()) / 2, s.width(), s.height());
        // An accessory view also takes an 8 gap; a drawn accessory takes 20 with none.
        right -= s.width() + 8;
    } else if (m_accessory != Accessory::None) {
        right -= kAccessoryWidth;
    }
    int left = kPad;
    const bool hasImage = m_image->pixmap().isNull() == false;
    m_image->setVisible(hasImage);
    if (hasImage) {
        // A square of at most 40 and 8 less than the row: a 44-high row gives 36, placed 4 from
        // the top.
        const int side = qMin(h - 8, 40);
        m_image->setGeometry(left, (h - side) / 2, side, side);
        left += side + kPad;
    }
    // Clamped so a narrow cell gives the labels zero width, not a negative one.
    const int w = qMax(0, right - left);
    switch (m_style) {
    case Style::Default:
        m_text->setGeometry(left, 0, w, h);
        m_detail->hide();
        break;
    case Style::Subtitle:
        // Two lines around the middle: in a 44-high row the text spans 1 to 23 and the detail 24
        // to 40.
        m_text->setGeometry(left, h / 2 - 21, w, 22);
        m_detail->setGeometry(left, h / 2 + 2, w, 16);
        m_detail->show();
        break;
    case Style::Value1:
        m_text->setGeometry(left, 0, w / 2, h);
        // The detail takes the remainder, so an odd width loses nothing: 301 splits into 150 and
        // 151.
        m_detail->setGeometry(left + w / 2, 0, w - w / 2, h);
        m_detail->show();
        break;
    }
}

void KSTableViewCell::paintEvent(QPaintEvent* event)
{
    KSCollectionViewCell::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_accessoryView && m_accessory != Accessory::None) {
        // Same right edge as layoutParts, so the drawn accessory fills the space left for it.
        const int right = (m_editing ? width() - kDeleteWidth - 8 : width() - kPad);
        const QPointF c(right - kAccessoryWidth / 2.0, height() / 2.0);
        // A grey chevron; any other accessory is drawn as a blue checkmark.
        if (m_accessory == Accessory::DisclosureIndicator) {
            p.setPen(QPen(QColor(0xC7, 0xC7, 0xCC), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({ c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6) }));
        } else {
            p.setPen(QPen(QColor(0x00, 0x7A, 0xFF), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({ c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -5) }));
        }
    }
    if (!m_separatorHidden) {
        // Antialiasing off keeps the 1-wide line sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(
            QRectF(m_separatorInset, height() - 1, width() - m_separatorInset, 1), QColor(0xC8, 0xC7, 0xCC));
    }
}

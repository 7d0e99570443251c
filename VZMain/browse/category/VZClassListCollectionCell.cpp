#include "browse/category/VZClassListCollectionCell.h"

#include "data/VZSourceFile.h"
#include "ui/KSImage.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

const int kPixelSize = 14;
const int kSmallestPixelSize = 10;
const int kAddMarkSide = 24;

// A label that fits its text instead of clipping both ends of a centred line.
class FittingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (text().isEmpty()) {
            QLabel::paintEvent(event);
            return;
        }
        const QRect area = contentsRect();
        const VZClassListCollectionCell::Fitted fitted
            = VZClassListCollectionCell::fitText(text(), font(), area.size());
        QPainter painter(this);
        painter.setFont(fitted.font);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(alignment()) | fitted.flags, fitted.text);
    }
};

}

VZClassListCollectionCell::VZClassListCollectionCell(QWidget* parent)
    : KSCollectionViewCell(parent)
{
    nameLab = new FittingLabel(contentView());
    nameLab->setTextFormat(Qt::PlainText);
    nameLab->setAlignment(Qt::AlignCenter);
    QFont font = nameLab->font();
    font.setPixelSize(kPixelSize);
    nameLab->setFont(font);
    setTextColor(Qt::black);
}

VZClassListCollectionCell::Fitted VZClassListCollectionCell::fitText(
    const QString& text, const QFont& font, const QSize& room)
{
    Fitted fitted { font, text, 0 };
    const int largest = font.pixelSize() > 0 ? font.pixelSize() : kPixelSize;
    // No glyph is narrower than a couple of pixels: a text longer than the room holds even at the
    // smallest size is cut at once, instead of being measured at every size on every paint.
    fitted.font.setPixelSize(kSmallestPixelSize);
    const QFontMetrics smallest(fitted.font);
    const qsizetype most = qsizetype(room.width() / 2 + 1)
        * qsizetype(room.height() / std::max(1, smallest.lineSpacing()) + 1);
    if (text.size() > most) {
        fitted.text = smallest.elidedText(text, Qt::ElideRight, room.width());
        return fitted;
    }
    for (int size = largest; size >= kSmallestPixelSize; --size) {
        fitted.font.setPixelSize(size);
        if (QFontMetrics(fitted.font).horizontalAdvance(text) <= room.width())
            return fitted;
    }
    // Cutting the end would lose what tells two similar names apart ("…·手机", "…·网页"): wrap.
    fitted.flags = Qt::TextWordWrap;
    for (int size = largest; size >= kSmallestPixelSize; --size) {
        fitted.font.setPixelSize(size);
        const QRect needed = QFontMetrics(fitted.font)
                                 .boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX),
                                     Qt::AlignCenter | Qt::TextWordWrap, text);
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return fitted;
    }
    fitted.flags = 0;
    fitted.text = QFontMetrics(fitted.font).elidedText(text, Qt::ElideRight, room.width());
    return fitted;
}

void VZClassListCollectionCell::setItem(const VZClassItemPtr& item)
{
    m_item = item;
    // Installed sources hold their category names to a length; a name from elsewhere is cut,
    // as fitting the text to the cell measures it again at every paint.
    nameLab->setText(item
            ? VZSourceFile::shownName(item->vzname_Str.left(VZSourceFile::MaximumNameLength * 2))
            : QString());
}

void VZClassListCollectionCell::setTextColor(const QColor& colour)
{
    nameLab->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}

void VZClassListCollectionCell::showAddMark(const QColor& colour)
{
    setTextColor(colour);
    nameLab->setText(QString());
    nameLab->setPixmap(KSImage::tinted(KSImage::named(QStringLiteral("add")),
        QSize(kAddMarkSide, kAddMarkSide), colour, nameLab->devicePixelRatioF()));
}

void VZClassListCollectionCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    nameLab->setGeometry(2, 0, width() - 4, height());
}

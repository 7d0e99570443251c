#pragma once

#include "records/VZClassItem.h"
#include "ui/KSCollectionViewCell.h"

#include <QFont>

class QLabel;

// A name in a grid of names: a category of the categories bar, a source or scope of the choosers.
class VZClassListCollectionCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    explicit VZClassListCollectionCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZClassListCollectionCell"); }

    // Shows its whole text when it fits, in a smaller type when that fits, then on more lines, and
    // cut at the end only when nothing else fits.
    QLabel* nameLab = nullptr;
    VZClassItemPtr item() const { return m_item; }
    void setItem(const VZClassItemPtr& item);
    void setTextColor(const QColor& colour);
    // The add cell of a chooser: a plus drawn as an image in that colour (no font has the sign).
    void showAddMark(const QColor& colour);

    struct Fitted {
        QFont font;
        QString text;
        int flags = 0; // Qt::TextWordWrap when it takes more than one line
    };
    // The type size from font's down to a floor at which text fits the room, and the text shown.
    static Fitted fitText(const QString& text, const QFont& font, const QSize& room);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VZClassItemPtr m_item;
};

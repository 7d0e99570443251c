/*
 * Draws a QLabel's text on one line, cut with a trailing ellipsis to fit the room left inside
 * margins and indent, while text() keeps the full string.
 */
#include "ui/KSTruncatingLabel.h"

#include <QPainter>
#include <QStyle>

KSTruncatingLabel::KSTruncatingLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QString KSTruncatingLabel::shownText() const
{
    // A negative indent counts as zero here.
    const int room = contentsRect().width() - 2 * margin() - 2 * qMax(indent(), 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(room, 0));
}

QSize KSTruncatingLabel::minimumSizeHint() const
{
    // Any width will do: the text is cut to fit.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void KSTruncatingLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(
        &painter, room, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

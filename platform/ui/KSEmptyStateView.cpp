/*
 * Stacks an optional image, a wrapped title and a wrapped description near the middle of the
 * widget. Every setter and each resize runs layoutParts, which measures the labels for the current
 * width and places them in one column.
 */
#include "KSEmptyStateView.h"

#include <QLabel>

KSEmptyStateView::KSEmptyStateView(QWidget* parent)
    : QWidget(parent)
    , m_image(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
{
    m_image->setAlignment(Qt::AlignCenter);
    // Plain text, so any markup in a title or description shows exactly as typed.
    for (QLabel* l : { m_title, m_description }) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
    }
    QFont tf = m_title->font();
    tf.setPixelSize(17);
    m_title->setFont(tf);
    QFont df = m_description->font();
    df.setPixelSize(14);
    m_description->setFont(df);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    m_title->setPalette(tp);
    QPalette dp = m_description->palette();
    dp.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    m_description->setPalette(dp);
}

void KSEmptyStateView::setImage(const QImage& image)
{
    m_image->setPixmap(QPixmap::fromImage(image));
    layoutParts();
}

void KSEmptyStateView::setTitle(const QString& title)
{
    m_title->setText(title);
    layoutParts();
}

void KSEmptyStateView::setDescription(const QString& description)
{
    m_description->setText(description);
    layoutParts();
}

void KSEmptyStateView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void KSEmptyStateView::layoutParts()
{
    // Leaves 20 points of margin on each side for the text.
    const int w = width() - 40;
    const QSize imageSize
        = m_image->pixmap().isNull() ? QSize() : m_image->pixmap().deviceIndependentSize().toSize();
    // An empty part gets zero height and takes no gap, so a view with only a title has no stray
    // spacing.
    const int titleH = m_title->text().isEmpty() ? 0 : m_title->heightForWidth(w);
    const int descH = m_description->text().isEmpty() ? 0 : m_description->heightForWidth(w);
    // The gaps are 16 above the title and 8 above the description. For example, an image of 100, a
    // title of 22 and a description of 40 give a total of 186. In a height of 600, y then starts
    // at (600-186)/2 - 60 = 147.
    const int total = imageSize.height() + (titleH ? titleH + 16 : 0) + (descH ? descH + 8 : 0);
    // A little above the middle, where the eye looks first.
    int y = qMax(0, (height() - total) / 2 - height() / 10);
    m_image->setGeometry((width() - imageSize.width()) / 2, y, imageSize.width(), imageSize.height());
    y += imageSize.height() + (titleH ? 16 : 0);
    m_title->setGeometry(20, y, w, titleH);
    y += titleH + (descH ? 8 : 0);
    m_description->setGeometry(20, y, w, descH);
}

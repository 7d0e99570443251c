/*
 * Shows a carousel of covers. setImageURLStringsGroup throws away the old paged container, builds
 * a new one with one image view per address and resets the dots. The container's page changes move
 * the white dot. The banner filters mouse events on every image: a press and release close
 * together call clickItemOperationBlock with that image's index. When there are no addresses, only
 * the grey background painted by paintEvent is visible.
 */
#include "unlinked/home/VZHomeBanner.h"

#include "net/KSImageView.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSViewController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

// Draws `count` dots of 8 px with 8 px gaps, centred. For count 3 the row is 40 wide, so on a
// 375-wide strip the dots start at x 167.5, 183.5 and 199.5.
class VZHomeBanner::Dots : public QWidget {
public:
    using QWidget::QWidget;
    int count = 0;
    int current = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A single cover, or none, shows no dots at all.
        if (count < 2)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal d = 8;
        const qreal gap = 8;
        const qreal total = count * d + (count - 1) * gap;
        qreal x = (width() - total) / 2;
        for (int i = 0; i < count; ++i, x += d + gap) {
            p.setBrush(i == current ? QColor(Qt::white) : QColor(255, 255, 255, 110));
            p.drawEllipse(QRectF(x, (height() - d) / 2, d, d));
        }
    }
};

VZHomeBanner::VZHomeBanner(QWidget* parent)
    : QWidget(parent)
{
    m_dots = new Dots(this);
    // The dots let mouse events through, so swipes and taps over them reach the pages below.
    m_dots->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VZHomeBanner::setImageURLStringsGroup(const QStringList& addresses)
{
    m_addresses = addresses;
    m_images.clear();
    // The old container is deleted through the event loop. m_images is already cleared, so
    // imageView no longer returns its images.
    if (m_pages)
        m_pages->deleteLater();
    m_dots->count = int(addresses.size());
    m_dots->current = 0;
    m_dots->update();
    // No covers: the banner's own grey shows.
    if (addresses.isEmpty())
        return;
    m_pages = new KSPagedContainer(this);
    m_pages->setTitleBarHeight(0);
    for (const QString& address : addresses) {
        auto* image = new KSImageView;
        image->setContentMode(KSImageView::ContentMode::AspectFill);
        image->setPlaceholderText(QString());
        image->setFailedText(QString());
        image->setProgressFormat(QString());
        // The banner watches each image so it can tell taps from swipes in eventFilter.
        image->installEventFilter(this);
        m_pages->addPage(image, QString());
        image->setImageUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
        m_images.append(image);
    }
    connect(m_pages, &KSPagedContainer::currentIndexChanged, this, [this](int index) {
        m_dots->current = index;
        m_dots->update();
    });
    // A new container gets the banner's current size here, since resizeEvent only sizes it on the
    // next resize.
    m_pages->setGeometry(rect());
    m_pages->show();
    // The container was created after the dots, so the dots must be raised back above it.
    m_dots->raise();
    m_dots->update();
}

int VZHomeBanner::currentIndex() const
{
    return m_pages ? m_pages->currentIndex() : 0;
}

KSImageView* VZHomeBanner::imageView(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images.at(index) : nullptr;
}

void VZHomeBanner::resizeEvent(QResizeEvent*)
{
    if (m_pages)
        m_pages->setGeometry(rect());
    // The dot strip is 20 high and ends 4 above the bottom; for a 204-high banner it sits at y
    // 180.
    m_dots->setGeometry(0, height() - 24, width(), 20);
}

void VZHomeBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(242, 242, 242));
}

bool VZHomeBanner::eventFilter(QObject* watched, QEvent* event)
{
    // A press and release in about one place is a tap; a swipe is left to the pages.
    if (event->type() == QEvent::MouseButtonPress) {
        // Global positions are compared, so the distance stays meaningful even when the page moves
        // under the pointer.
        m_pressAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const int index = int(m_images.indexOf(static_cast<KSImageView*>(watched)));
        // Moving (6, 3) gives a Manhattan length of 9 and counts as a tap; moving (8, 4) gives 12
        // and does not. An index of -1 means the watched object is not one of the images.
        if ((at - m_pressAt).manhattanLength() < 10 && index >= 0 && clickItemOperationBlock)
            clickItemOperationBlock(index);
    }
    // The event is never consumed, so the pages still receive it and can swipe.
    return QWidget::eventFilter(watched, event);
}

/*
 * Shows one page through KSImageLoader, over a label that shows the load progress and, after a
 * delay, the failure text. cancel, and through it showEntry and reuse, increments m_shown, the
 * count of entries shown. Both load callbacks capture that count and give up when the cell is gone
 * or the count has moved on, so a reused cell never receives an old page. The decoded bitmap, its
 * source size and an optional sharper decode are held separately: setImage and dropSharper keep
 * the sharper one tied to the current bitmap, and halfOf cuts the left or right half for cut mode.
 */
#include "readers/comic/VZReadPageCell.h"

#include "net/KSImageLoader.h"

#include <QLabel>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

const QString VZReadPageCell::kFailureText
    = QStringLiteral("加载失败!\n1.请检查网络是否正常，部分源可能需要更换网络试下；\n2."
                     "请将图片向上滑动再滑回来，需要重新看到加载进度；\n3."
                     "如尝试超过三次还加载失败，就是图片无法加载，需要换源观看!");

namespace {

// Percentage of bytes received, with two decimals: e.g. 512 of 2048 gives 25.00. An unknown total
// (zero or negative) or a negative count shows 0.
QString progressText(qint64 received, qint64 expected)
{
    if (received < 0 || expected <= 0)
        return QStringLiteral("加载进度：0%");
    return QStringLiteral("加载进度：%1%").arg(double(received) / double(expected) * 100, 0, 'f', 2);
}

}

VZReadPageCell::VZReadPageCell(QWidget* parent)
    : KSCollectionViewCell(parent)
    , m_labNum(new QLabel(this))
{
    setBackgroundColor(Qt::black);
    m_labNum->setAlignment(Qt::AlignCenter);
    m_labNum->setWordWrap(true);
    m_labNum->setTextFormat(Qt::PlainText);
    m_labNum->setStyleSheet(QStringLiteral("color: white; font-size: 15px; background: transparent;"));
    // The label lets mouse events through, so presses reach the cell for taps and zooming.
    m_labNum->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Single shot: failLater restarts it with m_failureDelay, and cancel stops it so the failure
    // text cannot appear over the next entry.
    m_failTimer.setSingleShot(true);
    connect(&m_failTimer, &QTimer::timeout, this, [this] {
        // Line spacing 10 between the failure lines.
        m_labNum->setText(kFailureText);
    });
}

VZReadPageCell::~VZReadPageCell()
{
    // Destruction cancels both requests and, through dropSharper, forgets the sharper decode in
    // the shared loader.
    cancel();
}

void VZReadPageCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    m_labNum->setGeometry(rect().adjusted(20, 0, -20, 0));
}

void VZReadPageCell::cancel()
{
    // Incrementing m_shown makes stale every callback still in flight for the earlier entry,
    // including one the loader delivers after this cancel.
    ++m_shown;
    if (m_request)
        m_request->cancel();
    m_request.reset();
    m_failTimer.stop();
    dropSharper();
}

QUrl VZReadPageCell::entryUrl() const
{
    // Entries that start with http are addresses, parsed tolerantly from their UTF-8 bytes;
    // anything else is a local file path.
    return m_entry.startsWith(QLatin1String("http")) ? QUrl::fromEncoded(m_entry.toUtf8(), QUrl::TolerantMode)
                                                     : QUrl::fromLocalFile(m_entry);
}

void VZReadPageCell::loadSharper(int wholeWidth)
{
    // Also does nothing for a zero or negative width, or when no bitmap is shown yet.
    if (wholeWidth <= 0 || wholeWidth == m_sharperWidth || m_image.isNull())
        return;
    // Any sharper decode at another width is cancelled and forgotten first.
    dropSharper();
    m_sharperWidth = wholeWidth;
    const quint64 shown = m_shown;
    const VZReadState::Half half = m_half;
    QPointer<VZReadPageCell> self(this);
    m_sharperRequest = KSImageLoader::shared().load(
        entryUrl(), KSImageTarget::width(wholeWidth), this,
        [self, shown, half, wholeWidth](const QImage& image, const QString&) {
            // The answer is stale when the cell is gone, another entry was shown since, or a
            // different width was asked for.
            if (!self || shown != self->m_shown || wholeWidth != self->m_sharperWidth)
                return;
            self->m_sharperRequest.reset();
            // A failed decode leaves the page as it was shown.
            if (image.isNull())
                return;
            // The whole picture was decoded, so it is cut with the half captured when the request
            // started.
            self->m_sharper = halfOf(image, half);
            self->update();
        },
        {}, m_headers);
}

void VZReadPageCell::dropSharper()
{
    if (m_sharperRequest)
        m_sharperRequest->cancel();
    m_sharperRequest.reset();
    // Only a width that was asked for has a cache entry to forget. Resetting it to 0 lets a later
    // loadSharper at the same width start again.
    if (m_sharperWidth > 0) {
        // Not kept for later: a whole page at full size would push the pages being read out.
        KSImageLoader::shared().forget(entryUrl(), KSImageTarget::width(m_sharperWidth));
        m_sharperWidth = 0;
    }
    if (!m_sharper.isNull()) {
        m_sharper = QImage();
        update();
    }
}

void VZReadPageCell::prepareForReuse()
{
    cancel();
    m_entry.clear();
    m_sourceSize = QSize();
    // A null image shows the label again, and the collection cell's override of setImage also
    // resets its zoom.
    setImage(QImage());
    m_labNum->setText(QStringLiteral("加载进度：0%"));
}

void VZReadPageCell::failLater()
{
    // Each call restarts the timer, so the failure text waits the full delay after the latest
    // failure.
    m_failTimer.start(m_failureDelay);
}

QImage VZReadPageCell::halfOf(const QImage& image, VZReadState::Half half)
{
    if (half == VZReadState::Half::Whole || image.isNull())
        return image;
    // Each half is floor(width / 2) wide, taken from the left or the right edge: e.g. a 1001-pixel
    // bitmap gives halves of 500, the right one starting at x = 501, so the middle column is in
    // neither half.
    const int w = image.width() / 2;
    const QRect r = half == VZReadState::Half::Left ? QRect(0, 0, w, image.height())
                                                    : QRect(image.width() - w, 0, w, image.height());
    QImage out = image.copy(r);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

void VZReadPageCell::setImage(const QImage& image)
{
    // The sharper decode belongs to the old bitmap, so it is dropped before the new one is set.
    dropSharper();
    m_image = image;
    m_labNum->setVisible(image.isNull());
    update();
}

void VZReadPageCell::showEntry(const QString& entry, VZReadState::Half half, int displayWidth,
    std::function<void(const QSize& imageSize)> measured, const VZRequestHeaders& headers)
{
    // cancel increments m_shown before anything else is set, so answers for the previous entry are
    // dropped.
    cancel();
    m_entry = entry;
    m_headers = headers;
    m_half = half;
    m_sourceSize = QSize();
    setImage(QImage());
    m_labNum->setText(QStringLiteral("加载进度：0%"));
    // An empty entry or the placeholder address is never requested; it goes straight to the
    // delayed failure text.
    if (entry.isEmpty() || entry == VZReadPlaceholderAddress) {
        failLater();
        return;
    }
    const quint64 shown = m_shown;
    const bool halved = half != VZReadState::Half::Whole;
    // Halves are loaded at twice the display width, because the whole image is decoded and only
    // one half of it is shown.
    const KSImageTarget target = KSImageTarget::width(halved ? 2 * displayWidth : displayWidth);
    const QUrl url = entryUrl();
    QPointer<VZReadPageCell> self(this);
    m_request = KSImageLoader::shared().load(
        url, target, this,
        [self, shown, half, measured](const QImage& image, const QString&) {
            if (!self || shown != self->m_shown)
                return;
            self->m_request.reset();
            if (image.isNull()) {
                self->failLater();
                return;
            }
            const QSize source = KSImageLoader::sourceSize(image);
            // In cut mode the source size is halved so it describes the half actually shown: e.g.
            // a 1600x2400 source gives 800x2400.
            self->m_sourceSize
                = half == VZReadState::Half::Whole ? source : QSize(source.width() / 2, source.height());
            self->setImage(halfOf(image, half));
            // measured gets the decoded whole bitmap's size at the loaded width, not its source
            // size and not the half's size.
            if (measured)
                measured(image.size());
        },
        [self, shown](qint64 received, qint64 total) {
            if (self && shown == self->m_shown)
                self->m_labNum->setText(progressText(received, total));
        },
        headers);
}

/*
 * A widget that shows one image, either given directly or loaded through a KSImageLoader at the
 * size the widget covers in device pixels. With no image it draws placeholder, progress or failure
 * text. setImageUrl cancels any earlier load and starts a new one whose callbacks carry the
 * current token, and cancelLoad bumps the token so callbacks of a replaced load do nothing.
 * paintEvent scales the image according to the content mode.
 */
#include "KSImageView.h"

#include <QPainter>
#include <QScreen>

KSImageView::KSImageView(QWidget* parent)
    : QWidget(parent)
{
}

KSImageView::~KSImageView()
{
    // Cancelling here means the loader calls neither the completion nor the progress of this
    // widget's load afterwards.
    cancelLoad();
}

void KSImageView::setLoader(KSImageLoader* loader)
{
    m_loader = loader;
}

KSImageLoader& KSImageView::loader() const
{
    // The loader is chosen at each load, so setLoader affects only later loads.
    return m_loader ? *m_loader : KSImageLoader::shared();
}

void KSImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    update();
}

KSImageTarget KSImageView::currentTarget() const
{
    QSize points = size();
    // A widget not yet laid out has an empty size, so it asks for the screen's width with the
    // height left free. For example, a 1280-point-wide screen at ratio 2 asks for width 2560 and
    // height 0.
    if (points.isEmpty() && screen())
        points = QSize(screen()->size().width(), 0);
    const qreal ratio = devicePixelRatioF();
    // A 300x200 widget at ratio 1.5 asks for 450x300 pixels.
    const QSize pixels(qRound(points.width() * ratio), qRound(points.height() * ratio));
    switch (m_mode) {
    case ContentMode::FitWidth:
        return KSImageTarget::width(pixels.width());
    case ContentMode::AspectFill:
        return KSImageTarget::box(pixels, KSImageTarget::Mode::Fill);
    case ContentMode::AspectFit:
        break;
    }
    return KSImageTarget::box(pixels, KSImageTarget::Mode::Fit);
}

void KSImageView::setImageUrl(const QUrl& url, const KSImageLoader::Headers& headers)
{
    setImageUrl(url, currentTarget(), headers);
}

void KSImageView::setImageUrl(
    const QUrl& url, const KSImageTarget& target, const KSImageLoader::Headers& headers)
{
    cancelLoad();
    m_url = url;
    m_image = QImage();
    m_percent = -1;
    if (url.isEmpty()) {
        m_state = State::Empty;
        update();
        return;
    }
    m_state = State::Loading;
    // cancelLoad has just bumped m_token, so this load's callbacks act only until the next
    // setImageUrl, setImage, clear or destruction bumps it again.
    const quint64 token = m_token;
    QPointer<KSImageView> self(this);
    // A memory-cache hit completes inside load(), so the state may already be Loaded when this
    // returns.
    m_handle = loader().load(
        url, target, this,
        [self, token](const QImage& image, const QString& error) {
            if (!self || self->m_token != token)
                return;
            self->m_handle.reset();
            if (image.isNull()) {
                self->m_state = State::Failed;
                self->update();
                emit self->loadFailed(error);
                return;
            }
            self->m_image = image;
            self->m_state = State::Loaded;
            self->update();
            emit self->imageLoaded(image.size());
        },
        [self, token](qint64 received, qint64 total) {
            if (!self || self->m_token != token)
                return;
            // 512 of 2048 bytes gives 25; an unknown total of -1, or a total of 0, gives -1, which
            // shownText treats as having no percentage.
            self->m_percent = total > 0 ? int(qBound<qint64>(0, received * 100 / total, qint64(100))) : -1;
            self->update();
            emit self->progressChanged(received, total);
        },
        headers);
    update();
}

void KSImageView::setImage(const QImage& image)
{
    cancelLoad();
    m_url = QUrl();
    m_image = image;
    m_state = image.isNull() ? State::Empty : State::Loaded;
    update();
}

void KSImageView::clear()
{
    setImage(QImage());
}

void KSImageView::cancelLoad()
{
    // The token change stops callbacks that are already queued, besides the cancel itself.
    ++m_token;
    if (m_handle)
        m_handle->cancel();
    m_handle.reset();
}

QString KSImageView::shownText() const
{
    switch (m_state) {
    case State::Loaded:
        return QString();
    case State::Failed:
        return m_failedText;
    case State::Loading:
        // A format such as "%1%" with 25 gives "25%".
        if (m_percent >= 0 && !m_progressFormat.isEmpty())
            return m_progressFormat.arg(m_percent);
        return m_placeholder;
    case State::Empty:
        break;
    }
    return m_placeholder;
}

void KSImageView::setPlaceholderText(const QString& text)
{
    m_placeholder = text;
    update();
}

void KSImageView::setFailedText(const QString& text)
{
    m_failedText = text;
    update();
}

void KSImageView::setProgressFormat(const QString& format)
{
    m_progressFormat = format;
    update();
}

void KSImageView::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void KSImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        const QString text = shownText();
        if (text.isEmpty())
            return;
        painter.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Dividing by the image's own device pixel ratio gives its size in widget points.
    const QSizeF imageSize = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    QSizeF shown = imageSize;
    switch (m_mode) {
    case ContentMode::AspectFit:
        shown = imageSize.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        break;
    case ContentMode::AspectFill:
        shown = imageSize.scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        break;
    case ContentMode::FitWidth:
        // The image spans the widget's width and keeps its aspect ratio from the top-left corner,
        // so it may run past the bottom. An 800x600 image in a 400-wide widget is drawn at
        // 400x300.
        shown = QSizeF(width(), imageSize.width() > 0 ? imageSize.height() * width() / imageSize.width() : 0);
        painter.drawImage(QRectF(QPointF(0, 0), shown), m_image);
        return;
    }
    // The image is centred; in AspectFill it can exceed the widget, giving a negative origin that
    // the clip below trims.
    const QPointF origin((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    painter.setClipRect(rect());
    painter.drawImage(QRectF(origin, shown), m_image);
}

#include "KSVideoPlayerView.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSLog.h"
#include "media/KSMediaNetwork.h"
#include "media/KSMediaRelay.h"
#include "media/KSMpvPlayer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString clock(qint64 ms)
{
    const qint64 s = qMax<qint64>(0, ms / 1000);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A click on the track puts the handle there, as on a phone, instead of stepping a page.
class TrackStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returned = nullptr) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

enum class Glyph { Play, Pause, FullScreen, Window };

// White glyphs: the style's icons are dark and vanish on the dark bar until hovered.
QIcon barIcon(Glyph glyph)
{
    const int side = 24;
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    switch (glyph) {
    case Glyph::Play: {
        QPainterPath triangle;
        triangle.moveTo(7, 4);
        triangle.lineTo(20, 12);
        triangle.lineTo(7, 20);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        break;
    }
    case Glyph::Pause:
        painter.drawRect(QRectF(6, 4, 4, 16));
        painter.drawRect(QRectF(14, 4, 4, 16));
        break;
    case Glyph::FullScreen:
    case Glyph::Window: {
        // Four corners, pointing out (full screen) or in (back to the window).
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const bool out = glyph == Glyph::FullScreen;
        for (const QPointF corner : { QPointF(4, 4), QPointF(20, 4), QPointF(4, 20), QPointF(20, 20) }) {
            const qreal sx = corner.x() < 12 ? 6 : -6, sy = corner.y() < 12 ? 6 : -6;
            const QPointF bend = out ? corner : corner + QPointF(sx, sy);
            painter.drawPolyline(QPolygonF({ QPointF(bend.x(), out ? bend.y() + sy : corner.y()), bend,
                QPointF(out ? bend.x() + sx : corner.x(), bend.y()) }));
        }
        break;
    }
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// Draws the pictures itself, inside the window's own drawing: a video widget draws in a native
// window of its own, which a window shown scaled in a frame cannot show. The player draws them at
// this widget's size, the sides kept. While playback waits for data a white arc turns in its
// middle.
class KSVideoPlayerView::Picture : public QWidget {
public:
    explicit Picture(QWidget* parent, std::function<void(const QSize&)> resized)
        : QWidget(parent)
        , m_resized(std::move(resized))
    {
        setObjectName(QStringLiteral("videoPicture"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_turn.setInterval(80);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update(signArea());
        });
    }
    void setWaiting(bool waiting)
    {
        if (waiting == m_turn.isActive())
            return;
        if (waiting)
            m_turn.start();
        else
            m_turn.stop();
        update(signArea());
    }
    bool waiting() const { return m_turn.isActive(); }
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }
    const QImage& image() const { return m_image; }
    QSize pixelSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_image.isNull()) {
            QSize shown = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            QRect area(QPoint(0, 0), shown);
            area.moveCenter(rect().center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(area, m_image);
        }
        if (!waiting())
            return;
        // A dark disc keeps the arc seen on a light picture too.
        const QRectF sign = QRectF(signArea()).adjusted(2, 2, -2, -2);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 120));
        painter.drawEllipse(sign);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(sign.adjusted(8, 8, -8, -8), -m_angle * 16, 270 * 16);
    }
    void resizeEvent(QResizeEvent*) override { m_resized(pixelSize()); }

private:
    QRect signArea() const
    {
        QRect area(0, 0, 56, 56);
        area.moveCenter(rect().center());
        return area;
    }

    std::function<void(const QSize&)> m_resized;
    QImage m_image;
    QTimer m_turn;
    int m_angle = 0;
};

// A line told over the top of the picture. Drawn, not a label: the time on the bar is the
// view's label.
class KSVideoPlayerView::Notice : public QWidget {
public:
    explicit Notice(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        m_text = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return fontMetrics().size(0, m_text) + QSize(16, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

KSVideoPlayerView::KSVideoPlayerView(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    QPalette black = m_content->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_content->setPalette(black);
    outer->addWidget(m_content);

    auto* grid = new QGridLayout(m_content);
    grid->setContentsMargins(0, 0, 0, 0);
    m_video = new Picture(m_content, [this](const QSize& size) {
        if (m_backend)
            m_backend->setPictureSize(size);
    });
    grid->addWidget(m_video, 0, 0);

    m_controls = new QWidget(m_content);
    m_controls->setAutoFillBackground(true);
    QPalette bar = m_controls->palette();
    bar.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    bar.setColor(QPalette::WindowText, Qt::white);
    m_controls->setPalette(bar);
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(8, 4, 8, 4);
    m_playButton = new QToolButton(m_controls);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_time = new QLabel(m_controls);
    m_time->setTextFormat(Qt::PlainText);
    m_slider = new QSlider(Qt::Horizontal, m_controls);
    auto* trackStyle = new TrackStyle;
    trackStyle->setParent(m_slider);
    m_slider->setStyle(trackStyle);
    m_fullScreenButton = new QToolButton(m_controls);
    m_fullScreenButton->setObjectName(QStringLiteral("fullScreenButton"));
    // The style's hover panel is a light square that hides the white icon: a faint light wash instead.
    const QString buttonLook
        = QStringLiteral("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                         "QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                         "QToolButton:pressed { background: rgba(255, 255, 255, 80); }");
    for (QToolButton* button : { m_playButton, m_fullScreenButton }) {
        button->setStyleSheet(buttonLook);
        button->setIconSize(QSize(24, 24));
    }
    row->addWidget(m_playButton);
    row->addWidget(m_time);
    row->addWidget(m_slider, 1);
    row->addWidget(m_fullScreenButton);
    grid->addWidget(m_controls, 0, 0, Qt::AlignBottom);
    m_notice = new Notice(m_content);
    m_notice->hide();
    grid->addWidget(m_notice, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_state == PlayState::Playing || m_state == PlayState::Loading)
            pause();
        else if (m_state == PlayState::Ended)
            play(m_url, 0);
        else
            resume();
    });
    connect(m_fullScreenButton, &QToolButton::clicked, this, [this] { setFullScreen(!isFullScreen()); });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_sliderDragging = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_sliderDragging = false;
        seek(m_slider->value() / 1000.0);
    });

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kControlsHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &KSVideoPlayerView::hideControls);

    for (QWidget* w : { static_cast<QWidget*>(m_content), static_cast<QWidget*>(m_video) }) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    KSApplicationLifecycle& lifecycle = KSApplicationLifecycle::shared();
    connect(&lifecycle, &KSApplicationLifecycle::didEnterBackground, this, [this] {
        m_inBackground = true;
        holdPaused(true);
    });
    connect(&lifecycle, &KSApplicationLifecycle::willEnterForeground, this, [this] {
        m_inBackground = false;
        holdPaused(m_pageAway);
    });
    updateControls();
}

KSVideoPlayerView::~KSVideoPlayerView()
{
    releasePlayer();
    delete m_fullScreenWindow;
}

bool KSVideoPlayerView::isPlayableUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QImage KSVideoPlayerView::currentFrame() const
{
    return m_video->image();
}

bool KSVideoPlayerView::isWaiting() const
{
    return m_video->waiting();
}

bool KSVideoPlayerView::hasAudioOutput() const
{
    return m_backend && m_backend->hasAudioOutput();
}

bool KSVideoPlayerView::hasSound() const
{
    return m_backend && m_backend->hasSound();
}

bool KSVideoPlayerView::play(const QUrl& url, double startSeconds)
{
    releasePlayer();
    m_url = url;
    m_wantsPlay = false;
    if (!isPlayableUrl(url)) {
        qCInfo(lcKSMedia) << "video: refused address" << url.scheme();
        setState(PlayState::Failed);
        emit failed(KSMediaNetwork::playbackFailed());
        return false;
    }
    m_shown = -1;
    awaitPlace(qMax(0.0, startSeconds));
    m_wantsPlay = true;
    setState(PlayState::Loading);
    // The site's list is read and checked first; the core is made once there is something to play.
    m_relay = new KSMediaRelaySession(url, m_headers, this);
    connect(m_relay, &KSMediaRelaySession::ready, this, &KSVideoPlayerView::startPlayer);
    connect(m_relay, &KSMediaRelaySession::failed, this, [this](const QString& text) {
        releasePlayer();
        m_wantsPlay = false;
        setFullScreen(false);
        setState(PlayState::Failed);
        emit failed(text);
    });
    connect(m_relay, &KSMediaRelaySession::gap, this, &KSVideoPlayerView::takeGap);
    m_relay->start();
    updateWaiting();
    updateControls();
    showControls();
    return true;
}

void KSVideoPlayerView::awaitPlace(double seconds)
{
    m_requestedSeconds = seconds;
    m_awaitingPlace = true;
    m_shownAtPlace = false;
    m_landedAt = -1;
    m_shownBeforePlace = m_shown;
}

void KSVideoPlayerView::startPlayer()
{
    // Its core is made off this thread: a core that cannot be made fails it as a site would.
    // A stream sought only within what its core has read gets a core opened at the place, by a
    // list that begins there, with the whole list's length.
    const bool atPlaces = m_relay->opensAtPlaces();
    m_backend = new KSMpvPlayer(m_relay->localUrl(atPlaces ? m_requestedSeconds : 0), m_requestedSeconds,
        !shouldRun(), this, m_relay->timelineBase(), atPlaces);
    m_backend->setPictureSize(m_video->pixelSize());
    connect(m_backend, &KSMpvPlayer::timeChanged, this, &KSVideoPlayerView::takeTime);
    if (atPlaces) {
        takeDuration(m_relay->length());
        connect(m_backend, &KSMpvPlayer::reopenNeeded, this, &KSVideoPlayerView::reopenAt);
    } else {
        connect(m_backend, &KSMpvPlayer::durationChanged, this, &KSVideoPlayerView::takeDuration);
    }
    connect(m_backend, &KSMpvPlayer::pausedChanged, this, &KSVideoPlayerView::takePaused);
    connect(m_backend, &KSMpvPlayer::restarted, this, &KSVideoPlayerView::takeRestart);
    connect(m_backend, &KSMpvPlayer::endReached, this, &KSVideoPlayerView::takeEnd);
    connect(m_backend, &KSMpvPlayer::failed, this, &KSVideoPlayerView::takeFailure);
    connect(m_backend, &KSMpvPlayer::picture, this, &KSVideoPlayerView::showPicture);
    connect(m_backend, &KSMpvPlayer::waitingChanged, this, &KSVideoPlayerView::updateWaiting);
    // Queued: the player that tells it is deleted here. A later play's player is not failed by it.
    connect(
        m_backend, &KSMpvPlayer::timedOut, this,
        [this, generation = m_generation] {
            if (generation == m_generation)
                takeTimeout();
        },
        Qt::QueuedConnection);
    updateWaiting();
}

void KSVideoPlayerView::reopenAt(double seconds)
{
    // What the old core tells late is not taken; the relay and the length stay.
    ++m_generation;
    delete m_backend;
    m_backend = nullptr;
    awaitPlace(seconds);
    m_awaitingClock = false;
    m_heldPicture = QImage();
    startPlayer();
}

void KSVideoPlayerView::takeGap(double from, double to)
{
    // The core asks a missing segment again after each seek: a stretch known already is skipped,
    // if at all, by the clock reaching it.
    if (m_gaps.contains({ from, to }))
        return;
    m_gaps.append({ from, to });
    if (m_started && !m_awaitingPlace)
        skipGap();
}

// Playback that reaches a stretch the site does not give goes on after it, picture and sound
// together: left to the core, the picture stands while the sound runs on.
bool KSVideoPlayerView::skipGap()
{
    // A play that ended or failed is not driven on to places it could not reach.
    if (!m_backend || m_state == PlayState::Ended || m_state == PlayState::Failed)
        return false;
    for (const auto& [from, to] : std::as_const(m_gaps)) {
        if (m_clock >= from - 0.1 && m_clock < to - 0.05 && (duration() <= 0 || to < duration())) {
            qCInfo(lcKSMedia) << "video: the site does not give" << from << "to" << to
                              << "; playing on after it";
            tellSkipped(from, to);
            awaitPlace(to);
            m_backend->seek(to);
            return true;
        }
    }
    return false;
}

// A stretch of the episode is not gone without a word, whether this skipped it or the core did.
void KSVideoPlayerView::tellSkipped(double from, double to)
{
    if (m_gapsTold.contains({ from, to }))
        return;
    m_gapsTold.append({ from, to });
    m_notice->setText(QStringLiteral("已跳过 %1–%2：网站没有给出这一段")
                          .arg(clock(qint64(from * 1000)), clock(qint64(to * 1000))));
    m_notice->show();
    m_noticeTimer.start();
    emit skipped(from, to);
}

QString KSVideoPlayerView::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

void KSVideoPlayerView::takeTime(double seconds)
{
    // A failed play's core may tell on: its clock is nobody's place.
    if (m_state == PlayState::Failed)
        return;
    const double before = std::exchange(m_clock, seconds);
    if (m_awaitingPlace)
        return; // the place asked for stands until playback is there
    if (skipGap())
        return;
    for (const auto& [from, to] : std::as_const(m_gaps)) {
        if (before < from && seconds >= to)
            tellSkipped(from, to); // played over by the core
    }
    if (std::exchange(m_awaitingClock, false)) {
        m_landedAt = seconds;
        showHeldPicture();
    }
    const qint64 shown = qint64(currentTime() * 1000);
    if (!m_sliderDragging)
        m_slider->setValue(int(qMin<qint64>(shown, INT_MAX)));
    m_shown = shown / 1000.0;
    updateControls();
    emit positionChanged(shown / 1000.0);
}

void KSVideoPlayerView::takeDuration(double seconds)
{
    // A length the timeline cannot hold, or none (a live stream), is unknown.
    m_duration = seconds > 0 && seconds <= kMaxSeconds ? seconds : 0.0;
    m_slider->setRange(0, int(m_duration * 1000));
    updateControls();
    emit durationChanged(m_duration);
}

void KSVideoPlayerView::takePaused(bool paused)
{
    m_paused = paused;
    if (!m_started || m_state == PlayState::Failed || m_state == PlayState::Ended)
        return;
    setState(paused ? PlayState::Paused : PlayState::Playing);
}

void KSVideoPlayerView::takeRestart()
{
    // The clock told so far may be from before the place: the next one is read there.
    m_awaitingClock = m_awaitingPlace;
    m_awaitingPlace = false;
    m_started = true;
    if (m_state == PlayState::Loading)
        setState(m_paused ? PlayState::Paused : PlayState::Playing);
}

void KSVideoPlayerView::takeEnd(bool atEnd)
{
    if (atEnd) {
        if (m_state == PlayState::Failed || !m_started)
            return;
        // A start or seek before the end that did not land there and ended before anything was
        // shown, or landed at the end, failed: it is told, and the length it reached is nobody's
        // place. One that landed where it was asked may end at once: near the end it does.
        const bool askedBeforeEnd = duration() <= 0 || m_requestedSeconds < duration() - 2.0;
        const bool landedThere = m_landedAt >= 0 && qAbs(m_landedAt - m_requestedSeconds) < 2.0;
        const bool landedAtEnd = duration() > 0 && m_landedAt >= duration() - 1.0;
        if (askedBeforeEnd && !landedThere && (!m_shownAtPlace || landedAtEnd)) {
            qCInfo(lcKSMedia) << "video: ended at once from" << m_requestedSeconds << "landed at"
                              << m_landedAt;
            m_shown = m_shownBeforePlace;
            takeFailure();
            return;
        }
        m_wantsPlay = false;
        // At the end no place is awaited any more: its last picture is the one to show.
        m_awaitingPlace = m_awaitingClock = false;
        showHeldPicture();
        setState(PlayState::Ended);
        if (!m_sliderDragging)
            m_slider->setValue(m_slider->maximum());
        m_shown = currentTime();
        emit positionChanged(currentTime());
    } else if (m_state == PlayState::Ended) {
        setState(m_paused ? PlayState::Paused : PlayState::Playing);
    }
}

void KSVideoPlayerView::takeFailure()
{
    if (m_state == PlayState::Failed)
        return; // told already
    m_wantsPlay = false;
    // The page shows the failure and the way back; a black window of its own would hide both.
    setFullScreen(false);
    setState(PlayState::Failed);
    // The core says only that loading failed: the relay saw what the site answered.
    const QString told = m_relay ? m_relay->failure() : QString();
    emit failed(told.isEmpty() ? KSMediaNetwork::playbackFailed() : told);
}

void KSVideoPlayerView::takeTimeout()
{
    if (!m_backend || !m_backend->isWaiting() || m_state == PlayState::Failed)
        return;
    qCInfo(lcKSMedia) << "video: no data within the network time-out";
    m_wantsPlay = false;
    setFullScreen(false);
    // Nothing more is fetched for a play given up.
    releasePlayer();
    setState(PlayState::Failed);
    emit failed(KSMediaNetwork::timedOut());
}

void KSVideoPlayerView::updateWaiting()
{
    // Also while the relay reads the site's list, before there is a core.
    const bool waiting = ((m_backend && m_backend->isWaiting()) || (m_relay && !m_backend))
        && m_state != PlayState::Failed && m_state != PlayState::Ended && m_state != PlayState::Idle;
    if (waiting == m_video->waiting())
        return;
    m_video->setWaiting(waiting);
    emit waitingChanged(waiting);
}

void KSVideoPlayerView::showPicture(const QImage& image)
{
    // Pictures drawn while a place is awaited are from before it or on the way there: the newest
    // is shown once playback is there, with its clock.
    if (m_awaitingPlace || m_awaitingClock) {
        m_heldPicture = image;
        return;
    }
    m_video->setImage(image);
    m_shownAtPlace = true;
    emit pictureShown();
}

void KSVideoPlayerView::showHeldPicture()
{
    if (!m_heldPicture.isNull())
        showPicture(std::exchange(m_heldPicture, QImage()));
}

void KSVideoPlayerView::pause()
{
    m_wantsPlay = false;
    if (m_backend)
        m_backend->setPaused(true);
}

void KSVideoPlayerView::resume()
{
    if (m_state == PlayState::Failed || m_state == PlayState::Idle)
        return;
    if (m_state == PlayState::Ended) {
        play(m_url, 0);
        return;
    }
    m_wantsPlay = true;
    if (m_backend && shouldRun())
        m_backend->setPaused(false);
}

void KSVideoPlayerView::stop()
{
    m_wantsPlay = false;
    releasePlayer();
    setState(PlayState::Idle);
}

void KSVideoPlayerView::seek(double seconds)
{
    if (!m_relay)
        return;
    seconds = qMax(0.0, seconds);
    if (duration() > 0)
        seconds = qMin(seconds, duration());
    awaitPlace(seconds);
    // The place chosen is the user's, unless going there fails.
    m_shown = seconds;
    // Before the core is made, the place becomes its start.
    if (!m_backend)
        return;
    m_backend->seek(seconds);
    // A place chosen on an ended episode plays on from there.
    if (m_state == PlayState::Ended)
        m_wantsPlay = true;
    if (shouldRun())
        m_backend->setPaused(false);
    if (!m_sliderDragging)
        m_slider->setValue(int(seconds * 1000));
    updateControls();
    showControls();
}

double KSVideoPlayerView::currentTime() const
{
    if (m_state == PlayState::Ended && duration() > 0)
        return duration();
    if (!m_relay)
        return 0.0;
    const double at = m_awaitingPlace || m_awaitingClock ? m_requestedSeconds : m_clock;
    return duration() > 0 ? qBound(0.0, at, duration()) : qMax(0.0, at);
}

double KSVideoPlayerView::duration() const
{
    return m_backend ? m_duration : 0.0;
}

void KSVideoPlayerView::setState(PlayState state)
{
    if (state == m_state)
        return;
    m_state = state;
    updateWaiting();
    updateControls();
    if (state == PlayState::Playing)
        showControls(); // and start the timer that hides them
    else {
        m_hideTimer.stop();
        if (!controlsVisible()) {
            m_controls->show();
            emit controlsVisibleChanged(true);
        }
    }
    emit playStateChanged(state);
}

void KSVideoPlayerView::releasePlayer()
{
    ++m_generation;
    // Handed over to be shut down off the GUI thread, whatever its site is doing.
    delete m_backend;
    m_backend = nullptr;
    // Its requests to the site end now (later in this turn: this may run in its own signal).
    if (m_relay) {
        m_relay->disconnect(this);
        m_relay->deleteLater();
        m_relay = nullptr;
    }
    m_gaps.clear();
    m_gapsTold.clear();
    m_notice->hide();
    m_clock = m_duration = m_requestedSeconds = 0;
    m_awaitingPlace = m_awaitingClock = m_started = m_paused = false;
    m_heldPicture = QImage();
    m_video->setImage(QImage());
    updateWaiting();
    m_slider->setRange(0, 0);
    updateControls();
}

void KSVideoPlayerView::holdPaused(bool hold)
{
    if (!m_backend || !m_wantsPlay)
        return;
    // Pausing for the hold leaves the user's choice as it was.
    m_backend->setPaused(!shouldRun());
}

void KSVideoPlayerView::pageDidAppear()
{
    m_pageAway = false;
    holdPaused(m_inBackground);
}

void KSVideoPlayerView::pageWillDisappear()
{
    m_pageAway = true;
    holdPaused(true);
}

void KSVideoPlayerView::pageDidDisappear()
{
    m_pageAway = true;
    holdPaused(true);
}

void KSVideoPlayerView::updateControls()
{
    const bool playing = m_state == PlayState::Playing || m_state == PlayState::Loading;
    // Drawn again only when they change: this runs with every position.
    const int glyphs = (playing ? 1 : 0) | (isFullScreen() ? 2 : 0);
    if (glyphs != m_glyphs) {
        m_glyphs = glyphs;
        m_playButton->setIcon(barIcon(playing ? Glyph::Pause : Glyph::Play));
        m_fullScreenButton->setIcon(barIcon(isFullScreen() ? Glyph::Window : Glyph::FullScreen));
    }
    const qint64 position = qint64(currentTime() * 1000);
    const qint64 total = qint64(duration() * 1000);
    m_time->setText(clock(position) + QStringLiteral(" / ") + clock(total));
}

bool KSVideoPlayerView::controlsVisible() const
{
    return !m_controls->isHidden();
}

void KSVideoPlayerView::showControls()
{
    if (!controlsVisible()) {
        m_controls->show();
        emit controlsVisibleChanged(true);
    }
    if (m_state == PlayState::Playing)
        m_hideTimer.start();
    else
        m_hideTimer.stop();
}

void KSVideoPlayerView::hideControls()
{
    if (m_sliderDragging) {
        m_hideTimer.start();
        return;
    }
    if (!controlsVisible())
        return;
    m_controls->hide();
    emit controlsVisibleChanged(false);
}

void KSVideoPlayerView::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        m_fullScreenWindow = new QWidget(nullptr, Qt::Window);
        m_fullScreenWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(m_fullScreenWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        m_content->setParent(m_fullScreenWindow);
        layout->addWidget(m_content);
        m_content->show();
        m_fullScreenWindow->installEventFilter(this);
        m_fullScreenWindow->showFullScreen();
    } else {
        QWidget* window = m_fullScreenWindow;
        m_fullScreenWindow = nullptr;
        m_content->setParent(this);
        layout()->addWidget(m_content);
        m_content->show();
        window->removeEventFilter(this);
        window->hide();
        window->deleteLater();
    }
    updateControls();
    showControls();
    emit fullScreenChanged(on);
}

bool KSVideoPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
        showControls();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == m_video)
            setFullScreen(!isFullScreen());
        break;
    case QEvent::KeyPress:
        if (watched == m_fullScreenWindow && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            setFullScreen(false);
            return true;
        }
        break;
    case QEvent::Close:
        if (watched == m_fullScreenWindow) {
            event->ignore();
            setFullScreen(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KSVideoPlayerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (m_state == PlayState::Playing)
            pause();
        else
            resume();
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "KSVideoPlayerView.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSLog.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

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
} // namespace

// Draws the frames itself, inside the window's own drawing: a video widget draws in a native
// window of its own, which a window shown scaled in a frame cannot show.
class KSVideoPlayerView::Picture : public QWidget {
public:
    explicit Picture(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("videoPicture"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            m_frame = frame;
            update();
        });
    }
    QVideoSink* sink() { return &m_sink; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QVideoFrame frame = m_frame;
        if (!frame.isValid()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        QVideoFrame::PaintOptions options;
        options.backgroundColor = Qt::black;
        options.aspectRatioMode = Qt::KeepAspectRatio;
        frame.paint(&painter, rect(), options);
    }

private:
    QVideoSink m_sink;
    QVideoFrame m_frame;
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
    m_video = new Picture(m_content);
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
    m_playButton->setAutoRaise(true);
    m_time = new QLabel(m_controls);
    m_time->setTextFormat(Qt::PlainText);
    m_slider = new QSlider(Qt::Horizontal, m_controls);
    m_fullScreenButton = new QToolButton(m_controls);
    m_fullScreenButton->setAutoRaise(true);
    row->addWidget(m_playButton);
    row->addWidget(m_time);
    row->addWidget(m_slider, 1);
    row->addWidget(m_fullScreenButton);
    grid->addWidget(m_controls, 0, 0, Qt::AlignBottom);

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

    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &KSVideoPlayerView::attachAudio);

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
    if (scheme == u"file")
        return !url.toLocalFile().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QVideoSink* KSVideoPlayerView::videoSink() const
{
    return m_video->sink();
}

QImage KSVideoPlayerView::currentFrame() const
{
    return m_video->sink()->videoFrame().toImage();
}

bool KSVideoPlayerView::play(const QUrl& url, double startSeconds)
{
    releasePlayer();
    m_url = url;
    m_wantsPlay = false;
    if (!isPlayableUrl(url)) {
        qCInfo(lcKSMedia) << "video: refused address" << url.scheme();
        setState(PlayState::Failed);
        emit failed(QStringLiteral("unsupported address"));
        return false;
    }
    m_pendingStartMs = startSeconds > 0 ? qint64(startSeconds * 1000) : 0;
    m_player = new QMediaPlayer(this);
    m_player->setVideoSink(m_video->sink());
    attachAudio();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        if (m_state == PlayState::Failed || m_state == PlayState::Ended)
            return;
        if (s == QMediaPlayer::PlayingState)
            setState(PlayState::Playing);
        else if (s == QMediaPlayer::PausedState)
            setState(PlayState::Paused);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
            if (m_pendingStartMs > 0 && m_player->isSeekable()) {
                m_player->setPosition(m_pendingStartMs);
                m_pendingStartMs = 0;
            }
            break;
        case QMediaPlayer::EndOfMedia:
            m_wantsPlay = false;
            setState(PlayState::Ended);
            break;
        default:
            break;
        }
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_sliderDragging)
            m_slider->setValue(int(ms));
        updateControls();
        emit positionChanged(ms / 1000.0);
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        m_slider->setRange(0, int(ms));
        updateControls();
        emit durationChanged(ms / 1000.0);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        m_wantsPlay = false;
        setState(PlayState::Failed);
        emit failed(text);
    });
    m_slider->setRange(0, 0);
    m_wantsPlay = true;
    setState(PlayState::Loading);
    // The ffmpeg backend opens the source at once and may already have failed here.
    m_player->setSource(url);
    if (m_state == PlayState::Failed)
        return true;
    if (!m_pageAway && !m_inBackground)
        m_player->play();
    showControls();
    return true;
}

void KSVideoPlayerView::pause()
{
    m_wantsPlay = false;
    if (m_player)
        m_player->pause();
}

void KSVideoPlayerView::resume()
{
    if (!m_player || m_state == PlayState::Failed)
        return;
    m_wantsPlay = true;
    if (m_state == PlayState::Ended)
        setState(PlayState::Paused);
    if (!m_pageAway && !m_inBackground)
        m_player->play();
}

void KSVideoPlayerView::stop()
{
    m_wantsPlay = false;
    releasePlayer();
    setState(PlayState::Idle);
}

void KSVideoPlayerView::seek(double seconds)
{
    if (!m_player)
        return;
    const qint64 ms = qint64(qMax(0.0, seconds) * 1000);
    if (m_player->mediaStatus() == QMediaPlayer::LoadingMedia || !m_player->isSeekable())
        m_pendingStartMs = ms; // taken once the media is loaded
    else
        m_player->setPosition(ms);
    showControls();
}

double KSVideoPlayerView::currentTime() const
{
    return m_player ? m_player->position() / 1000.0 : 0.0;
}

double KSVideoPlayerView::duration() const
{
    return m_player ? m_player->duration() / 1000.0 : 0.0;
}

void KSVideoPlayerView::setState(PlayState state)
{
    if (state == m_state)
        return;
    m_state = state;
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

void KSVideoPlayerView::attachAudio()
{
    const bool haveDevice = !QMediaDevices::audioOutputs().isEmpty();
    if (!m_player)
        return;
    if (!haveDevice) {
        // The backend must never be left with an output that has no device behind it.
        if (m_audio) {
            m_player->setAudioOutput(nullptr);
            delete m_audio;
            m_audio = nullptr;
        }
        return;
    }
    if (m_audio)
        return;
    m_audio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), m_player);
    m_player->setAudioOutput(m_audio);
}

void KSVideoPlayerView::releasePlayer()
{
    if (!m_player)
        return;
    QMediaPlayer* old = m_player;
    m_player = nullptr;
    m_audio = nullptr; // a child of the old player
    old->disconnect(this);
    old->stop();
    old->setVideoOutput(static_cast<QObject*>(nullptr));
    old->deleteLater();
    m_pendingStartMs = 0;
    m_slider->setRange(0, 0);
    updateControls();
}

void KSVideoPlayerView::holdPaused(bool hold)
{
    m_held = hold;
    if (!m_player || !m_wantsPlay)
        return;
    if (hold)
        m_player->pause();
    else
        m_player->play(); // pausing for the hold leaves the user's choice as it was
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
    m_playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_fullScreenButton->setIcon(style()->standardIcon(
        isFullScreen() ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    const qint64 position = m_player ? m_player->position() : 0;
    const qint64 total = m_player ? m_player->duration() : 0;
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

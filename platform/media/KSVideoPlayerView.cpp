#include "KSVideoPlayerView.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSDispatch.h"
#include "app/KSLog.h"
#include "media/KSMediaNetwork.h"
#include "media/KSPlaylistRelay.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// A playlist handed to the backend whole takes it about 3 µs a segment on the GUI thread: past
// this size it goes through the relay.
constexpr qsizetype kDirectBytes = 64 * 1024;
// The backend starts a live playlist this many segments before its end: all of them.
constexpr int kLiveStart = 3;
// How far into its segment a picture segment's start may be for the sound to start with the next one.
constexpr double kSoundSlack = 0.1;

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
        emit failed(QStringLiteral("播放失败"));
        return false;
    }
    m_startSeconds = m_requestedSeconds = qMax(0.0, startSeconds);
    m_wantsPlay = true;
    setState(PlayState::Loading);
    if (KSPlaylist::isPlaylistUrl(url)) {
        readPlaylist(url, [this](const KSPlaylist& list, const QUrl& address) {
            if (list.isMaster())
                takeMaster(list);
            else
                takeStream(list, address, false, KSPlaylist());
        });
    } else
        startBackend(m_startSeconds);
    if (m_state != PlayState::Failed)
        showControls();
    return true;
}

void KSVideoPlayerView::readPlaylist(const QUrl& address, Taken then)
{
    m_reading = true;
    const quint64 generation = m_readGeneration;
    QPointer<KSVideoPlayerView> self(this);
    // A playlist of a few megabytes takes about a second to parse.
    auto parse = [self, generation, then = std::move(then)](const QByteArray& text, const QUrl& at) {
        KSDispatch::globalAsync([self, generation, then, text, at] {
            QByteArray bytes = text;
            if (at.isLocalFile()) {
                QFile file(at.toLocalFile());
                if (file.open(QIODevice::ReadOnly))
                    bytes = file.read(KSPlaylist::kMaxBytes + 1);
            }
            const KSPlaylist list
                = bytes.size() <= KSPlaylist::kMaxBytes ? KSPlaylist::parse(bytes, at) : KSPlaylist();
            KSDispatch::mainAsync(self, [self, generation, then, list, at] {
                if (self->m_readGeneration != generation)
                    return;
                self->m_reading = false;
                then(list, at);
            });
        });
    };
    if (address.isLocalFile()) {
        parse(QByteArray(), address);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = m_network->get(request);
    m_listReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > KSPlaylist::kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, parse] {
        reply->deleteLater();
        if (reply != m_listReply)
            return; // replaced or stopped meanwhile
        m_listReply = nullptr;
        parse(reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray(), reply->url());
    });
}

void KSVideoPlayerView::takeMaster(const KSPlaylist& master)
{
    const QUrl sound = master.audio();
    readPlaylist(master.variant(), [this, sound](const KSPlaylist& list, const QUrl& address) {
        if (!sound.isValid() || !list.isComplete()) {
            takeStream(list, address, sound.isValid(), KSPlaylist());
            return;
        }
        readPlaylist(sound, [this, list, address](const KSPlaylist& soundList, const QUrl&) {
            takeStream(list, address, true, soundList);
        });
    });
}

bool KSVideoPlayerView::relayReady()
{
    if (!m_relay)
        m_relay = new KSPlaylistRelay(this);
    return m_relay->isListening();
}

void KSVideoPlayerView::takeStream(
    const KSPlaylist& list, const QUrl& address, bool ownSound, const KSPlaylist& sound)
{
    if (ownSound && list.isComplete() && sound.isComplete() && relayReady()) {
        ownSound = false;
        m_hasSound = true;
    }
    if (list.isComplete() && !ownSound) {
        m_playlist = list;
        m_sound = sound;
        m_playlistUrl = address;
        m_hasPlaylist = true;
        m_slider->setRange(0, int(list.duration() * 1000));
        updateControls();
        emit durationChanged(list.duration());
    } else {
        // A live or unreadable playlist, or a sound of its own that cannot be read: the backend
        // plays what was asked as it comes, without a length.
        qCInfo(lcKSMedia) << "video: playlist without a known length";
    }
    startBackend(m_startSeconds);
}

void KSVideoPlayerView::startBackend(double fromSeconds)
{
    dropBackend();
    m_player = new QMediaPlayer(this);
    attachAudio();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        if (m_state == PlayState::Failed || m_state == PlayState::Ended || m_pauseAtFrame)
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
                m_heldStartMs = m_pendingStartMs;
                m_player->setPosition(m_pendingStartMs);
                m_pendingStartMs = 0;
            }
            break;
        case QMediaPlayer::EndOfMedia:
            m_wantsPlay = false;
            m_pauseAtFrame = false;
            setState(PlayState::Ended);
            break;
        default:
            break;
        }
    });
    // The stream's clock does not start at 0 (1.4 s is common): the time of the first picture
    // (or, without pictures, the first time reported) is where the first segment handed over starts.
    // Each backend draws into a sink of its own, passed on while it is the current one: a picture
    // the one being replaced still sends is not taken for the new place.
    auto* sink = new QVideoSink(m_player);
    m_player->setVideoSink(sink);
    connect(sink, &QVideoSink::videoFrameChanged, this, [this, sink](const QVideoFrame& frame) {
        if (!m_player || m_player->videoSink() != sink)
            return;
        m_video->sink()->setVideoFrame(frame);
        if (frame.isValid() && frame.startTime() >= 0)
            takeStreamStart(frame.startTime() / 1000, true);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (ms > 0)
            takeStreamStart(ms, false);
        const qint64 shown = shownMs(ms);
        if (!m_sliderDragging)
            m_slider->setValue(int(qMin<qint64>(shown, INT_MAX)));
        updateControls();
        emit positionChanged(shown / 1000.0);
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64) {
        if (m_hasPlaylist)
            return; // the playlist's length stands
        const double seconds = duration();
        m_slider->setRange(0, int(seconds * 1000));
        updateControls();
        emit durationChanged(seconds);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        m_wantsPlay = false;
        m_pauseAtFrame = false;
        // The page shows the failure and the way back; a black window of its own would hide both.
        setFullScreen(false);
        setState(PlayState::Failed);
        // The backend says "Could not open file" whatever failed: asking again tells the user why.
        qCInfo(lcKSMedia) << "video: backend failed:" << text;
        const quint64 generation = m_readGeneration;
        KSMediaNetwork::explainFailure(m_url, this, [this, generation](const QString& told) {
            if (m_readGeneration == generation && m_state == PlayState::Failed)
                emit failed(told);
        });
    });
    if (m_hasPlaylist) {
        const int first = m_playlist.segmentAt(fromSeconds);
        const double segmentStart = m_playlist.segmentStart(first);
        m_offsetMs.reset();
        m_offsetFromPicture = false;
        m_pendingStartMs = 0;
        // Segments that can be remuxed go through the relay, their times moved so that the place
        // asked for is zero: the backend's clock follows the sound from zero, a picture stamped
        // later stands still, and the backend cannot seek in them. Others play from the start of
        // the segment that holds the place.
        const bool remux
            = m_playlist.hasPlainSegments() && (!m_hasSound || m_sound.hasPlainSegments()) && relayReady();
        m_startSeconds = remux ? qBound(segmentStart, fromSeconds, m_playlist.duration()) : segmentStart;
        const QByteArray text = m_playlist.from(first);
        if (remux || m_hasSound || (text.size() > kDirectBytes && relayReady())) {
            // The backend opens its source on the GUI thread, reading all of the playlist: it gets
            // the first few segments as a live playlist and reads the rest again on its own thread.
            m_relay->clear();
            const QByteArray videoBase = remux
                ? m_relay->putSegments(QStringLiteral("v"), m_playlist.segmentAddresses(), first,
                    qint64((m_startSeconds - segmentStart) * 1e6))
                : QByteArray();
            const QUrl video = m_relay->put(QStringLiteral("video.m3u8"),
                m_playlist.from(first, -1, videoBase), m_playlist.from(first, kLiveStart, videoBase));
            if (m_hasSound) {
                // The sound from the segment that holds the start; at a segment's start, one that
                // starts a moment after it (their lengths differ by a few milliseconds) is that start.
                const int from
                    = m_sound.segmentAt(m_startSeconds + (m_startSeconds == segmentStart ? kSoundSlack : 0));
                const QByteArray soundBase = remux
                    ? m_relay->putSegments(QStringLiteral("a"), m_sound.segmentAddresses())
                    : QByteArray();
                const QUrl sound = m_relay->put(QStringLiteral("sound.m3u8"),
                    m_sound.from(from, -1, soundBase), m_sound.from(from, kLiveStart, soundBase));
                m_player->setSource(
                    m_relay->put(QStringLiteral("master.m3u8"), KSPlaylist::master(video, sound)));
            } else {
                m_player->setSource(video);
            }
        } else {
            auto* device = new QBuffer(m_player);
            device->setData(text);
            device->open(QIODevice::ReadOnly);
            // The name tells the backend what the text is; the segments' addresses are absolute.
            m_player->setSourceDevice(
                device, m_playlistUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
        }
    } else {
        m_pendingStartMs = fromSeconds > 0 ? qint64(fromSeconds * 1000) : 0;
        m_heldStartMs = 0;
        // The ffmpeg backend opens the source at once and may already have failed here.
        m_player->setSource(m_url);
    }
    if (m_state == PlayState::Failed || !m_player)
        return;
    if ((m_wantsPlay || m_pauseAtFrame) && !m_pageAway && !m_inBackground)
        m_player->play();
}

void KSVideoPlayerView::takeStreamStart(qint64 streamMs, bool picture)
{
    if (!m_hasPlaylist)
        return;
    // The first picture tells where the stream starts; the sound moves the clock before it comes
    // (while the pictures before the start are decoded), so a time reported earlier stands only
    // until then.
    if (!m_offsetMs || (picture && !m_offsetFromPicture)) {
        m_offsetMs = streamMs - qint64(m_startSeconds * 1000);
        m_offsetFromPicture = picture;
        updateControls();
    }
    // With sound the clock moves before the first picture comes: a seek while paused stops at
    // the picture, not at the first time reported.
    if (picture && m_pauseAtFrame) {
        m_pauseAtFrame = false;
        m_player->pause();
    }
}

void KSVideoPlayerView::pause()
{
    m_wantsPlay = false;
    if (m_player)
        m_player->pause();
}

void KSVideoPlayerView::resume()
{
    if (m_state == PlayState::Failed || m_state == PlayState::Idle)
        return;
    m_wantsPlay = true;
    m_pauseAtFrame = false;
    if (m_state == PlayState::Ended)
        setState(PlayState::Paused);
    if (m_player && !m_pageAway && !m_inBackground)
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
    seconds = qMax(0.0, seconds);
    if (duration() > 0)
        seconds = qMin(seconds, duration());
    if (m_reading) {
        m_startSeconds = m_requestedSeconds = seconds; // taken once the playlist is read
        return;
    }
    if (!m_player)
        return;
    if (m_state == PlayState::Ended)
        setState(PlayState::Paused); // play goes on from here, not from the start
    if (m_hasPlaylist) {
        m_pauseAtFrame = !m_wantsPlay;
        m_requestedSeconds = seconds;
        startBackend(seconds);
    } else {
        const qint64 ms = qint64(seconds * 1000);
        if (m_player->mediaStatus() == QMediaPlayer::LoadingMedia || !m_player->isSeekable())
            m_pendingStartMs = ms; // taken once the media is loaded
        else {
            m_heldStartMs = 0;
            m_player->setPosition(ms);
        }
    }
    showControls();
}

qint64 KSVideoPlayerView::shownMs(qint64 backendMs) const
{
    qint64 ms = backendMs;
    // Until it plays, where it was asked to go; then never before the segment it started from
    // (the backend reports 0 until its clock first moves).
    if (m_hasPlaylist)
        ms = !m_offsetMs ? qint64(m_requestedSeconds * 1000)
                         : qMax(backendMs - *m_offsetMs, qint64(m_startSeconds * 1000));
    // A file started at a place may show that place's picture while the backend still reports 0.
    else if (m_heldStartMs > 0 && backendMs == 0)
        ms = m_heldStartMs;
    const qint64 total = qint64(duration() * 1000);
    return total > 0 ? qBound<qint64>(0, ms, total) : qMax<qint64>(0, ms);
}

double KSVideoPlayerView::currentTime() const
{
    if (m_state == PlayState::Ended && duration() > 0)
        return duration();
    if (!m_player)
        return m_reading ? m_requestedSeconds : 0.0;
    return shownMs(m_player->position()) / 1000.0;
}

double KSVideoPlayerView::duration() const
{
    if (m_hasPlaylist)
        return m_playlist.duration();
    // A length the timeline cannot hold is taken as unknown.
    const qint64 ms = m_player ? m_player->duration() : 0;
    return ms > 0 && ms <= qint64(KSPlaylist::kMaxSeconds * 1000) ? ms / 1000.0 : 0.0;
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

void KSVideoPlayerView::dropBackend()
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
}

void KSVideoPlayerView::releasePlayer()
{
    if (QNetworkReply* reply = m_listReply) {
        m_listReply = nullptr;
        reply->abort();
    }
    ++m_readGeneration;
    m_reading = false;
    dropBackend();
    if (m_relay)
        m_relay->clear(); // its texts go, and the segments it was fetching
    m_playlist = KSPlaylist();
    m_hasPlaylist = false;
    m_sound = KSPlaylist();
    m_hasSound = false;
    m_offsetMs.reset();
    m_pauseAtFrame = false;
    m_pendingStartMs = 0;
    m_heldStartMs = 0;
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

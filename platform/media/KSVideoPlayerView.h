#pragma once

#include "media/KSPlaylist.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class KSPlaylistRelay;
class QAudioOutput;
class QLabel;
class QMediaDevices;
class QMediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;
class QSlider;
class QToolButton;
class QVideoSink;

// A video player with its own control layer (play/pause, position, time, full screen). Every
// play() makes a new player; the previous one is stopped and deleted later. Sound is attached only
// while the system has an audio output (without one the media backend crashes), and attached
// later when one appears. Only http, https and file addresses are played. An HLS playlist that has
// its end is read first (off the GUI thread): its segments give the length, and a seek plays it
// again from the time asked for, cut out of the segment that holds it (the backend neither knows
// the length of such a stream nor seeks in it). A master playlist whose sound is a stream of its
// own is played through a master the player writes, naming both streams from that place on.
class KSVideoPlayerView : public QWidget {
    Q_OBJECT
public:
    enum class PlayState { Idle, Loading, Playing, Paused, Ended, Failed };
    Q_ENUM(PlayState)

    static constexpr int kControlsHideMs = 5000;

    explicit KSVideoPlayerView(QWidget* parent = nullptr);
    ~KSVideoPlayerView() override;

    static bool isPlayableUrl(const QUrl& url);

    // Plays the address from startSeconds. A refused address emits failed() and plays nothing
    // (the current video goes on).
    bool play(const QUrl& url, double startSeconds = 0);
    void pause();
    void resume();
    void stop();
    void seek(double seconds);

    PlayState playState() const { return m_state; }
    QUrl url() const { return m_url; }
    double currentTime() const; // seconds, within the length once it is known
    double duration() const; // seconds, 0 while unknown
    bool hasAudioOutput() const { return m_audio != nullptr; }
    QMediaPlayer* player() const { return m_player; }
    QVideoSink* videoSink() const;
    // The picture shown now.
    QImage currentFrame() const;

    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreenWindow != nullptr; }
    bool controlsVisible() const;
    void showControls(); // and hides them again after the hide interval while playing
    void setControlsHideInterval(int ms) { m_hideTimer.setInterval(ms); } // kControlsHideMs by default

    // The page's visibility: held paused while the page is away, resumed when it is back.
    void pageDidAppear();
    void pageWillDisappear();
    void pageDidDisappear();

signals:
    void playStateChanged(KSVideoPlayerView::PlayState state);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void failed(const QString& error); // for the user: what failed when known, else "播放失败"
    void fullScreenChanged(bool on);
    void controlsVisibleChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setState(PlayState state);
    void attachAudio();
    void releasePlayer();
    void updateControls();
    void hideControls();
    void holdPaused(bool hold);
    using Taken = std::function<void(const KSPlaylist& list, const QUrl& address)>;
    // Reads and parses a playlist off the GUI thread; `then` runs on it unless a new play came.
    void readPlaylist(const QUrl& address, Taken then);
    void takeMaster(const KSPlaylist& master);
    // A stream's playlist, and its sound's when the sound is a stream of its own.
    void takeStream(const KSPlaylist& list, const QUrl& address, bool ownSound, const KSPlaylist& sound);
    bool relayReady(); // made when first needed
    void startBackend(double fromSeconds);
    void dropBackend();
    qint64 shownMs(qint64 backendMs) const;
    void takeStreamStart(qint64 streamMs, bool picture);

    class Picture;
    QWidget* m_content = nullptr; // video and controls; moves to a window of its own in full screen
    Picture* m_video = nullptr;
    QWidget* m_controls = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_fullScreenButton = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
    QWidget* m_fullScreenWindow = nullptr;
    QTimer m_hideTimer;

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QMediaDevices* m_devices = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_listReply;
    quint64 m_readGeneration = 0; // a play drops what earlier ones were still reading
    bool m_reading = false;
    QUrl m_url;
    qint64 m_pendingStartMs = 0;
    qint64 m_heldStartMs = 0; // a file's start place, shown until the backend reports its own
    // A playlist with its end: what the backend plays starts at m_startSeconds, and its clock
    // runs m_offsetMs ahead of the stream's own time (known from the first position it reports;
    // behind it, for segments remuxed to start at zero).
    KSPlaylist m_playlist;
    QUrl m_playlistUrl;
    bool m_hasPlaylist = false;
    KSPlaylist m_sound; // the sound's own playlist, when it has one
    bool m_hasSound = false;
    KSPlaylistRelay* m_relay = nullptr;
    double m_startSeconds = 0;
    double m_requestedSeconds = 0; // the place asked for, shown until playback gets there
    std::optional<qint64> m_offsetMs;
    bool m_offsetFromPicture = false;
    bool m_pauseAtFrame = false; // a seek while paused plays until it shows the new place
    PlayState m_state = PlayState::Idle;
    bool m_wantsPlay = false; // the user's intent, kept while held paused
    bool m_held = false;
    bool m_inBackground = false;
    bool m_pageAway = false;
    bool m_sliderDragging = false;
    int m_glyphs = -1; // the icons shown on the bar
};

#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <climits>

class KSMediaRelaySession;
class KSMpvPlayer;
class QLabel;
class QSlider;
class QToolButton;

// A video player with its own control layer (play/pause, position, time, full screen). Every
// play() makes a new player core (libmpv), which fetches, demuxes, decodes and plays sound on
// threads of its own; the previous one is handed over to be shut down off the GUI thread. Only
// http and https addresses are played; a site's request headers go with every request of the
// next play. While playback waits for data a sign turns in the middle of the picture; waiting
// the network time-out with no data coming fails the play.
class KSVideoPlayerView : public QWidget {
    Q_OBJECT
public:
    enum class PlayState { Idle, Loading, Playing, Paused, Ended, Failed };
    Q_ENUM(PlayState)

    static constexpr int kControlsHideMs = 5000;
    static constexpr int kNoticeMs = 5000; // how long the picture tells a stretch skipped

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
    // The place last shown playing since play(), or chosen by seek() (the length once played to
    // the end); below 0 while nothing was: a start or seek that failed or ended at once is no
    // place of the user's.
    double shownTime() const { return m_shown; }
    double duration() const; // seconds, 0 while unknown
    // Whether sound goes to an audio output, and whether what plays has sound.
    bool hasAudioOutput() const;
    bool hasSound() const;
    // Whether a player core is made for the current play.
    bool hasPlayer() const { return m_backend != nullptr; }
    // Whether a play is under way (its core may still be waiting for the site's list).
    bool isOpen() const { return m_relay != nullptr; }
    // The picture shown now.
    QImage currentFrame() const;
    // Whether the sign that playback waits for data shows.
    bool isWaiting() const;
    // What the picture tells for a while (a stretch skipped); empty when nothing.
    QString notice() const;
    // The headers (Referer, User-Agent, Cookie, …) every request of the next play carries.
    void setRequestHeaders(const QList<QPair<QByteArray, QByteArray>>& headers) { m_headers = headers; }
    // The longest length the timeline holds (milliseconds in an int); a longer one is unknown.
    static constexpr double kMaxSeconds = INT_MAX / 1000;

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
    void pictureShown(); // a new picture is drawn
    void waitingChanged(bool waiting);
    // A stretch the site did not give was skipped (told on the picture, see notice()).
    void skipped(double from, double to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setState(PlayState state);
    void releasePlayer();
    void startPlayer();
    void reopenAt(double seconds);
    void awaitPlace(double seconds);
    void takeGap(double from, double to);
    bool skipGap();
    void tellSkipped(double from, double to);
    void updateControls();
    void hideControls();
    void holdPaused(bool hold);
    void takeTime(double seconds);
    void takeDuration(double seconds);
    void takePaused(bool paused);
    void takeRestart();
    void takeEnd(bool atEnd);
    void takeFailure();
    void takeTimeout();
    void updateWaiting();
    void showPicture(const QImage& image);
    void showHeldPicture();
    bool shouldRun() const { return m_wantsPlay && !m_pageAway && !m_inBackground; }

    class Picture;
    QWidget* m_content = nullptr; // video and controls; moves to a window of its own in full screen
    Picture* m_video = nullptr;
    QWidget* m_controls = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_fullScreenButton = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
    class Notice;
    Notice* m_notice = nullptr;
    QTimer m_noticeTimer;
    QWidget* m_fullScreenWindow = nullptr;
    QTimer m_hideTimer;

    KSMediaRelaySession* m_relay = nullptr; // between the core and the site
    KSMpvPlayer* m_backend = nullptr;
    quint64 m_generation = 0; // what an earlier play's core tells late is not taken
    QList<QPair<double, double>> m_gaps; // stretches of the list the site does not give
    QList<QPair<double, double>> m_gapsTold; // those the user has been told were skipped
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QUrl m_url;
    double m_clock = 0; // the player's clock
    double m_duration = 0;
    // The place asked for, told until playback is there and its clock has been read there.
    double m_requestedSeconds = 0;
    bool m_awaitingPlace = false; // asked, playback not yet there
    bool m_awaitingClock = false; // there, its clock not yet read
    bool m_started = false; // played from its first place
    bool m_shownAtPlace = false; // a picture shown since the place was asked
    double m_landedAt = -1; // the clock first read there
    double m_shown = -1; // see shownTime()
    double m_shownBeforePlace = -1; // as it was when the place was asked
    bool m_paused = false; // the core's own pause
    QImage m_heldPicture; // the newest picture while the place is awaited, shown with its clock
    PlayState m_state = PlayState::Idle;
    bool m_wantsPlay = false; // the user's intent, kept while held paused
    bool m_inBackground = false;
    bool m_pageAway = false;
    bool m_sliderDragging = false;
    int m_glyphs = -1; // the icons shown on the bar
};

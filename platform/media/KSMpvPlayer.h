#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

struct mpv_handle;
struct mpv_node;

// One libmpv player core for one address. Its network, demuxing, decoding and sound run on mpv's
// threads and its pictures are drawn on a thread of its own; the GUI thread only sends commands,
// which return at once, and takes events and pictures as they come. The core itself is made and
// started on a thread of its own too: commands given before it is there are sent once it is.
// Deleting it hands the core to that thread to be shut down there: a hung site never holds the
// caller.
class KSMpvPlayer : public QObject {
    Q_OBJECT
public:
    // Starts playing at once (paused when told) from startSeconds.
    // A stream whose clock starts at timelineBase (set so by the relay) is told and sought in
    // seconds from there.
    // Sought only within what it has read (readSeeksOnly): the address is a list that begins at
    // startSeconds' segment; the core is held paused until it has read that place, then sought
    // there. A seek outside what it has read asks for a new core there (reopenNeeded).
    KSMpvPlayer(const QUrl& url, double startSeconds, bool paused, QObject* parent, double timelineBase = 0,
        bool readSeeksOnly = false);
    ~KSMpvPlayer() override;

    // False once the core could not be made (failed() tells it).
    bool isValid() const { return !m_broken; }
    void setPaused(bool paused);
    void seek(double seconds);
    // Pictures are drawn at this size (device pixels).
    void setPictureSize(const QSize& size);
    bool hasAudioOutput() const { return m_audioOutput; }
    bool hasSound() const { return m_sound; }
    // Playback waits for data: opening, seeking, or its read-ahead ran dry.
    bool isWaiting() const { return m_waiting; }

    // Cores not yet shut down, this one's included until its shutdown has ended.
    static int liveCores();
    // Waits up to the time for every core handed over to be shut down (the application's exit).
    static bool waitForShutdowns(int timeoutMs);

signals:
    void loaded(); // the file is open: its length and tracks are known
    // Playback goes on from a new place (the start, or a seek); a timeChanged read there follows.
    void restarted();
    // In order with the other signals: a time told after restarted() was read after it.
    void timeChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void endReached(bool atEnd);
    void soundChanged();
    void failed(const QString& detail);
    void picture(const QImage& image);
    void waitingChanged(bool waiting);
    // It has waited the network time-out and no data came meanwhile.
    void timedOut();
    // A seek outside what the core has read, where it is sought only within that: a new core is
    // to be opened at the place.
    void reopenNeeded(double seconds);

private:
    struct Shared;
    class Renderer;
    static void makeCore(std::shared_ptr<Shared> shared, bool paused, double base, const QByteArray& proxy);
    void takeCore();
    void coreFailed();
    void drainEvents();
    // Runs now, or once the core is there.
    void send(std::function<void()> work);
    void command(const QList<QByteArray>& args);
    void updateWaiting();
    void heardData();
    void load();
    bool openAgainAtStart();
    void askTime();
    void askReadRanges();
    void takeReadRanges(const mpv_node* state);

    mpv_handle* m_mpv = nullptr;
    std::shared_ptr<Shared> m_shared;
    Renderer* m_renderer = nullptr; // deletes itself once the core is shut down
    std::vector<std::function<void()>> m_unsent; // given before the core was there
    QSize m_pictureSize;
    bool m_broken = false;
    QUrl m_url;
    double m_start = 0;
    double m_base = 0;
    // The start is made by a seek once the stream is open: a fragmented MP4 stream ends at once
    // when opened at a place.
    bool m_seekAfterLoad = false;
    bool m_loaded = false;
    bool m_restarted = false;
    bool m_timeAsked = false; // a reading of the clock is on its way
    bool m_timeChangedSinceAsked = false;
    double m_duration = 0;
    bool m_seekable = false;
    bool m_audioOutput = false;
    bool m_sound = false;
    // What tells whether playback waits for data, as mpv last told it.
    bool m_pausedNow = false;
    bool m_pausedForCache = false;
    bool m_seeking = false;
    bool m_coreIdle = true;
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_waiting = false;
    double m_cacheEnd = -1; // where the read-ahead ends
    // The core's log lines written in the current second, and those left out.
    qint64 m_logSecond = 0;
    int m_logTold = 0;
    int m_logUntold = 0;
    // Sought only within what it has read: held paused until the start is read, and a seek waiting
    // to know whether its place is read (the core's own seconds; below 0 when none).
    bool m_readSeeksOnly = false;
    bool m_holding = false;
    bool m_wantsPaused = false;
    double m_seekWaiting = -1;
    bool m_rangesAsked = false;
    bool m_rangesChangedSinceAsked = false;
    QTimer m_silence; // the network time-out while waiting, from the last data
};

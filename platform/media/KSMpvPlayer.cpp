#include "media/KSMpvPlayer.h"

#include "app/KSLog.h"
#include "app/KSMemoryPolicy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <mpv/client.h>
#include <mpv/render.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The demuxer's read-ahead and what it keeps behind for seeking back: an endless or huge segment
// costs no more than this.
constexpr const char* kReadAhead = "48MiB";
constexpr const char* kKeptBehind = "16MiB";
// Silence on a connection after which a read fails (and a segment is skipped), as other requests;
// waiting that long for data with none coming is a failure.
constexpr int kNetworkTimeoutSeconds = 15;
// What every request of the application says unless the source names its own.
constexpr const char* kUserAgent = "Mozilla/5.0";
// Events taken in one turn of the GUI thread's loop, and the core's log lines written a second: a
// stream whose decoder complains of every picture writes thousands.
constexpr int kEventsPerTurn = 64;
constexpr int kLogLinesPerSecond = 20;

// Cores whose shutdown has not ended, for the application's exit to wait on.
struct Shutdowns {
    std::mutex lock;
    std::condition_variable done;
    int live = 0;
};
Shutdowns& shutdowns()
{
    static Shutdowns* s = new Shutdowns; // outlives every static that may end a core
    return *s;
}

// A core's shutdown has ended.
void endCore()
{
    std::lock_guard<std::mutex> guard(shutdowns().lock);
    --shutdowns().live;
    shutdowns().done.notify_all();
}

enum Observed : uint64_t {
    TimePos = 1,
    Duration,
    Pause,
    EofReached,
    CurrentAo,
    AudioCodec,
    Seekable,
    PausedForCache,
    Seeking,
    CoreIdle,
    CacheTime,
    CacheState,
};

} // namespace

// What mpv's threads reach of the player: the receiver of their posts, cleared when it goes, and
// the core made for it until it takes it.
struct KSMpvPlayer::Shared {
    std::mutex lock;
    QObject* receiver = nullptr;
    mpv_handle* core = nullptr;
    Renderer* renderer = nullptr;
    bool drainPosted = false;
    QImage frame;
    bool framePosted = false;

    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
    }
};

// Draws the core's pictures on a thread of its own (the render call waits for each picture's
// time), and on its end frees the render context and shuts the core down there.
class KSMpvPlayer::Renderer {
public:
    Renderer(mpv_handle* mpv, mpv_render_context* context, std::shared_ptr<Shared> shared)
        : m_mpv(mpv)
        , m_context(context)
        , m_shared(std::move(shared))
    {
        mpv_render_context_set_update_callback(m_context, &Renderer::wake, this);
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    void setSize(const QSize& size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (size == m_size)
            return;
        m_size = size;
        m_pending = true; // drawn again at the new size, also while paused
        m_wake.notify_one();
    }

    // The thread frees the context, shuts the core down and deletes this.
    void finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        m_wake.notify_one();
    }

private:
    static void wake(void* self)
    {
        auto* renderer = static_cast<Renderer*>(self);
        std::lock_guard<std::mutex> guard(renderer->m_lock);
        renderer->m_pending = true;
        renderer->m_wake.notify_one();
    }

    void run()
    {
        // As long as the core lives: its threads end by the dozen with each play, each seek.
        KSMemoryPolicy::HeapRelease release;
        for (;;) {
            QSize size;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return m_pending || m_quit; });
                if (m_quit)
                    break;
                m_pending = false;
                size = m_size;
            }
            const bool frame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
            if (frame || (m_drawnOnce && size != m_drawnSize))
                draw(size);
        }
        mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
        mpv_render_context_free(m_context);
        mpv_terminate_destroy(m_mpv);
        // The core's threads each took a heap of their own, which glibc keeps for the next
        // thread: what they freed goes back to the system, or every play leaves megabytes behind.
        malloc_trim(0);
        endCore();
        delete this;
    }

    void draw(const QSize& wanted)
    {
        const QSize size = wanted.isEmpty() ? QSize(320, 240) : wanted;
        QImage image(size, QImage::Format_RGBX8888);
        if (image.isNull())
            return;
        int side[2] = { size.width(), size.height() };
        size_t stride = size_t(image.bytesPerLine());
        char format[] = "rgb0";
        mpv_render_param params[] = { { MPV_RENDER_PARAM_SW_SIZE, side },
            { MPV_RENDER_PARAM_SW_FORMAT, format }, { MPV_RENDER_PARAM_SW_STRIDE, &stride },
            { MPV_RENDER_PARAM_SW_POINTER, image.bits() }, { MPV_RENDER_PARAM_INVALID, nullptr } };
        if (mpv_render_context_render(m_context, params) < 0)
            return;
        m_drawnSize = size;
        m_drawnOnce = true;
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->frame = image;
        if (!m_shared->receiver || m_shared->framePosted)
            return; // the one posted takes the newest picture
        m_shared->framePosted = true;
        auto* receiver = static_cast<KSMpvPlayer*>(m_shared->receiver);
        m_shared->post([receiver] {
            QImage taken;
            {
                std::lock_guard<std::mutex> inner(receiver->m_shared->lock);
                receiver->m_shared->framePosted = false;
                taken = std::move(receiver->m_shared->frame);
                receiver->m_shared->frame = QImage();
            }
            if (!taken.isNull())
                emit receiver->picture(taken);
        });
    }

    mpv_handle* m_mpv;
    mpv_render_context* m_context;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    QSize m_size;
    QSize m_drawnSize;
    bool m_drawnOnce = false;
    bool m_pending = false;
    bool m_quit = false;
};

KSMpvPlayer::KSMpvPlayer(const QUrl& url, double startSeconds, bool paused, QObject* parent,
    double timelineBase, bool readSeeksOnly)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_url(url)
    , m_start(startSeconds)
    , m_base(qMax(0.0, timelineBase))
    , m_pausedNow(paused)
    , m_readSeeksOnly(readSeeksOnly)
    , m_holding(readSeeksOnly && startSeconds > 0)
    , m_wantsPaused(paused)
{
    // libmpv reads numbers in the C locale only, and refuses to make a core in another.
    std::setlocale(LC_NUMERIC, "C");
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        // mpv hands FFmpeg's log to its first core only, and to the terminal after that one ends.
        av_log_set_level(AV_LOG_ERROR);
        // Cores still shutting down when the application ends are let finish first.
        qAddPostRoutine([] {
            if (!waitForShutdowns(5000))
                qCWarning(lcKSMedia) << "video: a player core did not shut down in time";
        });
    });
    m_silence.setSingleShot(true);
    m_silence.setInterval(kNetworkTimeoutSeconds * 1000);
    connect(&m_silence, &QTimer::timeout, this, &KSMpvPlayer::timedOut);

    m_shared->receiver = this;
    {
        std::lock_guard<std::mutex> guard(shutdowns().lock);
        ++shutdowns().live;
    }
    // Making and starting a core took 20 to 120 ms of the caller's thread on a busy machine.
    // The relay on this machine is asked directly, whatever proxy the environment names for the
    // rest (it asks the site by the program's own proxy rule).
    const QByteArray proxy
        = url.host() == u"127.0.0.1" ? "http://127.0.0.1:" + QByteArray::number(url.port(80)) : QByteArray();
    // Held at its start (without a sound) until the place is read.
    std::thread([shared = m_shared, paused = paused || m_holding, base = m_base, proxy] {
        makeCore(shared, paused, base, proxy);
    }).detach();

    // A playlist is opened at its start and then sought: with FFmpeg's HLS reader a fragmented
    // MP4 stream opened at a place ends at once.
    const QString path = url.path().toLower();
    m_seekAfterLoad
        = !m_readSeeksOnly && startSeconds > 0 && (path.endsWith(u".m3u8") || path.endsWith(u".m3u"));
    load();
    updateWaiting();
}

void KSMpvPlayer::makeCore(std::shared_ptr<Shared> shared, bool paused, double base, const QByteArray& proxy)
{
    const auto giveUp = [&shared](mpv_handle* mpv, const char* why) {
        qCWarning(lcKSMedia) << "video:" << why;
        if (mpv)
            mpv_terminate_destroy(mpv);
        endCore();
        std::lock_guard<std::mutex> guard(shared->lock);
        if (auto* receiver = static_cast<KSMpvPlayer*>(shared->receiver))
            shared->post([receiver] { receiver->coreFailed(); });
    };
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return giveUp(nullptr, "no player core");
    const auto option = [mpv](const char* name, const QByteArray& value) {
        if (mpv_set_option_string(mpv, name, value.constData()) < 0)
            qCInfo(lcKSMedia) << "video: option not taken" << name;
    };
    option("config", "no");
    option("terminal", "no");
    option("input-default-bindings", "no");
    option("input-vo-keyboard", "no");
    // None of mpv's own scripts is used: each would cost a thread of its own. Those built in are
    // loaded by options of their own, not by load-scripts.
    for (const char* script :
        { "load-scripts", "ytdl", "osc", "load-stats-overlay", "load-osd-console", "load-auto-profiles" })
        option(script, "no");
    option("vo", "libmpv");
    option("hwdec", "no");
    option("keep-open", "yes"); // the last picture stays at the end, and a seek plays on from there
    option("idle", "yes");
    // PulseAudio first: it is there on PipeWire desktops too, and tried first it spares the
    // PipeWire client's complaints where no PipeWire runs.
    option("ao", "pulse,pipewire,alsa,");
    option("audio-client-name", "Kestrelle");
    option("audio-display", "no");
    option("sub-auto", "no");
    option("demuxer-max-bytes", kReadAhead);
    option("demuxer-max-back-bytes", kKeptBehind);
    option("network-timeout", QByteArray::number(kNetworkTimeoutSeconds));
    option("pause", paused ? "yes" : "no");
    // The relay sets the stream's clock to the list's: the core keeps it as it is.
    if (base > 0)
        option("rebase-start-time", "no");
    if (!proxy.isEmpty())
        option("http-proxy", proxy);

    // The relay asks the site with the source's headers; the core asks only the relay.
    option("user-agent", kUserAgent);

    if (mpv_initialize(mpv) < 0)
        return giveUp(mpv, "the player core did not start");
    mpv_request_log_messages(mpv, "warn");
    // Told only that the clock moved: observed values come after every queued event, so one read
    // before a seek could arrive after its restart. The clock is read with a request, whose
    // answer keeps its place among the events.
    mpv_observe_property(mpv, TimePos, "time-pos", MPV_FORMAT_NONE);
    mpv_observe_property(mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, CurrentAo, "current-ao", MPV_FORMAT_STRING);
    mpv_observe_property(mpv, AudioCodec, "audio-codec-name", MPV_FORMAT_STRING);
    mpv_observe_property(mpv, Seekable, "seekable", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, Seeking, "seeking", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, CoreIdle, "core-idle", MPV_FORMAT_FLAG);
    // Where the read-ahead ends moves with every packet read: data is coming.
    mpv_observe_property(mpv, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);

    char software[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[]
        = { { MPV_RENDER_PARAM_API_TYPE, software }, { MPV_RENDER_PARAM_INVALID, nullptr } };
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, mpv, params) < 0)
        return giveUp(mpv, "no picture renderer");
    mpv_set_wakeup_callback(
        mpv,
        [](void* data) {
            auto* shared = static_cast<Shared*>(data);
            std::lock_guard<std::mutex> guard(shared->lock);
            if (!shared->receiver || shared->drainPosted)
                return;
            shared->drainPosted = true;
            auto* receiver = static_cast<KSMpvPlayer*>(shared->receiver);
            shared->post([receiver] { receiver->drainEvents(); });
        },
        shared.get());
    auto* renderer = new Renderer(mpv, context, shared);

    std::lock_guard<std::mutex> guard(shared->lock);
    auto* receiver = static_cast<KSMpvPlayer*>(shared->receiver);
    if (!receiver) {
        // The player went meanwhile: the core is shut down at once, here and on the renderer's.
        renderer->finish();
        return;
    }
    // Kept here until taken: a player deleted before it takes it hands it on to be shut down.
    shared->core = mpv;
    shared->renderer = renderer;
    shared->post([receiver] { receiver->takeCore(); });
}

void KSMpvPlayer::takeCore()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_mpv = std::exchange(m_shared->core, nullptr);
        m_renderer = std::exchange(m_shared->renderer, nullptr);
    }
    if (!m_mpv)
        return;
    if (m_pictureSize.isValid())
        m_renderer->setSize(m_pictureSize);
    for (const auto& work : std::exchange(m_unsent, {}))
        work();
    drainEvents();
}

void KSMpvPlayer::coreFailed()
{
    m_broken = true;
    m_failed = true;
    m_unsent.clear();
    updateWaiting();
    emit failed(QStringLiteral("no player core"));
}

KSMpvPlayer::~KSMpvPlayer()
{
    mpv_handle* mpv = m_mpv;
    Renderer* renderer = m_renderer;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->receiver = nullptr;
        if (!mpv) {
            mpv = std::exchange(m_shared->core, nullptr);
            renderer = std::exchange(m_shared->renderer, nullptr);
        }
    }
    if (!mpv)
        return; // not made yet (its maker shuts it down) or never made
    // From here on nothing of mpv's reaches this object; the core ends on the renderer's thread.
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    const char* stop[] = { "stop", nullptr };
    mpv_command_async(mpv, 0, stop);
    renderer->finish();
}

int KSMpvPlayer::liveCores()
{
    std::lock_guard<std::mutex> guard(shutdowns().lock);
    return shutdowns().live;
}

bool KSMpvPlayer::waitForShutdowns(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(shutdowns().lock);
    return shutdowns().done.wait_for(
        guard, std::chrono::milliseconds(timeoutMs), [] { return shutdowns().live == 0; });
}

void KSMpvPlayer::load()
{
    // Local files by their path: mpv takes an address's scheme as a protocol of its own.
    const QByteArray target
        = m_url.isLocalFile() ? QFile::encodeName(m_url.toLocalFile()) : m_url.toEncoded();
    QList<QByteArray> args { "loadfile", target, "replace" };
    if (m_start > 0 && !m_seekAfterLoad && !m_readSeeksOnly)
        args << "start=" + QByteArray::number(m_start + m_base, 'f', 3);
    command(args);
}

void KSMpvPlayer::send(std::function<void()> work)
{
    if (m_mpv)
        work();
    else if (!m_broken)
        m_unsent.push_back(std::move(work));
}

void KSMpvPlayer::command(const QList<QByteArray>& args)
{
    send([this, args] {
        std::vector<const char*> list;
        for (const QByteArray& arg : args)
            list.push_back(arg.constData());
        list.push_back(nullptr);
        mpv_command_async(m_mpv, 0, list.data());
    });
}

void KSMpvPlayer::setPaused(bool paused)
{
    m_wantsPaused = paused;
    // Held at the start, it plays (or not) once it is there.
    if (m_holding)
        return;
    send([this, paused] {
        int flag = paused ? 1 : 0;
        mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    });
}

bool KSMpvPlayer::openAgainAtStart()
{
    if (m_restarted || m_start <= 0 || m_seekAfterLoad || m_readSeeksOnly)
        return false;
    // Opened at a place, the stream ended before it played: open it at its start, then seek.
    qCInfo(lcKSMedia) << "video: the stream ended at its start place; opened again";
    m_seekAfterLoad = true;
    m_loaded = false;
    load();
    return true;
}

void KSMpvPlayer::seek(double seconds)
{
    seconds = qMax(0.0, seconds);
    if (m_readSeeksOnly) {
        // Made by the core only where it has read; else by a new core (see takeReadRanges). Still
        // held at its start, it has read nothing of use for another place.
        if (m_holding) {
            m_holding = false;
            emit reopenNeeded(seconds);
            return;
        }
        m_seekWaiting = seconds;
        updateWaiting();
        askReadRanges();
        return;
    }
    if (!m_loaded) {
        // A seek is refused before the file is open: it becomes the start.
        m_start = seconds;
        m_seekAfterLoad = true;
        return;
    }
    command({ "seek", QByteArray::number(seconds + m_base, 'f', 3), "absolute+exact" });
}

void KSMpvPlayer::askReadRanges()
{
    if (!m_mpv || !m_loaded || (!m_holding && m_seekWaiting < 0))
        return;
    if (m_rangesAsked) {
        m_rangesChangedSinceAsked = true;
        return;
    }
    m_rangesAsked = mpv_get_property_async(m_mpv, CacheState, "demuxer-cache-state", MPV_FORMAT_NODE) >= 0;
}

namespace {

const mpv_node* member(const mpv_node* map, const char* key)
{
    if (!map || map->format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map->u.list->num; ++i) {
        if (qstrcmp(map->u.list->keys[i], key) == 0)
            return &map->u.list->values[i];
    }
    return nullptr;
}

}

void KSMpvPlayer::takeReadRanges(const mpv_node* state)
{
    // The stretches the core can seek in without reading anew, in its own seconds.
    QList<QPair<double, double>> ranges;
    const mpv_node* list = member(state, "seekable-ranges");
    for (int i = 0; list && list->format == MPV_FORMAT_NODE_ARRAY && i < list->u.list->num; ++i) {
        const mpv_node* from = member(&list->u.list->values[i], "start");
        const mpv_node* to = member(&list->u.list->values[i], "end");
        if (from && to && from->format == MPV_FORMAT_DOUBLE && to->format == MPV_FORMAT_DOUBLE)
            ranges.append({ from->u.double_, to->u.double_ });
    }
    const mpv_node* eof = member(state, "eof");
    const bool readToEnd = eof && eof->format == MPV_FORMAT_FLAG && eof->u.flag;
    qCDebug(lcKSMedia) << "video: read" << ranges << "to the end" << readToEnd << "holding at"
                       << (m_holding ? m_start + m_base : -1.0) << "seek waiting at" << m_seekWaiting;
    const auto read = [&ranges](double at) {
        return std::any_of(ranges.begin(), ranges.end(),
            [at](const QPair<double, double>& range) { return range.first <= at && at <= range.second; });
    };
    const auto readPast = [&ranges](double at) {
        return std::any_of(ranges.begin(), ranges.end(),
            [at](const QPair<double, double>& range) { return range.first > at; });
    };
    if (m_holding) {
        const double at = m_start + m_base;
        if (read(at) || readToEnd) {
            m_holding = false;
            command({ "seek", QByteArray::number(at, 'f', 3), "absolute+exact" });
            // Its pause was kept from the player till now: told as it is, changed or not.
            const bool unchanged = m_wantsPaused == m_pausedNow;
            setPaused(m_wantsPaused);
            if (unchanged)
                emit pausedChanged(m_pausedNow);
        } else if (readPast(at)) {
            // Before where this core's list begins.
            m_holding = false;
            emit reopenNeeded(m_start);
            return;
        }
    } else if (m_seekWaiting >= 0) {
        const double at = std::exchange(m_seekWaiting, -1.0) + m_base;
        if (read(at)) {
            command({ "seek", QByteArray::number(at, 'f', 3), "absolute+exact" });
        } else {
            emit reopenNeeded(at - m_base);
            return;
        }
    }
    updateWaiting();
}

void KSMpvPlayer::askTime()
{
    if (!m_mpv)
        return;
    if (m_timeAsked) {
        m_timeChangedSinceAsked = true;
        return;
    }
    m_timeAsked = mpv_get_property_async(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE) >= 0;
}

void KSMpvPlayer::setPictureSize(const QSize& size)
{
    m_pictureSize = size;
    if (m_renderer)
        m_renderer->setSize(size);
}

void KSMpvPlayer::updateWaiting()
{
    // Paused by the user it waits for nothing, unless a seek is on its way.
    const bool waiting = !m_failed && !m_atEnd
        && (m_holding || m_seekWaiting >= 0 || m_seeking
            || (!m_pausedNow && (m_pausedForCache || m_coreIdle)));
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        m_silence.start();
    else
        m_silence.stop();
    emit waitingChanged(waiting);
}

void KSMpvPlayer::heardData()
{
    if (m_waiting)
        m_silence.start();
}

void KSMpvPlayer::drainEvents()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->drainPosted = false;
    }
    // Signals below may delete this object: stop once it is gone.
    QPointer<KSMpvPlayer> self(this);
    for (int taken = 0; self && m_mpv; ++taken) {
        if (taken == kEventsPerTurn) {
            // The rest in a later turn: the window is drawn and answers meanwhile.
            std::lock_guard<std::mutex> guard(m_shared->lock);
            if (!std::exchange(m_shared->drainPosted, true))
                m_shared->post([this] { drainEvents(); });
            break;
        }
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            const bool has = property->format != MPV_FORMAT_NONE && property->data;
            switch (event->reply_userdata) {
            case TimePos:
                // Held at its start, the clock is not yet the place's.
                if (!m_holding)
                    askTime();
                break;
            case Duration:
                m_duration = has ? *static_cast<double*>(property->data) : 0.0;
                emit durationChanged(m_seekable ? m_duration : 0.0);
                break;
            case Seekable:
                // A stream that cannot be sought (a live one) has no length to show: what mpv gives
                // is what its list holds now.
                m_seekable = has && *static_cast<int*>(property->data) != 0;
                emit durationChanged(m_seekable ? m_duration : 0.0);
                break;
            case Pause:
                if (!has)
                    break;
                m_pausedNow = *static_cast<int*>(property->data) != 0;
                updateWaiting();
                // Held paused at the start is no pause of the user's.
                if (self && !m_holding)
                    emit pausedChanged(m_pausedNow);
                break;
            case EofReached: {
                const bool atEnd = has && *static_cast<int*>(property->data) != 0;
                if (atEnd && openAgainAtStart())
                    break;
                m_atEnd = atEnd;
                updateWaiting();
                if (self)
                    emit endReached(atEnd);
                break;
            }
            case PausedForCache:
                m_pausedForCache = has && *static_cast<int*>(property->data) != 0;
                updateWaiting();
                break;
            case Seeking:
                m_seeking = has && *static_cast<int*>(property->data) != 0;
                updateWaiting();
                break;
            case CoreIdle:
                m_coreIdle = !has || *static_cast<int*>(property->data) != 0;
                updateWaiting();
                break;
            case CacheTime:
                // Told again and again with the same value while nothing comes.
                if (has && *static_cast<double*>(property->data) != m_cacheEnd) {
                    m_cacheEnd = *static_cast<double*>(property->data);
                    heardData();
                    askReadRanges();
                }
                break;
            case CurrentAo:
                m_audioOutput = has;
                emit soundChanged();
                break;
            case AudioCodec:
                m_sound = has;
                emit soundChanged();
                break;
            default:
                break;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            if (m_seekAfterLoad)
                seek(m_start);
            askReadRanges();
            emit loaded();
            break;
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            if (event->reply_userdata == CacheState) {
                m_rangesAsked = false;
                const auto* property = static_cast<mpv_event_property*>(event->data);
                if (event->error >= 0 && property->format == MPV_FORMAT_NODE && property->data)
                    takeReadRanges(static_cast<const mpv_node*>(property->data));
                if (self && std::exchange(m_rangesChangedSinceAsked, false))
                    askReadRanges();
                break;
            }
            if (event->reply_userdata != TimePos)
                break;
            m_timeAsked = false;
            const auto* property = static_cast<mpv_event_property*>(event->data);
            if (event->error >= 0 && property->format == MPV_FORMAT_DOUBLE && property->data)
                emit timeChanged(*static_cast<double*>(property->data) - m_base);
            if (self && std::exchange(m_timeChangedSinceAsked, false))
                askTime();
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // Held at its start: not yet the place asked.
            if (m_holding)
                break;
            m_restarted = true;
            emit restarted();
            // The clock at the new place, even when it does not move (paused there).
            if (self)
                askTime();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                const QString detail = QString::fromUtf8(mpv_error_string(end->error));
                qCInfo(lcKSMedia) << "video: playback failed:" << detail;
                m_failed = true;
                updateWaiting();
                if (self)
                    emit failed(detail);
            } else if (end->reason == MPV_END_FILE_REASON_EOF) {
                openAgainAtStart();
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* message = static_cast<mpv_event_log_message*>(event->data);
            const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
            if (second != m_logSecond) {
                if (m_logUntold > 0)
                    qCInfo(lcKSMedia) << "video:" << m_logUntold << "more lines of the core's not written";
                m_logSecond = second;
                m_logTold = m_logUntold = 0;
            }
            if (++m_logTold <= kLogLinesPerSecond)
                qCInfo(lcKSMedia).noquote()
                    << "mpv" << message->prefix << QByteArray(message->text).trimmed();
            else
                ++m_logUntold;
            break;
        }
        default:
            break;
        }
    }
}

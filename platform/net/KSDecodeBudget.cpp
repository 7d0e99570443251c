/*
 * Keeps one process-wide count of bytes held by image decodes, in a single shared State that every
 * call reaches through state(). reserve() and tryReserve() add to the count under its lock once
 * the bytes fit. The move-only Reservation they return gives the bytes back when it ends. Ending
 * wakes any reserve() waiting, then calls each freed listener under its own lock.
 */
#include "KSDecodeBudget.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>

namespace {

// Wakes a waiting decode now and then to ask whether it is still wanted.
constexpr int kStopCheckMs = 50;

struct State {
    QMutex lock;
    QWaitCondition freed;
    qint64 inUse = 0;
    QMutex listenersLock;
    QHash<int, std::function<void()>> listeners;
    int nextListener = 1;
};

// An image alone always starts, so the budget never stalls a decode for good.
bool fits(const State& s, qint64 budget, qint64 bytes)
{
    return budget <= 0 || s.inUse == 0 || s.inUse + bytes <= budget;
}

State& state()
{
    static State s;
    return s;
}

} // namespace

qint64 KSDecodeBudget::capacity()
{
    const qint64 limitMB = QImageReader::allocationLimit();
    // The limit is in MB, so 256 gives 268435456 bytes, and /4*5 gives 335544320: the image plus a
    // quarter of it.
    return limitMB <= 0 ? 0 : limitMB * 1024 * 1024 / 4 * 5;
}

qint64 KSDecodeBudget::bytesFor(qint64 heldPixels, const QSize& out, int bytesPerHeldPixel)
{
    // Negative held pixels count as 0. For example, 1000 pixels at 1 byte with a 100×50 output
    // gives 1000 + 20000 = 21000.
    return std::max<qint64>(0, heldPixels) * bytesPerHeldPixel + qint64(out.width()) * out.height() * 4;
}

KSDecodeBudget::Reservation KSDecodeBudget::reserve(qint64 bytes, const std::function<bool()>& stop)
{
    const qint64 budget = capacity();
    if (budget > 0 && bytes > budget)
        return {};
    State& s = state();
    QMutexLocker locker(&s.lock);
    // Each wake re-tests the fit, since a timed wait can end with no room freed. With stop, it
    // wakes every 50 ms to poll it.
    while (!fits(s, budget, bytes)) {
        if (stop && stop())
            return {};
        s.freed.wait(&s.lock, stop ? QDeadlineTimer(kStopCheckMs) : QDeadlineTimer(QDeadlineTimer::Forever));
    }
    // A decode cancelled during its last wait takes no room.
    if (stop && stop())
        return {};
    s.inUse += bytes;
    return Reservation(bytes);
}

KSDecodeBudget::Reservation KSDecodeBudget::tryReserve(qint64 bytes)
{
    const qint64 budget = capacity();
    if (budget > 0 && bytes > budget)
        return {};
    State& s = state();
    QMutexLocker locker(&s.lock);
    if (!fits(s, budget, bytes))
        return {};
    s.inUse += bytes;
    return Reservation(bytes);
}

bool KSDecodeBudget::hasRoomFor(qint64 bytes)
{
    const qint64 budget = capacity();
    State& s = state();
    QMutexLocker locker(&s.lock);
    // Nothing is reserved, so a later tryReserve can still fail.
    return (budget <= 0 || bytes <= budget) && fits(s, budget, bytes);
}

int KSDecodeBudget::addFreedListener(std::function<void()> listener)
{
    State& s = state();
    QMutexLocker locker(&s.listenersLock);
    const int id = s.nextListener++;
    s.listeners.insert(id, std::move(listener));
    return id;
}

void KSDecodeBudget::removeFreedListener(int id)
{
    State& s = state();
    QMutexLocker locker(&s.listenersLock);
    s.listeners.remove(id);
}

KSDecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_bytes(other.m_bytes)
    , m_held(other.m_held)
{
    // The source no longer holds the bytes, so its destructor gives nothing back.
    other.m_held = false;
}

KSDecodeBudget::Reservation& KSDecodeBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // Whatever this one held is returned before it takes the other's bytes.
        end();
        m_bytes = other.m_bytes;
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

KSDecodeBudget::Reservation::~Reservation()
{
    end();
}

void KSDecodeBudget::Reservation::end()
{
    if (!m_held)
        return;
    m_held = false;
    State& s = state();
    {
        QMutexLocker locker(&s.lock);
        s.inUse -= m_bytes;
        s.freed.wakeAll();
    }
    // Listeners run after the budget lock is released, so one may call tryReserve without blocking
    // on it.
    QMutexLocker locker(&s.listenersLock);
    for (const auto& listener : std::as_const(s.listeners))
        listener();
}

#pragma once

#include <QSize>
#include <QtGlobal>

#include <functional>

// The bytes held by the image decodes in flight, process-wide. Each decode reserves what it may
// hold at most before it starts, and waits while the decodes in flight leave too little room: a
// page of images that each declare a size just under the allocation limit decodes them one after
// another rather than all at once. A decode that needs more than the whole budget is refused.
// Waiting blocks the calling thread, so decodes reserve on worker threads only; a pool of workers
// tries without waiting and sets a decode with no room aside until a reservation ends.
class KSDecodeBudget {
public:
    // One image at Qt's allocation limit, with room for a scaled output of a quarter of it beside
    // it; 0 (no budget) when Qt's limit is off.
    static qint64 capacity();

    // A reservation, held until it is destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation();
        bool isHeld() const { return m_held; }

    private:
        friend class KSDecodeBudget;
        void end();
        explicit Reservation(qint64 bytes)
            : m_bytes(bytes)
            , m_held(true)
        {
        }
        qint64 m_bytes = 0;
        bool m_held = false;
    };

    // Waits until bytes fit beside the decodes in flight. Not held when they pass the whole budget,
    // or when stop (asked while it waits) answers true.
    static Reservation reserve(qint64 bytes, const std::function<bool()>& stop = {});
    // The same without waiting: not held when they do not fit now.
    static Reservation tryReserve(qint64 bytes);
    // Whether bytes would fit beside the decodes in flight now (and within the whole budget).
    static bool hasRoomFor(qint64 bytes);

    // Called, on the thread that ends a reservation, each time one ends; the listener must be
    // quick (post to its own thread). Removing it waits for a call in progress.
    static int addFreedListener(std::function<void()> listener);
    static void removeFreedListener(int id);

    // What a decode holds at most: the pixels its decoder keeps (at 4 bytes each unless told) and
    // its scaled output.
    static qint64 bytesFor(qint64 heldPixels, const QSize& out, int bytesPerHeldPixel = 4);
};

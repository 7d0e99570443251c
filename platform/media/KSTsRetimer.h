#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// Shifts the clock of an MPEG transport stream, streaming, so that the segments after a
// discontinuity go on from where the list says they begin.
// Every PTS and DTS in PES headers and every PCR (and OPCR) in adaptation fields moves by one
// shift (in 90 kHz ticks; the PCR base likewise, its extension kept), modulo 2^33. The shift is
// decided once, from the first PTS seen in the stream (of any elementary stream), by
// `shiftFor(firstPts)`; bytes are held back until then (at most 1 MiB: past that, or at the end
// with no PTS, the shift is 0 and everything is let through).
// Bytes out of sync are passed unchanged; the stream is taken up again at a 0x47 that another
// follows 188 bytes later.
class KSTsRetimer {
public:
    static constexpr qsizetype holdLimit = 1024 * 1024;

    explicit KSTsRetimer(std::function<qint64(qint64 firstPts)> shiftFor);
    // Takes bytes as they come; returns the bytes ready to send (whole 188-byte packets, shifted).
    QByteArray feed(const QByteArray& data);
    // The rest (a trailing partial packet is passed unchanged).
    QByteArray finish();
    bool decided() const { return m_decided; }
    qint64 firstPts() const { return m_firstPts; } // -1 before decided, and when no PTS came

private:
    void take(bool atEnd);
    void addPacket(const char* packet);
    void addRaw(const char* bytes, qsizetype size);
    void decide(qint64 firstPts);
    QByteArray ready();

    std::function<qint64(qint64)> m_shiftFor;
    QByteArray m_input; // bytes not yet cut into packets
    QByteArray m_output; // cut, and held back while undecided
    QList<qsizetype> m_heldPackets; // where the held packets begin in m_output
    bool m_inSync = true;
    bool m_decided = false;
    qint64 m_firstPts = -1;
    qint64 m_shift = 0; // in [0, 2^33)
};

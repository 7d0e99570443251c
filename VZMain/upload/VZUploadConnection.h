#pragma once

#include "upload/VZUploadExchange.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

// One connection of the upload listener, on the listener's thread. It reads requests as their
// bytes come, hands bodies on piece by piece and writes answers as the socket drains, so it holds
// no thread of its own while its peer is slow. Time only ends it when nothing moves: a request's
// head must be whole within the head deadline, a kept-alive connection may wait the keep-alive
// time for its next request, and a body or an answer may stand still for the silence time.
class VZUploadConnection : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    using Router = std::function<std::unique_ptr<VZUploadExchange>(const VZUploadRequest&)>;
    struct Limits {
        std::chrono::milliseconds headerDeadline { 10000 };
        std::chrono::milliseconds keepAlive { 5000 };
        std::chrono::milliseconds silence { 30000 };
        // How long the rest of a request is read and dropped after an answer that closes the
        // connection, so the peer reads the answer instead of a reset.
        std::chrono::milliseconds linger { 2000 };
        int maxHeadBytes = 64 * 1024;
    };

    // Takes socket over.
    VZUploadConnection(QTcpSocket* socket, const Router& router, const Limits& limits, QObject* parent);
    ~VZUploadConnection() override;

    // Called when the connection has ended; the owner deletes it later.
    std::function<void(VZUploadConnection*)> ended;

    // Ends the connection when a deadline has passed.
    void checkTime(Clock::time_point now);
    // Whether the connection may be closed to make room for a new one, and how readily: 0 for one
    // that has not sent a whole request, 1 for one kept alive between requests; -1 never.
    int giveWayRank() const;
    Clock::time_point since() const { return m_since; }
    const QHostAddress& peer() const { return m_peer; }
    void close();
    // Answers status with why before any request is read, and closes the connection after it.
    void refuse(int status, const QByteArray& why);

private:
    enum class State { Head, Body, Answering, Lingering, Closed };

    void readable();
    void process();
    // Each returns whether it made progress that process() should follow.
    bool readHead();
    bool readBody();
    bool readChunked();
    // Hands size bytes of the input to the exchange; false when it stopped the body.
    bool feed(qsizetype size);
    void startRequest(const VZUploadRequest& request, qint64 length, bool chunked);
    void answer(VZUploadExchange::BodyEnd end);
    void fail(int status, const QByteArray& why);
    void send(VZUploadReply reply);
    void pump();
    void written();
    void answered();
    void finish(bool reset);

    QTcpSocket* m_socket;
    const QHostAddress m_peer;
    const Router& m_router;
    const Limits m_limits;
    State m_state = State::Head;
    // Bytes read and not yet taken.
    QByteArray m_in;
    // How much of the input a head's end was searched in.
    qsizetype m_headSearched = 0;
    // When the current state began, when a byte last moved, and when the head must be in.
    Clock::time_point m_since;
    Clock::time_point m_moved;
    Clock::time_point m_headDue;
    // Whether a request is under way (its first byte came); between requests the keep-alive time
    // counts instead of the head deadline.
    bool m_requestBegun = true;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    QByteArray m_range;
    std::unique_ptr<VZUploadExchange> m_exchange;
    // Of the body: the bytes still to come (of the current chunk when chunked).
    qint64 m_bodyLeft = 0;
    bool m_chunked = false;
    enum class Chunk { Size, Data, DataEnd, Trailer } m_chunk = Chunk::Size;
    // Of the answer: the file and its bytes still to send.
    std::unique_ptr<QIODevice> m_file;
    qint64 m_fileLeft = 0;
};

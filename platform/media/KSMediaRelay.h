#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace KSMediaRelayDetail {
struct Session;
}

// Stands between a player core and the site, on 127.0.0.1: the core asks the relay, the relay asks
// the site with the source's headers and the program's own proxy rule, and hands on only what the
// site's list says is there. A list is read whole and checked (masters that point back or nest
// without end, addresses that are not http or https), every segment is checked to be media
// before any of it goes on, a segment that is not there is told as a gap in the list's own time,
// and the clock of a transport stream or of fragmented MP4 is set to the list's: a stream whose
// times jump at a join plays with the list's length and clock. Nothing is asked of the site that
// no list of the session named, and everything the session asked is let go when it ends.
class KSMediaRelaySession : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    KSMediaRelaySession(const QUrl& url, const Headers& headers, QObject* parent = nullptr);
    // Ends the session: its requests to the site are aborted at once, whatever the core does.
    ~KSMediaRelaySession() override;

    // Asks the site for the address: ready() or failed() follows, on this object's thread.
    void start();
    // What the player core opens. From a place of a stream that opens at places (see below): a
    // list whose first segment is the one playing there.
    QUrl localUrl(double from = 0) const;
    // Whether a core is opened at a place by a list that begins there, and then sought only
    // within what it has read: FFmpeg's HLS reader, sought outside that in fragmented MP4, reads
    // the new segment with the old one's offsets and ends at once. Only for fragmented MP4 lists
    // that have ended and whose clock the relay sets.
    bool opensAtPlaces() const { return m_length > 0; }
    // The list's length when it opens at places (a list that begins later is shorter).
    double length() const { return m_length; }
    // Where the stream's clock starts when the relay sets it (the core shows its own times less
    // this); 0 when the stream keeps its own clock.
    double timelineBase() const { return m_base; }
    // Words for the user about the first failure seen, empty when none.
    QString failure() const { return m_failure; }

    // Whether a list or segment address may be asked for a play of entry: http and https only,
    // and a site on the internet does not send the player into the user's own network.
    static bool allowsAddress(const QUrl& entry, const QUrl& address);
    // Requests to sites still open, of every session.
    static int openRequests();

signals:
    void ready();
    void failed(const QString& text); // nothing will play
    // A stretch of the list that is not there (a segment the site does not give, or gives
    // something that is not media), in the list's seconds.
    void gap(double from, double to);

private:
    friend class KSMediaRelayCore;
    friend struct KSMediaRelayDetail::Session;
    void takeReady(const QByteArray& local, double base, double length);
    void takeFailure(const QString& text, bool fatal);

    struct Link;
    std::shared_ptr<Link> m_link;
    QUrl m_url;
    Headers m_headers;
    QByteArray m_token;
    QUrl m_localUrl;
    double m_base = 0;
    double m_length = 0;
    QString m_failure;
    bool m_started = false;
};

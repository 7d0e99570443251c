#include "media/KSMediaRelay.h"

#include "app/KSLog.h"
#include "media/KSFmp4Retimer.h"
#include "media/KSHlsList.h"
#include "media/KSMediaNetwork.h"
#include "media/KSMediaSniff.h"
#include "media/KSTsRetimer.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// A list is read whole; none real comes near this.
constexpr qint64 kListLimit = 8 << 20;
// The lists and init sections one play reads and holds, all together, as much as one list may be:
// a list is held parsed at about ten times its text, and a master may name sixteen lists each
// just within kListLimit (past a gigabyte).
constexpr qint64 kPlayListBytes = kListLimit;
// Silence from the site after which a request has failed, as the program's other requests.
constexpr int kSilenceMs = 15000;
// A segment's first bytes must come sooner: the core gives up on the relay at the time-out.
constexpr int kFirstBytesMs = 12000;
// Masters naming masters: a site nests two at the most; past this the list is broken.
constexpr int kMaxListHops = 4;
// Lists a master may name that are read.
constexpr int kMaxLists = 16;
// What waits for the player core to take it before the site is read further.
constexpr qint64 kSocketHighWater = 2 << 20;
constexpr qint64 kReplyBuffer = 512 << 10;
// A request of the core's that has not ended its headers by this size is not one.
constexpr int kRequestLimit = 32 << 10;
// The clock a retimed stream starts at: far enough from 0 that no decoding time falls below it.
constexpr double kTimelineBase = 10.0;
// Segments in a row that are not there, before anything played, after which nothing will.
constexpr int kMissingAtStart = 3;

std::atomic<int> g_openRequests { 0 };

// The IPv4 address an IPv6 one carries, where the network takes the one for the other: mapped and
// compatible forms, NAT64 (64:ff9b::/96) and 6to4 (2002::/16).
std::optional<QHostAddress> embeddedIPv4(const QHostAddress& address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const auto ipv4At = [&bytes](int at) {
        return QHostAddress(quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16
            | quint32(bytes[at + 2]) << 8 | quint32(bytes[at + 3]));
    };
    const auto zeros = [&bytes](int from, int to) {
        return std::all_of(bytes.c + from, bytes.c + to, [](quint8 byte) { return byte == 0; });
    };
    if (zeros(0, 10) && bytes[10] == 0xff && bytes[11] == 0xff)
        return ipv4At(12);
    if (zeros(0, 12) && !zeros(12, 16))
        return ipv4At(12); // ::a.b.c.d (::1 is loopback either way)
    if (bytes[0] == 0x00 && bytes[1] == 0x64 && bytes[2] == 0xff && bytes[3] == 0x9b && zeros(4, 12))
        return ipv4At(12);
    if (bytes[0] == 0x20 && bytes[1] == 0x02)
        return ipv4At(2);
    return std::nullopt;
}

bool isPrivateAddress(const QHostAddress& address)
{
    if (const auto ipv4 = embeddedIPv4(address))
        return isPrivateAddress(*ipv4);
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()
        || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    return address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")))
        || address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")))
        || address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")))
        || address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")))
        || address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")));
}

// QUrl has already read decimal, octal and hex IPv4 into dotted form; a name's root dot is the
// same name.
bool isPrivateHost(const QString& host)
{
    const QString name = host.endsWith(u'.') ? host.chopped(1) : host;
    if (name.compare(u"localhost", Qt::CaseInsensitive) == 0
        || name.endsWith(u".localhost", Qt::CaseInsensitive))
        return true;
    QHostAddress address;
    if (!address.setAddress(name))
        return false; // a name: what it resolves to is not looked at
    return isPrivateAddress(address);
}

// a − b in 90 kHz ticks, as transport stream times that wrap at 2^33 differ.
qint64 ticksApart(qint64 a, qint64 b)
{
    constexpr qint64 wrap = qint64(1) << 33;
    qint64 apart = (a - b) % wrap;
    if (apart < 0)
        apart += wrap;
    return apart > wrap / 2 ? apart - wrap : apart;
}

bool cleanHeaderPart(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

QByteArray trimmedStart(const QByteArray& text)
{
    qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size() && QChar::isSpace(uchar(text[at])))
        ++at;
    return text.mid(at, 16);
}

bool looksLikeList(const QByteArray& head)
{
    return trimmedStart(head).startsWith("#EXTM3U");
}

QByteArray extensionOf(const QUrl& url, const QByteArray& fallback)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return fallback;
    const QString ext = name.mid(dot + 1).toLower();
    if (ext.isEmpty() || ext.size() > 5)
        return fallback;
    for (QChar c : ext) {
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return fallback;
    }
    return ext.toLatin1();
}

// The clock of a transport stream can be set, and that of fragmented MP4 (segments after an init
// section); other segment kinds keep theirs.
bool retimable(const KSHlsList& list)
{
    static const QSet<QByteArray> fragmented { "m4s", "mp4", "m4a", "m4v", "cmfv", "cmfa" };
    static const QSet<QByteArray> others { "aac", "mp3", "ac3", "ec3", "eac3", "webm", "vtt", "webvtt" };
    if (!list.ended() || list.segments().isEmpty())
        return false;
    for (const KSHlsSegment& segment : list.segments()) {
        const QByteArray ext = extensionOf(segment.url, "ts");
        if (segment.encrypted || segment.rangeLength >= 0 || others.contains(ext)
            || (segment.map.isEmpty() && fragmented.contains(ext)))
            return false;
    }
    return true;
}

QByteArray statusLine(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 206:
        return "206 Partial Content";
    case 404:
        return "404 Not Found";
    case 410:
        return "410 Gone";
    case 416:
        return "416 Range Not Satisfiable";
    case 502:
        return "502 Bad Gateway";
    default:
        return QByteArray::number(status) + " Status";
    }
}

} // namespace

// What the relay's thread posts to a session on the GUI thread: nothing once the session is gone.
struct KSMediaRelaySession::Link {
    std::mutex lock;
    KSMediaRelaySession* receiver = nullptr;

    void post(std::function<void(KSMediaRelaySession*)> work)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!receiver)
            return;
        KSMediaRelaySession* target = receiver;
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)] { work(target); }, Qt::QueuedConnection);
    }
};

namespace KSMediaRelayDetail {

// One play's state on the relay's thread.
struct Session {
    enum class Kind { List, Segment, Pass, Refused };
    struct Target {
        QUrl url;
        Kind kind;
        int list = -1;
        int segment = -1;
    };
    struct List {
        QUrl url; // as named
        std::optional<KSHlsList> parsed;
        QByteArray served; // the text handed on, for a list that does not change
        QHash<int, qint64> runShift; // per discontinuity run, the shift of its clock (90 kHz)
        bool retime = false;
        // Per segment read, its first time as the site gave it and the shift it was given.
        QHash<int, QPair<qint64, qint64>> segmentClock;
    };

    QByteArray token;
    QUrl entry;
    KSMediaRelaySession::Headers headers;
    std::shared_ptr<KSMediaRelaySession::Link> link;
    QByteArray origin; // http://127.0.0.1:port/token/
    std::vector<Target> targets;
    QHash<QByteArray, int> ids; // kind + address → target
    std::vector<List> lists;
    QHash<QByteArray, int> listIndex; // address → list
    QHash<QByteArray, KSFmp4Retimer::Tracks> initTracks; // init section address → its tracks, read first
    QString lastFailure;
    bool mediaServed = false;
    bool cuttable = false; // its lists are cut at a place for a core opened there
    int missingInARow = 0;
    bool dead = false;
    QSet<QObject*> work; // fetches and transfers in flight, ended with the session
    QPointer<QTimer> preparing; // runs until the core is handed the play
    qint64 listBytes = 0; // of lists read or being read while preparing, see kPlayListBytes

    bool hopAllowed(const QUrl& url) const { return KSMediaRelaySession::allowsAddress(entry, url); }

    int target(Kind kind, const QUrl& url, int list = -1, int segment = -1)
    {
        // A segment refused is told as a gap when it is asked; anything else is simply not there.
        if (kind != Kind::Refused && kind != Kind::Segment && !hopAllowed(url))
            kind = Kind::Refused;
        const QByteArray key = QByteArray::number(int(kind)) + ' ' + QByteArray::number(list) + ' '
            + QByteArray::number(segment) + ' ' + url.toEncoded();
        auto found = ids.constFind(key);
        if (found != ids.constEnd())
            return *found;
        targets.push_back(Target { url, kind, list, segment });
        const int id = int(targets.size() - 1);
        ids.insert(key, id);
        return id;
    }

    QByteArray localAddress(int id, const QByteArray& ext) const
    {
        return origin + QByteArray::number(id) + '.' + ext;
    }

    void fail(const QString& text, bool fatal)
    {
        if (dead)
            return;
        if (fatal)
            dead = true;
        link->post([text, fatal](KSMediaRelaySession* session) { session->takeFailure(text, fatal); });
    }
};

} // namespace KSMediaRelayDetail

namespace {

using KSMediaRelayDetail::Session;

bool isCredential(const QByteArray& name)
{
    return name.compare("Cookie", Qt::CaseInsensitive) == 0
        || name.compare("Authorization", Qt::CaseInsensitive) == 0;
}

// The source's headers for url. Its Cookie and Authorization are for the host first asked: a
// redirect to another host goes without them, while Referer and User-Agent, which CDNs check, go on.
QNetworkRequest siteRequest(
    const QUrl& url, const KSMediaRelaySession::Headers& headers, bool credentials = true)
{
    QNetworkRequest request(url);
    bool agent = false;
    for (const auto& [name, value] : headers) {
        if (name.isEmpty() || name.contains(':') || !cleanHeaderPart(name) || !cleanHeaderPart(value))
            continue;
        if (!credentials && isCredential(name))
            continue;
        agent = agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        request.setRawHeader(name, value);
    }
    if (!agent)
        request.setRawHeader("User-Agent", "Mozilla/5.0");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt would carry every header to wherever the site points, unchecked: the relay follows itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Where a redirect answer points; empty when the answer is none.
QUrl redirectTarget(QNetworkReply* reply)
{
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return location.isEmpty() ? QUrl() : reply->url().resolved(location);
}

// A redirect is followed only to an address the play may ask, never from https down to http, and
// not for ever.
bool redirectAllowed(const Session& session, const QUrl& from, const QUrl& to, int hops)
{
    const bool downgrade = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0
        && to.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
    if (hops <= QNetworkRequest().maximumRedirectsAllowed() && !downgrade && session.hopAllowed(to))
        return true;
    qCInfo(lcKSMedia) << "video: a redirect is not followed";
    return false;
}

// The site is let go: its answer is no longer read or counted.
void letGo(QNetworkReply*& reply, QObject* reader)
{
    if (!reply)
        return;
    reply->disconnect(reader);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
    --g_openRequests;
}

// Silence from the site: counted only while the relay is reading, not while the core has not
// taken what it has.
class Silence : public QObject {
public:
    Silence(QObject* parent, std::function<void()> expired)
        : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kSilenceMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, std::move(expired));
    }
    void heard() { m_timer.start(); }
    void hold() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// Reads a whole answer that should be a list (or tells that it is media), or any answer whole,
// with a size limit.
class ListFetch : public QObject {
public:
    enum class Accept { List, ListOrMedia, Whole };
    struct Result {
        QByteArray body;
        QUrl finalUrl;
        bool isList = false;
        bool isMedia = false;
        QString failure; // empty when it came
        bool timedOut = false;
    };

    ListFetch(QNetworkAccessManager* network, std::shared_ptr<Session> session, const QUrl& url,
        Accept accept, std::function<void(const Result&)> done)
        : QObject(network)
        , m_session(std::move(session))
        , m_network(network)
        , m_first(url)
        , m_accept(accept)
        , m_done(std::move(done))
    {
        m_session->work.insert(this);
        if (m_session->preparing)
            m_counted = 0;
        m_silence = new Silence(this, [this] { finish(KSMediaNetwork::timedOut(), true); });
        // Trickled bytes do not keep a list open for ever.
        m_deadline.setSingleShot(true);
        QObject::connect(
            &m_deadline, &QTimer::timeout, this, [this] { finish(KSMediaNetwork::timedOut(), true); });
        m_deadline.start(kSilenceMs);
        send(siteRequest(url, m_session->headers));
    }
    ~ListFetch() override
    {
        m_session->work.remove(this);
        dropReply();
        uncount();
    }

private:
    void send(const QNetworkRequest& request)
    {
        ++g_openRequests;
        m_reply = m_network->get(request);
        // What the network has read and this has not counted stays small (see kPlayListBytes).
        m_reply->setReadBufferSize(kReplyBuffer);
        m_silence->heard();
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] { take(); });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { take(true); });
    }

    void dropReply() { letGo(m_reply, this); }

    // What is not held is given back to the play at once: the lists still coming may use it.
    void uncount()
    {
        if (m_counted && !m_kept)
            m_session->listBytes -= *std::exchange(m_counted, std::nullopt);
    }

    // A refused redirect is told as the list being broken, or as the address failing.
    void follow(const QUrl& to)
    {
        if (!redirectAllowed(*m_session, m_reply->url(), to, ++m_redirects)) {
            m_result.finalUrl = m_reply->url();
            dropReply();
            finish(
                m_accept == Accept::List ? KSMediaNetwork::brokenList() : KSMediaNetwork::playbackFailed());
            return;
        }
        dropReply();
        send(siteRequest(to, m_session->headers, to.host() == m_first.host()));
    }

    void take(bool finished = false)
    {
        if (!m_reply)
            return;
        m_silence->heard();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (const QUrl to = redirectTarget(m_reply); !to.isEmpty()) {
            follow(to);
            return;
        }
        if (finished && m_reply->error() != QNetworkReply::NoError && status < 400) {
            finish(KSMediaNetwork::tellError(m_reply->error(), m_reply->url()),
                m_reply->error() == QNetworkReply::TimeoutError);
            return;
        }
        if (status >= 300) {
            finish(KSMediaNetwork::tellStatus(status));
            return;
        }
        const QByteArray read = m_reply->read(kListLimit + 1 - m_result.body.size());
        m_result.body += read;
        if (m_counted) {
            m_session->listBytes += read.size();
            *m_counted += read.size();
        }
        if (m_result.body.size() > kListLimit || (m_counted && m_session->listBytes > kPlayListBytes)) {
            qCInfo(lcKSMedia) << "video: the lists of one play are too large";
            finish(KSMediaNetwork::brokenList());
            return;
        }
        if (!m_decided && m_accept != Accept::Whole) {
            if (looksLikeList(m_result.body)) {
                m_decided = true;
                m_result.isList = true;
            } else if (trimmedStart(m_result.body).size() >= 7 || finished) {
                const auto verdict = KSMediaSniff::classify(m_result.body.left(4096), finished);
                if (verdict == KSMediaSniff::Verdict::NeedMore)
                    return;
                if (verdict == KSMediaSniff::Verdict::Media && m_accept == Accept::ListOrMedia) {
                    m_result.isMedia = true;
                    finish({});
                    return;
                }
                finish(KSMediaNetwork::notMedia());
                return;
            }
        }
        if (finished)
            finish({});
    }

    void finish(const QString& failure, bool timedOut = false)
    {
        if (m_finished)
            return;
        m_finished = true;
        // A list read is held by the play; an init section is held only for its tracks.
        m_kept = failure.isEmpty() && m_accept != Accept::Whole;
        uncount();
        m_result.failure = failure;
        m_result.timedOut = timedOut;
        if (m_reply)
            m_result.finalUrl = m_reply->url();
        auto done = std::move(m_done);
        Result result = std::move(m_result);
        deleteLater();
        done(result);
    }

    std::shared_ptr<Session> m_session;
    QNetworkAccessManager* m_network;
    QUrl m_first;
    int m_redirects = 0;
    QNetworkReply* m_reply = nullptr;
    Silence* m_silence = nullptr;
    QTimer m_deadline;
    Accept m_accept;
    bool m_decided = false;
    bool m_finished = false;
    std::optional<qint64> m_counted; // bytes counted in the play's listBytes, while preparing
    bool m_kept = false;
    Result m_result;
    std::function<void(const Result&)> m_done;
};

// One request of the core's, answered from the site.
class Transfer : public QObject {
public:
    enum class Mode { Segment, Pass };

    Transfer(QNetworkAccessManager* network, std::shared_ptr<Session> session, QTcpSocket* socket,
        const QUrl& url, const QByteArray& range, Mode mode, int list, int segment,
        std::function<void()> ended)
        : QObject(socket)
        , m_session(std::move(session))
        , m_network(network)
        , m_socket(socket)
        , m_first(url)
        , m_range(range)
        , m_mode(mode)
        , m_list(list)
        , m_segment(segment)
        // The address itself is checked to be media when it is asked from its start.
        , m_entry(url == m_session->entry && (range.isEmpty() || range.startsWith("bytes=0-")))
        , m_ended(std::move(ended))
    {
        m_session->work.insert(this);
        if (!m_session->hopAllowed(url)) {
            QTimer::singleShot(0, this, [this] { siteFailed(KSMediaNetwork::playbackFailed()); });
            return;
        }
        m_silence = new Silence(this, [this] { siteFailed(KSMediaNetwork::timedOut(), true); });
        if (mode == Mode::Segment) {
            // The first bytes must tell media within the network's time-out, trickled or not.
            m_headDeadline.setSingleShot(true);
            QObject::connect(&m_headDeadline, &QTimer::timeout, this,
                [this] { siteFailed(KSMediaNetwork::timedOut(), true); });
            m_headDeadline.start(kFirstBytesMs);
            m_retime = m_session->lists[size_t(list)].retime;
        }
        send(url);
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }
    ~Transfer() override
    {
        m_session->work.remove(this);
        dropReply();
    }

    // The session ends: the site is let go at once.
    void cancel()
    {
        dropReply();
        m_socket->disconnectFromHost();
    }

private:
    void send(const QUrl& url)
    {
        QNetworkRequest request = siteRequest(url, m_session->headers, url.host() == m_first.host());
        if (!m_range.isEmpty() && m_mode == Mode::Pass)
            request.setRawHeader("Range", m_range);
        ++g_openRequests;
        m_reply = m_network->get(request);
        m_reply->setReadBufferSize(kReplyBuffer);
        m_silence->heard();
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { takeHeaders(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { siteEnded(); });
    }

    void dropReply() { letGo(m_reply, this); }

    // A refused redirect is told as the address refused: a segment as missing.
    void follow(const QUrl& to)
    {
        if (!redirectAllowed(*m_session, m_reply->url(), to, ++m_redirects)) {
            siteFailed(KSMediaNetwork::playbackFailed());
            return;
        }
        dropReply();
        send(to);
    }

    const KSHlsSegment* segment() const
    {
        if (m_mode != Mode::Segment)
            return nullptr;
        const auto& list = m_session->lists[size_t(m_list)];
        if (!list.parsed || m_segment < 0 || m_segment >= list.parsed->segments().size())
            return nullptr;
        return &list.parsed->segments()[m_segment];
    }

    qint64 shiftFor(qint64 firstPts)
    {
        auto& list = m_session->lists[size_t(m_list)];
        const KSHlsSegment* at = segment();
        if (!at)
            return 0;
        const auto done = list.segmentClock.constFind(m_segment);
        if (done != list.segmentClock.constEnd() && done->first == firstPts)
            return done->second;
        // A run's clock is set from the first of its segments asked, and the rest of the run keeps
        // the stream's own steps: unless its times go back or jump far where the list's go on, a
        // join no tag marks (an advertisement spliced in carelessly), whose clock is then set from
        // the list as at a tagged one. Told against the segment before when it was read, else
        // against the run's clock, with room for the list's rounded durations.
        const qint64 fromList = qRound64((kTimelineBase + at->start) * 90000.0) - firstPts;
        const auto& segments = list.parsed->segments();
        const auto before = list.segmentClock.constFind(m_segment - 1);
        const auto run = list.runShift.constFind(at->run);
        qint64 shift = fromList;
        if (m_segment > 0 && before != list.segmentClock.constEnd()
            && segments[m_segment - 1].run == at->run) {
            const double duration = segments[m_segment - 1].duration;
            const qint64 expected = before->first + qRound64(duration * 90000.0);
            if (qAbs(ticksApart(firstPts, expected)) <= qRound64((1.0 + 0.25 * duration) * 90000.0))
                shift = before->second;
        } else if (run != list.runShift.constEnd()) {
            if (qAbs(ticksApart(*run, fromList)) <= qRound64((3.0 + 0.01 * at->start) * 90000.0))
                shift = *run;
        }
        if (run != list.runShift.constEnd() && shift != *run && shift == fromList)
            qCInfo(lcKSMedia) << "video: times jump at a join the list does not mark, at" << at->start
                              << "s; the clock goes on from the list";
        list.runShift.insert(at->run, shift);
        list.segmentClock.insert(m_segment, { firstPts, shift });
        return shift;
    }

    void takeHeaders()
    {
        if (!m_reply || m_answered)
            return;
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (const QUrl to = redirectTarget(m_reply); !to.isEmpty()) {
            follow(to);
            return;
        }
        if (m_status == 0 || (m_status >= 300 && m_status < 400))
            return; // nowhere to follow: told from what comes
        if (m_mode == Mode::Segment && (m_status < 200 || m_status >= 300)) {
            siteFailed(KSMediaNetwork::tellStatus(m_status));
            return;
        }
        if (m_entry && m_status >= 400) {
            m_session->fail(KSMediaNetwork::tellStatus(m_status), true);
        }
        // A pass-through answer goes on as it is, unless it is the address itself, whose first
        // bytes are checked first.
        if (m_mode == Mode::Pass && !(m_entry && m_status < 300 && m_status >= 200))
            answer();
    }

    void answer()
    {
        if (m_answered)
            return;
        m_answered = true;
        QByteArray head = "HTTP/1.1 " + statusLine(m_mode == Mode::Segment ? 200 : m_status) + "\r\n";
        const QByteArray length = m_reply->rawHeader("Content-Length");
        // Qt takes the encoding off: the length it names is then not what comes.
        if (!length.isEmpty() && m_reply->rawHeader("Content-Encoding").isEmpty())
            head += "Content-Length: " + length + "\r\n";
        for (const char* name : { "Content-Type", "Content-Range", "Accept-Ranges" }) {
            const QByteArray value = m_reply->rawHeader(name);
            if (!value.isEmpty() && cleanHeaderPart(value)
                && (m_mode == Mode::Pass || qstrcmp(name, "Content-Type") == 0))
                head += QByteArray(name) + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
    }

    // Moves what the site sent on to the core, as fast as the core takes it.
    void pump()
    {
        if (!m_reply)
            return;
        while (m_reply && m_reply->bytesAvailable() > 0) {
            if (m_socket->bytesToWrite() > kSocketHighWater) {
                m_silence->hold();
                return;
            }
            const QByteArray data = m_reply->read(256 << 10);
            if (data.isEmpty())
                break;
            m_silence->heard();
            if (!m_sniffed) {
                m_head += data;
                if (!decide(false) && !m_reply)
                    return; // not media: let go
                continue;
            }
            send(data);
        }
        if (m_reply)
            m_silence->heard();
    }

    // Whether the first bytes are media; false while it cannot be told yet or when they are not.
    bool decide(bool finished)
    {
        const bool checked = m_mode == Mode::Segment || m_entry;
        if (!checked) {
            m_sniffed = true;
            answer();
            send(std::exchange(m_head, {}));
            return true;
        }
        const auto verdict = KSMediaSniff::classify(m_head.left(4096), finished);
        if (verdict == KSMediaSniff::Verdict::NeedMore && !finished)
            return false;
        if (verdict != KSMediaSniff::Verdict::Media) {
            if (m_entry && m_mode == Mode::Pass)
                m_session->fail(KSMediaNetwork::notMedia(), true);
            siteFailed(KSMediaNetwork::notMedia());
            return false;
        }
        m_sniffed = true;
        const KSHlsSegment* at = segment();
        const auto shift = [this](qint64 firstTime) { return m_retime ? shiftFor(firstTime) : 0; };
        if (m_retime && m_head.startsWith('\x47')) {
            m_tsRetimer.emplace(shift);
        } else if (at && !at->map.isEmpty()) {
            // Fragmented MP4 is read box by box, retimed or not: one broken box ends the core's
            // whole stream, so such a segment is refused before any of it goes on.
            const QByteArray init = at->map.toEncoded();
            m_fmp4Retimer.emplace([this, init] { return m_session->initTracks.value(init); }, shift);
            bool known = false;
            const qint64 length = m_reply->rawHeader("Content-Length").toLongLong(&known);
            if (known && m_reply->rawHeader("Content-Encoding").isEmpty())
                m_fmp4Retimer->setLength(length);
            deliver(m_fmp4Retimer->feed(std::exchange(m_head, {})));
            return m_fmp4Retimer && !m_fmp4Retimer->broken();
        }
        answerMedia();
        send(std::exchange(m_head, {}));
        return true;
    }

    void answerMedia()
    {
        m_headDeadline.stop();
        if (m_mode == Mode::Segment && !m_answered) {
            m_session->mediaServed = true;
            m_session->missingInARow = 0;
        }
        answer();
    }

    void send(const QByteArray& data)
    {
        if (m_fmp4Retimer) {
            deliver(m_fmp4Retimer->feed(data));
            return;
        }
        m_socket->write(m_tsRetimer ? m_tsRetimer->feed(data) : data);
    }

    // What the fragmented MP4 reader lets go: the answer begins with its first bytes.
    void deliver(const QByteArray& checked)
    {
        if (m_fmp4Retimer->broken()) {
            qCInfo(lcKSMedia) << "video: a fragmented MP4 segment whose boxes are broken is skipped";
            siteFailed(KSMediaNetwork::notMedia());
            return;
        }
        if (checked.isEmpty())
            return;
        answerMedia();
        m_socket->write(checked);
    }

    void siteEnded()
    {
        if (!m_reply)
            return;
        const QNetworkReply::NetworkError error = m_reply->error();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (error != QNetworkReply::NoError && status == 0) {
            siteFailed(
                KSMediaNetwork::tellError(error, m_reply->url()), error == QNetworkReply::TimeoutError);
            return;
        }
        if (!m_answered) {
            QNetworkReply* asked = m_reply;
            takeHeaders();
            if (m_reply != asked)
                return; // let go, or followed to another address
        }
        // The rest, then whatever the retimer still holds.
        m_head += m_sniffed ? QByteArray() : m_reply->readAll();
        if (!m_sniffed && !decide(true))
            return;
        while (m_reply && m_reply->bytesAvailable() > 0)
            send(m_reply->read(1 << 20));
        if (m_tsRetimer)
            m_socket->write(m_tsRetimer->finish());
        if (m_fmp4Retimer && m_reply) {
            deliver(m_fmp4Retimer->finish());
            if (m_reply)
                answerMedia(); // a segment of nothing the reader could hold back
        }
        if (!m_reply)
            return; // refused, and ended
        dropReply();
        end();
    }

    // The site gave nothing usable: a segment is told missing (the core skips it), anything else
    // ends the connection.
    void siteFailed(const QString& text, bool timedOut = false)
    {
        dropReply();
        if (m_answered) {
            // Cut short: the core sees the answer end early, and plays on after it; what it did
            // not get is told as a gap.
            if (timedOut && m_mode == Mode::Segment)
                tellGap();
            end();
            return;
        }
        if (m_mode == Mode::Segment)
            missing(text, timedOut);
        else if (m_entry)
            m_session->fail(text, true);
        if (m_mode == Mode::Pass && !m_entry) {
            m_socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            end();
            return;
        }
        m_socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        end();
    }

    void tellGap()
    {
        if (const KSHlsSegment* at = segment()) {
            const double from = at->start, to = at->start + at->duration;
            m_session->link->post([from, to](KSMediaRelaySession* session) { emit session->gap(from, to); });
        }
    }

    void missing(const QString& text, bool timedOut)
    {
        tellGap();
        if (m_session->mediaServed)
            return;
        ++m_session->missingInARow;
        const auto& list = m_session->lists[size_t(m_list)];
        const qsizetype count = list.parsed ? list.parsed->segments().size() : 0;
        // Nothing has played: a site that times out, or gives nothing for segment after segment,
        // will not play.
        if (timedOut
            || m_session->missingInARow >= qMin<qsizetype>(kMissingAtStart, qMax<qsizetype>(1, count)))
            m_session->fail(text, true);
    }

    void end()
    {
        qCDebug(lcKSMedia) << "video: relay answered" << m_status << "to send" << m_socket->bytesToWrite();
        m_headDeadline.stop();
        auto ended = std::move(m_ended);
        deleteLater();
        if (ended)
            ended();
    }

    std::shared_ptr<Session> m_session;
    QNetworkAccessManager* m_network;
    QTcpSocket* m_socket;
    QUrl m_first;
    QByteArray m_range;
    int m_redirects = 0;
    QNetworkReply* m_reply = nullptr;
    Silence* m_silence = nullptr;
    QTimer m_headDeadline;
    Mode m_mode;
    int m_list;
    int m_segment;
    bool m_entry;
    int m_status = 0;
    bool m_answered = false;
    bool m_sniffed = false; // the first bytes are known to be media
    QByteArray m_head;
    bool m_retime = false;
    std::optional<KSTsRetimer> m_tsRetimer;
    std::optional<KSFmp4Retimer> m_fmp4Retimer;
    std::function<void()> m_ended;
};

// One connection of the core's: it carries one request, and ends with its answer.
class RelayConnection : public QObject {
public:
    RelayConnection(QTcpSocket* socket, std::function<void(RelayConnection*, const QByteArray&)> handle)
        : QObject(socket)
        , m_socket(socket)
        , m_handle(std::move(handle))
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this] { take(); });
    }
    QTcpSocket* socket() const { return m_socket; }

    // The answer has been written: the connection ends with it. The core's HLS reader, taking up a
    // kept connection again after a seek in a fragmented MP4 stream, read past a segment's end.
    void ended() { m_socket->disconnectFromHost(); }

private:
    void take()
    {
        if (m_taken) {
            m_socket->readAll(); // nothing more is answered on this connection
            return;
        }
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kRequestLimit)
                m_socket->abort();
            return;
        }
        m_taken = true;
        m_handle(this, std::exchange(m_buffer, {}).left(end));
    }

    QTcpSocket* m_socket;
    std::function<void(RelayConnection*, const QByteArray&)> m_handle;
    QByteArray m_buffer;
    bool m_taken = false;
};

} // namespace

// The relay's server and its sessions, on a thread of their own.
class KSMediaRelayCore : public QObject {
public:
    static KSMediaRelayCore& shared()
    {
        static KSMediaRelayCore* core = [] {
            auto* thread = new QThread;
            thread->setObjectName(QStringLiteral("media relay"));
            auto* made = new KSMediaRelayCore;
            made->moveToThread(thread);
            thread->start();
            QMetaObject::invokeMethod(
                made, [made] { made->listen(); }, Qt::BlockingQueuedConnection);
            // The thread ends with the application: its sockets and requests go with it.
            qAddPostRoutine([] {
                KSMediaRelayCore* self = &KSMediaRelayCore::shared();
                QThread* own = self->thread();
                QMetaObject::invokeMethod(
                    self, [self] { self->stop(); }, Qt::BlockingQueuedConnection);
                own->quit();
                own->wait(3000);
            });
            return made;
        }();
        return *core;
    }

    quint16 port() const { return m_port; }

    void open(const std::shared_ptr<Session>& session)
    {
        m_sessions.insert(session->token, session);
        prepare(session);
    }

    void close(const QByteArray& token)
    {
        std::shared_ptr<Session> session = m_sessions.take(token);
        if (!session)
            return;
        session->dead = true;
        delete session->preparing;
        // Transfers hold the session until their sockets go; the site is let go now.
        for (QObject* work : QSet<QObject*>(session->work)) {
            if (auto* transfer = dynamic_cast<Transfer*>(work))
                transfer->cancel();
            else
                delete work;
        }
    }

private:
    void listen()
    {
        m_network = new QNetworkAccessManager(this);
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qCWarning(lcKSMedia) << "video: the relay does not listen:" << m_server->errorString();
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                new RelayConnection(socket, [this](RelayConnection* connection, const QByteArray& request) {
                    handle(connection, request);
                });
        });
    }

    void stop()
    {
        for (const QByteArray& token : m_sessions.keys())
            close(token);
        m_server->close();
        delete m_network;
        m_network = nullptr;
    }

    bool alive(const std::shared_ptr<Session>& session) const { return m_sessions.contains(session->token); }

    // The address itself: a list is read and checked before the core is given anything.
    void prepare(const std::shared_ptr<Session>& session)
    {
        if (!session->hopAllowed(session->entry)) {
            session->fail(KSMediaNetwork::playbackFailed(), true);
            return;
        }
        // Each request has its own time-out, but masters that each come just in time would keep
        // the page waiting one after another: the whole preparation is given up after the
        // network's time-out without progress (a list of segments or an init section read).
        session->preparing = new QTimer(this);
        session->preparing->setSingleShot(true);
        connect(session->preparing, &QTimer::timeout, this, [this, weak = std::weak_ptr<Session>(session)] {
            const std::shared_ptr<Session> stalled = weak.lock();
            if (!stalled || !alive(stalled) || stalled->dead)
                return;
            qCInfo(lcKSMedia) << "video: the lists came too slowly";
            stalled->preparing->deleteLater();
            for (QObject* work : QSet<QObject*>(stalled->work))
                delete work; // only fetches of lists and init sections before the core is handed it
            stalled->fail(KSMediaNetwork::timedOut(), true);
        });
        session->preparing->start(kSilenceMs);
        session->lists.push_back(Session::List { session->entry, {}, {}, {}, false, {} });
        new ListFetch(m_network, session, session->entry, ListFetch::Accept::ListOrMedia,
            [this, session](const ListFetch::Result& result) {
                if (!alive(session))
                    return;
                if (!result.failure.isEmpty()) {
                    session->fail(result.failure, true);
                    return;
                }
                if (result.isMedia) {
                    const int id = session->target(Session::Kind::Pass, session->entry);
                    ready(session, session->localAddress(id, extensionOf(session->entry, "mp4")), 0);
                    return;
                }
                takeList(session, 0, result, 0, {}, [this, session](bool ok) {
                    if (ok && alive(session))
                        finishPrepare(session);
                });
            });
    }

    // Reads a list named by a master (following masters it names, up to the limit) and keeps it.
    void resolve(const std::shared_ptr<Session>& session, int index, int hops, QSet<QByteArray> seen,
        std::function<void(bool)> done)
    {
        const QUrl url = session->lists[size_t(index)].url;
        const QByteArray key = url.adjusted(QUrl::RemoveFragment).toEncoded();
        if (hops > kMaxListHops || seen.contains(key)) {
            qCInfo(lcKSMedia) << "video: a list names itself or nests too deep";
            session->lastFailure = KSMediaNetwork::brokenList();
            done(false);
            return;
        }
        seen.insert(key);
        if (!session->hopAllowed(url)) {
            done(false);
            return;
        }
        new ListFetch(m_network, session, url, ListFetch::Accept::List,
            [this, session, index, hops, seen, done](const ListFetch::Result& result) {
                if (!alive(session))
                    return;
                if (!result.failure.isEmpty()) {
                    session->lastFailure = result.failure;
                    done(false);
                    return;
                }
                takeList(session, index, result, hops, seen, done);
            });
    }

    void takeList(const std::shared_ptr<Session>& session, int index, const ListFetch::Result& result,
        int hops, QSet<QByteArray> seen, std::function<void(bool)> done)
    {
        QString error;
        const QUrl address = result.finalUrl.isValid() ? result.finalUrl : session->lists[size_t(index)].url;
        auto parsed = KSHlsList::parse(result.body, address, &error);
        if (!parsed
            || (parsed->kind() == KSHlsList::Kind::Media && parsed->segments().isEmpty()
                && parsed->ended())) {
            qCInfo(lcKSMedia) << "video: a list that cannot be played:" << error;
            session->lastFailure = KSMediaNetwork::brokenList();
            if (index == 0)
                session->fail(KSMediaNetwork::brokenList(), true);
            done(false);
            return;
        }
        seen.insert(address.adjusted(QUrl::RemoveFragment).toEncoded());
        if (parsed->kind() == KSHlsList::Kind::Media) {
            session->lists[size_t(index)].parsed = std::move(parsed);
            progressed(session);
            done(true);
            return;
        }
        if (index != 0) {
            // A master where a media list was named: its best variant stands in for it.
            const auto& variants = parsed->variants();
            if (variants.isEmpty()) {
                session->lastFailure = KSMediaNetwork::brokenList();
                done(false);
                return;
            }
            const auto best = std::max_element(variants.begin(), variants.end(),
                [](const KSHlsVariant& a, const KSHlsVariant& b) { return a.bandwidth < b.bandwidth; });
            session->lists[size_t(index)].url = best->url;
            resolve(session, index, hops + 1, seen, done);
            return;
        }
        // The address is a master: the lists it names are read before the core sees any.
        session->lists[0].parsed = std::move(parsed);
        QList<QUrl> named;
        for (const KSHlsVariant& variant : session->lists[0].parsed->variants())
            named << variant.url;
        for (const KSHlsRendition& rendition : session->lists[0].parsed->renditions()) {
            if (!rendition.url.isEmpty())
                named << rendition.url;
        }
        auto pending = std::make_shared<int>(1);
        auto anyOk = std::make_shared<bool>(false);
        const auto oneDone = [session, pending, anyOk, done](bool ok) {
            *anyOk = *anyOk || ok;
            if (--*pending > 0)
                return;
            if (!*anyOk)
                session->fail(
                    session->lastFailure.isEmpty() ? KSMediaNetwork::brokenList() : session->lastFailure,
                    true);
            done(*anyOk);
        };
        for (const QUrl& url : named) {
            const QByteArray key = url.toEncoded();
            if (session->listIndex.contains(key) || int(session->lists.size()) > kMaxLists)
                continue;
            session->lists.push_back(Session::List { url, {}, {}, {}, false, {} });
            const int child = int(session->lists.size() - 1);
            session->listIndex.insert(key, child);
            ++*pending;
            resolve(session, child, hops + 1, seen, oneDone);
        }
        oneDone(false);
    }

    void finishPrepare(const std::shared_ptr<Session>& session)
    {
        bool retime = true;
        QSet<QUrl> inits;
        for (const auto& list : session->lists) {
            if (!list.parsed || list.parsed->kind() != KSHlsList::Kind::Media)
                continue;
            retime = retime && retimable(*list.parsed);
            for (const KSHlsSegment& segment : list.parsed->segments()) {
                if (!segment.map.isEmpty())
                    inits.insert(segment.map);
            }
        }
        if (!retime || inits.isEmpty() || inits.size() > kMaxLists) {
            settle(session, retime && inits.isEmpty());
            return;
        }
        // Fragmented MP4: the tracks' timescales are read from the init sections first, as the
        // core may ask a segment before the init section it follows.
        auto pending = std::make_shared<qsizetype>(inits.size());
        auto allRead = std::make_shared<bool>(true);
        const auto read = [this, session, pending, allRead](const QUrl& init, const QByteArray& body) {
            const KSFmp4Retimer::Tracks tracks = KSFmp4Retimer::tracksOf(body);
            progressed(session);
            if (tracks.isEmpty())
                *allRead = false;
            else
                session->initTracks.insert(init.toEncoded(), tracks);
            if (--*pending == 0)
                settle(session, *allRead, true);
        };
        for (const QUrl& init : inits) {
            if (!session->hopAllowed(init)) {
                read(init, {});
                continue;
            }
            new ListFetch(m_network, session, init, ListFetch::Accept::Whole,
                [this, session, init, read](const ListFetch::Result& result) {
                    if (alive(session))
                        read(init, result.failure.isEmpty() ? result.body : QByteArray());
                });
        }
    }

    // Every media list of the play has its clock set, or none.
    void settle(const std::shared_ptr<Session>& session, bool retime, bool fragmented = false)
    {
        for (auto& list : session->lists)
            list.retime = retime && list.parsed && list.parsed->kind() == KSHlsList::Kind::Media;
        // Fragmented MP4 is opened at a place by a list cut there (see cutFrom); its length is the
        // whole list's, which is the first variant's for a master, as the core reads it.
        double length = 0;
        if (retime && fragmented && !session->lists.empty() && session->lists[0].parsed) {
            const KSHlsList* media = &*session->lists[0].parsed;
            if (media->kind() == KSHlsList::Kind::Master && !media->variants().isEmpty()) {
                const int child = session->listIndex.value(media->variants().first().url.toEncoded(), -1);
                media = child >= 0 && session->lists[size_t(child)].parsed
                    ? &*session->lists[size_t(child)].parsed
                    : nullptr;
            }
            if (media && media->kind() == KSHlsList::Kind::Media)
                length = media->length();
        }
        session->cuttable = length > 0;
        ready(session, session->localAddress(session->target(Session::Kind::List, session->entry, 0), "m3u8"),
            retime ? kTimelineBase : 0.0, length);
    }

    void progressed(const std::shared_ptr<Session>& session)
    {
        if (session->preparing)
            session->preparing->start();
    }

    void ready(
        const std::shared_ptr<Session>& session, const QByteArray& local, double base, double length = 0)
    {
        delete session->preparing;
        session->link->post(
            [local, base, length](KSMediaRelaySession* owner) { owner->takeReady(local, base, length); });
    }

    // The text of a list for the core, every address in it the relay's own; from a place (in
    // milliseconds) when the session's lists are cut.
    QByteArray rewrite(const std::shared_ptr<Session>& session, int index, qint64 fromMs = 0)
    {
        const KSHlsList& list = *session->lists[size_t(index)].parsed;
        const bool cut = fromMs > 0 && session->cuttable;
        const KSHlsList::UriMap map = [&](const QUrl& uri, KSHlsUriKind kind, int at) -> QByteArray {
            switch (kind) {
            case KSHlsUriKind::Segment: {
                // A segment that is a range of a file is asked by range, as the core asks it.
                if (list.segments()[at].rangeLength >= 0)
                    return session->localAddress(
                        session->target(Session::Kind::Pass, uri), extensionOf(uri, "ts"));
                return session->localAddress(
                    session->target(Session::Kind::Segment, uri, index, at), extensionOf(uri, "ts"));
            }
            case KSHlsUriKind::Key:
                return session->localAddress(session->target(Session::Kind::Pass, uri), "key");
            case KSHlsUriKind::Map:
                return session->localAddress(
                    session->target(Session::Kind::Pass, uri), extensionOf(uri, "mp4"));
            case KSHlsUriKind::Variant:
            case KSHlsUriKind::Rendition: {
                const int child = session->listIndex.value(uri.toEncoded(), -1);
                if (child >= 0 && session->lists[size_t(child)].parsed) {
                    const QByteArray local
                        = session->localAddress(session->target(Session::Kind::List, uri, child), "m3u8");
                    return cut ? local + "?from=" + QByteArray::number(fromMs) : local;
                }
                break;
            }
            case KSHlsUriKind::IFrame:
                break;
            }
            return session->localAddress(session->target(Session::Kind::Refused, uri), "m3u8");
        };
        if (cut && list.kind() == KSHlsList::Kind::Media)
            return list.cutFrom(list.segmentAt(double(fromMs) / 1000.0), map);
        return list.rewritten(map);
    }

    void handle(RelayConnection* connection, const QByteArray& request)
    {
        QTcpSocket* socket = connection->socket();
        const auto ended = [connection = QPointer<RelayConnection>(connection)] {
            if (connection)
                connection->ended();
        };
        const auto refuse = [socket, &ended](int status) {
            socket->write(
                "HTTP/1.1 " + statusLine(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            ended();
        };
        const QList<QByteArray> lines = request.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        QByteArray range;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.left(6).toLower() == "range:")
                range = line.mid(6).trimmed();
        }
        if (first.size() != 3 || first[0] != "GET") {
            refuse(405);
            return;
        }
        // The core may ask through the relay as its proxy: the address is then written whole.
        QByteArray path = first[1];
        if (path.startsWith("http://")) {
            const qsizetype slash = path.indexOf('/', 7);
            path = slash < 0 ? QByteArray("/") : path.mid(slash);
        }
        const QList<QByteArray> parts = path.split('/');
        std::shared_ptr<Session> session = parts.size() == 3 ? m_sessions.value(parts[1]) : nullptr;
        if (!session || session->dead) {
            refuse(410);
            return;
        }
        bool ok = false;
        const int id = parts[2].left(parts[2].indexOf('.')).toInt(&ok);
        // A list asked from a place: ?from=<milliseconds>.
        const qsizetype query = parts[2].indexOf("?from=");
        const qint64 fromMs = query < 0 ? 0 : qMax<qint64>(0, parts[2].mid(query + 6).toLongLong());
        if (!ok || id < 0 || id >= int(session->targets.size())) {
            refuse(404);
            return;
        }
        const Session::Target target = session->targets[size_t(id)];
        qCDebug(lcKSMedia) << "video: relay asked" << id << int(target.kind) << range
                           << target.url.fileName();
        switch (target.kind) {
        case Session::Kind::Refused:
            refuse(404);
            return;
        case Session::Kind::List:
            serveList(session, socket, target.list, ended, fromMs);
            return;
        case Session::Kind::Segment:
            new Transfer(m_network, session, socket, target.url, {}, Transfer::Mode::Segment, target.list,
                target.segment, ended);
            return;
        case Session::Kind::Pass:
            new Transfer(m_network, session, socket, target.url, range, Transfer::Mode::Pass, -1, -1, ended);
            return;
        }
    }

    void serveList(const std::shared_ptr<Session>& session, QTcpSocket* socket, int index,
        const std::function<void()>& ended, qint64 fromMs)
    {
        const auto send = [socket, ended](const QByteArray& written) {
            // The core reads a list only from its first byte: a mark or blank space before it goes.
            const QByteArray text = written.mid(qMax<qsizetype>(0, written.indexOf("#EXTM3U")));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: "
                + QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
            ended();
        };
        auto& list = session->lists[size_t(index)];
        if (!list.parsed) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            ended();
            return;
        }
        // A list that has not ended grows: it is read again each time it is asked, after the first.
        const bool live = list.parsed->kind() == KSHlsList::Kind::Media && !list.parsed->ended();
        if (!list.served.isEmpty() && live) {
            new ListFetch(m_network, session, list.url, ListFetch::Accept::List,
                [this, session, index, send, socket, ended](const ListFetch::Result& result) {
                    if (!alive(session))
                        return;
                    auto parsed = result.failure.isEmpty() ? KSHlsList::parse(result.body, result.finalUrl)
                                                           : std::nullopt;
                    if (!parsed || parsed->kind() != KSHlsList::Kind::Media) {
                        socket->write(
                            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        ended();
                        return;
                    }
                    session->lists[size_t(index)].parsed = std::move(parsed);
                    send(rewrite(session, index));
                });
            return;
        }
        if (fromMs > 0 && session->cuttable) {
            send(rewrite(session, index, fromMs));
            return;
        }
        if (list.served.isEmpty() || live)
            list.served = rewrite(session, index);
        send(list.served);
    }

    QTcpServer* m_server = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    quint16 m_port = 0;
    QHash<QByteArray, std::shared_ptr<Session>> m_sessions;
};

KSMediaRelaySession::KSMediaRelaySession(const QUrl& url, const Headers& headers, QObject* parent)
    : QObject(parent)
    , m_link(std::make_shared<Link>())
    , m_url(url)
    , m_headers(headers)
{
    m_link->receiver = this;
    // Unguessable: another program on this machine cannot use the relay to reach the site.
    m_token = QByteArray::number(QRandomGenerator::system()->generate64(), 16)
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

KSMediaRelaySession::~KSMediaRelaySession()
{
    {
        std::lock_guard<std::mutex> guard(m_link->lock);
        m_link->receiver = nullptr;
    }
    if (!m_started)
        return;
    KSMediaRelayCore* core = &KSMediaRelayCore::shared();
    QMetaObject::invokeMethod(
        core, [core, token = m_token] { core->close(token); }, Qt::QueuedConnection);
}

void KSMediaRelaySession::start()
{
    if (m_started)
        return;
    m_started = true;
    KSMediaRelayCore* core = &KSMediaRelayCore::shared();
    auto session = std::make_shared<Session>();
    session->token = m_token;
    session->entry = m_url;
    session->headers = m_headers;
    session->link = m_link;
    session->origin = "http://127.0.0.1:" + QByteArray::number(core->port()) + '/' + m_token + '/';
    QMetaObject::invokeMethod(
        core, [core, session] { core->open(session); }, Qt::QueuedConnection);
}

void KSMediaRelaySession::takeReady(const QByteArray& local, double base, double length)
{
    m_localUrl = QUrl::fromEncoded(local);
    m_base = base;
    m_length = length;
    emit ready();
}

QUrl KSMediaRelaySession::localUrl(double from) const
{
    if (!opensAtPlaces() || from <= 0)
        return m_localUrl;
    QUrl url = m_localUrl;
    url.setQuery(QStringLiteral("from=%1").arg(qint64(from * 1000)));
    return url;
}

void KSMediaRelaySession::takeFailure(const QString& text, bool fatal)
{
    if (m_failure.isEmpty())
        m_failure = text;
    if (fatal)
        emit failed(text);
}

bool KSMediaRelaySession::allowsAddress(const QUrl& entry, const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return false;
    return !isPrivateHost(address.host()) || isPrivateHost(entry.host());
}

int KSMediaRelaySession::openRequests()
{
    return g_openRequests.load();
}

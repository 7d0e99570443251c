// The relay between the player core and the site, asked the way the core asks it.
#include "BrokenFragments.h"
#include "FixtureServer.h"
#include "HeldRoute.h"

#include "media/KSFmp4Retimer.h"
#include "media/KSMediaNetwork.h"
#include "media/KSMediaRelay.h"
#include "media/KSTsRetimer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QByteArray fixtureFile(const QString& name)
{
    QFile file(fixture::Server::sitesDir() + QStringLiteral("/video/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

fixture::Response listAnswer(const QByteArray& text)
{
    fixture::Response response;
    response.contentType = "application/vnd.apple.mpegurl";
    response.body = text;
    return response;
}

fixture::Response tsAnswer(const QByteArray& body)
{
    fixture::Response response;
    response.contentType = "video/mp2t";
    response.body = body;
    return response;
}

QByteArray mediaList(const QList<QByteArray>& segments, bool ended = true)
{
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (const QByteArray& segment : segments)
        text += (segment.startsWith('#') ? segment : "#EXTINF:4.000000,\n" + segment) + '\n';
    if (ended)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

QByteArray masterOf(const QByteArray& variant)
{
    return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + variant + "\n";
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// What the core gets from the relay for an address.
Answer ask(const QUrl& url, int timeoutMs = 20000)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(timeoutMs);
    Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    delete reply;
    return answer;
}

// The first PTS of a transport stream, in seconds.
double firstPts(const QByteArray& stream)
{
    KSTsRetimer reader([](qint64) { return 0; });
    reader.feed(stream);
    reader.finish();
    return reader.firstPts() < 0 ? -1.0 : reader.firstPts() / 90000.0;
}

// The earliest base decode time of a fragmented MP4 segment's first moof, in seconds, with the
// tracks of its init section.
double firstDecodeTime(const QByteArray& init, const QByteArray& segment)
{
    qint64 first = -1;
    KSFmp4Retimer reader([&init] { return KSFmp4Retimer::tracksOf(init); },
        [&first](qint64 time) {
            first = time;
            return 0;
        });
    reader.feed(segment);
    reader.finish();
    return first < 0 ? -1.0 : first / 90000.0;
}

// The init sections a list names, in order.
QList<QUrl> initSectionsIn(const QByteArray& list)
{
    QList<QUrl> found;
    static const QRegularExpression map(QStringLiteral("#EXT-X-MAP:URI=\"([^\"]+)\""));
    for (auto it = map.globalMatch(QString::fromLatin1(list)); it.hasNext();)
        found << QUrl(it.next().captured(1));
    return found;
}

QList<QUrl> addressesIn(const QByteArray& list)
{
    QList<QUrl> found;
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            found << QUrl::fromEncoded(trimmed);
    }
    return found;
}

} // namespace

class TestMediaRelay : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::Server> m_site;

    // Sites on the internet, as the relay's rule sees them: names that only the program's proxy
    // reaches, and the proxy is the fixture site, which answers them by their whole address.
    const QString kInternet = QStringLiteral("http://kestrelle-site.invalid");
    const QString kCdn = QStringLiteral("http://kestrelle-cdn.invalid");
    const KSMediaRelaySession::Headers kSourceHeaders { { "Referer", "http://kestrelle-site.invalid/show/1" },
        { "User-Agent", "KestrelleTest/1" }, { "Cookie", "pass=42" }, { "Authorization", "Bearer 42" } };

    auto internetThroughTheSite()
    {
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_site->port()));
        return qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });
    }

    std::unique_ptr<KSMediaRelaySession> opened(const QByteArray& path,
        const KSMediaRelaySession::Headers& headers = {}, bool* ready = nullptr, int waitMs = 20000)
    {
        auto session
            = std::make_unique<KSMediaRelaySession>(QUrl(m_site->url(QString::fromLatin1(path))), headers);
        QSignalSpy readySpy(session.get(), &KSMediaRelaySession::ready);
        QSignalSpy failedSpy(session.get(), &KSMediaRelaySession::failed);
        session->start();
        QElapsedTimer clock;
        clock.start();
        while (readySpy.isEmpty() && failedSpy.isEmpty() && clock.elapsed() < waitMs)
            QTest::qWait(10);
        if (ready)
            *ready = !readySpy.isEmpty();
        return session;
    }

private slots:
    void initTestCase()
    {
        m_site = std::make_unique<fixture::Server>();
        QVERIFY(m_site->isListening());
    }

    void init() { m_site->clearRequests(); }

    // The core is handed only the relay's own addresses, down to every segment.
    void theCoreAsksOnlyTheRelay()
    {
        bool ready = false;
        auto session = opened("/video/tsplit.m3u8", {}, &ready);
        QVERIFY(ready);
        QCOMPARE(session->localUrl().host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(session->timelineBase() > 0, true);
        const Answer master = ask(session->localUrl());
        QCOMPARE(master.status, 200);
        QVERIFY(master.body.contains("#EXT-X-MEDIA:TYPE=AUDIO"));
        QVERIFY(!master.body.contains("tsplit"));
        const QString origin = session->localUrl().adjusted(QUrl::RemoveFilename).toString();
        const QList<QUrl> variants = addressesIn(master.body);
        QCOMPARE(variants.size(), 2);
        for (const QUrl& variant : variants)
            QVERIFY(variant.toString().startsWith(origin));
        const Answer media = ask(variants[0]);
        QCOMPARE(media.status, 200);
        const QList<QUrl> segments = addressesIn(media.body);
        QCOMPARE(segments.size(), 8);
        for (const QUrl& segment : segments)
            QVERIFY2(segment.toString().startsWith(origin), qPrintable(segment.toString()));
        const Answer first = ask(segments[0]);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.body.size(), fixtureFile(QStringLiteral("tsplit0-0.ts")).size());
        QCOMPARE(ask(QUrl(origin + QStringLiteral("9999.ts"))).status, 404);
    }

    // The clock of every segment is the list's: a stream whose times start again at a join goes
    // on from where the list says the join is, and the rest of each run keeps its own steps.
    void theClockIsTheLists()
    {
        auto session = opened("/video/tdisc.m3u8");
        const double base = session->timelineBase();
        QVERIFY(base > 0);
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QCOMPARE(segments.size(), 8);
        // Asked out of order, as a seek asks them.
        for (int index : { 4, 2, 0, 3, 1, 7 }) {
            const Answer segment = ask(segments[index]);
            QCOMPARE(segment.status, 200);
            QVERIFY2(qAbs(firstPts(segment.body) - (base + 4.0 * index)) < 0.15,
                qPrintable(
                    QStringLiteral("segment %1 starts at %2").arg(index).arg(firstPts(segment.body) - base)));
        }
    }

    // The same for fragmented MP4, whose init section changes at the join: each segment's base
    // decode time is the list's, whether its init section was asked just before it or long before.
    void theClockIsTheListsInFragmentedMp4()
    {
        auto session = opened("/video/fjump.m3u8");
        const double base = session->timelineBase();
        QVERIFY(base > 0);
        const QByteArray list = ask(session->localUrl()).body;
        const QList<QUrl> segments = addressesIn(list);
        const QList<QUrl> inits = initSectionsIn(list);
        QCOMPARE(segments.size(), 8);
        QCOMPARE(inits.size(), 2);
        QByteArray initOf[2];
        for (int i : { 1, 0 }) {
            const Answer init = ask(inits[i]);
            QCOMPARE(init.status, 200);
            QCOMPARE(init.body,
                fixtureFile(i == 0 ? QStringLiteral("fjump-a.mp4") : QStringLiteral("fjump-b.mp4")));
            initOf[i] = init.body;
        }
        for (int index : { 4, 2, 0, 3, 1, 7 }) {
            const Answer segment = ask(segments[index]);
            QCOMPARE(segment.status, 200);
            const double first = firstDecodeTime(initOf[index < 3 ? 0 : 1], segment.body);
            // The sound's first frame starts 1024 samples (46 ms) before the picture.
            QVERIFY2(qAbs(first - (base + 4.0 * index)) < 0.15,
                qPrintable(QStringLiteral("segment %1 starts at %2").arg(index).arg(first - base)));
        }
    }

    // A list whose init section cannot be read keeps its own clock, and its segments go on as
    // they are.
    void anUnreadableInitSectionKeepsTheClock()
    {
        m_site->addRoute("/relay/nomap.m3u8",
            listAnswer(mediaList({ "#EXT-X-MAP:URI=\"/video/gone.mp4\"", "/video/fjump-a0.m4s" })));
        auto session = opened("/relay/nomap.m3u8");
        QCOMPARE(session->timelineBase(), 0.0);
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QCOMPARE(segments.size(), 1);
        QCOMPARE(ask(segments[0]).body, fixtureFile(QStringLiteral("fjump-a0.m4s")));
    }

    // What is not media never reaches the core: a segment that is a page or is missing is told as
    // a gap of the list's time and answered as missing; nothing that plays never ends.
    void whatIsNotMediaIsAGap()
    {
        fixture::Response page;
        page.body = "<!DOCTYPE html><html><body>expired</body></html>";
        m_site->addRoute("/relay/page.ts", page);
        m_site->addRoute("/relay/good.ts", tsAnswer(fixtureFile(QStringLiteral("ticks1.ts"))));
        // A byte-order mark before the list, as some sites send it: the core reads only lists that
        // start with their tag.
        m_site->addRoute("/relay/gaps.m3u8",
            listAnswer("\xEF\xBB\xBF\r\n" + mediaList({ "page.ts", "good.ts", "gone.ts", "good.ts" })));
        auto session = opened("/relay/gaps.m3u8");
        QSignalSpy gaps(session.get(), &KSMediaRelaySession::gap);
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        const Answer list = ask(session->localUrl());
        QVERIFY(list.body.startsWith("#EXTM3U"));
        const QList<QUrl> segments = addressesIn(list.body);
        QCOMPARE(segments.size(), 4);
        QCOMPARE(ask(segments[0]).status, 404);
        const Answer good = ask(segments[1]);
        QCOMPARE(good.status, 200);
        QVERIFY(good.body.startsWith('\x47'));
        QCOMPARE(ask(segments[2]).status, 404);
        QTRY_COMPARE(gaps.size(), 2);
        QCOMPARE(gaps[0][0].toDouble(), 0.0);
        QCOMPARE(gaps[0][1].toDouble(), 4.0);
        QCOMPARE(gaps[1][0].toDouble(), 8.0);
        QCOMPARE(gaps[1][1].toDouble(), 12.0);
        QVERIFY(failed.isEmpty()); // something played
    }

    // A fragmented MP4 segment whose boxes are broken is answered as missing and told as a gap,
    // none of it sent, as a segment that is not media: the core skips it and plays on.
    void brokenFragmentsAreGaps_data()
    {
        broken_fragments::addRows(fixtureFile(QStringLiteral("fjump-a0.m4s")));
    }
    void brokenFragmentsAreGaps()
    {
        QFETCH(QByteArray, broken);
        fixture::Response answer;
        answer.contentType = "video/iso.segment";
        answer.body = broken;
        m_site->addRoute("/relay/broken.m4s", answer);
        m_site->addRoute("/relay/fbroken.m3u8",
            listAnswer(mediaList(
                { "#EXT-X-MAP:URI=\"/video/fjump-a.mp4\"", "/relay/broken.m4s", "/video/fjump-a1.m4s" })));
        auto session = opened("/relay/fbroken.m3u8");
        QSignalSpy gaps(session.get(), &KSMediaRelaySession::gap);
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QCOMPARE(segments.size(), 2);
        const Answer refused = ask(segments[0]);
        QCOMPARE(refused.status, 404);
        QVERIFY(refused.body.isEmpty());
        QTRY_COMPARE(gaps.size(), 1);
        QCOMPARE(gaps[0][0].toDouble(), 0.0);
        QCOMPARE(gaps[0][1].toDouble(), 4.0);
        const Answer next = ask(segments[1]);
        QCOMPARE(next.status, 200);
        QCOMPARE(next.body.size(), fixtureFile(QStringLiteral("fjump-a1.m4s")).size());
        QVERIFY(failed.isEmpty());
    }

    void whatNeverPlaysFails_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("told");
        QTest::newRow("master naming a master naming it")
            << QByteArray("/relay/loopa.m3u8") << KSMediaNetwork::brokenList();
        QTest::newRow("a chain of masters")
            << QByteArray("/relay/chain1.m3u8") << KSMediaNetwork::brokenList();
        QTest::newRow("segments that are the list")
            << QByteArray("/relay/self.m3u8") << KSMediaNetwork::notMedia();
        QTest::newRow("segments that are pages")
            << QByteArray("/relay/pages.m3u8") << KSMediaNetwork::notMedia();
        QTest::newRow("the address is a page")
            << QByteArray("/relay/page.html") << KSMediaNetwork::notMedia();
        QTest::newRow("the address is missing")
            << QByteArray("/relay/none.m3u8") << KSMediaNetwork::tellStatus(404);
        QTest::newRow("a list that is not one")
            << QByteArray("/relay/broken.m3u8") << KSMediaNetwork::brokenList();
        // A source may name any address; one that is not on the web is never read, though a list
        // and its segments lie there.
        QTest::newRow("a list in this machine's files")
            << QUrl::fromLocalFile(fixture::Server::sitesDir() + QStringLiteral("/video/clip.m3u8"))
                   .toEncoded()
            << KSMediaNetwork::playbackFailed();
    }
    void whatNeverPlaysFails()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, told);
        m_site->addRoute("/relay/loopa.m3u8", listAnswer(masterOf("loopb.m3u8")));
        m_site->addRoute("/relay/loopb.m3u8", listAnswer(masterOf("loopa.m3u8")));
        for (int i = 1; i <= 8; ++i)
            m_site->addRoute("/relay/chain" + QByteArray::number(i) + ".m3u8",
                listAnswer(masterOf("chain" + QByteArray::number(i + 1) + ".m3u8")));
        QList<QByteArray> self, pages;
        for (int i = 0; i < 8; ++i) {
            self << "self.m3u8";
            pages << "page.html";
        }
        m_site->addRoute("/relay/self.m3u8", listAnswer(mediaList(self)));
        m_site->addRoute("/relay/pages.m3u8", listAnswer(mediaList(pages)));
        fixture::Response page;
        page.body = "<html><body>login</body></html>";
        m_site->addRoute("/relay/page.html", page);
        m_site->addRoute("/relay/broken.m3u8", listAnswer("#EXTM3U\n#EXTINF:-5,\nx.ts\n#EXT-X-ENDLIST\n"));

        const QUrl address
            = path.contains("://") ? QUrl::fromEncoded(path) : QUrl(m_site->url(QString::fromLatin1(path)));
        auto session = std::make_unique<KSMediaRelaySession>(address, KSMediaRelaySession::Headers {});
        QSignalSpy ready(session.get(), &KSMediaRelaySession::ready);
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        session->start();
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 15000);
        if (failed.isEmpty()) {
            // Lists that play nothing fail once the core asks their segments, as it goes on asking.
            const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
            for (const QUrl& segment : segments)
                ask(segment);
        }
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed[0][0].toString(), told);
        QVERIFY2(m_site->requests().size() <= 12, qPrintable(QString::number(m_site->requests().size())));
    }

    // Reading the lists is given up, with the time-out's words, once the network's time-out passes
    // without a list of segments or an init section read, however each request keeps to its own;
    // each that is read gives it the time-out anew.
    void preparingTimesOutWithoutProgress_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("plays");
        QTest::newRow("masters that each come just in time") << QByteArray("/relay/late1.m3u8") << false;
        QTest::newRow("a list, then its init section, each just in time")
            << QByteArray("/relay/latemaster.m3u8") << true;
    }
    void preparingTimesOutWithoutProgress()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, plays);
        const auto late = [](fixture::Response answer) {
            answer.delayMs = 12000;
            return answer;
        };
        for (int i = 1; i <= 3; ++i)
            m_site->addRoute("/relay/late" + QByteArray::number(i) + ".m3u8",
                late(listAnswer(
                    masterOf(i < 3 ? "late" + QByteArray::number(i + 1) + ".m3u8" : "latemedia.m3u8"))));
        m_site->addRoute("/relay/latemaster.m3u8", late(listAnswer(masterOf("latemedia.m3u8"))));
        m_site->addRoute("/relay/latemedia.m3u8",
            listAnswer(mediaList({ "#EXT-X-MAP:URI=\"/relay/lateinit.mp4\"", "/video/fjump-a0.m4s" })));
        fixture::Response init;
        init.contentType = "video/mp4";
        init.body = fixtureFile(QStringLiteral("fjump-a.mp4"));
        m_site->addRoute("/relay/lateinit.mp4", late(init));

        bool ready = false;
        auto session = opened(path, {}, &ready, 30000);
        QCOMPARE(ready, plays);
        QCOMPARE(session->failure(), plays ? QString() : KSMediaNetwork::timedOut());
        // Nothing is still asked of the site.
        QTRY_COMPARE(KSMediaRelaySession::openRequests(), 0);
    }

    // The lists of one play together hold no more than one list may: a master naming lists that
    // are each within that, but not together, plays the one that came whole first, and the core
    // finds the others missing; lists of a usual size are all held.
    void listsOfOnePlayAreCapped_data()
    {
        QTest::addColumn<int>("segments"); // of each of three variants
        QTest::addColumn<int>("given");
        QTest::newRow("three lists of 5.6 MB") << 65000 << 1;
        QTest::newRow("three lists of 43 kB") << 500 << 3;
    }
    void listsOfOnePlayAreCapped()
    {
        QFETCH(int, segments);
        QFETCH(int, given);
        QByteArray master = "#EXTM3U\n";
        for (int v = 0; v < 3; ++v) {
            const QByteArray name = "capped" + QByteArray::number(v) + ".m3u8";
            master
                += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(100000 * (v + 1)) + "\n" + name + "\n";
            QList<QByteArray> names;
            for (int i = 0; i < segments; ++i)
                names << "/video/ticks" + QByteArray::number(i % 8)
                        + ".ts?part=" + QByteArray::number(i).rightJustified(40, '0');
            m_site->addRoute("/relay/" + name, listAnswer(mediaList(names)));
        }
        m_site->addRoute("/relay/capped.m3u8", listAnswer(master));
        bool ready = false;
        auto session = opened("/relay/capped.m3u8", {}, &ready);
        QVERIFY(ready);
        int answered = 0;
        for (const QUrl& variant : addressesIn(ask(session->localUrl()).body)) {
            const Answer list = ask(variant);
            QVERIFY(list.status == 200 || list.status == 404);
            answered += list.status == 200;
        }
        QCOMPARE(answered, given);
    }

    // A segment whose first bytes trickle is given up within the time-out, and tells it.
    void aTricklingSegmentTimesOut()
    {
        fixture::Response trickle = tsAnswer(fixtureFile(QStringLiteral("ticks0.ts")));
        trickle.pieceBytes = 1;
        trickle.pieceDelayMs = 3000;
        m_site->addRoute("/relay/trickle.ts", trickle);
        m_site->addRoute("/relay/trickle.m3u8", listAnswer(mediaList({ "trickle.ts", "trickle.ts" })));
        auto session = opened("/relay/trickle.m3u8");
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ask(segments[0]).status, 404);
        QVERIFY(clock.elapsed() < 15000);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), KSMediaNetwork::timedOut());
    }

    // Ending the session lets the site go at once, whatever the core does with its connection.
    void endingLetsTheSiteGo()
    {
        fixture::Response hung = tsAnswer(fixtureFile(QStringLiteral("ticks0.ts")).repeated(8));
        hung.hangAfterBytes = 2000;
        m_site->addRoute("/relay/hung.ts", hung);
        m_site->addRoute("/relay/hung.m3u8", listAnswer(mediaList({ "hung.ts" })));
        auto session = opened("/relay/hung.m3u8");
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(segments[0])));
        QTRY_VERIFY(reply->bytesAvailable() > 0 || reply->isFinished());
        QVERIFY(KSMediaRelaySession::openRequests() > 0);
        session.reset();
        QTRY_COMPARE_WITH_TIMEOUT(KSMediaRelaySession::openRequests(), 0, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 2000);
    }

    // The source's headers go with every request to the site, and nothing else asked of the
    // relay reaches it.
    void theSourcesHeadersGoEverywhere()
    {
        const KSMediaRelaySession::Headers headers { { "Referer", "http://site.example/show/1" },
            { "Cookie", "pass=42" }, { "X-Bad", "a\r\nInjected: 1" } };
        auto session = opened("/video/tsplit.m3u8", headers);
        const QList<QUrl> variants = addressesIn(ask(session->localUrl()).body);
        const QList<QUrl> segments = addressesIn(ask(variants[0]).body);
        ask(segments[2]);
        const auto requests = m_site->requests();
        QVERIFY(requests.size() >= 3);
        for (const fixture::Request& request : requests) {
            QCOMPARE(request.header("Referer"), QByteArray("http://site.example/show/1"));
            QCOMPARE(request.header("Cookie"), QByteArray("pass=42"));
            QVERIFY(!request.hasHeader("Injected"));
            QVERIFY(!request.hasHeader("X-Bad"));
        }
        QCOMPARE(ask(QUrl(session->localUrl().toString().replace(QRegularExpression("/[0-9a-f]+/"), "/0/")))
                     .status,
            410);
    }

    // What failed is told from the answer to the real request, with the source's headers: a site
    // that checks the Referer is not blamed for a refusal it never gave.
    void theFailureToldIsTheRealRequests()
    {
        m_site->addRoute("/relay/checked.m3u8", [](const fixture::Request& request) {
            fixture::Response response;
            response.status = request.header("Referer") == "http://site.example/" ? 404 : 403;
            return response;
        });
        auto session = std::make_unique<KSMediaRelaySession>(QUrl(m_site->url("/relay/checked.m3u8")),
            KSMediaRelaySession::Headers { { "Referer", "http://site.example/" } });
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        session->start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed[0][0].toString(), KSMediaNetwork::tellStatus(404));
        QCOMPARE(m_site->requests().size(), 1);
    }

    // A redirect is held to the same rule as every address the relay asks: a site on the internet
    // does not bounce a segment into the user's own network, and the source's Cookie and
    // Authorization go only to the host they were given for, while Referer and User-Agent go on.
    void segmentRedirects_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("location"); // %1: this machine's site
        QTest::addColumn<QByteArray>("landed"); // the request the redirect lands on
        QTest::addColumn<bool>("plays");
        QTest::addColumn<bool>("credentials");
        QTest::newRow("internet to this machine")
            << kInternet << "%1/relay/secret.ts" << QByteArray("/relay/secret.ts") << false << false;
        QTest::newRow("internet to the same host")
            << kInternet << kInternet + "/relay/secret.ts"
            << QByteArray(kInternet.toLatin1() + "/relay/secret.ts") << true << true;
        QTest::newRow("this machine to the same host")
            << "%1"
            << "/relay/secret.ts" << QByteArray("/relay/secret.ts") << true << true;
        QTest::newRow("internet to another host")
            << kInternet << kCdn + "/relay/secret.ts" << QByteArray(kCdn.toLatin1() + "/relay/secret.ts")
            << true << false;
    }
    void segmentRedirects()
    {
        QFETCH(QString, entry);
        QFETCH(QString, location);
        QFETCH(QByteArray, landed);
        QFETCH(bool, plays);
        QFETCH(bool, credentials);
        const auto proxy = internetThroughTheSite();
        entry.replace(QStringLiteral("%1"), m_site->baseUrl());
        fixture::Response bounce;
        bounce.status = 302;
        bounce.headers << qMakePair(QByteArray("Location"),
            QString(location).replace(QStringLiteral("%1"), m_site->baseUrl()).toLatin1());
        const fixture::Response secret = tsAnswer(fixtureFile(QStringLiteral("ticks1.ts")));
        const QByteArray list = mediaList({ "bounce.ts", "bounce.ts" });
        for (const QString& site : { m_site->baseUrl(), kInternet, kCdn }) {
            const QByteArray root = site == m_site->baseUrl() ? QByteArray() : site.toLatin1();
            m_site->addRoute(root + "/relay/bounce.m3u8", listAnswer(list));
            m_site->addRoute(root + "/relay/bounce.ts", bounce);
            m_site->addRoute(root + "/relay/secret.ts", secret);
        }
        auto session = std::make_unique<KSMediaRelaySession>(
            QUrl(entry + QStringLiteral("/relay/bounce.m3u8")), kSourceHeaders);
        QSignalSpy ready(session.get(), &KSMediaRelaySession::ready);
        QSignalSpy gaps(session.get(), &KSMediaRelaySession::gap);
        session->start();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 15000);
        const QList<QUrl> segments = addressesIn(ask(session->localUrl()).body);
        QCOMPARE(segments.size(), 2);
        const Answer segment = ask(segments[0]);
        QList<fixture::Request> landings;
        for (const fixture::Request& request : m_site->requests()) {
            if (request.path == landed)
                landings << request;
        }
        if (!plays) {
            QCOMPARE(segment.status, 404);
            QTRY_COMPARE(gaps.size(), 1);
            QVERIFY(landings.isEmpty());
            return;
        }
        QCOMPARE(segment.status, 200);
        QCOMPARE(segment.body.size(), secret.body.size()); // retimed to the list's clock
        QCOMPARE(landings.size(), 1);
        QCOMPARE(landings[0].header("Referer"), QByteArray("http://kestrelle-site.invalid/show/1"));
        QCOMPARE(landings[0].header("User-Agent"), QByteArray("KestrelleTest/1"));
        QCOMPARE(landings[0].hasHeader("Cookie"), credentials);
        QCOMPARE(landings[0].hasHeader("Authorization"), credentials);
    }

    // A list redirected into the user's own network is not read: the play is told that its list is
    // broken, or, for the address itself, that it failed.
    void listRedirects_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("told");
        QTest::newRow("a list a master names")
            << QByteArray("/relay/master.m3u8") << KSMediaNetwork::brokenList();
        QTest::newRow("the address itself")
            << QByteArray("/relay/moved.m3u8") << KSMediaNetwork::playbackFailed();
    }
    void listRedirects()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, told);
        const auto proxy = internetThroughTheSite();
        const QByteArray site = kInternet.toLatin1();
        fixture::Response moved;
        moved.status = 302;
        moved.headers << qMakePair(QByteArray("Location"), m_site->url("/relay/private.m3u8").toLatin1());
        m_site->addRoute(site + "/relay/master.m3u8", listAnswer(masterOf("moved.m3u8")));
        m_site->addRoute(site + "/relay/moved.m3u8", moved);
        m_site->addRoute("/relay/private.m3u8", listAnswer(mediaList({ "/video/ticks1.ts" })));
        auto session = std::make_unique<KSMediaRelaySession>(
            QUrl(kInternet + QString::fromLatin1(path)), kSourceHeaders);
        QSignalSpy ready(session.get(), &KSMediaRelaySession::ready);
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        session->start();
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 15000);
        QCOMPARE(ready.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), told);
        for (const fixture::Request& request : m_site->requests())
            QVERIFY2(!request.path.endsWith("/private.m3u8"), request.target.constData());
    }

    // Only http and https; a site on the internet does not send the player into the user's own
    // network, while a site in it (a home server) keeps its neighbours.
    void addressesFromSources_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("public to public") << "https://cdn.example/a.m3u8"
                                          << "https://img.example/0.ts" << true;
        QTest::newRow("file") << "https://cdn.example/a.m3u8"
                              << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "https://cdn.example/a.m3u8"
                             << "ftp://cdn.example/0.ts" << false;
        QTest::newRow("public to loopback") << "https://cdn.example/a.m3u8"
                                            << "http://127.0.0.2/0.ts" << false;
        QTest::newRow("public to localhost") << "https://cdn.example/a.m3u8"
                                             << "http://localhost:8080/0.ts" << false;
        QTest::newRow("public to a private network") << "http://93.184.216.34/a.m3u8"
                                                     << "http://10.254.254.254/0.ts" << false;
        QTest::newRow("public to 192.168") << "https://cdn.example/a.m3u8"
                                           << "http://192.168.1.1/0.ts" << false;
        QTest::newRow("public to link-local") << "https://cdn.example/a.m3u8"
                                              << "http://169.254.169.254/latest" << false;
        QTest::newRow("public to IPv6 loopback") << "https://cdn.example/a.m3u8"
                                                 << "http://[::1]/0.ts" << false;
        // Every way of writing such an address that Qt's network reaches it by.
        QTest::newRow("IPv4-mapped unspecified") << "https://cdn.example/a.m3u8"
                                                 << "http://[::ffff:0.0.0.0]:8080/" << false;
        QTest::newRow("IPv6 unspecified") << "https://cdn.example/a.m3u8"
                                          << "http://[::]:8080/" << false;
        QTest::newRow("IPv4-mapped 10") << "https://cdn.example/a.m3u8"
                                        << "http://[::ffff:10.1.2.3]/0.ts" << false;
        QTest::newRow("IPv4-mapped 192.168") << "https://cdn.example/a.m3u8"
                                             << "http://[::ffff:192.168.1.1]/0.ts" << false;
        QTest::newRow("IPv4-mapped link-local") << "https://cdn.example/a.m3u8"
                                                << "http://[::ffff:169.254.169.254]/latest" << false;
        QTest::newRow("IPv4-compatible loopback") << "https://cdn.example/a.m3u8"
                                                  << "http://[::127.0.0.1]/0.ts" << false;
        QTest::newRow("NAT64 loopback") << "https://cdn.example/a.m3u8"
                                        << "http://[64:ff9b::127.0.0.1]/0.ts" << false;
        QTest::newRow("6to4 loopback") << "https://cdn.example/a.m3u8"
                                       << "http://[2002:7f00:1::1]/0.ts" << false;
        QTest::newRow("a name under localhost") << "https://cdn.example/a.m3u8"
                                                << "http://a.localhost/0.ts" << false;
        QTest::newRow("localhost with its root dot") << "https://cdn.example/a.m3u8"
                                                     << "http://localhost./0.ts" << false;
        QTest::newRow("loopback with a root dot") << "https://cdn.example/a.m3u8"
                                                  << "http://127.0.0.1./0.ts" << false;
        QTest::newRow("loopback in decimal") << "https://cdn.example/a.m3u8"
                                             << "http://2130706433/0.ts" << false;
        QTest::newRow("loopback in octal") << "https://cdn.example/a.m3u8"
                                           << "http://0177.0.0.1/0.ts" << false;
        QTest::newRow("loopback in hex") << "https://cdn.example/a.m3u8"
                                         << "http://0x7f000001/0.ts" << false;
        QTest::newRow("zero") << "https://cdn.example/a.m3u8"
                              << "http://0/0.ts" << false;
        QTest::newRow("NAT64 of a public address") << "https://cdn.example/a.m3u8"
                                                   << "http://[64:ff9b::5db8:d822]/0.ts" << true;
        QTest::newRow("6to4 of a public address") << "https://cdn.example/a.m3u8"
                                                  << "http://[2002:5db8:d822::1]/0.ts" << true;
        QTest::newRow("a name ending in localhost") << "https://cdn.example/a.m3u8"
                                                    << "http://notlocalhost.example/0.ts" << true;
        QTest::newRow("home server to its neighbour") << "http://192.168.1.5/a.m3u8"
                                                      << "http://192.168.1.6/0.ts" << true;
        QTest::newRow("this machine") << "http://127.0.0.1:8000/a.m3u8"
                                      << "http://127.0.0.1:8000/0.ts" << true;
    }
    void addressesFromSources()
    {
        QFETCH(QString, entry);
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(KSMediaRelaySession::allowsAddress(QUrl(entry), QUrl(address)), allowed);
    }
};

QTEST_GUILESS_MAIN(TestMediaRelay)
#include "tst_media_relay.moc"

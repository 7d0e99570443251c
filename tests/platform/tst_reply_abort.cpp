#include "FixtureServer.h"
#include "net/KSImageLoader.h"
#include "net/KSReplyAbort.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Replies given up from the GUI thread at whatever moment a screen lets go of them (a cover whose
// cell is reused, an image giving way, a deadline): the one that was going to fail anyway must not
// fail twice, and one still under way is stopped.
class tst_reply_abort : public QObject {
    Q_OBJECT
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        fixture::Response missing;
        missing.status = 404;
        missing.body = "<html><body>no such cover</body></html>";
        m_server.addRoute("/missing", missing);
        fixture::Response broken = missing;
        broken.status = 500;
        m_server.addRoute("/broken", broken);
        // Bodies that take a while, so the abort lands before their end.
        fixture::Response slow;
        slow.contentType = "image/jpeg";
        slow.body = QByteArray(64 * 1024, 'x');
        slow.pieceBytes = 1024;
        slow.pieceDelayMs = 20;
        m_server.addRoute("/slow", slow);
        fixture::Response slowMissing = slow;
        slowMissing.status = 404;
        m_server.addRoute("/slow-missing", slowMissing);
    }

    void givenUpAtAnyMoment_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("moment");
        QTest::addColumn<int>("error");
        const int notFound = QNetworkReply::ContentNotFoundError;
        const int serverError = QNetworkReply::InternalServerError;
        const int cancelled = QNetworkReply::OperationCanceledError;
        QTest::newRow("404 at its headers") << QByteArray("/missing") << QByteArray("headers") << notFound;
        QTest::newRow("404 at its body") << QByteArray("/missing") << QByteArray("body") << notFound;
        QTest::newRow("404 at its progress") << QByteArray("/missing") << QByteArray("progress") << notFound;
        QTest::newRow("500 at its headers") << QByteArray("/broken") << QByteArray("headers") << serverError;
        QTest::newRow("404 with a slow body")
            << QByteArray("/slow-missing") << QByteArray("headers") << cancelled;
        QTest::newRow("image under way") << QByteArray("/slow") << QByteArray("headers") << cancelled;
    }

    // Many at once, as a grid of covers asks: each ends once, with its own failure or as
    // cancelled, and the network stack never warns of a second failure.
    void givenUpAtAnyMoment()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, moment);
        QFETCH(int, error);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        QNetworkAccessManager manager;
        constexpr int kReplies = 30;
        QList<QNetworkReply*> replies;
        QHash<QNetworkReply*, int> finished;
        for (int i = 0; i < kReplies; ++i) {
            QNetworkRequest request(
                QUrl(m_server.url(QString::fromLatin1(path) + QStringLiteral("?n=%1").arg(i))));
            request.setTransferTimeout(15000);
            QNetworkReply* reply = manager.get(request);
            replies << reply;
            if (moment == "headers")
                connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] { KSAbortReply(reply); });
            else if (moment == "body")
                connect(reply, &QNetworkReply::readyRead, reply, [reply] { KSAbortReply(reply); });
            else
                connect(reply, &QNetworkReply::downloadProgress, reply, [reply] { KSAbortReply(reply); });
            connect(reply, &QNetworkReply::finished, reply, [reply, &finished] { finished[reply] += 1; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), kReplies, 30000);
        // Whatever was still posted for them has been delivered.
        QTest::qWait(100);
        for (QNetworkReply* reply : std::as_const(replies)) {
            QCOMPARE(finished.value(reply), 1);
            // An error answer's own failure gets a short grace to arrive; on a busy machine it
            // may come after it, and the reply then ends cancelled, still once.
            const int ended = int(reply->error());
            if (ended != error)
                QCOMPARE(ended, int(QNetworkReply::OperationCanceledError));
        }
        qDeleteAll(replies);
    }

    // A grid of covers that reloads as their 404 answers come in: each cover is cancelled as soon
    // as its server has its request (its failure on its way, or arrived), no answer fails twice,
    // and no cancelled cover is called.
    void coversCancelledAsTheirAnswersComeIn()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        QObject grid;
        QHash<QUrl, KSImageHandle> covers;
        QSet<QUrl> cancelled;
        int callsAfterCancel = 0;
        constexpr int kCovers = 30;
        for (int i = 0; i < kCovers; ++i) {
            const QUrl url(m_server.url(QStringLiteral("/missing?cover=%1").arg(i)));
            covers.insert(
                url, loader.load(url, KSImageTarget::full(), &grid, [&, url](const QImage&, const QString&) {
                    callsAfterCancel += cancelled.contains(url) ? 1 : 0;
                }));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const fixture::Request& request : m_server.requests()) {
                    const QUrl url(m_server.url(QString::fromLatin1(request.target)));
                    if (const KSImageHandle cover = covers.value(url); cover && !cancelled.contains(url)) {
                        cover->cancel();
                        cancelled << url;
                    }
                }
                return cancelled.size() == kCovers;
            }(),
            30000);
        // The loader lets each answer go once it has ended.
        QTRY_COMPARE_WITH_TIMEOUT(loader.answersOnTheWire(), 0, 30000);
        QCOMPARE(callsAfterCancel, 0);
    }
};

QTEST_MAIN(tst_reply_abort)
#include "tst_reply_abort.moc"

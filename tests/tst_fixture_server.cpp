/*
 * Exercises fixture::Server through real HTTP requests made with QNetworkAccessManager. The tests
 * cover file serving, refusing a path that climbs out of the files with 404, a fixed route's own
 * status, and the echo route returning method, target, body and headers as JSON. They also check
 * the server's request log. wait() blocks in a local event loop until a reply finishes, and each
 * reply is then owned by a unique_ptr.
 */
#include "FixtureServer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

class tst_fixture_server : public QObject {
    Q_OBJECT

    QNetworkAccessManager nam;

    QNetworkReply* wait(QNetworkReply* reply)
    {
        QEventLoop loop;
        // The connection is made before exec so the finish cannot be missed. There is no timeout:
        // a reply that never finishes blocks the test.
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return reply;
    }

private slots:
    void servesFilesAndRefusesEscapes()
    {
        fixture::Server server;
        QVERIFY(server.isListening());
        std::unique_ptr<QNetworkReply> ok(
            wait(nam.get(QNetworkRequest(QUrl(server.url("/basic/index.html"))))));
        QCOMPARE(ok->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(ok->readAll().contains("hello"));

        QNetworkRequest escape(
            QUrl::fromEncoded(server.url("/basic/%2e%2e/%2e%2e/CMakeLists.txt").toLatin1()));
        std::unique_ptr<QNetworkReply> bad(wait(nam.get(escape)));
        QCOMPARE(bad->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    void routesAndEcho()
    {
        fixture::Server server;
        fixture::Response gone;
        gone.status = 410;
        gone.contentType = "text/plain";
        gone.body = "gone";
        server.addRoute("/gone", gone);
        server.addEchoRoute();

        std::unique_ptr<QNetworkReply> r(wait(nam.get(QNetworkRequest(QUrl(server.url("/gone"))))));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 410);

        QNetworkRequest req(QUrl(server.url("/echo?a=1")));
        req.setRawHeader("X-Test", "yes");
        req.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        std::unique_ptr<QNetworkReply> e(wait(nam.post(req, QByteArray("k=v"))));
        const QJsonObject o = QJsonDocument::fromJson(e->readAll()).object();
        QCOMPARE(o.value("method").toString(), QString("POST"));
        QCOMPARE(o.value("target").toString(), QString("/echo?a=1"));
        QCOMPARE(o.value("body").toString(), QString("k=v"));
        // The echo reports header names in lower case, each with an array of values.
        QCOMPARE(o.value("headers").toObject().value("x-test").toArray().first().toString(), QString("yes"));
        // Both the GET of /gone and the POST to the echo route were logged.
        QCOMPARE(server.requests().size(), 2);
    }
};

QTEST_MAIN(tst_fixture_server)
#include "tst_fixture_server.moc"

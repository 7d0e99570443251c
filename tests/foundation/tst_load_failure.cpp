#include "screenbase/VZLoadFailure.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

Q_LOGGING_CATEGORY(lcTestLoad, "kestrelle.test.load")

// The log line of a failed load names the address without the login a source may carry in it.
class tst_load_failure : public QObject {
    Q_OBJECT
private slots:
    // What a failure tells the person: the site's status by number, the proxy when the
    // connection failed there, the network only when it failed on the way.
    void failureSaysWhatFailed_data()
    {
        QTest::addColumn<int>("kind"); // a VZNetError::Kind, -1: no error
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("proxied"); // the program's requests go through a proxy
        QTest::newRow("page missing")
            << int(VZNetError::Status) << 404
            << QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源") << false;
        QTest::newRow("refused by the site")
            << int(VZNetError::Status) << 403
            << QStringLiteral("网站拒绝了访问（HTTP 403）\n请稍后重试，或更换其他源") << false;
        QTest::newRow("proxy refuses the connection")
            << int(VZNetError::Transport) << int(QNetworkReply::ProxyConnectionRefusedError)
            << QStringLiteral("代理服务器连接失败\n请检查代理设置（http_proxy）后重试") << false;
        QTest::newRow("proxy not found")
            << int(VZNetError::Transport) << int(QNetworkReply::ProxyNotFoundError)
            << QStringLiteral("代理服务器连接失败\n请检查代理设置（http_proxy）后重试") << false;
        QTest::newRow("site refuses the connection")
            << int(VZNetError::Transport) << int(QNetworkReply::ConnectionRefusedError)
            << QStringLiteral("网络连接失败\n请检查网络是否正常后重试") << false;
        QTest::newRow("nothing failed") << -1 << 0 << QStringLiteral("没有找到相关内容") << false;
        QTest::newRow("refused connection through a proxy")
            << int(VZNetError::Transport) << int(QNetworkReply::ConnectionRefusedError)
            << QStringLiteral("代理服务器连接失败\n请检查代理设置（http_proxy）后重试") << true;
    }
    void failureSaysWhatFailed()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(bool, proxied);
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });
        if (proxied)
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        VZNetErrorPtr error;
        if (kind >= 0) {
            auto failed = std::make_shared<VZNetError>();
            failed->kind = VZNetError::Kind(kind);
            (kind == VZNetError::Status ? failed->httpStatus : failed->code) = code;
            failed->url = QUrl(QStringLiteral("http://site.example/list/1.html"));
            error = failed;
        }
        QTEST(VZLoadFailure::text(error), "text");
    }

    void logLeavesTheLoginOut()
    {
        auto error = std::make_shared<VZNetError>();
        error->kind = VZNetError::Status;
        error->httpStatus = 403;
        error->url = QUrl(QStringLiteral("http://reader:secret@127.0.0.1:8080/list/1.html?page=2"));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral(
                "^detail page failed: status 403 http://127\\.0\\.0\\.1:8080/list/1\\.html\\?page=2$")));
        VZLoadFailure::log(lcTestLoad, "detail page", error);
    }
};

QTEST_MAIN(tst_load_failure)
#include "tst_load_failure.moc"

#include "screenbase/VZLoadFailure.h"

#include <QRegularExpression>
#include <QTest>

Q_LOGGING_CATEGORY(lcTestLoad, "kestrelle.test.load")

// The log line of a failed load names the address without the login a source may carry in it.
class tst_load_failure : public QObject {
    Q_OBJECT
private slots:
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

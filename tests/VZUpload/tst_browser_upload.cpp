/*
 * Runs an end-to-end upload. It starts the upload server and writes two zip-like files, then has a
 * Node script drive headless Chromium to upload them to the server's local address. The script's
 * JSON report on standard output must list two links, and its "same" array must be [true, true].
 * The upload folder must then hold exactly the two file names.
 */
#include "RequiredTool.h"
#include "TestHome.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A real browser (Debian's headless Chromium, driven by playwright-core) chooses two files in the
// upload form and submits them.
class TestBrowserUpload : public QObject {
    Q_OBJECT
private slots:
    void browserUploadsTwoArchives()
    {
        const QString script = QStringLiteral(KESTRELLE_SOURCE_DIR "/tests/browser/upload.mjs");
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        KS_REQUIRE_TOOL(!node.isEmpty() && QFile::exists(QStringLiteral("/usr/bin/chromium"))
                && QDir(QStringLiteral(KESTRELLE_SOURCE_DIR "/tests/browser/node_modules/playwright-core"))
                       .exists(),
            "node, chromium or playwright-core is not installed (scripts/setup installs them)");

        TestHome home;
        VZUploadServer server;
        QVERIFY(server.start());

        QTemporaryDir files;
        // One ASCII name with a space and one non-ASCII name, so the stored names show whether
        // both kinds survive the upload.
        const QStringList names { QStringLiteral("Vol 1.zip"), QStringLiteral("第二卷.zip") };
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            QFile file(files.filePath(names.at(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file starts with the zip local-header signature, followed by 50000 filler bytes
            // in the first and 100000 in the second, so the two differ in size and content.
            QByteArray bytes("PK\x03\x04", 4);
            for (int n = 0; n < 50000 * (i + 1); ++n)
                bytes.append(char((n * 31 + i) & 0xff));
            file.write(bytes);
            paths << file.fileName();
        }

        QProcess browser;
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server's address comes first, and the file paths follow as further arguments to the
        // script.
        browser.start(
            node, QStringList { script, QStringLiteral("http://127.0.0.1:%1/").arg(server.port()) } + paths);
        // The browser run gets up to two minutes, and a non-zero exit code fails the test.
        QVERIFY(browser.waitForFinished(120000));
        QCOMPARE(browser.exitCode(), 0);
        const QJsonObject report = QJsonDocument::fromJson(browser.readAllStandardOutput()).object();
        const QJsonArray links = report.value(QStringLiteral("links")).toArray();
        QCOMPARE(links.size(), 2);
        QCOMPARE(report.value(QStringLiteral("same")).toArray(), (QJsonArray { true, true }));
        // Both lists are sorted, so the order in which the files were stored does not matter.
        QStringList stored = QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files);
        stored.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(stored, expected);
    }
};

QTEST_GUILESS_MAIN(TestBrowserUpload)
#include "tst_browser_upload.moc"

/*
 * Drives a running VZUploadServer over loopback HTTP and checks both what it answers and what
 * lands in its upload folder. For every test function and data row, init creates a fresh TestHome
 * and a started server, and cleanup destroys the server before the home. body builds multipart
 * forms around one fixed boundary, and post sends them to /upload.html through httplib. Raw
 * QTcpSocket requests are used where a client library would tidy the path or the framing.
 * MyHTTPConnection::maxPartBytes is a static that one test lowers, so init sets it back before
 * each test.
 */
#include "TestHome.h"
#include "store/KSFolders.h"
#include "upload/MyHTTPConnection.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <httplib.h>

namespace {

// Shared by body, post and the raw requests; tests that copy a prefix of it into file data rely on
// the server matching the whole delimiter, not a fragment of it.
const QByteArray kBoundary = "----KestrelleTest7MA4YWxkTrZu0gW";

// One part of a form; every part is sent under the field name files.
struct FilePart {
    QByteArray name; // null: a plain field
    QByteArray data;
};

// Each part opens with the delimiter line and its headers, and its data is followed by CRLF; the
// closing delimiter with a trailing -- ends the form, so two parts give three delimiter lines.
QByteArray body(const QList<FilePart>& parts)
{
    QByteArray out;
    for (const FilePart& p : parts) {
        out += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"files\"";
        // isNull, not isEmpty: an empty but non-null name still writes filename="", which the
        // empty-name row of aFileNamedNothingIsRefused needs.
        if (!p.name.isNull())
            out += "; filename=\"" + p.name + "\"";
        out += "\r\nContent-Type: application/octet-stream\r\n\r\n" + p.data + "\r\n";
    }
    return out + "--" + kBoundary + "--\r\n";
}

// Lists the upload folder sorted by name, and QDir::Hidden makes dot-named files visible, so a
// leftover part file makes a comparison fail.
QStringList stored()
{
    QDir dir(VZUploadServer::uploadFolder());
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as an empty array, so a missing file fails the comparison
// instead of crashing the test.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class TestUploadServer : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so server goes before home, the same order cleanup
    // uses.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<VZUploadServer> server;

    // A new client per call, aimed at whatever port the server got when it started.
    httplib::Client client() const { return httplib::Client("127.0.0.1", server->port()); }
    // A null contentType sends the correct multipart type with kBoundary; any non-null value, even
    // a malformed one, is sent exactly as given.
    httplib::Result post(const QList<FilePart>& parts, const QByteArray& contentType = {})
    {
        auto c = client();
        const QByteArray type
            = contentType.isNull() ? "multipart/form-data; boundary=" + kBoundary : contentType;
        return c.Post("/upload.html", body(parts).toStdString(), type.toStdString());
    }

private slots:
    // Qt runs this before each data row as well, so no row sees another row's files.
    void init()
    {
        home = std::make_unique<TestHome>();
        server = std::make_unique<VZUploadServer>();
        QVERIFY(server->start());
        QVERIFY(server->port() > 0);
        // Resets the static limit to 2 GiB because oversizedPartIsDropped lowers it to 1000 and a
        // static would carry that into later tests; qint64 keeps the product from overflowing int.
        MyHTTPConnection::maxPartBytes = qint64(2) * 1024 * 1024 * 1024;
    }
    void cleanup()
    {
        // The server goes first, so it stops while the home folders still exist.
        server.reset();
        home.reset();
    }

    void twoFilesStoredListedAndServed()
    {
        // a is 4 + 70000 = 70004 bytes long.
        const QByteArray a = QByteArray("PK\x03\x04", 4) + QByteArray(70000, 'a');
        // b's data holds CRLF, two dashes and the first eight characters of the boundary, so a
        // server that ended a part at a partial delimiter would store b short, and the last
        // comparison would catch it.
        const QByteArray b
            = QByteArray("PK\x03\x04", 4) + QByteArray(10, '\0') + "\r\n--" + kBoundary.left(8);
        auto res = post({ { "a.zip", a }, { "b.zip", b } });
        QVERIFY(res);
        QVERIFY2(res->status == 200, res->body.c_str());
        const QByteArray page = QByteArray::fromStdString(res->body);
        QVERIFY(page.contains(
            "<a href=\"/upload/a.zip\"> a.zip </a><br/><a href=\"/upload/b.zip\"> b.zip </a><br/>"));
        QCOMPARE(stored(), (QStringList { "a.zip", "b.zip" }));
        auto c = client();
        auto got = c.Get("/upload/a.zip");
        QVERIFY(got);
        QCOMPARE(got->status, 200);
        QCOMPARE(QByteArray::fromStdString(got->body), a);
        QCOMPARE(got->get_header_value("Content-Type"), std::string("application/octet-stream"));
        QCOMPARE(got->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
        // rfind from position 0 is a starts-with test.
        QVERIFY(got->get_header_value("Content-Disposition").rfind("attachment", 0) == 0);
        QCOMPARE(QByteArray::fromStdString(c.Get("/upload/b.zip")->body), b);
    }

    // Each row posts one part named name with the data "data"; the status and the sorted list of
    // stored names must match.
    void hostileUploads_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("status");
        QTest::newRow("folders in the name")
            << QByteArray("x/y/c.zip") << QByteArray() << QStringList { "c.zip" } << 200;
        QTest::newRow("parent steps, backslashes")
            << QByteArray("..\\..\\d.zip") << QByteArray() << QStringList { "d.zip" } << 200;
        // A null name sends a plain field: the request succeeds, but nothing is stored.
        QTest::newRow("field without file name") << QByteArray() << QByteArray() << QStringList {} << 200;
        // Hidden names are the server's parts: nobody would list or serve the file.
        QTest::newRow("hidden name") << QByteArray(".hidden.zip") << QByteArray()
                                     << QStringList { "_hidden.zip" } << 200;
        // A name starting .part- is renamed like any other hidden name, so an upload cannot pass
        // for a part still being received.
        QTest::newRow("a part's name")
            << QByteArray(".part-0123") << QByteArray() << QStringList { "_part-0123" } << 200;
        // Without the space after the semicolon, the boundary is not taken and the request gets
        // 400.
        QTest::newRow("no blank before boundary")
            << QByteArray("e.zip") << QByteArray("multipart/form-data;boundary=" + kBoundary)
            << QStringList {} << 400;
        QTest::newRow("not a form") << QByteArray("e.zip") << QByteArray("application/zip") << QStringList {}
                                    << 400;
        // A name past 255 bytes loses the end of its stem, not its ending.
        QTest::newRow("long name") << QByteArray(300, 'n') + ".zip" << QByteArray()
                                   << QStringList { QString(251, u'n') + ".zip" } << 200;
    }
    // Besides the upload folder, the documents folder itself must hold no files, which catches a
    // name whose parent steps lead out of the upload folder.
    void hostileUploads()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, contentType);
        QFETCH(QStringList, expected);
        QFETCH(int, status);
        auto res = post({ { name, "data" } }, contentType);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        QCOMPARE(stored(), expected);
        // Nothing landed beside the upload folder.
        QDir documents(KSFolders::documentsPath());
        QCOMPARE(documents.entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList {});
    }

    // A file whose name is nothing once its folders are cut off is stored nowhere, and the answer
    // says so instead of reading as done.
    void aFileNamedNothingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one dot") << QByteArray(".") << QStringList {};
        QTest::newRow("two dots") << QByteArray("..") << QStringList {};
        QTest::newRow("empty") << QByteArray("") << QStringList {};
        // Cutting the folder a/ off leaves .., which is refused just like two dots alone.
        QTest::newRow("a folder, then two dots") << QByteArray("a/..") << QStringList {};
        // The backslash is treated as a separator, leaving nothing after it.
        QTest::newRow("two dots, then a backslash") << QByteArray("..\\") << QStringList {};
        QTest::newRow("a name that is fine") << QByteArray("fine.zip") << QStringList { "fine.zip" };
    }
    // A refused row must answer 400, leave out the done text and quote the sent name in the page;
    // an accepted row answers 200 with the done text.
    void aFileNamedNothingIsRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, expected);
        auto res = post({ { name, "data" } });
        QVERIFY(res);
        const QByteArray page = QByteArray::fromStdString(res->body);
        const bool refused = expected.isEmpty();
        QVERIFY2(res->status == (refused ? 400 : 200), page.constData());
        // Comparing with != refused checks both directions: the done text appears exactly when the
        // name is accepted.
        QVERIFY2(page.contains("上传完成") != refused, page.constData());
        if (refused)
            QVERIFY2(page.contains("\"" + name + "\""), page.constData());
        QCOMPARE(stored(), expected);
    }

    // A part header line with no colon turns the whole request into a 400, and nothing is stored.
    void malformedBodyIsABadRequest()
    {
        auto c = client();
        const std::string broken = "--" + kBoundary.toStdString()
            + "\r\nContent-Disposition form-data without a colon\r\n\r\ndata\r\n--" + kBoundary.toStdString()
            + "--\r\n";
        auto res = c.Post("/upload.html", broken, "multipart/form-data; boundary=" + kBoundary.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QCOMPARE(stored(), QStringList {});
    }

    // Each row is a form cut off before its closing delimiter; no row may leave a file, not even
    // one that arrived whole.
    void unclosedFormStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("sent");
        const QByteArray closing = "--" + kBoundary + "--\r\n";
        const QByteArray whole = body({ { "a.zip", "first" }, { "b.zip", "second" } });
        // Dropping the closing delimiter leaves b.zip's data followed by CRLF and no further
        // delimiter.
        QTest::newRow("inside a file") << whole.chopped(closing.size());
        // The first file came whole, but the form never did.
        QTest::newRow("after a whole file")
            << body({ { "a.zip", "first" } }).chopped(closing.size()) + "--" + kBoundary + "\r\n";
        // chopped(3) leaves the closing delimiter with only one of its two trailing dashes.
        QTest::newRow("inside the closing boundary") << whole.chopped(3);
        // An empty body has no delimiter at all.
        QTest::newRow("empty") << QByteArray();
    }
    void unclosedFormStoresNothing()
    {
        QFETCH(QByteArray, sent);
        auto c = client();
        auto res = c.Post(
            "/upload.html", sent.toStdString(), "multipart/form-data; boundary=" + kBoundary.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QVERIFY(res->body.find("closing boundary") != std::string::npos);
        QCOMPARE(stored(), QStringList {});
    }

    // Uploading a name that is already stored keeps the old file and stores the new copies under
    // numbered names.
    void existingFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        // The second and third copies get (2) and (3) inserted before the ending.
        QTest::newRow("short name") << QByteArray("a.zip") << "a (2).zip"
                                    << "a (3).zip";
        // The number fits within 255 bytes by cutting the stem, never the ending.
        QTest::newRow("longest name") << QByteArray(251, 'n') + ".zip" << QString(247, u'n') + " (2).zip"
                                      << QString(247, u'n') + " (3).zip";
    }
    // In the longest row the name is 251 + 4 = 255 bytes; " (2)" needs four more, so the stem
    // drops to 247, and 247 + 4 + 4 = 255.
    void existingFileIsKept()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, second);
        QFETCH(QString, third);
        const QDir folder(VZUploadServer::uploadFolder());
        // This post only has to be answered; it creates the file the next two parts must not
        // overwrite.
        QVERIFY(post({ { name, "first" } }));
        // Both parts carry the same name in one form, so the numbering must also count files
        // stored earlier in the same request.
        auto res = post({ { name, "second" }, { name, "third" } });
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // Nothing is lost: the stored file stays, and the reply names the new ones where they went.
        const QByteArray page = QByteArray::fromStdString(res->body);
        // No link may point at the original name, since that file was not replaced.
        QVERIFY(!page.contains("\"/upload/" + name + "\""));
        // In the href, the spaces and parentheses are percent-encoded, while the link text shows
        // the name as it is.
        for (const QString& stored : { second, third })
            QVERIFY2(page.contains("<a href=\"/upload/" + QUrl::toPercentEncoding(stored) + "\"> "
                         + stored.toUtf8() + " </a>"),
                page.constData());
        QCOMPARE(read(folder.filePath(name)), QByteArray("first"));
        QCOMPARE(read(folder.filePath(second)), QByteArray("second"));
        QCOMPARE(read(folder.filePath(third)), QByteArray("third"));
    }

    // A name containing markup is shown HTML-escaped and linked percent-encoded, so the reply page
    // carries no tag taken from it.
    void namesAreEscapedInTheReply()
    {
        auto res = post({ { "<img src=x onerror=alert(1)>.zip", "x" } });
        QVERIFY(res);
        const QByteArray page = QByteArray::fromStdString(res->body);
        QVERIFY(!page.contains("<img"));
        QVERIFY(page.contains("&lt;img src=x onerror=alert(1)&gt;.zip"));
        QVERIFY(page.contains("href=\"/upload/%3Cimg%20src%3Dx"));
    }

    // Each row is a raw GET path; no answer may contain the marker bytes written into the database
    // file or into the hidden files.
    void onlyUploadedFilesAreServed_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        // A text the answer holds.
        QTest::addColumn<QByteArray>("holds");
        QTest::newRow("parent step") << QByteArray("/upload/../comicSQ.sqlite") << 404 << QByteArray();
        // %2e%2e decodes to .., so decoding before the path checks must still end in 404.
        QTest::newRow("encoded parent step")
            << QByteArray("/upload/%2e%2e/comicSQ.sqlite") << 404 << QByteArray();
        QTest::newRow("encoded slash")
            << QByteArray("/upload/%2e%2e%2fcomicSQ.sqlite") << 404 << QByteArray();
        QTest::newRow("database by path") << QByteArray("/comicSQ.sqlite") << 404 << QByteArray();
        QTest::newRow("missing file") << QByteArray("/upload/none.zip") << 404 << QByteArray();
        QTest::newRow("empty name") << QByteArray("/upload/") << 404 << QByteArray();
        // The reply page exists only as a POST target.
        QTest::newRow("reply page by GET") << QByteArray("/upload.html") << 404 << QByteArray();
        // The screen lists no hidden file, so none is served either.
        QTest::newRow("hidden file") << QByteArray("/upload/.hidden.zip") << 404
                                     << QByteArray("start with a dot");
        QTest::newRow("a part being received")
            << QByteArray("/upload/.part-0123") << 404 << QByteArray("start with a dot");
        // Both / and /index.html serve the form page, which holds a multipart form.
        QTest::newRow("form page") << QByteArray("/") << 200 << QByteArray("multipart/form-data");
        QTest::newRow("form page by name")
            << QByteArray("/index.html") << 200 << QByteArray("multipart/form-data");
    }
    // Writes the marker text into a database file in documents and into two dot-named files in the
    // upload folder, then requests path over a raw socket.
    void onlyUploadedFilesAreServed()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, holds);
        const QDir documents(KSFolders::documentsPath());
        QVERIFY(QDir().mkpath(VZUploadServer::uploadFolder()));
        for (const QString& secret : { documents.filePath("comicSQ.sqlite"),
                 QDir(VZUploadServer::uploadFolder()).filePath(".hidden.zip"),
                 QDir(VZUploadServer::uploadFolder()).filePath(".part-0123") }) {
            QFile file(secret);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("secret");
        }
        // Raw request line, so the client does not tidy the path.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        // Connection: close lets the read loop below end when the server closes.
        socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        // A last read picks up bytes that arrived together with the close.
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(40).constData());
        QVERIFY(!answer.contains("secret"));
        QVERIFY2(answer.contains(holds), answer.constData());
    }

    // A server killed during an upload left its part behind; the next one to start removes it,
    // and only it: a server started beside a running one leaves the parts it receives.
    void partsLeftBehindAreRemovedAtStart()
    {
        const QDir folder(VZUploadServer::uploadFolder());
        QVERIFY(QDir().mkpath(folder.path()));
        // Only names starting exactly with .part- count as parts: a.part-1.zip has the text in the
        // middle and _part-0123 starts with an underscore, so both stay.
        const QStringList names { ".part-5f1c0d", ".part-", "a.part-1.zip", "keep.zip", "_part-0123" };
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A second server started while the first one runs must leave all five files.
        VZUploadServer beside;
        QVERIFY(beside.start());
        // QDir::Name sorting puts the dot names first.
        QCOMPARE(
            stored(), (QStringList { ".part-", ".part-5f1c0d", "_part-0123", "a.part-1.zip", "keep.zip" }));
        // With both stopped, restarting the test's own server alone removes the two .part- files,
        // the bare .part- included.
        beside.stop();
        server->stop();
        QVERIFY(server->start());
        QCOMPARE(stored(), (QStringList { "_part-0123", "a.part-1.zip", "keep.zip" }));
    }

    // With a 1000-byte limit, the 5000-byte part ends the request with 413, and the small part
    // after it is not stored either.
    void oversizedPartIsDropped()
    {
        MyHTTPConnection::maxPartBytes = 1000;
        auto res = post({ { "big.zip", QByteArray(5000, 'b') }, { "small.zip", "s" } });
        QVERIFY(res);
        QCOMPARE(res->status, 413);
        QCOMPARE(stored(), QStringList {});
    }

    // Requests as other clients than a browser write them: bodies in chunks, ranges of a file,
    // HEAD, several requests on one connection, and broken heads, each answered as HTTP says.
    void rawRequestsAreAnsweredAsHttpSays_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // The answers' status lines, in order, and a text the last answer holds.
        QTest::addColumn<QByteArrayList>("statuses");
        QTest::addColumn<QByteArray>("holds");
        QTest::addColumn<QStringList>("expected");
        // One small form, sent below in two chunks.
        const QByteArray form = body({ { "c.zip", "chunked data" } });
        const QByteArray upload
            = "POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
              "boundary="
            + kBoundary + "\r\n";
        const QByteArray close = "Connection: close\r\n";
        // The first chunk's size, 10, is written in hex as a; the second chunk's size is
        // form.size() - 10 in hex, followed by an extension the server must skip; the zero chunk
        // is followed by a trailer header.
        QTest::newRow("chunked upload")
            << upload + close + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(10, 16) + "\r\n"
                + form.left(10) + "\r\n" + QByteArray::number(form.size() - 10, 16) + ";ext=1\r\n"
                + form.mid(10) + "\r\n0\r\nX-Trailer: t\r\n\r\n"
            << QByteArrayList { "HTTP/1.1 200" } << QByteArray("/upload/c.zip") << QStringList { "c.zip" };
        // zz is not a hex size.
        QTest::newRow("malformed chunk size")
            << upload + close + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + form + "\r\n0\r\n\r\n"
            << QByteArrayList { "HTTP/1.1 400" } << QByteArray("chunked") << QStringList {};
        // Transfer-Encoding and Content-Length together in one request give a 400 whose text names
        // Content-Length.
        QTest::newRow("length beside chunks")
            << upload + close + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"
            << QByteArrayList { "HTTP/1.1 400" } << QByteArray("Content-Length") << QStringList {};
        // Any transfer coding other than chunked gets 501.
        QTest::newRow("unknown transfer coding")
            << upload + close + "Transfer-Encoding: gzip\r\n\r\n"
            << QByteArrayList { "HTTP/1.1 501" } << QByteArray() << QStringList {};
        // r.bin holds the ten bytes 0123456789, so bytes 2-5 are 2345, and the total in
        // Content-Range is 10.
        QTest::newRow("a range of a file")
            << QByteArray("GET /upload/r.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=2-5\r\n" + close + "\r\n")
            << QByteArrayList { "HTTP/1.1 206" }
            << QByteArray("Content-Range: bytes 2-5/10\r\nConnection: close\r\n\r\n2345")
            << QStringList { "r.bin" };
        QTest::newRow("a range past the end")
            << QByteArray("GET /upload/r.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=20-\r\n" + close + "\r\n")
            << QByteArrayList { "HTTP/1.1 416" } << QByteArray("bytes */10") << QStringList { "r.bin" };
        // A range that does not parse, or ends before it starts, is no range: the whole file goes.
        for (const QByteArray& range : { QByteArray("5-2"), QByteArray("7-x"), QByteArray("x-3"),
                 QByteArray("+2-5"), QByteArray("-") }) {
            // addRow names one row after each range; every such row expects the whole file along
            // with Accept-Ranges.
            QTest::addRow("the range %s is ignored", range.constData())
                << QByteArray("GET /upload/r.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=" + range + "\r\n"
                       + close + "\r\n")
                << QByteArrayList { "HTTP/1.1 200" }
                << QByteArray("Accept-Ranges: bytes\r\nConnection: close\r\n\r\n0123456789")
                << QStringList { "r.bin" };
        }
        // A suffix of zero bytes selects nothing, so this is a 416 as well.
        QTest::newRow("a range of no bytes from the end")
            << QByteArray("GET /upload/r.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=-0\r\n" + close + "\r\n")
            << QByteArrayList { "HTTP/1.1 416" } << QByteArray("bytes */10") << QStringList { "r.bin" };
        // The HEAD has no Connection: close, so the connection stays open for the GET; the HEAD
        // answer has no body, so the text after the last status line is the GET's.
        QTest::newRow("HEAD, then GET on the same connection") << QByteArray(
            "HEAD /upload/r.bin HTTP/1.1\r\nHost: x\r\n\r\nGET /upload/r.bin HTTP/1.1\r\nHost: x\r\n" + close
            + "\r\n") << QByteArrayList { "HTTP/1.1 200", "HTTP/1.1 200" }
                                                               << QByteArray("\r\n\r\n0123456789")
                                                               << QStringList { "r.bin" };
        // A 70000-byte header line gets 431, and no Connection: close is sent, so the server must
        // close on its own.
        QTest::newRow("head too long")
            << QByteArray("GET / HTTP/1.1\r\nX-Long: " + QByteArray(70000, 'l') + "\r\n\r\n")
            << QByteArrayList { "HTTP/1.1 431" } << QByteArray() << QStringList {};
        // The request line has no HTTP version.
        QTest::newRow("malformed request line")
            << QByteArray("GET /\r\n\r\n") << QByteArrayList { "HTTP/1.1 400" } << QByteArray()
            << QStringList {};
        QTest::newRow("header without a colon")
            << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n") << QByteArrayList { "HTTP/1.1 400" }
            << QByteArray() << QStringList {};
    }
    // Creates r.bin only for rows that expect it, sends the bytes raw, and reads until the server
    // closes.
    void rawRequestsAreAnsweredAsHttpSays()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArrayList, statuses);
        QFETCH(QByteArray, holds);
        QFETCH(QStringList, expected);
        if (expected.contains("r.bin")) {
            QVERIFY(QDir().mkpath(VZUploadServer::uploadFolder()));
            QFile file(QDir(VZUploadServer::uploadFolder()).filePath("r.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(sent);
        // Every answer here closes the connection after it.
        QByteArray answer;
        // Reads for at most 100 waits of 100 ms; the check below requires the server to have
        // closed by then.
        for (int i = 0; i < 100 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.waitForReadyRead(100);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        QVERIFY2(socket.state() != QAbstractSocket::ConnectedState, answer.left(200).constData());
        // Each expected status line is found in order; at moves one past each match, so the next
        // search starts after it, and holds is looked for after the last one.
        qsizetype at = 0;
        for (const QByteArray& status : std::as_const(statuses)) {
            at = answer.indexOf("HTTP/1.1 ", at);
            QVERIFY2(at >= 0 && answer.mid(at).startsWith(status), answer.left(200).constData());
            ++at;
        }
        // Counting every status line rejects extra answers, such as a second reply to a body
        // misread as a request.
        QCOMPARE(answer.count("HTTP/1.1 "), statuses.size());
        QVERIFY2(answer.mid(at).contains(holds), answer.left(400).constData());
        QCOMPARE(stored(), expected);
    }

    // A head whose end comes split over several pieces is read whole.
    void headEndSplitOverPiecesIsFound()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        // The blank line that ends the head is split, so that no single write holds all of
        // \r\n\r\n.
        for (const QByteArray& piece : { QByteArray("GET / HTTP/1.1\r\nConnection: close\r"),
                 QByteArray("\n"), QByteArray("\r"), QByteArray("\n") }) {
            socket.write(piece);
            QVERIFY(socket.waitForBytesWritten(5000));
            // Each piece arrives on its own.
            QTest::qWait(50);
        }
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(80).constData());
    }

    // Aborting halfway through a part must remove what was written for it, and a later upload of
    // the same name must get the plain name, not a numbered one.
    void connectionClosedMidPartLeavesNothing()
    {
        const QByteArray full = body({ { "cut.zip", QByteArray(100000, 'c') } });
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(
                "POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary="
                + kBoundary + "\r\nContent-Length: " + QByteArray::number(full.size()) + "\r\n\r\n");
            // Only half the body is sent, while Content-Length promises all of it.
            socket.write(full.left(full.size() / 2));
            QVERIFY(socket.waitForBytesWritten(5000));
            // Let the server take the first half before the peer goes away.
            QTRY_VERIFY(
                !QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            socket.abort();
        }
        // QTRY gives the server time to notice the abort and remove the partial file.
        QTRY_COMPARE(stored(), QStringList {});
        auto res = post({ { "cut.zip", "whole" } });
        QVERIFY(res);
        // cut.zip rather than cut (2).zip: nothing from the first attempt counted as stored.
        QCOMPARE(stored(), QStringList { "cut.zip" });
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestUploadServer)
#include "tst_upload_server.moc"

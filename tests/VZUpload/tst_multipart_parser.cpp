/*
 * Tests the streaming multipart parser by feeding bodies in many chunk sizes and checking that the
 * parts seen through its callbacks are the same for every cut. parse() collects parts into Part
 * records and takes each file name from the Content-Disposition header. The data-driven cases
 * cover the preamble and epilogue, delimiter near-misses inside data, quoted names, padding after
 * a delimiter, header size limits and reading the boundary from a Content-Type.
 */
#include "upload/VZMultipartParser.h"

#include <QTest>

namespace {

// One recorded part, where ended turns true once onPartEnd fires for it.
struct Part {
    QByteArray fileName;
    QByteArray data;
    bool ended = false;
};

// Feeds the body in pieces of `chunk` bytes and records the parts.
QList<Part> parse(const QByteArray& boundary, const QByteArray& body, qsizetype chunk, bool* ok = nullptr)
{
    QList<Part> parts;
    VZMultipartParser parser(boundary);
    // The lookup uses the lowercase name while the bodies write Content-Disposition, so these
    // tests expect the parser to key headers in lowercase.
    parser.onPartBegin = [&](const QMap<QByteArray, QByteArray>& headers) {
        parts.append(
            { VZMultipartParser::fileNameFromDisposition(headers.value("content-disposition")).toUtf8(),
                {} });
    };
    // onPartData and onPartEnd use parts.last(), so they rely on onPartBegin having run first for
    // the current part.
    parser.onPartData = [&](const char* data, qsizetype size) { parts.last().data.append(data, size); };
    parser.onPartEnd = [&] { parts.last().ended = true; };
    bool good = true;
    // The loop stops at the first failed feed, and the last piece is shorter when chunk does not
    // divide the size; for example, 10 bytes in chunks of 4 are fed as 4, 4 and 2.
    for (qsizetype at = 0; at < body.size() && good; at += chunk)
        good = parser.feed(body.constData() + at, qMin(chunk, body.size() - at));
    // Success needs every feed to succeed and the parser to report that it is finished.
    if (ok)
        *ok = good && parser.isFinished();
    return parts;
}

// Builds one part with its leading delimiter and the CRLF that ends its data, while the closing
// "--boundary--" is added by the callers.
QByteArray part(const QByteArray& boundary, const QByteArray& disposition, const QByteArray& data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition
        + "\r\nContent-Type: application/zip\r\n\r\n" + data + "\r\n";
}

}

class TestMultipartParser : public QObject {
    Q_OBJECT
private slots:
    void samePartsForEveryChunking_data()
    {
        QTest::addColumn<QByteArray>("boundary");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QList<QByteArray>>("datas");

        const QByteArray b = "----WebKitFormBoundaryAbC123";
        // Data that holds near-misses of the delimiter and line breaks of its own.
        const QByteArray tricky = "PK\x03\x04\r\n--" + b.left(10) + "\r\n\r\n--\r\n" + QByteArray(300, 'z');
        // The preamble before the first delimiter and the epilogue after the closing one must not
        // show up as parts.
        QTest::newRow("two files") << b
                                   << "preamble ignored\r\n"
                + part(b, "name=\"files\"; filename=\"a.zip\"", "AAAA")
                + part(b, "name=\"files\"; filename=\"b.zip\"", tricky) + "--" + b + "--\r\nepilogue"
                                   << QList<QByteArray> { "a.zip", "b.zip" }
                                   << QList<QByteArray> { "AAAA", tricky };
        // A plain field has no filename, so its name comes out empty, as does a file input with
        // nothing chosen; this body also ends right after the closing "--", with no CRLF.
        QTest::newRow("field and empty file")
            << b
            << part(b, "name=\"note\"", "hello") + part(b, "name=\"files\"; filename=\"\"", "") + "--" + b
                + "--"
            << QList<QByteArray> { "", "" } << QList<QByteArray> { "hello", "" };
        // The semicolon sits inside quotes, so it must not split the parameter.
        QTest::newRow("quoted name with semicolon")
            << b << part(b, "name=\"f\"; filename=\"a;b c.zip\"", "x") + "--" + b + "--"
            << QList<QByteArray> { "a;b c.zip" } << QList<QByteArray> { "x" };
        // Spaces between the delimiter and its line break must be skipped.
        QTest::newRow("padding after delimiter") << b
                                                 << "--" + b
                + "  \r\nContent-Disposition: form-data; name=\"f\"; filename=\"p.zip\"\r\n\r\n12\r\n--" + b
                + "--" << QList<QByteArray> { "p.zip" }
                                                 << QList<QByteArray> { "12" };
    }
    void samePartsForEveryChunking()
    {
        QFETCH(QByteArray, boundary);
        QFETCH(QByteArray, body);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QList<QByteArray>, datas);
        // Chunk sizes run from 1 to 8, then 17, 35, 71 and so on (twice plus one) up to the body
        // size, so cuts land at many different offsets.
        for (qsizetype chunk = 1; chunk <= body.size(); chunk = chunk < 8 ? chunk + 1 : chunk * 2 + 1) {
            bool ok = false;
            const QList<Part> parts = parse(boundary, body, chunk, &ok);
            QVERIFY2(ok, qPrintable(QStringLiteral("chunk %1").arg(chunk)));
            QCOMPARE(parts.size(), names.size());
            for (qsizetype i = 0; i < parts.size(); ++i) {
                QCOMPARE(parts.at(i).fileName, names.at(i));
                QCOMPARE(parts.at(i).data, datas.at(i));
                QVERIFY(parts.at(i).ended);
            }
        }
        // A single feed of the whole body must give the same number of parts.
        const QList<Part> whole = parse(boundary, body, body.size());
        QCOMPARE(whole.size(), names.size());
    }

    void cutOffBodyLeavesThePartOpen()
    {
        // Dropping the last 5 bytes ("789" and the CRLF) leaves the part open: the feed succeeds,
        // the parser is still in the part and onPartEnd never fires.
        const QByteArray b = "xyz";
        const QByteArray body = part(b, "name=\"f\"; filename=\"a.zip\"", "0123456789");
        VZMultipartParser parser(b);
        bool ended = false;
        parser.onPartEnd = [&] { ended = true; };
        QVERIFY(parser.feed(body.constData(), body.size() - 5));
        QVERIFY(parser.isInPart());
        QVERIFY(!ended);
    }

    void oversizedHeadersFail()
    {
        // The header line runs 10 bytes past MaxHeaderBytes with no line end, so the feed must
        // fail and the parser must report failure.
        const QByteArray b = "xyz";
        const QByteArray body
            = "--" + b + "\r\nX-Long: " + QByteArray(VZMultipartParser::MaxHeaderBytes + 10, 'h');
        VZMultipartParser parser(b);
        QVERIFY(!parser.feed(body.constData(), body.size()));
        QVERIFY(parser.hasFailed());
    }

    // The size limits of a part's headers and of the padding after a delimiter give the same
    // answer however the body is cut, also when a cut falls inside the closing line break.
    void headerLimitsForEveryChunking_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const QByteArray b = "xyz";
        const qsizetype max = VZMultipartParser::MaxHeaderBytes;
        const QByteArray name = "X-Long: ";
        // headers(size) makes the single header line exactly size bytes long, "X-Long: " included,
        // and padding(size) puts size spaces after the delimiter.
        auto headers = [&](qsizetype size) {
            return "--" + b + "\r\n" + name + QByteArray(size - name.size(), 'h') + "\r\n\r\ndata\r\n--" + b
                + "--";
        };
        auto padding = [&](qsizetype size) {
            return "--" + b + QByteArray(size, ' ') + "\r\nX: y\r\n\r\ndata\r\n--" + b + "--";
        };
        QTest::newRow("headers at the limit") << headers(max) << true;
        QTest::newRow("headers over the limit") << headers(max + 1) << false;
        QTest::newRow("padding at the limit") << padding(max) << true;
        QTest::newRow("padding over the limit") << padding(max + 1) << false;
    }
    void headerLimitsForEveryChunking()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        // Small chunks put cuts inside the CRLF that ends the header line or the padding, and the
        // last size feeds the whole body at once.
        for (qsizetype chunk :
            { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(64), body.size() }) {
            bool ok = false;
            const QList<Part> parts = parse("xyz", body, chunk, &ok);
            QVERIFY2(ok == accepted, qPrintable(QStringLiteral("chunk %1").arg(chunk)));
            if (accepted) {
                QCOMPARE(parts.size(), 1);
                QCOMPARE(parts.first().data, QByteArray("data"));
            }
        }
    }

    // Only multipart/form-data with "; " before its parameters and a non-empty boundary value
    // gives a boundary, with any quotes around the value removed.
    void boundaryFromContentType_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("boundary");
        QTest::newRow("browser form")
            << QByteArray("multipart/form-data; boundary=----abc") << QByteArray("----abc");
        QTest::newRow("no blank after ;") << QByteArray("multipart/form-data;boundary=abc") << QByteArray();
        QTest::newRow("other type") << QByteArray("multipart/mixed; boundary=abc") << QByteArray();
        QTest::newRow("no parameters") << QByteArray("multipart/form-data") << QByteArray();
        QTest::newRow("semicolon last") << QByteArray("multipart/form-data;") << QByteArray();
        QTest::newRow("empty value") << QByteArray("multipart/form-data; boundary=") << QByteArray();
        QTest::newRow("two parameters")
            << QByteArray("multipart/form-data; charset=utf-8; boundary=q1") << QByteArray("q1");
        QTest::newRow("quoted") << QByteArray("multipart/form-data; boundary=\"b_.oOo._q\"")
                                << QByteArray("b_.oOo._q");
    }
    void boundaryFromContentType()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, boundary);
        QCOMPARE(VZMultipartParser::boundaryFromContentType(contentType), boundary);
    }
};

QTEST_GUILESS_MAIN(TestMultipartParser)
#include "tst_multipart_parser.moc"

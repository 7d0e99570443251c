/*
 * Tests VZCommon helpers for completing addresses against a prefix, filling an empty Referer
 * entry, reading image sizes from a path, a local file URL or an HTTP address, reading file sizes,
 * and placing the novel text frame on a screen. The image tests encode a generated JPEG with an
 * EXIF orientation, write it to a temporary folder and serve the same bytes from a fixture server.
 * The last test switches KSDevice's kind and leaves it set to Phone.
 */
#include "FixtureServer.h"
#include "data/VZCommon.h"
#include "ui/KSDevice.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {
// An 800 x 600 JPEG whose EXIF orientation is the given transformation.
QByteArray jpegWithOrientation(QImageIOHandler::Transformations transformation)
{
    // The orientation is set on the writer, so the stored pixels stay 800 x 600 and only the EXIF
    // tag differs between rows.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(transformation);
    writer.write(image);
    return buffer.data();
}
}

class tst_address_and_screen : public QObject {
    Q_OBJECT
private slots:
    void completeAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("result");
        QTest::newRow("relative") << "chapter/2.html"
                                  << "https://host/"
                                  << "https://host/chapter/2.html";
        // A slash ending the prefix and one starting the address merge into one.
        QTest::newRow("slash at both ends") << "/pics/1.jpg"
                                            << "https://host/"
                                            << "https://host/pics/1.jpg";
        // Of the three slashes at the join only one is dropped, leaving //pics.
        QTest::newRow("three slashes become two") << "//pics/1.jpg"
                                                  << "https://host/"
                                                  << "https://host//pics/1.jpg";
        QTest::newRow("absolute untouched") << "https://host/a"
                                            << "http://other/"
                                            << "https://host/a";
        // Without a prefix the address comes back as is, doubled slashes included.
        QTest::newRow("no prefix") << "/a//b" << QString() << "/a//b";
        // Without a scheme, every doubled slash in the joined text collapses: host//a/ joined with
        // /b gives host/a/b.
        QTest::newRow("no scheme in the prefix") << "/b"
                                                 << "host//a/"
                                                 << "host/a/b";
        QTest::newRow("only the first scheme kept") << "x://y"
                                                    << "http://h/"
                                                    << "http://h/x:/y";
        QTest::newRow("missing address") << QString() << "https://host/" << QString();
    }
    void completeAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, prefix);
        QFETCH(QString, result);
        const QString completed = VZCommon::VZ_Class_UrlStr(address, prefix);
        QCOMPARE(completed, result);
        // QCOMPARE treats a null and an empty QString as equal, so nullness is checked separately.
        QCOMPARE(completed.isNull(), result.isNull());
    }

    void referer_data()
    {
        using Headers = QMap<QString, QString>;
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QString>("address");
        QTest::addColumn<Headers>("result");
        // Only an entry spelled Referer with an empty value is filled, and only when there is an
        // address.
        const Headers empty { { "Referer", "" }, { "User-Agent", "UA" } };
        QTest::newRow("empty entry filled")
            << empty << "https://a/1" << Headers { { "Referer", "https://a/1" }, { "User-Agent", "UA" } };
        QTest::newRow("set entry kept") << Headers { { "Referer", "https://r/" } } << "https://a/1"
                                        << Headers { { "Referer", "https://r/" } };
        QTest::newRow("no entry, none added")
            << Headers { { "User-Agent", "UA" } } << "https://a/1" << Headers { { "User-Agent", "UA" } };
        // The lowercase key is not matched, so its empty value stays.
        QTest::newRow("differently spelled key")
            << Headers { { "referer", "" } } << "https://a/1" << Headers { { "referer", "" } };
        QTest::newRow("no address") << empty << QString() << empty;
        QTest::newRow("no headers") << Headers() << "https://a/1" << Headers();
    }
    void referer()
    {
        using Headers = QMap<QString, QString>;
        QFETCH(Headers, headers);
        QFETCH(QString, address);
        QFETCH(Headers, result);
        QCOMPARE(VZCommon::VZ_Class_SetRequestHeader(headers, address), result);
    }

    void imageSize_data()
    {
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QSizeF>("size");
        // Rotations by 90 degrees, with or without mirroring, swap width and height, while 180
        // keeps them.
        QTest::newRow("upright") << int(QImageIOHandler::TransformationNone) << QSizeF(800, 600);
        QTest::newRow("orientation 3") << int(QImageIOHandler::TransformationRotate180) << QSizeF(800, 600);
        QTest::newRow("orientation 6") << int(QImageIOHandler::TransformationRotate90) << QSizeF(600, 800);
        QTest::newRow("orientation 5")
            << int(QImageIOHandler::TransformationMirrorAndRotate90) << QSizeF(600, 800);
    }
    void imageSize()
    {
        QFETCH(int, transformation);
        QFETCH(QSizeF, size);
        const QByteArray jpeg = jpegWithOrientation(QImageIOHandler::Transformations(transformation));

        QTemporaryDir dir;
        const QString path = dir.filePath("cover.jpg");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        f.close();
        // The same bytes must give the same size whether read from a path, a file URL or an HTTP
        // address.
        QCOMPARE(VZCommon::getImageSizeWithURL(path), size);
        QCOMPARE(VZCommon::getImageSizeWithURL(QUrl::fromLocalFile(path)), size);

        fixture::Server server;
        server.addRoute("/cover.jpg", fixture::Response { 200, "image/jpeg", jpeg, {}, 0 });
        QCOMPARE(VZCommon::getImageSizeWithURL(server.url("/cover.jpg")), size);
    }

    void imageSizeOfNothing()
    {
        fixture::Server server;
        server.addRoute("/broken.jpg", fixture::Response { 200, "image/jpeg", "not an image", {}, 0 });
        // A null address, a missing path, a body that is not an image and a missing route all give
        // 0 x 0.
        QCOMPARE(VZCommon::getImageSizeWithURL(QString()), QSizeF(0, 0));
        QCOMPARE(VZCommon::getImageSizeWithURL(QStringLiteral("/nowhere/a.jpg")), QSizeF(0, 0));
        QCOMPARE(VZCommon::getImageSizeWithURL(server.url("/broken.jpg")), QSizeF(0, 0));
        QCOMPARE(VZCommon::getImageSizeWithURL(server.url("/missing.jpg")), QSizeF(0, 0));
    }

    void fileSize()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("a"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345");
        f.close();
        QCOMPARE(VZCommon::VZ_Class_FileSizeAtPath(f.fileName()), 5);
        // A missing file counts as 0 bytes.
        QCOMPARE(VZCommon::VZ_Class_FileSizeAtPath(dir.filePath("none")), 0);
    }

    void novelTextFrame_data()
    {
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<bool>("notched");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QRectF>("frame");
        // Worked margins: 375 x 667 leaves 20 at each side, 50 at the top and 667 - 50 - 537 = 80
        // at the bottom. A notch in portrait moves the top to 74, while in landscape it widens the
        // sides to 40 and cuts the bottom to 50. The tablet keeps 50 on top and 100 below.
        QTest::newRow("phone without notch") << QSizeF(375, 667) << false << true << QRectF(20, 50, 335, 537);
        QTest::newRow("notched portrait") << QSizeF(390, 844) << true << true << QRectF(20, 74, 350, 690);
        QTest::newRow("notched landscape") << QSizeF(844, 390) << true << true << QRectF(40, 50, 764, 290);
        QTest::newRow("tablet") << QSizeF(820, 1180) << false << false << QRectF(20, 50, 780, 1030);
    }
    void novelTextFrame()
    {
        QFETCH(QSizeF, bounds);
        QFETCH(bool, notched);
        QFETCH(bool, phone);
        QFETCH(QRectF, frame);
        QCOMPARE(VZCommon::appFrame(bounds, notched, phone), frame);
    }

    void deviceChecksFollowTheDevice()
    {
        // The parameterless forms follow the kind set here: tablet gives the tablet row's frame,
        // and phone gives the notched portrait row's.
        KSDevice::setKind(KSDevice::Kind::Tablet);
        QVERIFY(!VZCommon::VZ_Class_judgeIsiPhoneX());
        QCOMPARE(VZCommon::appFrame(), QRectF(20, 50, 780, 1030));
        KSDevice::setKind(KSDevice::Kind::Phone);
        QVERIFY(VZCommon::VZ_Class_judgeIsiPhoneX());
        QCOMPARE(VZCommon::appFrame(), QRectF(20, 74, 350, 690));
    }
};

QTEST_MAIN(tst_address_and_screen)
#include "tst_address_and_screen.moc"

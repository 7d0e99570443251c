#include "DeclaredWebP.h"
#include "PeakMemory.h"
#include "net/KSImageLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The memory of image decodes in flight together is bounded, whatever each image declares.

class tst_decode_memory : public QObject {
    Q_OBJECT

private slots:
    void declaredImagesDecodeWithinTheBudget_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("decoded");
        // Each declares 5792x5792, just within the allocation limit: 128 MB held by its decoder.
        QTest::newRow("a page of four at the reader's width") << 4 << 390 << true;
        // The zoom's re-decode adds a 64 MB output to the 128 MB the decoder holds.
        QTest::newRow("the zoom's re-decode of one") << 1 << 4004 << false;
    }

    void declaredImagesDecodeWithinTheBudget()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, decoded);
        QTemporaryDir dir;
        const QByteArray bytes = fixture::declaredLosslessWebP({ 5792, 5792 });
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            QFile file(dir.filePath(QStringLiteral("%1.webp").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            urls << QUrl::fromLocalFile(file.fileName());
        }
        KSImageLoader loader(dir.filePath(QStringLiteral("cache")));
        fixture::resetPeakMemory();
        const double before = fixture::statusMB("VmRSS:");
        int ended = 0;
        QStringList errors;
        QList<QImage> images;
        for (const QUrl& url : urls) {
            // All asked at once, as a page asks for its images.
            loader.load(
                url, KSImageTarget::width(width), this, [&](const QImage& image, const QString& error) {
                    ++ended;
                    if (image.isNull())
                        errors << error;
                    else
                        images << image;
                });
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended, count, 120000);
        const double rise = fixture::statusMB("VmHWM:") - before;
        if (decoded) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
            for (const QImage& image : std::as_const(images))
                QCOMPARE(image.size(), QSize(width, width));
        } else {
            QCOMPARE(errors.size(), count);
            for (const QString& error : std::as_const(errors))
                QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
        }
#if defined(__SANITIZE_ADDRESS__)
        Q_UNUSED(rise); // the sanitizer keeps freed memory back for a while
#else
        QVERIFY2(rise <= 200, qPrintable(QStringLiteral("%1 MB held at once").arg(rise)));
#endif
    }
};

QTEST_MAIN(tst_decode_memory)
#include "tst_decode_memory.moc"

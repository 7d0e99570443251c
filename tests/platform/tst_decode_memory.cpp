#include "DeclaredWebP.h"
#include "HeavyImages.h"
#include "PeakMemory.h"
#include "app/KSMemoryPolicy.h"
#include "net/KSDecodeBudget.h"
#include "net/KSImageLoader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <malloc.h>

#include <thread>

// The memory of image decodes in flight together is bounded, whatever each image declares.

class tst_decode_memory : public QObject {
    Q_OBJECT

    struct Outcome {
        QStringList errors;
        QList<QImage> images;
        double riseMB = 0;
    };

    // count copies of bytes, as the files of a page, all asked at once at the given width.
    Outcome loadAtOnce(const QByteArray& bytes, int count, int width)
    {
        Outcome outcome;
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            QFile file(dir.filePath(QString::number(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return outcome;
            urls << QUrl::fromLocalFile(file.fileName());
        }
        KSImageLoader loader(dir.filePath(QStringLiteral("cache")));
        fixture::resetPeakMemory();
        const double before = fixture::statusMB("VmRSS:");
        int ended = 0;
        for (const QUrl& url : urls) {
            loader.load(
                url, KSImageTarget::width(width), this, [&](const QImage& image, const QString& error) {
                    ++ended;
                    if (image.isNull())
                        outcome.errors << error;
                    else
                        outcome.images << image;
                });
        }
        if (!QTest::qWaitFor([&] { return ended == count; }, 120000))
            outcome.errors << QStringLiteral("not all ended");
        outcome.riseMB = fixture::statusMB("VmHWM:") - before;
        return outcome;
    }

private slots:
    void declaredImagesDecodeWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        // Empty when every image decodes, else what each refusal says.
        QTest::addColumn<QString>("refusal");
        // The most the process may rise by, in MB: the budget (160) and what it does not count.
        QTest::addColumn<int>("heldMB");
        const QString tooLarge = QStringLiteral("too large");
        // Each declares 5792x5792, just within the allocation limit: 128 MB held by its decoder.
        const QByteArray webp = fixture::declaredLosslessWebP({ 5792, 5792 });
        QTest::newRow("a page of four WebPs at the reader's width") << webp << 4 << 390 << QString() << 200;
        // The zoom's re-decode adds a 64 MB output to the 128 MB the decoder holds.
        QTest::newRow("the zoom's re-decode of one WebP") << webp << 1 << 4004 << tooLarge << 200;
        // A progressive JPEG's decoder keeps the coefficients of its whole frame (768 MB here),
        // however small it draws it.
        QTest::newRow("progressive JPEG declaring 16000x16000")
            << fixture::declaredJpeg({ 16000, 16000 }) << 1 << 390 << tooLarge << 200;
        QTest::newRow("JPEG whose first scan holds one component, declaring 16000x16000")
            << fixture::declaredJpeg({ 16000, 16000 }, fixture::JpegScans::OneComponentFirst) << 1 << 390
            << tooLarge << 200;
        // Drawn as it is read, at an eighth of its size: 16 MB.
        QTest::newRow("baseline JPEG declaring 16000x16000")
            << fixture::declaredJpeg({ 16000, 16000 }, fixture::JpegScans::Baseline) << 1 << 390 << QString()
            << 200;
        // The decoder skips stray bytes between markers (a byte, or FF 00), and so must
        // whatever counts what it holds.
        const QByteArray stray("\x41", 1);
        const QByteArray stuffed("\xFF\x00", 2);
        const QSize huge(16000, 16000);
        QTest::newRow("progressive JPEG with a stray byte before its frame header") << fixture::declaredJpeg(
            huge, fixture::JpegScans::Progressive, stray) << 1 << 390 << tooLarge << 200;
        QTest::newRow("progressive JPEG with FF 00 before its frame header") << fixture::declaredJpeg(huge,
            fixture::JpegScans::Progressive, stuffed) << 1 << 390 << tooLarge << 200;
        QTest::newRow("progressive JPEG with a stray byte before its scan")
            << fixture::declaredJpeg(huge, fixture::JpegScans::Progressive, {}, stray) << 1 << 390 << tooLarge
            << 200;
        QTest::newRow("four progressive JPEGs with a stray byte before their frame headers")
            << fixture::declaredJpeg(huge, fixture::JpegScans::Progressive, stray) << 4 << 390 << tooLarge
            << 200;
        QTest::newRow("JPEG whose first scan holds one component, a stray byte before its frame")
            << fixture::declaredJpeg(huge, fixture::JpegScans::OneComponentFirst, stray) << 1 << 390
            << tooLarge << 200;
        QTest::newRow("four progressive JPEGs declaring 3000x4000")
            << fixture::declaredJpeg({ 3000, 4000 }) << 4 << 390 << QString() << 200;
        // 16 bits a channel: 8 bytes a pixel (128 MB each), never copied whole as they are scaled.
        QTest::newRow("four 16-bit PNGs with alpha of 4000x4000")
            << fixture::deepPng({ 4000, 4000 }, fixture::DeepPng::ColourAlpha) << 4 << 390 << QString()
            << 200;
        QTest::newRow("16-bit colour PNG of 4000x4000")
            << fixture::deepPng({ 4000, 4000 }, fixture::DeepPng::Colour) << 1 << 390 << QString() << 200;
        // An animation's first frame is drawn at the shown size, as a still image is.
        QTest::newRow("animated WebP wrapping a lossless frame of 5792x5792")
            << fixture::declaredAnimatedWebP({ 5792, 5792 }) << 1 << 390 << QString() << 200;
        QTest::newRow("four animated WebPs wrapping lossless frames of 5792x5792")
            << fixture::declaredAnimatedWebP({ 5792, 5792 }) << 4 << 390 << QString() << 200;
        // 125 MB whole at 32 bits a pixel: an interlaced one is read whole once and never copied,
        // within the budget; one stored row by row is averaged into the shown size as it comes.
        const QSize page(5600, 5600);
        QTest::newRow("interlaced PNG with alpha of 5600x5600")
            << fixture::plainPng(page, fixture::PlainPng::InterlacedColourAlpha) << 1 << 390 << QString()
            << 160;
        QTest::newRow("three indexed PNGs of 5600x5600")
            << fixture::plainPng(page, fixture::PlainPng::Indexed) << 3 << 390 << QString() << 32;
        QTest::newRow("interlaced indexed PNG of 5600x5600")
            << fixture::plainPng(page, fixture::PlainPng::InterlacedIndexed) << 1 << 390 << QString() << 160;
        // Grey is read at 2 bytes a pixel and drawn at 4: 96 MB each, so one after the other.
        QTest::newRow("two 16-bit grey PNGs of 4000x4000")
            << fixture::deepPng({ 4000, 4000 }, fixture::DeepPng::Grey) << 2 << 390 << QString() << 200;
        // Whatever follows its start marker, a JPEG goes to libjpeg, which skips stray bytes: its
        // coefficients are counted (119 MB in colour, 318 MB in CMYK), never 4 bytes a pixel.
        QByteArray colour = fixture::declaredJpeg({ 6300, 6300 });
        colour.insert(2, '\0');
        QByteArray cmyk = fixture::declaredCmykJpeg({ 6300, 6300 });
        cmyk.insert(2, '\0');
        QTest::newRow("progressive JPEG of 6300x6300, a byte after its start marker")
            << colour << 1 << 390 << QString() << 200;
        QTest::newRow("four progressive JPEGs of 6300x6300, a byte after their start markers")
            << colour << 4 << 390 << QString() << 200;
        QTest::newRow("CMYK progressive JPEG of 6300x6300, a byte after its start marker")
            << cmyk << 1 << 390 << tooLarge << 200;
        // Text is skipped unread: 200 chunks would inflate to 1.6 GB.
        const QByteArray text = fixture::textChunkPng(200, 7900000);
        QTest::newRow("PNG with 200 zTXt chunks") << text << 1 << 64 << QString() << 32;
        QTest::newRow("four PNGs with 200 zTXt chunks") << text << 4 << 64 << QString() << 32;
        // Formats that only Qt's own readers decode, whole and uncounted, are refused.
        const QString unsupported = QStringLiteral("unsupported image format");
        const QByteArray pagePng = fixture::plainPng(page, fixture::PlainPng::Indexed);
        QTest::newRow("ICO around a PNG of 5600x5600")
            << fixture::icoAround(pagePng, page) << 4 << 390 << unsupported << 32;
        QTest::newRow("ICO around a PNG with 200 zTXt chunks")
            << fixture::icoAround(text, { 64, 64 }) << 1 << 390 << unsupported << 32;
        QTest::newRow("ICNS around a PNG of 5600x5600")
            << fixture::icnsAround(pagePng) << 1 << 390 << unsupported << 32;
        QTest::newRow("SVG embedding eight PNGs of 5600x5600")
            << fixture::svgEmbedding(pagePng, page, 8) << 1 << 390 << unsupported << 32;
        QTest::newRow("SVG of 200,000 paths") << fixture::svgOfPaths(200000) << 1 << 390 << unsupported << 32;
        QTest::newRow("BMP of RLE8 runs, 5600x5600")
            << fixture::rle8Bmp({ 5600, 5600 }) << 1 << 390 << unsupported << 32;
        // A GIF's first frame is decoded row by row into the shown size, never whole; a frame far
        // smaller than its screen is shown alone (Qt's reader would draw the whole screen: 125 MB
        // for 5600x5600, and refuse 8000x8000).
        QImage frame(100, 100, QImage::Format_Indexed8);
        frame.setColorTable({ qRgb(200, 40, 40), qRgb(255, 255, 255) });
        frame.fill(0);
        QTest::newRow("four GIFs of a 100x100 frame on a 5600x5600 screen")
            << fixture::framedGif(frame, page, {}) << 4 << 100 << QString() << 32;
        QTest::newRow("GIF of a 100x100 frame on an 8000x8000 screen")
            << fixture::framedGif(frame, { 8000, 8000 }, {}) << 1 << 100 << QString() << 32;
        QTest::newRow("four GIFs of 5600x5600 in one colour")
            << fixture::uniformGif(page, page, qint64(page.width()) * page.height()) << 4 << 390 << QString()
            << 32;
        QTest::newRow("four GIFs of 3000x4000")
            << fixture::declaredGif({ 3000, 4000 }, { 3000, 4000 }) << 4 << 390 << QString() << 200;
        QTest::newRow("GIF declaring 16000x16000")
            << fixture::declaredGif({ 16000, 16000 }, { 16000, 16000 }) << 1 << 390 << tooLarge << 32;
        QTest::newRow("GIF with no screen size and a frame of 30000x30000")
            << fixture::declaredGif({ 0, 0 }, { 30000, 30000 }) << 1 << 390 << tooLarge << 32;
    }

    void declaredImagesDecodeWithinTheBudget()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(QString, refusal);
        QFETCH(int, heldMB);
        const Outcome outcome = loadAtOnce(bytes, count, width);
#if defined(__SANITIZE_ADDRESS__)
        Q_UNUSED(outcome.riseMB); // the sanitizer keeps freed memory back for a while
#else
        QVERIFY2(
            outcome.riseMB <= heldMB, qPrintable(QStringLiteral("%1 MB held at once").arg(outcome.riseMB)));
#endif
        if (refusal.isEmpty()) {
            QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join(u'\n')));
            QCOMPARE(outcome.images.size(), count);
            for (const QImage& image : outcome.images) {
                QCOMPARE(image.width(), width);
                QVERIFY(image.depth() <= 32);
            }
        } else {
            QCOMPARE(outcome.errors.size(), count);
            for (const QString& error : outcome.errors)
                QVERIFY2(error.contains(refusal), qPrintable(error));
        }
    }

    // A frame in several scans keeps its coefficients whatever size it is drawn at: when they and
    // the shown size pass the budget, the picture is drawn smaller; only when the coefficients
    // alone pass it is it refused, saying why.
    void aPictureThatFitsSmallerIsShownSmaller_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        // Drawn as a gradient from light at the top to dark at the bottom, else clear.
        QTest::addColumn<bool>("gradient");
        const QSize strip(1200, 30000);
        // 108 MB of coefficients, and 61 MB of output at 780.
        QTest::newRow("progressive 4:2:0 strip of 1200x30000 at 780")
            << fixture::gradientJpeg(strip, true, false) << 780 << true << true;
        QTest::newRow("baseline 4:4:4 strip of 1200x30000 at 780")
            << fixture::gradientJpeg(strip, false, true) << 780 << true << true;
        // Read whole (144 MB) beside its output.
        QTest::newRow("interlaced PNG strip of 1200x30000 at 780")
            << fixture::plainPng(strip, fixture::PlainPng::InterlacedColourAlpha) << 780 << true << false;
        // 216 MB of coefficients.
        QTest::newRow("progressive 4:4:4 strip of 1200x30000 at 390")
            << fixture::gradientJpeg(strip, true, true) << 390 << false << true;
    }

    void aPictureThatFitsSmallerIsShownSmaller()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(bool, shown);
        QFETCH(bool, gradient);
        const Outcome outcome = loadAtOnce(bytes, 1, width);
#if !defined(__SANITIZE_ADDRESS__)
        QVERIFY2(outcome.riseMB <= 200, qPrintable(QStringLiteral("%1 MB held at once").arg(outcome.riseMB)));
#endif
        if (!shown) {
            QCOMPARE(outcome.errors.size(), 1);
            QVERIFY2(outcome.errors.first().contains(QStringLiteral("too large"))
                    && outcome.errors.first().contains(QStringLiteral("MB")),
                qPrintable(outcome.errors.first()));
            return;
        }
        QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join(u'\n')));
        QCOMPARE(outcome.images.size(), 1);
        const QImage& image = outcome.images.first();
        QVERIFY2(
            image.width() <= width && image.width() >= width / 2, qPrintable(QString::number(image.width())));
        QVERIFY(qAbs(image.height() - image.width() * 25) <= 25);
        QCOMPARE(KSImageLoader::sourceSize(image), QSize(1200, 30000));
        if (!gradient) {
            QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
            return;
        }
        QVERIFY(qRed(image.pixel(image.width() / 2, 0)) > 220);
        QVERIFY(qRed(image.pixel(image.width() / 2, image.height() - 1)) < 80);
    }

    // Small files that declare huge pictures end quickly, drawn as far as their data goes or
    // refused, eight at once, and a small page asked after them is not kept waiting.
    void smallFilesDeclaringHugePicturesEndQuickly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A JPEG of 64x64 (1 KB): the rest of its frame is empty.
        QTest::newRow("baseline JPEG declaring 30000x30000")
            << fixture::declaredJpeg({ 30000, 30000 }, fixture::JpegScans::Baseline);
        QTest::newRow("baseline JPEG declaring 65500x65500")
            << fixture::declaredJpeg({ 65500, 65500 }, fixture::JpegScans::Baseline);
        // 400 million pixels of LZW in 150 KB.
        const qint64 pixels = 20000LL * 20000;
        QTest::newRow("GIF of a 20000x20000 frame on a 100x100 screen")
            << fixture::uniformGif({ 100, 100 }, { 20000, 20000 }, pixels);
        QTest::newRow("GIF of 20000x20000")
            << fixture::uniformGif({ 20000, 20000 }, { 20000, 20000 }, pixels);
        QTest::newRow("GIF of a 20000x20000 frame, no screen")
            << fixture::uniformGif({ 0, 0 }, { 20000, 20000 }, pixels);
    }

    void smallFilesDeclaringHugePicturesEndQuickly()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const auto fileOf = [&](const QString& name, const QByteArray& content) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write %s", qPrintable(name));
            return QUrl::fromLocalFile(file.fileName());
        };
        QImage page(200, 300, QImage::Format_RGB32);
        page.fill(Qt::darkGreen);
        QByteArray small;
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "png");
        KSImageLoader loader(dir.filePath(QStringLiteral("cache")));
        QElapsedTimer clock;
        clock.start();
        int ended = 0;
        for (int i = 0; i < 8; ++i) {
            loader.load(fileOf(QString::number(i), bytes), KSImageTarget::width(390), this,
                [&](const QImage& image, const QString& error) {
                    ++ended;
                    QVERIFY(!image.isNull() || !error.isEmpty());
                });
        }
        QImage decoded;
        qint64 smallMs = -1;
        loader.load(fileOf(QStringLiteral("page.png"), small), KSImageTarget::width(100), this,
            [&](const QImage& image, const QString&) {
                decoded = image;
                smallMs = clock.elapsed();
            });
        QTRY_VERIFY_WITH_TIMEOUT(ended == 8 && smallMs >= 0, 60000);
        // Before, eight such files took 1.5 to 20 s, and the page waited behind them.
        QVERIFY2(
            clock.elapsed() <= 2000, qPrintable(QStringLiteral("ended after %1 ms").arg(clock.elapsed())));
        QVERIFY2(smallMs <= 2000, qPrintable(QStringLiteral("the page after %1 ms").arg(smallMs)));
        QCOMPARE(decoded.size(), QSize(100, 150));
    }

    // A decode frees its decoder's memory before its room in the budget goes to the next one, or
    // two decodes the budget holds apart would be held at once.
    void aDecodesMemoryIsFreedBeforeItsRoomIsGivenBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("progressive JPEG of 6300x6300 (119 MB of coefficients)")
            << fixture::declaredJpeg({ 6300, 6300 });
        QTest::newRow("progressive JPEG of 3000x4000 with data in every block (36 MB of coefficients)")
            << fixture::gradientJpeg({ 3000, 4000 }, true, false);
        QTest::newRow("interlaced PNG with alpha of 5600x5600 (read whole)")
            << fixture::plainPng({ 5600, 5600 }, fixture::PlainPng::InterlacedColourAlpha);
    }

    void aDecodesMemoryIsFreedBeforeItsRoomIsGivenBack()
    {
        QFETCH(QByteArray, bytes);
        // Allocated bytes, whether or not the allocator has given them back to the system yet,
        // libjpeg's large blocks, which are mapped apart from it, and memory a decoder maps apart
        // itself (resident, as that is all it holds).
        const auto allocatedMB = [] {
            const struct mallinfo2 info = mallinfo2();
            return double(info.uordblks + info.hblkhd + KSMemoryPolicy::jpegBlockBytes()) / 1e6;
        };
        const auto residentMB = [] { return fixture::statusMB("VmRSS:"); };
        const double before = allocatedMB();
        const double residentBefore = residentMB();
        double atRoomGiven = -1;
        double residentAtRoomGiven = -1;
        const int listener = KSDecodeBudget::addFreedListener([&] {
            atRoomGiven = allocatedMB();
            residentAtRoomGiven = residentMB();
        });
        QString error;
        const QImage image = KSImageLoader::decode(bytes, KSImageTarget::width(390), &error);
        KSDecodeBudget::removeFreedListener(listener);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QVERIFY(atRoomGiven >= 0);
        QVERIFY2(atRoomGiven - before < 16,
            qPrintable(QStringLiteral("%1 MB still allocated as the room was given back")
                           .arg(atRoomGiven - before)));
        QVERIFY2(residentAtRoomGiven - residentBefore < 16,
            qPrintable(QStringLiteral("%1 MB still resident as the room was given back")
                           .arg(residentAtRoomGiven - residentBefore)));
    }

    // A decode's large blocks leave nothing behind in the heaps, where a worker's heap would keep
    // them resident at its top past the decode: a progressive JPEG's colour planes (20 MB each
    // here), decoded twice on a worker as the loader does.
    void aDecodeLeavesNothingInTheHeaps()
    {
        const QByteArray bytes = fixture::declaredJpeg({ 6300, 6300 });
        const auto heapsMB = [] { return double(mallinfo2().arena) / 1e6; };
        double rise = -1;
        QString error;
        std::thread worker([&] {
            const double before = heapsMB();
            for (int i = 0; i < 2 && error.isEmpty(); ++i)
                KSImageLoader::decode(bytes, KSImageTarget::width(390), &error);
            rise = heapsMB() - before;
        });
        worker.join();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(rise < 16, qPrintable(QStringLiteral("the heaps kept %1 MB").arg(rise)));
    }

    // A frame header cut short or garbled anywhere ends in an image or a clear error.
    void damagedFrameHeadersEndWithAnError_data()
    {
        QTest::addColumn<QByteArray>("whole");
        // Bytes from the 2nd to this one are flipped one at a time.
        QTest::addColumn<int>("flippedUpTo");
        QTest::newRow("progressive JPEG declaring 16000x16000")
            << fixture::declaredJpeg({ 16000, 16000 }) << 200;
        // A GIF's every byte, its image data included, which our own decoder reads.
        QImage frame(40, 30, QImage::Format_Indexed8);
        frame.setColorTable({ qRgb(200, 40, 40), qRgb(255, 255, 255), qRgb(30, 60, 220) });
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, uint((x / 7 + y / 5) % 3));
        }
        const QByteArray framed = fixture::framedGif(frame, { 60, 50 }, { 10, 12 }, 1, true, 2);
        QTest::newRow("interlaced GIF framed on its screen") << framed << int(framed.size());
        const QByteArray uniform = fixture::uniformGif({ 300, 200 }, { 300, 200 }, 300 * 200);
        QTest::newRow("GIF of one colour in LZW's fewest bytes") << uniform << int(uniform.size());
    }

    void damagedFrameHeadersEndWithAnError()
    {
        QFETCH(QByteArray, whole);
        QFETCH(int, flippedUpTo);
        QList<QByteArray> damaged;
        for (qsizetype cut = 0; cut < whole.size(); cut += 7)
            damaged << whole.left(cut);
        for (qsizetype at = 2; at < flippedUpTo && at < whole.size(); ++at) {
            QByteArray flipped = whole;
            flipped[at] = char(~uchar(flipped[at]));
            damaged << flipped;
        }
        for (const QByteArray& bytes : std::as_const(damaged)) {
            QString error;
            const QImage image = KSImageLoader::decode(bytes, KSImageTarget::width(390), &error);
            QVERIFY(!image.isNull() || !error.isEmpty());
        }
    }

    // Decodes waiting for room in the budget hold no worker, and a shown image goes before those
    // nobody sees: a small page on screen is decoded while 16 large ones (128 MB each, so one at
    // a time) wait their turn.
    void aShownImageGoesBeforeDecodesWaitingForRoom()
    {
        QTemporaryDir dir;
        const QByteArray large = fixture::declaredLosslessWebP({ 5792, 5792 });
        QByteArray small;
        {
            QImage page(200, 300, QImage::Format_RGB32);
            page.fill(Qt::darkGreen);
            QBuffer buffer(&small);
            buffer.open(QIODevice::WriteOnly);
            page.save(&buffer, "png");
        }
        auto fileOf = [&](const QString& name, const QByteArray& bytes) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(name));
            return QUrl::fromLocalFile(file.fileName());
        };
        KSImageLoader loader(dir.filePath(QStringLiteral("cache")));
        QWidget screen;
        QWidget unseen(&screen);
        QWidget shown(&screen);
        unseen.hide();
        screen.show();
        int largeEnded = 0;
        for (int i = 0; i < 16; ++i)
            loader.load(fileOf(QStringLiteral("%1.webp").arg(i), large), KSImageTarget::width(390), &unseen,
                [&](const QImage&, const QString&) { ++largeEnded; });
        int largeEndedBefore = -1;
        QImage decoded;
        loader.load(fileOf(QStringLiteral("page.png"), small), KSImageTarget::width(100), &shown,
            [&](const QImage& image, const QString&) {
                decoded = image;
                largeEndedBefore = largeEnded;
            });
        QTRY_VERIFY_WITH_TIMEOUT(largeEndedBefore >= 0, 120000);
        QCOMPARE(decoded.size(), QSize(100, 150));
        QVERIFY2(
            largeEndedBefore <= 2, qPrintable(QStringLiteral("after %1 large ones").arg(largeEndedBefore)));
    }
};

QTEST_MAIN(tst_decode_memory)
#include "tst_decode_memory.moc"

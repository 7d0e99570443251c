/*
 * Exercises KSImageLoader and KSImageView over HTTP from a local fixture server, over local files,
 * and through the static decode and header-size calls. Network tests start a fixture::Server with
 * routes that answer whole, late, piece by piece or as endless trickles, then call load or
 * probeSize with an owner object and poll the event loop until the callback has run; loadAndWait
 * wraps that pattern. Decoding tests build pictures in memory with filled or noisy, encode them
 * through encoded, and compare what the loader draws with Qt's own reader or with known colours
 * through near. FailedTwiceWatch counts Qt's warnings of an answer ended twice while it lives.
 */
#include "DeclaredWebP.h"
#include "FixtureServer.h"
#include "HeavyImages.h"
#include "PeakMemory.h"
#include "net/KSDecodeBudget.h"
#include "net/KSImageLoader.h"
#include "net/KSImageView.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkReply>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

// Encodes an image into memory in the given format at quality 90. A requested transformation is
// written into the file, for JPEG as its EXIF orientation, so a reader must undo it to draw the
// picture upright. Any failure ends the whole run, since every fixture depends on these bytes.
QByteArray encoded(const QImage& image, const char* format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.setQuality(90);
    if (!writer.write(image))
        qFatal("cannot write a %s fixture: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QImage filled(const QSize& size, const QColor& color)
{
    // Single colour in RGB32, so the picture carries no alpha.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Noise makes the encoded file large, so reading only its header is a measurable saving.
QImage noisy(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed of 7, so every run encodes the same noise and gets files of the same size.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Counts, while it lives, Qt's warnings of an answer failed a second time.
class FailedTwiceWatch {
public:
    // Resets the count and chains in its handler; count and previous handler are static, so only
    // one watch may live at a time.
    FailedTwiceWatch()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&FailedTwiceWatch::handle);
    }
    // Puts back the handler that was installed when the watch was made.
    ~FailedTwiceWatch() { qInstallMessageHandler(s_previous); }
    FailedTwiceWatch(const FailedTwiceWatch&) = delete;
    FailedTwiceWatch& operator=(const FailedTwiceWatch&) = delete;
    int count() const { return s_count.load(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Matches the text of Qt's warning; every message, counted or not, still goes on to the
        // handler installed before.
        if (text.contains(QLatin1String("must only be called once")))
            ++s_count;
        s_previous(type, context, text);
    }
    // Static because a message handler is a plain function pointer with no object; atomic because
    // Qt may log from whichever thread the message comes.
    static inline std::atomic<int> s_count { 0 };
    static inline QtMessageHandler s_previous = nullptr;
};

// Builds a whole answer; delayMs holds it back at the server before it is sent.
fixture::Response imageResponse(const QByteArray& body, const QByteArray& type, int delayMs = 0)
{
    fixture::Response r;
    r.contentType = type;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

bool near(QRgb a, const QColor& b)
{
    // True when every channel differs by less than 24, so compression and scaling noise pass but a
    // wrong colour fails: (200,40,40) against (210,30,50) passes, against (40,60,210) fails.
    return qAbs(qRed(a) - b.red()) < 24 && qAbs(qGreen(a) - b.green()) < 24 && qAbs(qBlue(a) - b.blue()) < 24;
}

// One byte every 100 ms for a minute, or until the client goes.
void trickle(const std::function<bool(const QByteArray&)>& write)
{
    // At most 600 bytes a tenth of a second apart; a failed write means the client closed the
    // connection, which ends the loop early.
    for (int i = 0; i < 600 && write("x"); ++i)
        QThread::msleep(100);
}

// What one callback delivered; calls counts how often it ran, so a test can insist on exactly
// once.
struct Result {
    QImage image;
    QString error;
    int calls = 0;
};

} // namespace

// Each network test builds its own server, cache directory and loader; m_cacheDir is shared only
// by tests that load local files or none.
class tst_image_loader : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_cacheDir;
    // Strip files written on the first row that needs them and reused by later rows, since a strip
    // of 30000 rows is slow to encode.
    QTemporaryDir m_strips; // encoded once for the rows of each kind

    // Loads one URL and spins the event loop up to twenty seconds for the callback. The owner
    // lives on this frame only, for the length of the call. On timeout the error reads "no answer"
    // and the image stays null.
    static Result loadAndWait(
        KSImageLoader& loader, const QUrl& url, const KSImageTarget& target = KSImageTarget::full())
    {
        Result result;
        QObject owner;
        loader.load(url, target, &owner, [&](const QImage& image, const QString& error) {
            result.image = image;
            result.error = error;
            ++result.calls;
        });
        // Waits on calls rather than on the image, because a failure also answers, with a null
        // image.
        if (!QTest::qWaitFor([&] { return result.calls > 0; }, 20000))
            result.error = QStringLiteral("no answer");
        return result;
    }

private slots:
    void refererIsTakenWhenTheRequestIsMade_data()
    {
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<bool>("loads");
        // Only the third row sends the Referer the route accepts; the other two must end as
        // failures.
        QTest::newRow("no referer") << QByteArray() << false;
        QTest::newRow("other referer") << QByteArray("http://elsewhere.example/") << false;
        QTest::newRow("the site's referer") << QByteArray("http://comic.example/read/1") << true;
    }
    void refererIsTakenWhenTheRequestIsMade()
    {
        QFETCH(QByteArray, referer);
        QFETCH(bool, loads);
        fixture::Server server;
        const QByteArray body = encoded(filled({ 40, 60 }, Qt::red), "jpeg");
        server.addRoute("/guarded.jpg", [body](const fixture::Request& req) {
            // Held 200 ms at the server, so the request is still in flight while the header is
            // changed below.
            fixture::Response r = imageResponse(body, "image/jpeg", 200);
            // Any other Referer, or none, gets a 403 with a text body, which must reach the caller
            // as an error.
            if (req.header("Referer") != "http://comic.example/read/1") {
                r.status = 403;
                r.body = "forbidden";
            }
            return r;
        });
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        if (!referer.isEmpty())
            loader.setSharedHeader("Referer", referer);

        Result result;
        QObject owner;
        loader.load(QUrl(server.url("/guarded.jpg")), KSImageTarget::full(), &owner,
            [&](const QImage& image, const QString& error) {
                result.image = image;
                result.error = error;
                ++result.calls;
            });
        // A screen that sets another Referer right after asking must not change this request.
        loader.setSharedHeader("Referer", "http://changed.example/");
        QTRY_COMPARE_WITH_TIMEOUT(result.calls, 1, 10000);
        QCOMPARE(!result.image.isNull(), loads);
        QCOMPARE(result.error.isEmpty(), loads);
        QCOMPARE(server.requests().size(), 1);
        // The server saw the header as it was at load time, or an empty value in the row that set
        // none.
        QCOMPARE(server.requests().first().header("Referer"), referer);
    }

    void sharedHeadersAreReplacedAndRemovedByName()
    {
        KSImageLoader loader(m_cacheDir.path());
        loader.setSharedHeader("Referer", "a");
        // Header names are compared without regard to case, so this replaces the first value
        // instead of adding a second header.
        loader.setSharedHeader("referer", "b");
        QCOMPARE(loader.sharedHeaders().size(), 1);
        QCOMPARE(loader.sharedHeader("Referer"), QByteArray("b"));
        // Removal also ignores case, so all three spellings name the same header.
        loader.removeSharedHeader("REFERER");
        QVERIFY(loader.sharedHeaders().isEmpty());
    }

    void failuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("path");
        // Rows cover a 404, a body that is not an image despite its type, a scheme the loader
        // refuses and a local file that does not exist.
        QTest::newRow("missing image") << "/missing.jpg";
        QTest::newRow("not an image") << "/text.jpg";
        QTest::newRow("refused scheme") << "ftp://127.0.0.1/a.jpg";
        QTest::newRow("missing file") << "file:///nonexistent/a.png";
    }
    void failuresReachTheCaller()
    {
        QFETCH(QString, path);
        fixture::Server server;
        server.addRoute("/text.jpg", imageResponse("<html>an error page</html>", "image/jpeg"));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        KSImageView view;
        view.resize(100, 100);
        view.setLoader(&loader);
        view.setFailedText(QStringLiteral("加载失败"));
        QSignalSpy failed(&view, &KSImageView::loadFailed);
        // Paths beginning with a slash are routes on this server; the others are used as full URLs
        // as they stand.
        view.setImageUrl(path.startsWith('/') ? QUrl(server.url(path)) : QUrl(path));
        // The state turns Loading at once, before any answer can have come.
        QCOMPARE(view.state(), KSImageView::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QCOMPARE(view.state(), KSImageView::State::Failed);
        QCOMPARE(view.shownText(), QStringLiteral("加载失败"));
        // The signal's first argument carries a non-empty reason, while the view shows the text
        // set above.
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(QDir(disk.path()).isEmpty()); // nothing cached from a failure
    }

    // A list that reloads around a cover's failure cancels the load, before the failure, as it
    // comes or just after: the answer, already failed, must not be failed a second time (Qt warns
    // of it), the cancelled load is never called, and the loader lets every answer go.
    void coverCancelledAsItFailsEndsOnce()
    {
        fixture::Server server;
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        // Installed before the loop, so a warning from any of the 24 rounds is counted.
        const FailedTwiceWatch twice;
        QObject owner;
        int callsAfterCancel = 0;
        for (int round = 0; round < 24; ++round) {
            const qsizetype asked = server.requests().size();
            // Shared with the callback so it can tell whether it was called after cancel.
            auto cancelled = std::make_shared<bool>(false);
            const KSImageHandle handle = loader.load(
                QUrl(server.url(QStringLiteral("/missing-cover.jpg?n=%1").arg(round))), KSImageTarget::full(),
                &owner, [&callsAfterCancel, cancelled](const QImage&, const QString&) {
                    // Adds one only when called after cancelled was set.
                    callsAfterCancel += *cancelled;
                });
            // Waits until the server holds the request, so the cancel meets a load already on the
            // wire.
            QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > asked, 10000);
            // Pauses of 0 to 1750 µs in steps of 250, cycling every eight rounds, so the cancel
            // falls before, during and after the 404 arrives.
            QThread::usleep((round % 8) * 250); // the failure on its way, or arrived
            *cancelled = true;
            handle->cancel();
        }
        // Every answer must be let go in the end, cancelled or not.
        QTRY_COMPARE_WITH_TIMEOUT(loader.answersOnTheWire(), 0, 10000);
        QTest::qWait(100); // a callback or warning of the last ones would come by now
        QCOMPARE(callsAfterCancel, 0);
        QCOMPARE(twice.count(), 0);
    }

    // Large answers are read as they come, never copied whole at their end, and the answers held
    // at once are bounded: eight of 40 MB each (a small JPEG and what follows its end), asked
    // together, all end as images while far less than all of them is held.
    void largeAnswersAreHeldWithinBounds()
    {
        fixture::Server server;
        const QByteArray head = encoded(filled({ 300, 200 }, Qt::red), "jpeg");
        // Each answer is the encoded JPEG followed by 39 pieces of 1 MiB of zeros, about 40 MB; a
        // failed write ends it early when the client goes.
        server.addStreamRoute("/large.jpg", "image/jpeg", [head](const auto& write) {
            const QByteArray piece(1024 * 1024, '\0');
            // The loop body is empty; the condition does the writing, the head first and then the
            // zero pieces.
            for (int i = 0; i < 40 && write(i ? piece : head); ++i) { }
        });
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        fixture::resetPeakMemory();
        // Resident size before the loads; the rise below is the peak resident size afterwards
        // minus this value.
        const double before = fixture::statusMB("VmRSS:");
        int ended = 0;
        QStringList errors;
        // All eight asked at once at width 150, each with its own query so none is served from
        // cache.
        for (int i = 0; i < 8; ++i)
            loader.load(QUrl(server.url(QStringLiteral("/large.jpg?n=%1").arg(i))), KSImageTarget::width(150),
                this, [&](const QImage& image, const QString& error) {
                    ++ended;
                    // Anything but an image 150 wide, a null image included, records its error.
                    if (image.width() != 150)
                        errors << error;
                });
        QTRY_COMPARE_WITH_TIMEOUT(ended, 8, 120000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        // Eight answers of about 40 MB make some 320 MB in all; a bound of 150 MB allows fewer
        // than half of them to be held at the same time.
        const double rise = fixture::statusMB("VmHWM:") - before;
#if defined(__SANITIZE_ADDRESS__)
        Q_UNUSED(rise);
#else
        QVERIFY2(rise <= 150, qPrintable(QStringLiteral("%1 MB held at once").arg(rise)));
#endif
    }

    // A grid of covers answered 404 in bursts, its views reused for other covers, hidden and
    // shown again while the answers end: no answer is failed a second time (Qt warns of it).
    void missingCoversInBurstsFailOnce()
    {
        fixture::Server server;
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        const FailedTwiceWatch twice;
        QWidget grid;
        QList<KSImageView*> views;
        // Thirty views in a grid of six columns and five rows of 60 by 80 cells.
        for (int i = 0; i < 30; ++i) {
            auto* view = new KSImageView(&grid);
            view->setLoader(&loader);
            view->setGeometry((i % 6) * 60, (i / 6) * 80, 60, 80);
            views << view;
        }
        grid.show();
        // Seed 11 fixes the pauses, so each run follows the same timing.
        QRandomGenerator random(11);
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < views.size(); ++i)
                views[i]->setImageUrl(
                    QUrl(server.url(QStringLiteral("/no-cover-%1-%2.jpg").arg(round).arg(i))));
            QTest::qWait(int(random.bounded(30)));
            // Every third view, starting at the first, flips between hidden and shown.
            for (int i = 0; i < views.size(); i += 3)
                views[i]->setVisible(!views[i]->isVisible());
            QTest::qWait(int(random.bounded(30)));
            for (int i = 1; i < views.size(); i += 4) // reused before its cover ended
                views[i]->setImageUrl(
                    QUrl(server.url(QStringLiteral("/no-cover-again-%1-%2.jpg").arg(round).arg(i))));
        }
        // All shown again, so no view is hidden when their states are checked.
        for (KSImageView* view : std::as_const(views))
            view->show();
        // Up to a minute for all thirty views to reach the failed state.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(views.begin(), views.end(),
                [](const KSImageView* v) { return v->state() == KSImageView::State::Failed; }),
            60000);
        QTRY_COMPARE_WITH_TIMEOUT(loader.answersOnTheWire(), 0, 10000);
        QCOMPARE(twice.count(), 0);
    }

    void reusedViewNeverShowsTheEarlierImage()
    {
        fixture::Server server;
        // The slow answer counts itself as it leaves the server.
        auto slowSent = std::make_shared<std::atomic<int>>(0);
        const QByteArray red = encoded(filled({ 30, 30 }, Qt::red), "png");
        server.addRoute("/slow.png", [red, slowSent](const fixture::Request&) {
            // 600 ms at the server, so the fast image answers well before this one.
            QThread::msleep(600);
            ++*slowSent;
            return imageResponse(red, "image/png");
        });
        server.addRoute(
            "/fast.png", imageResponse(encoded(filled({ 30, 30 }, Qt::green), "png"), "image/png"));
        server.addRoute(
            "/later.png", imageResponse(encoded(filled({ 30, 30 }, Qt::blue), "png"), "image/png"));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        // An image asked for now comes back after what was asked for and answered before it.
        int trips = 0;
        // A fresh query on each trip, so the answer is never served from a cache.
        auto roundTrip = [&] {
            QObject owner;
            bool back = false;
            loader.load(QUrl(server.url(QStringLiteral("/later.png?n=%1").arg(++trips))),
                KSImageTarget::full(), &owner, [&](const QImage&, const QString&) { back = true; });
            QTRY_VERIFY_WITH_TIMEOUT(back, 10000);
        };
        // Past every slow answer the server was asked for.
        auto pastSlowAnswers = [&] {
            // First trip: whatever was asked earlier has at least reached the loader.
            roundTrip();
            int asked = 0;
            for (const auto& r : server.requests())
                asked += r.path == "/slow.png" ? 1 : 0;
            // Counts the requests for /slow.png and waits until the server has sent that many
            // answers.
            QTRY_COMPARE_WITH_TIMEOUT(slowSent->load(), asked, 10000);
            // A second trip lets those slow answers reach the loader and any callbacks before the
            // test checks.
            roundTrip();
        };
        KSImageView view;
        view.resize(30, 30);
        view.setLoader(&loader);
        QSignalSpy loaded(&view, &KSImageView::imageLoaded);
        QSignalSpy progress(&view, &KSImageView::progressChanged);

        view.setImageUrl(QUrl(server.url("/slow.png")));
        // The URL is replaced before the slow answer lands; the view must drop the slow one.
        view.setImageUrl(QUrl(server.url("/fast.png"))); // the cell is reused for another row
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        pastSlowAnswers();
        // Still one signal after the slow answer has passed through, so it was never shown or
        // announced.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(near(view.image().pixel(15, 15), Qt::green));
        QCOMPARE(view.imageUrl(), QUrl(server.url("/fast.png")));
        // The slow answer was not cached at the view's size either.
        QVERIFY(loader.cachedImage(QUrl(server.url("/slow.png")), view.currentTarget()).isNull());

        // A handle cancelled by hand never calls back either.
        int calls = 0;
        QObject owner;
        KSImageHandle handle = loader.load(QUrl(server.url("/slow.png")), KSImageTarget::full(), &owner,
            [&](const QImage&, const QString&) { ++calls; });
        handle->cancel();
        pastSlowAnswers();
        QCOMPARE(calls, 0);
        // The handle stays marked cancelled after its answer has gone by.
        QVERIFY(handle->isCancelled());
    }

    void ownerGoneMeansNoCallback()
    {
        fixture::Server server;
        server.addRoute(
            "/slow.png", imageResponse(encoded(filled({ 10, 10 }, Qt::red), "png"), "image/png", 300));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        int calls = 0;
        // Deleted right after the load, well before the 300 ms answer arrives.
        auto* owner = new QObject;
        loader.load(QUrl(server.url("/slow.png")), KSImageTarget::full(), owner,
            [&](const QImage&, const QString&) { ++calls; });
        delete owner;
        // The image still enters the memory cache, though nobody is told.
        QTRY_COMPARE(loader.memoryCount(), 1); // the image still lands in the cache
        QCOMPARE(calls, 0);
    }

    void decodesAtTheShownSize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("expected");
        const int fit = int(KSImageTarget::Mode::Fit);
        const int fill = int(KSImageTarget::Mode::Fill);
        // 800x1200 to width 200 scales by 1/4, giving 200x300.
        QTest::newRow("webp to width")
            << QByteArray("webp") << QSize(800, 1200) << QSize(200, 0) << fit << QSize(200, 300);
        // Fill scales by the larger ratio, 100/800, so the box is covered: 800x1200 becomes
        // 100x150.
        QTest::newRow("webp fills a box")
            << QByteArray("webp") << QSize(800, 1200) << QSize(100, 100) << fill << QSize(100, 150);
        // Fit scales by the smaller ratio, 100/1200: 800 becomes 66.7, rounded to 67, giving
        // 67x100.
        QTest::newRow("jpeg fits a box")
            << QByteArray("jpeg") << QSize(800, 1200) << QSize(100, 100) << fit << QSize(67, 100);
        // A height of 50 scales 300x100 by 1/2, giving 150x50.
        QTest::newRow("png to height")
            << QByteArray("png") << QSize(300, 100) << QSize(0, 50) << fit << QSize(150, 50);
        // A target wider than the source keeps the source size.
        QTest::newRow("never scaled up")
            << QByteArray("webp") << QSize(50, 80) << QSize(500, 0) << fit << QSize(50, 80);
        // An empty target size asks for the image at its full size.
        QTest::newRow("full size") << QByteArray("jpeg") << QSize(64, 48) << QSize() << fit << QSize(64, 48);
    }
    void decodesAtTheShownSize()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, mode);
        QFETCH(QSize, expected);
        const QColor colour(40, 90, 200);
        fixture::Server server;
        // The content type follows the format, such as image/webp.
        server.addRoute("/page", imageResponse(encoded(filled(source, colour), format), "image/" + format));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        const Result result
            = loadAndWait(loader, QUrl(server.url("/page")), { target, KSImageTarget::Mode(mode) });
        QVERIFY2(!result.image.isNull(), qPrintable(result.error));
        QCOMPARE(result.image.size(), expected);
        // Sampled at the centre, away from edges that scaling blurs.
        QVERIFY(near(result.image.pixel(expected.width() / 2, expected.height() / 2), colour));
        // A page shown small still tells how many pixels it has, for a zoom.
        QCOMPARE(KSImageLoader::sourceSize(result.image), source);
        QCOMPARE(KSImageLoader::sourceSize(
                     loader.cachedImage(QUrl(server.url("/page")), { target, KSImageTarget::Mode(mode) })),
            source);
    }

    // JPEG, PNG and GIF go through readers of our own: what they draw, whole and shrunk, agrees with
    // what Qt's reader draws, EXIF orientation, transparency, palettes, 16-bit samples, interlacing
    // and a frame on its screen included.
    void readersDrawAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        // A transparent ground with an opaque red block, a half-transparent green block and an
        // opaque blue block.
        QImage picture(240, 160, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.fillRect(0, 0, 120, 80, QColor(200, 40, 40));
            painter.fillRect(120, 0, 120, 80, QColor(40, 200, 90, 128));
            painter.fillRect(30, 90, 170, 50, QColor(30, 60, 220));
        }
        // The same drawing without alpha, for formats and rows that carry none.
        const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
        // The same rectangles in a palette, its first colour the one left clear.
        const int clear = 0;
        const int opaqueIndex = 3;
        QImage indexed(picture.size(), QImage::Format_Indexed8);
        indexed.setColorTable({ qRgb(0, 0, 0), qRgb(200, 40, 40), qRgb(40, 200, 90), qRgb(30, 60, 220) });
        indexed.fill(clear);
        for (int y = 0; y < indexed.height(); ++y) {
            for (int x = 0; x < indexed.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (qAlpha(pixel) > 0)
                    indexed.setPixel(x, y, qRed(pixel) == 200 ? 1 : qRed(pixel) == 30 ? 3 : 2);
            }
        }
        QByteArray progressive;
        {
            // Written without encoded so progressive scans can be turned on.
            QBuffer buffer(&progressive);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            writer.write(opaque);
        }
        const struct {
            const char* name;
            QByteArray bytes;
        } images[] = {
            { "jpeg", encoded(opaque, "jpeg") },
            { "progressive jpeg", progressive },
            { "progressive jpeg cut short", progressive.left(progressive.size() * 2 / 3) },
            { "progressive jpeg cut in its first scan",
                progressive.left(progressive.indexOf("\xFF\xDA") + 300) },
            { "grey jpeg", encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "jpeg") },
            { "jpeg turned by exif", encoded(opaque, "jpeg", QImageIOHandler::TransformationRotate90) },
            { "jpeg mirrored by exif", encoded(opaque, "jpeg", QImageIOHandler::TransformationMirror) },
            { "png with alpha", encoded(picture, "png") },
            { "png without alpha", encoded(opaque, "png") },
            { "indexed png", encoded(picture.convertToFormat(QImage::Format_Indexed8), "png") },
            { "16-bit png", encoded(picture.convertToFormat(QImage::Format_RGBA64), "png") },
            { "grey png", encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "png") },
            { "jpeg with a byte after its start marker", encoded(opaque, "jpeg").insert(2, '\0') },
            { "png with text chunks", fixture::textChunkPng(3, 1000) },
            { "gif", fixture::declaredGif({ 240, 160 }, { 240, 160 }) },
            { "gif of a picture", fixture::framedGif(indexed, { 240, 160 }, {}) },
            { "interlaced gif", fixture::framedGif(indexed, { 240, 160 }, {}, 0, true) },
            { "gif with a transparent index",
                fixture::framedGif(indexed, { 240, 160 }, {}, 0, false, clear) },
            { "gif framed on its screen",
                fixture::framedGif(
                    indexed.copy(20, 10, 200, 130), { 240, 160 }, { 30, 20 }, clear, true, clear) },
            { "gif framed on a coloured screen",
                fixture::framedGif(indexed.copy(20, 10, 200, 130), { 240, 160 }, { 30, 20 }, opaqueIndex) },
        };
        // Each image becomes two rows: width 0 asks full size, 60 asks a quarter of the 240
        // columns.
        for (const auto& image : images) {
            QTest::addRow("%s, whole", image.name) << image.bytes << 0;
            QTest::addRow("%s, a quarter", image.name) << image.bytes << 60;
        }
    }
    void readersDrawAsQtDoes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Qt's reader applies the file's orientation, so both sides are compared upright.
        reader.setAutoTransform(true);
        QImage expected = reader.read();
        QVERIFY(!expected.isNull());
        QString error;
        QImage image = KSImageLoader::decode(
            bytes, width ? KSImageTarget::width(width) : KSImageTarget::full(), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        // Qt's own scaling of palettes and 16-bit samples is not an average: 8-bit premultiplied is.
        expected.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Scaled to exactly the loader's size, so the sizes match and pixels line up one to one.
        if (width)
            expected = expected.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(image.size(), expected.size());
        // Both sides in the same premultiplied format before their bytes are compared.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Edges are averaged a little differently; the mean difference tells a wrong channel, row
        // or turn at once.
        qint64 difference = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                difference += qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x]))
                    + qAbs(qBlue(a[x]) - qBlue(b[x])) + qAbs(qAlpha(a[x]) - qAlpha(b[x]));
            }
        }
        // The sum over four channels divided by pixel count times four is the mean difference per
        // sample, which must stay below 3 out of 255.
        const double mean = double(difference) / (qint64(image.width()) * image.height() * 4);
        QVERIFY2(mean < 3, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    }

    // A WebP shown at half its size or less is resampled from its YUV planes: at odd sizes, at
    // small and large reductions, the halves of a two-colour page must land where they belong.
    void webpShrinkKeepsPlacement_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("width");
        // 801x1203 to width 400 gives a height of 1203*400/801 = 600.7, rounded to 601.
        QTest::newRow("half, odd size") << QSize(801, 1203) << 400;
        QTest::newRow("a page at phone width") << QSize(1080, 1600) << 390;
        QTest::newRow("a tenth") << QSize(1080, 1600) << 100;
        // 64x33 to width 3 gives 33*3/64 = 1.55, rounded to 2 rows.
        QTest::newRow("a few pixels") << QSize(64, 33) << 3;
    }
    void webpShrinkKeepsPlacement()
    {
        QFETCH(QSize, source);
        QFETCH(int, width);
        const QColor left(200, 40, 40);
        const QColor right(40, 60, 210);
        QImage page(source, QImage::Format_RGB32);
        page.fill(left);
        // The right half starts at width/2, so at 801 columns the left colour takes 400 and the
        // right one 401.
        QPainter(&page).fillRect(
            source.width() / 2, 0, source.width() - source.width() / 2, source.height(), right);
        QString error;
        const QImage shown
            = KSImageLoader::decode(encoded(page, "webp"), KSImageTarget::width(width), &error);
        QVERIFY2(!shown.isNull(), qPrintable(error));
        QCOMPARE(shown.width(), width);
        // The height rounds the source's proportions: 1600*390/1080 = 577.8 gives 578.
        QCOMPARE(shown.height(), qRound(double(source.height()) * width / source.width()));
        const int y = shown.height() / 2;
        QVERIFY(near(shown.pixel(0, y), left));
        QVERIFY(near(shown.pixel(width - 1, y), right));
        // Only from 8 columns up are the quarter points also checked, at the top and the bottom
        // rows.
        if (width >= 8) {
            QVERIFY(near(shown.pixel(width / 4, 0), left));
            QVERIFY(near(shown.pixel(width * 3 / 4, shown.height() - 1), right));
        }
    }

    // A large page is shrunk while it decodes, with a helper thread when one is free: with none
    // free the pixels are the same, and a cut page is an error either way, never a hang.
    void webpShrinkWithAndWithoutHelper()
    {
        QImage page(QSize(1080, 1603), QImage::Format_RGB32);
        for (int y = 0; y < page.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x)
                line[x] = qRgb(x * 255 / page.width(), y * 255 / page.height(), (x ^ y) & 0xff);
        }
        const QByteArray bytes = encoded(page, "webp");
        // Decodes the whole page at width 390, then three shortened copies; answers a null image
        // if any shortened copy decodes or fails without an error.
        const auto decodeAll = [&] {
            QString error;
            const QImage whole = KSImageLoader::decode(bytes, KSImageTarget::width(390), &error);
            if (!error.isEmpty())
                qWarning() << error;
            for (int cut : { 40, 4, 2 }) {
                QString cutError;
                // Cuts of 40, 4 and 2 take 2.5%, 25% and 50% of the bytes off the end.
                const QByteArray input = bytes.left(bytes.size() - bytes.size() / cut);
                if (!KSImageLoader::decode(input, KSImageTarget::width(390), &cutError).isNull()
                    || cutError.isEmpty())
                    return QImage();
            }
            return whole;
        };
        const QImage helped = decodeAll();
        // 1603*390/1080 = 578.9, rounded to 579.
        QCOMPARE(helped.size(), QSize(390, 579));

        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore release;
        // Fills every thread of the global pool with a task blocked on the semaphore, so no helper
        // thread is free for the second decode.
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&release] { release.acquire(); });
        const QImage alone = decodeAll();
        // Releases every blocked task and waits for them, so the pool is idle again for later
        // tests.
        release.release(pool->maxThreadCount());
        pool->waitForDone();
        // With and without a helper the pixels must be identical, not merely close.
        QCOMPARE(alone, helped);
    }

    void tallStripDecodesWithinTheBudget()
    {
        // Larger than the reader's allocation limit at full size: asked whole, it is drawn as large
        // as the decode budget allows.
        QTemporaryDir dir;
        const QString path = dir.filePath("strip.jpg");
        {
            // 1080 by 40000 pixels at four bytes each is about 173 MB at full size.
            QImage strip = filled({ 1080, 40000 }, QColor(200, 30, 30));
            QVERIFY(strip.save(path, "jpeg", 80));
        }
        QString error;
        const QImage whole = KSImageLoader::decodeFile(path, KSImageTarget::full(), &error);
        QVERIFY2(!whole.isNull(), qPrintable(error));
        // Shrunk, wider than a 390 display width but narrower than the source.
        QVERIFY2(whole.width() > 390 && whole.width() < 1080, qPrintable(QString::number(whole.width())));
        // Within one source row of the proportions: |h*1080 − w*40000| may be at most 40000.
        QVERIFY(qAbs(qint64(whole.height()) * 1080 - qint64(whole.width()) * 40000) <= 40000);
        QVERIFY(qint64(whole.width()) * whole.height() * 4 <= KSDecodeBudget::capacity());
        QCOMPARE(KSImageLoader::sourceSize(whole), QSize(1080, 40000));
        const QImage shown = KSImageLoader::decodeFile(path, KSImageTarget::width(390), &error);
        QVERIFY2(!shown.isNull(), qPrintable(error));
        // 40000*390/1080 = 14444.4, so 14444 rows.
        QCOMPARE(shown.size(), QSize(390, 14444));
        // Sampled near the bottom, so the lower rows were drawn and not left empty.
        QVERIFY(near(shown.pixel(195, 14000), QColor(200, 30, 30)));
    }

    // A strip of 1200x30000, its top half in one colour and its bottom half in another, decodes at
    // the shown size: rows are averaged into it as they are drawn, so no strip at a larger size is
    // held beside it.
    void stripsDecodeAtTheShownSize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("width");
        // JPEG and PNG at two widths each; progressive JPEG at 390 only.
        for (const int width : { 390, 780 }) {
            QTest::addRow("jpeg at %d", width) << QByteArray("jpeg") << false << width;
            QTest::addRow("png at %d", width) << QByteArray("png") << false << width;
        }
        QTest::addRow("progressive jpeg at 390") << QByteArray("jpeg") << true << 390;
    }
    void stripsDecodeAtTheShownSize()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, progressive);
        QFETCH(int, width);
        const QColor top(200, 30, 30);
        const QColor bottom(30, 60, 200);
        const QString path = m_strips.filePath(
            QStringLiteral("strip-%1-%2").arg(QLatin1String(format)).arg(progressive ? 'p' : 'b'));
        if (!QFileInfo::exists(path)) {
            QImage strip = filled({ 1200, 30000 }, top);
            // The bottom colour starts at row 15000, half of 30000.
            QPainter(&strip).fillRect(0, 15000, 1200, 15000, bottom);
            QImageWriter writer(path, format);
            writer.setProgressiveScanWrite(progressive);
            QVERIFY(writer.write(strip));
        }
        QString error;
        const QImage shown = KSImageLoader::decodeFile(path, KSImageTarget::width(width), &error);
        QVERIFY2(!shown.isNull(), qPrintable(error));
        // 30000/1200 = 25, so a strip at width w has w*25 rows: 390 gives 9750.
        QCOMPARE(shown.size(), QSize(width, width * 25));
        QCOMPARE(KSImageLoader::sourceSize(shown), QSize(1200, 30000));
        QVERIFY(near(shown.pixel(width / 2, 10), top));
        // Five rows either side of the middle check that the seam lands halfway down.
        QVERIFY(near(shown.pixel(width / 2, shown.height() / 2 - 5), top));
        QVERIFY(near(shown.pixel(width / 2, shown.height() / 2 + 5), bottom));
        QVERIFY(near(shown.pixel(width - 1, shown.height() - 1), bottom));
    }

    // A PNG past 65535 pixels either way is a strip like any other: drawn at the shown size, or
    // asked whole, as large as the decode budget allows; one whose decoder alone passes the budget
    // is refused, saying so.
    void pngStripsPastSixteenBitsDecode_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("width"); // 0: whole
        QTest::addColumn<bool>("interlaced");
        // Rows of data, all when negative: a refusal from the header needs none.
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<bool>("shown");
        const QSize tall(800, 70000);
        const QSize wide(70000, 800);
        // 65535 is the largest height held in 16 bits; the next rows go past it in height or in
        // width.
        QTest::newRow("800x65535 at 390") << QSize(800, 65535) << 390 << false << -1LL << true;
        QTest::newRow("800x70000 at 390") << tall << 390 << false << -1LL << true;
        QTest::newRow("70000x800 at 390") << wide << 390 << false << -1LL << true;
        // 224 MB whole: past the budget.
        QTest::newRow("800x70000 whole") << tall << 0 << false << -1LL << true;
        QTest::newRow("70000x800 whole") << wide << 0 << false << -1LL << true;
        // An interlaced PNG, here asked at 390, is expected to be refused.
        QTest::newRow("interlaced 800x70000, read whole") << tall << 390 << true << -1LL << false;
        // Its rows alone, libpng's and the shrinker's: 2.7 GB.
        QTest::newRow("100000000x1") << QSize(100000000, 1) << 390 << false << 0LL << false;
        // A single row of a billion pixels.
        QTest::newRow("1000000000x1, a row past 4 GB")
            << QSize(1000000000, 1) << 390 << false << 0LL << false;
    }
    void pngStripsPastSixteenBitsDecode()
    {
        QFETCH(QSize, source);
        QFETCH(int, width);
        QFETCH(bool, interlaced);
        QFETCH(qint64, rows);
        QFETCH(bool, shown);
        const QColor top(200, 30, 30);
        const QColor bottom(30, 60, 200);
        // Interlaced rows use plainPng; the others a two-colour PNG built with the row's rows
        // value.
        const QByteArray bytes = interlaced ? fixture::plainPng(source, fixture::PlainPng::InterlacedIndexed)
                                            : fixture::twoColourPng(source, top.rgb(), bottom.rgb(), rows);
        QString error;
        const QImage image = KSImageLoader::decode(
            bytes, width ? KSImageTarget::width(width) : KSImageTarget::full(), &error);
        // Refused rows must answer a null image and an error containing "too large".
        if (!shown) {
            QVERIFY(image.isNull());
            QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
            return;
        }
        QVERIFY2(!image.isNull(), qPrintable(error));
        if (width) {
            QCOMPARE(image.width(), width);
        } else {
            // Asked whole, narrower than the source but at least half as wide.
            QVERIFY2(image.width() < source.width() && image.width() >= source.width() / 2,
                qPrintable(QString::number(image.width())));
            QVERIFY(qint64(image.width()) * image.height() * 4 <= KSDecodeBudget::capacity());
        }
        // Within a row of the source's proportions.
        QVERIFY2(qAbs(qint64(image.height()) * source.width() - qint64(image.width()) * source.height())
                <= source.width(),
            qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
        QCOMPARE(KSImageLoader::sourceSize(image), source);
        // The top colour in row 0, the bottom colour at the last pixel.
        QVERIFY(near(image.pixel(image.width() / 2, 0), top));
        QVERIFY(near(image.pixel(image.width() - 1, image.height() - 1), bottom));
    }

    // Only JPEG, PNG, WebP and GIF are decoded: any other picture is refused with a clear error,
    // from its bytes whatever its name, and tells no size.
    void otherFormatsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        // One message for every foreign format; damaged WebP and GIF files name their own format
        // instead.
        const QString unsupported = QStringLiteral("unsupported image format");
        const QImage page = filled({ 64, 96 }, QColor(40, 90, 200));
        const QByteArray png = encoded(page, "png");
        QTest::newRow("ico") << encoded(page, "ico") << unsupported;
        QTest::newRow("ico around a png") << fixture::icoAround(png, page.size()) << unsupported;
        QTest::newRow("icns around a png") << fixture::icnsAround(png) << unsupported;
        QTest::newRow("svg embedding a png") << fixture::svgEmbedding(png, page.size(), 1) << unsupported;
        QTest::newRow("svg of paths") << fixture::svgOfPaths(10) << unsupported;
        QTest::newRow("bmp") << encoded(page, "bmp") << unsupported;
        QTest::newRow("bmp of rle8 runs") << fixture::rle8Bmp(page.size()) << unsupported;
        QTest::newRow("tiff") << encoded(page, "tiff") << unsupported;
        // The length 33 is given so the zero bytes inside the literal are kept.
        QTest::newRow("damaged webp") << QByteArray("RIFF\x20\0\0\0WEBPVP8 garbage of a page", 33)
                                      << QStringLiteral("damaged WebP image");
        QTest::newRow("gif cut in its header")
            << fixture::declaredGif({ 64, 96 }, { 64, 96 }).left(20) << QStringLiteral("damaged GIF image");
    }
    void otherFormatsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QString error;
        QVERIFY(KSImageLoader::decode(bytes, KSImageTarget::width(390), &error).isNull());
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QTemporaryDir dir;
        // Named .jpg whatever its bytes hold, so the refusal must come from the content.
        const QString path = dir.filePath(QStringLiteral("page.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        error.clear();
        QVERIFY(KSImageLoader::decodeFile(path, KSImageTarget::full(), &error).isNull());
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // Neither header call gives a size for a refused format, from bytes or from a file.
        QCOMPARE(KSImageLoader::headerSize(bytes), QSize());
        QCOMPARE(KSImageLoader::fileHeaderSize(path), QSize());
    }

    // A WebP is held to the reader's allocation limit at its full size, whatever size it is shown
    // at, from its header alone, as a local file or as downloaded bytes.
    void webpPastTheAllocationLimitIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limitMB");
        QTest::addColumn<bool>("refused");
        // QImageReader's allocation limit is counted in megabytes.
        const int standard = QImageReader::allocationLimit();
        QTest::newRow("lossless declaring 16383x16383")
            << fixture::declaredLosslessWebP({ 16383, 16383 }) << standard << true;
        QTest::newRow("lossy declaring 16383x16383")
            << fixture::declaredLossyWebP({ 16383, 16383 }) << standard << true;
        // 512*513*4 = 1,050,624 bytes, one row past 1 MiB, 1,048,576; 512x512 is exactly 1 MiB and
        // is accepted.
        QTest::newRow("lossless one row past 1 MB")
            << fixture::declaredLosslessWebP({ 512, 513 }) << 1 << true;
        QTest::newRow("lossless at 1 MB") << fixture::declaredLosslessWebP({ 512, 512 }) << 1 << false;
        // 600*600*4 = 1,440,000 bytes, past 1 MiB, though width 150 asks only a quarter, since the
        // limit is taken at full size.
        QTest::newRow("lossy page past 1 MB, shown at a quarter")
            << encoded(filled({ 600, 600 }, Qt::blue), "webp") << 1 << true;
        QTest::newRow("lossy page within 128 MB")
            << encoded(filled({ 600, 600 }, Qt::blue), "webp") << 128 << false;
    }
    void webpPastTheAllocationLimitIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limitMB);
        QFETCH(bool, refused);
        const int standard = QImageReader::allocationLimit();
        // The limit is process-wide, so the guard puts it back whatever happens, and later rows
        // and tests see the standard value.
        const auto restore = qScopeGuard([standard] { QImageReader::setAllocationLimit(standard); });
        QImageReader::setAllocationLimit(limitMB);
        QTemporaryDir dir;
        QFile file(dir.filePath("page.webp"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // The same verdict is required from bytes and from a local file.
        for (const bool fromFile : { false, true }) {
            QString error;
            const QImage image = fromFile
                ? KSImageLoader::decodeFile(file.fileName(), KSImageTarget::width(150), &error)
                : KSImageLoader::decode(bytes, KSImageTarget::width(150), &error);
            QCOMPARE(image.isNull(), refused);
            if (refused)
                QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
            else
                QCOMPARE(image.width(), 150);
        }
    }

    // From a server, the WebP's header is enough: the answer is refused and dropped as soon as it
    // arrives, not when the rest of it has come (here, after a minute of trickling).
    void webpPastTheLimitIsRefusedFromTheFirstBytesOfItsAnswer_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("lossless") << fixture::declaredLosslessWebP({ 16383, 16383 });
        QTest::newRow("lossy") << fixture::declaredLossyWebP({ 16383, 16383 });
    }
    void webpPastTheLimitIsRefusedFromTheFirstBytesOfItsAnswer()
    {
        QFETCH(QByteArray, header);
        fixture::Server server;
        std::atomic<bool> clientGone { false };
        server.addStreamRoute(
            "/bomb.webp", "image/webp", [&](const std::function<bool(const QByteArray&)>& write) {
                // Sends the header, then trickles; clientGone is set only once the header went out
                // and the trickle has ended.
                if (write(header)) {
                    trickle(write);
                    clientGone = true;
                }
            });
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        const Result result = loadAndWait(loader, QUrl(server.url("/bomb.webp")), KSImageTarget::width(390));
        QVERIFY(result.image.isNull());
        QVERIFY2(result.error.contains(QStringLiteral("too large")), qPrintable(result.error));
        // Within five seconds, far short of the minute of trickling, so the loader itself closed
        // the connection.
        QTRY_VERIFY_WITH_TIMEOUT(clientGone, 5000);
        // Nothing of the refused answer is kept on disk.
        QVERIFY(!QFileInfo::exists(loader.diskCacheFile(QUrl(server.url("/bomb.webp")))));
    }

    void diskCacheServesWithTheServerGone()
    {
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        QUrl url;
        {
            fixture::Server server;
            server.addRoute(
                "/cover.webp", imageResponse(encoded(filled({ 120, 160 }, Qt::blue), "webp"), "image/webp"));
            url = QUrl(server.url("/cover.webp"));
            // First at width 60, so no decoded copy at width 30 exists yet.
            QVERIFY(!loadAndWait(loader, url, KSImageTarget::width(60)).image.isNull());
            QVERIFY(QFileInfo::exists(loader.diskCacheFile(url)));
        }
        // Memory emptied, so the next load must come from the disk cache.
        loader.clearMemory();
        QCOMPARE(loader.memoryCount(), 0);
        // Another size than the first time: decoded again from the bytes on disk.
        const Result result = loadAndWait(loader, url, KSImageTarget::width(30));
        QVERIFY2(!result.image.isNull(), qPrintable(result.error));
        // 120x160 at width 30 gives 30x40.
        QCOMPARE(result.image.size(), QSize(30, 40));
        QVERIFY(near(result.image.pixel(15, 20), Qt::blue));

        // A damaged cache file is not shown: the loader goes back to the (now gone) server.
        loader.clearMemory();
        QFile damaged(loader.diskCacheFile(url));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("garbage");
        damaged.close();
        const Result again = loadAndWait(loader, url, KSImageTarget::width(30));
        QVERIFY(again.image.isNull());
        // The damaged file is removed once it fails to decode and the server cannot be reached.
        QVERIFY(!QFileInfo::exists(loader.diskCacheFile(url)));
    }

    // An answer that trickles ends at its deadline, and so does a size probe of it.
    void trickledAnswerEndsAtItsDeadline()
    {
        fixture::Server server;
        server.addStreamRoute("/trickle.png", "image/png", trickle);
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        // The deadline is 1000, far shorter than the minute the trickle would take.
        loader.setAnswerDeadline(1000);
        const Result result = loadAndWait(loader, QUrl(server.url("/trickle.png")));
        QVERIFY(result.image.isNull());
        QVERIFY2(result.error.contains(QStringLiteral("not complete in time")), qPrintable(result.error));
        // -2,-2 marks "not answered yet", since a failed probe answers an invalid size.
        QSize size(-2, -2);
        QObject owner;
        loader.probeSize(QUrl(server.url("/trickle.png")), &owner, [&](const QSize& s) { size = s; });
        QTRY_VERIFY_WITH_TIMEOUT(size != QSize(-2, -2), 20000);
        // A probe that ran out of time answers an invalid size.
        QVERIFY(!size.isValid());
    }

    // An answer asked while an older one brings tens of megabytes, then trickles on, is read as it
    // comes, not held behind the older one's bytes: it is decoded while the older one goes on.
    void anAnswerBesideALargeOneIsReadAsItComes()
    {
        fixture::Server server;
        std::atomic<bool> olderSent { false };
        std::atomic<bool> stop { false };
        server.addStreamRoute("/older.jpg", "image/jpeg", [&](const auto& write) {
            const QByteArray piece(1024 * 1024, '\0');
            // 34 MiB first, then one byte every 100 ms until stopped or until the client goes.
            for (int i = 0; i < 34; ++i) {
                if (!write(piece))
                    return;
            }
            olderSent = true;
            while (!stop && write(QByteArray(1, '\0')))
                QThread::msleep(100);
        });
        // Stops both routes on the way out, so the server's threads end.
        const auto stopOlder = qScopeGuard([&] { stop = true; });
        const QByteArray page
            = encoded(filled({ 300, 200 }, Qt::red), "jpeg") + QByteArray(4 * 1024 * 1024, '\0');
        server.addStreamRoute("/held.jpg", "image/jpeg", [&](const auto& write) {
            // The second answer starts only once the older one has sent its 34 MiB.
            while (!olderSent && !stop)
                QThread::msleep(10);
            QThread::msleep(200); // read by the loader meanwhile
            write(page);
        });
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        int olderEnded = 0;
        loader.load(QUrl(server.url("/older.jpg")), KSImageTarget::full(), this,
            [&](const QImage&, const QString&) { ++olderEnded; });
        QTRY_VERIFY(!server.requests().isEmpty()); // asked first
        const Result held = loadAndWait(loader, QUrl(server.url("/held.jpg")));
        QVERIFY2(!held.image.isNull(), qPrintable(held.error));
        // The older answer is still going, so the second one did not wait for it to end.
        QCOMPARE(olderEnded, 0);
    }

    void aSmallImageGoesBesideLargeAnswers_data()
    {
        QTest::addColumn<bool>("askedOnceLarge");
        QTest::newRow("asked once they are large") << true;
        // Asked while their sizes are not known yet: it waits for a connection, then.
        QTest::newRow("asked right behind them") << false;
    }

    // Six large answers coming steadily (never stalled) hold every connection to their host; a
    // small image asked after them is not kept waiting until one of them ends, and no answer's
    // file is left beside the cache, whether it ended, failed or was cancelled.
    void aSmallImageGoesBesideLargeAnswers()
    {
        QFETCH(bool, askedOnceLarge);
        fixture::Server server;
        std::atomic<bool> stop { false };
        server.addStreamRoute("/large.jpg", "image/jpeg", [&](const auto& write) {
            const QByteArray piece(256 * 1024, '\0');
            // 20 pieces of 256 KiB, 5 MiB in all, then 8 KiB every 100 ms: steady, never stalled.
            for (int i = 0; i < 20; ++i) {
                if (!write(piece))
                    return;
            }
            while (!stop && write(QByteArray(8 * 1024, '\0')))
                QThread::msleep(100);
        });
        server.addRoute(
            "/small.jpg", imageResponse(encoded(filled({ 30, 40 }, Qt::blue), "jpeg"), "image/jpeg"));
        const auto stopLarge = qScopeGuard([&] { stop = true; });
        QTemporaryDir disk;
        {
            KSImageLoader loader(disk.path());
            QList<KSImageHandle> large;
            QSet<int> pastLarge;
            // Two more than one host's connections, so two large answers are left waiting.
            for (int i = 0; i < KSImageLoader::kMaxAnswersPerHost + 2; ++i) {
                large << loader.load(
                    QUrl(server.url(QStringLiteral("/large.jpg?n=%1").arg(i))), KSImageTarget::full(), this,
                    [](const QImage&, const QString&) {},
                    [&pastLarge, i](qint64 received, qint64) {
                        if (received >= KSImageLoader::kLargeAnswerBytes)
                            pastLarge << i;
                    });
            }
            // Every connection carries a large answer, and two more wait, before the small one is
            // asked (or it is asked at once).
            if (askedOnceLarge)
                QTRY_VERIFY_WITH_TIMEOUT(pastLarge.size() >= KSImageLoader::kMaxAnswersPerHost, 30000);
            const Result small = loadAndWait(loader, QUrl(server.url("/small.jpg")));
            QVERIFY2(!small.image.isNull(), qPrintable(small.error));
            QCOMPARE(small.image.size(), QSize(30, 40));
            for (const auto& handle : std::as_const(large))
                QVERIFY(!handle->isFinished());
            for (const auto& handle : std::as_const(large))
                handle->cancel();
        }
        // Checked after the loader is destroyed at the closing brace; hidden files are included.
        const QStringList left
            = QDir(disk.path()).entryList({ QStringLiteral(".answer-*") }, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    // Five trickling answers and a slow but steady one hold every connection to their host; the
    // trickling ones give theirs up to the pictures that wait, and the steady one carries on.
    void stalledAnswersLeaveTheHostToOthers()
    {
        fixture::Server server;
        server.addStreamRoute("/trickle.png", "image/png", trickle);
        fixture::Response steady = imageResponse(encoded(noisy({ 100, 100 }), "png"), "image/png");
        // Pieces of 2048 bytes every 50 ms, about 40 KB a second.
        steady.pieceBytes = 2048;
        steady.pieceDelayMs = 50;
        server.addRoute("/steady.png", steady);
        server.addRoute(
            "/page.png", imageResponse(encoded(filled({ 20, 20 }, Qt::green), "png"), "image/png"));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        // The stall interval is 300, well above the 50 ms between steady pieces.
        loader.setStallInterval(300);
        QObject owner;
        // Slots for kMaxAnswersPerHost − 1 trickles, one steady answer and four pages.
        QList<Result> results(KSImageLoader::kMaxAnswersPerHost + 4);
        auto load = [&](int i, const QString& path) {
            loader.load(QUrl(server.url(path)), KSImageTarget::full(), &owner,
                [&results, i](const QImage& image, const QString& error) {
                    // Replaces the whole result and counts the calls.
                    results[i] = { image, error, results[i].calls + 1 };
                });
        };
        for (int i = 0; i < KSImageLoader::kMaxAnswersPerHost - 1; ++i)
            load(i, QStringLiteral("/trickle.png?n=%1").arg(i));
        load(KSImageLoader::kMaxAnswersPerHost - 1, QStringLiteral("/steady.png"));
        for (int i = KSImageLoader::kMaxAnswersPerHost; i < results.size(); ++i)
            load(i, QStringLiteral("/page.png?n=%1").arg(i));
        // The trickling ones end only at the minute's deadline, long after this.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(results.begin() + KSImageLoader::kMaxAnswersPerHost - 1,
                                     results.end(), [](const Result& r) { return r.calls > 0; }),
            20000);
        // From the steady one onward, each answered exactly once, with an image.
        for (int i = KSImageLoader::kMaxAnswersPerHost - 1; i < results.size(); ++i) {
            QVERIFY2(!results[i].image.isNull(), qPrintable(results[i].error));
            QCOMPARE(results[i].calls, 1);
        }
        // The steady answer ended whole, at its full size.
        QCOMPARE(results[KSImageLoader::kMaxAnswersPerHost - 1].image.size(), QSize(100, 100));
    }

    // Pages nobody sees (scrolled past, cells put aside) hold every connection to their host with
    // answers too slow to finish soon but not stalled; a page on screen still gets its image at
    // once, and so does a page that comes into view while its image waits.
    void shownImagesGoFirst()
    {
        fixture::Server server;
        server.addStreamRoute(
            "/unseen.png", "image/png", [](const std::function<bool(const QByteArray&)>& write) {
                // 100 bytes every 50 ms for up to 1200 writes, a minute: never stalled, far from
                // done.
                for (int i = 0; i < 1200 && write(QByteArray(100, 'x')); ++i)
                    QThread::msleep(50);
            });
        server.addRoute(
            "/page.png", imageResponse(encoded(filled({ 20, 20 }, Qt::green), "png"), "image/png"));
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        QWidget screen;
        QWidget unseen(&screen);
        QWidget shown(&screen);
        QWidget later(&screen);
        // unseen and later start hidden; shown is visible once the window is exposed.
        unseen.hide();
        later.hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        int unseenEnded = 0;
        // Twice as many loads as connections, all owned by the hidden widget.
        for (int i = 0; i < 2 * KSImageLoader::kMaxAnswersPerHost; ++i)
            loader.load(QUrl(server.url(QStringLiteral("/unseen.png?n=%1").arg(i))), KSImageTarget::full(),
                &unseen, [&](const QImage&, const QString&) { ++unseenEnded; });
        // Exactly kMaxAnswersPerHost requests reach the server: every connection busy, the rest
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), KSImageLoader::kMaxAnswersPerHost, 10000);

        Result page;
        Result next;
        // Makes a callback that writes into the given Result and counts its calls.
        auto into = [](Result& r) {
            return [&r](const QImage& image, const QString& error) { r = { image, error, r.calls + 1 }; };
        };
        // Owned by a visible widget, so it must pass the unseen loads.
        loader.load(QUrl(server.url("/page.png?n=shown")), KSImageTarget::full(), &shown, into(page));
        QTRY_COMPARE_WITH_TIMEOUT(page.calls, 1, 30000);
        QVERIFY2(!page.image.isNull(), qPrintable(page.error));

        // Asked while its owner is hidden, then shown; showing must move it ahead of the unseen
        // loads.
        loader.load(QUrl(server.url("/page.png?n=later")), KSImageTarget::full(), &later, into(next));
        later.show();
        QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, 30000);
        QVERIFY2(!next.image.isNull(), qPrintable(next.error));
        // None of the unseen loads ended in the meantime.
        QCOMPARE(unseenEnded, 0);
    }

    void memoryCacheCountsDecodedBytes()
    {
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (int i = 0; i < 4; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i));
            // Tiny on disk, 100×100×4 bytes decoded.
            QVERIFY(filled({ 100, 100 }, Qt::gray).save(path, "jpeg"));
            urls << QUrl::fromLocalFile(path);
        }
        KSImageLoader loader(m_cacheDir.path());
        // The default limit of 125829120 bytes is 120 MiB.
        QCOMPARE(loader.memoryLimit(), qint64(125829120));
        // Room for exactly three images of 40000 bytes.
        loader.setMemoryLimit(3 * 40000);
        for (const QUrl& url : urls)
            QCOMPARE(loadAndWait(loader, url).image.sizeInBytes(), qsizetype(40000));
        // Four loaded, three kept.
        QCOMPARE(loader.memoryCount(), 3);
        QCOMPARE(loader.memoryCost(), qint64(3 * 40000));
        QVERIFY(loader.cachedImage(urls.first(), KSImageTarget::full()).isNull()); // the oldest went
        QVERIFY(!loader.cachedImage(urls.last(), KSImageTarget::full()).isNull());
        // The same image at another size is another entry.
        QVERIFY(loader.cachedImage(urls.last(), KSImageTarget::width(50)).isNull());

        // A hit answers at once, before load() returns.
        bool answered = false;
        loader.load(urls.last(), KSImageTarget::full(), this,
            [&](const QImage& image, const QString&) { answered = !image.isNull(); });
        QVERIFY(answered);
        loader.clearMemory();
        // Clearing empties the cost along with the entries.
        QCOMPARE(loader.memoryCost(), qint64(0));
    }

    void probeReadsOnlyTheHeader_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("honoursRange");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("expected");
        const int none = int(QImageIOHandler::TransformationNone);
        const int turned = int(QImageIOHandler::TransformationRotate90);
        // A 1200x1800 noisy picture, over 1 MB encoded; the EXIF-turned row reports 1800x1200.
        QTest::newRow("jpeg, ranged") << QByteArray("jpeg") << true << none << QSize(1200, 1800);
        QTest::newRow("jpeg turned by exif") << QByteArray("jpeg") << true << turned << QSize(1800, 1200);
        QTest::newRow("png, ranged") << QByteArray("png") << true << none << QSize(1200, 1800);
        QTest::newRow("webp, ranged") << QByteArray("webp") << true << none << QSize(1200, 1800);
        // The server ignores Range here, so the probe must stop reading by itself.
        QTest::newRow("jpeg, range ignored") << QByteArray("jpeg") << false << none << QSize(1200, 1800);
    }
    void probeReadsOnlyTheHeader()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, honoursRange);
        QFETCH(int, rotation);
        QFETCH(QSize, expected);
        const QByteArray body
            = encoded(noisy({ 1200, 1800 }), format, QImageIOHandler::Transformations(rotation));
        QVERIFY(body.size() > 1000000);
        std::atomic<qint64> sent { 0 };
        fixture::Server server;
        server.addRoute("/big", [&, body](const fixture::Request& req) {
            fixture::Response r = imageResponse(body, "image/" + format);
            r.acceptRanges = honoursRange;
            const QByteArray range = req.header("Range");
            // mid(8) skips the eight characters of "bytes=0-" to read the last byte asked for;
            // "bytes=0-65535" sends the first 65536 bytes as a 206, or the whole body if it is
            // shorter.
            if (honoursRange && range.startsWith("bytes=0-")) {
                const qint64 last = qMin<qint64>(range.mid(8).toLongLong(), body.size() - 1);
                r.status = 206;
                r.body = body.left(last + 1);
                r.headers.append({ "Content-Range",
                    "bytes 0-" + QByteArray::number(last) + "/" + QByteArray::number(body.size()) });
            }
            // Counts the body bytes the server handed out for this route.
            sent += r.body.size();
            return r;
        });
        QTemporaryDir disk;
        KSImageLoader loader(disk.path());
        loader.setSharedHeader("Referer", "http://comic.example/");
        QSize size;
        bool done = false;
        QObject owner;
        loader.probeSize(QUrl(server.url("/big")), &owner, [&](const QSize& s) {
            size = s;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QCOMPARE(size, expected);
        QCOMPARE(server.requests().first().header("Referer"), QByteArray("http://comic.example/"));
        // With ranges honoured, the server sent no more than the probe's prefix.
        if (honoursRange)
            QVERIFY2(sent <= KSImageLoader::kProbePrefixBytes, qPrintable(QString::number(sent)));
        // Even when ranges are ignored, the loader reads at most twice the prefix before it stops.
        QVERIFY2(loader.probeBytesRead() <= 2 * KSImageLoader::kProbePrefixBytes,
            qPrintable(QString::number(loader.probeBytesRead())));
    }

    void probeOfFilesAndBadInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("jpeg") << encoded(filled({ 33, 44 }, Qt::red), "jpeg") << QSize(33, 44);
        QTest::newRow("webp") << encoded(filled({ 33, 44 }, Qt::red), "webp") << QSize(33, 44);
        QTest::newRow("png") << encoded(filled({ 33, 44 }, Qt::red), "png") << QSize(33, 44);
        QTest::newRow("gif") << fixture::declaredGif({ 33, 44 }, { 33, 44 }) << QSize(33, 44);
        // The same inserted zero byte as in the readers' test; its header must still be found.
        QTest::newRow("jpeg with a byte after its start marker")
            << encoded(filled({ 33, 44 }, Qt::red), "jpeg").insert(2, '\0') << QSize(33, 44);
        // A readable picture, but not of a format the loader shows, so no size.
        QTest::newRow("bmp, a format not shown") << encoded(filled({ 33, 44 }, Qt::red), "bmp") << QSize();
        // Only the first four bytes.
        QTest::newRow("cut before the frame header")
            << encoded(filled({ 33, 44 }, Qt::red), "jpeg").left(4) << QSize();
        QTest::newRow("text") << QByteArray("<html></html>") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }
    void probeOfFilesAndBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath("probe"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The size from the bytes must match the probe of the same bytes as a local file.
        QCOMPARE(KSImageLoader::headerSize(bytes), expected);
        KSImageLoader loader(m_cacheDir.path());
        QSize size(-2, -2);
        QObject owner;
        loader.probeSize(QUrl::fromLocalFile(file.fileName()), &owner, [&](const QSize& s) { size = s; });
        // Waits for any answer, the invalid size of a failed probe included.
        QTRY_VERIFY(size != QSize(-2, -2));
        QCOMPARE(size, expected);
    }
};

QTEST_MAIN(tst_image_loader)
#include "tst_image_loader.moc"

#include "FixtureServer.h"
#include "media/KSVideoPlayerView.h"

#include <QApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <QAudioDevice>

namespace {

// The clip's picture is one colour (see tests/fixtures/sites/video/make-clip.sh).
const QColor kClipColour(0x20, 0x60, 0xc0);

bool nearColour(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 28 && qAbs(a.green() - b.green()) < 28 && qAbs(a.blue() - b.blue()) < 28;
}

} // namespace

class tst_video_player_view : public QObject {
    Q_OBJECT
private:
    fixture::Server m_server;

    // Waits for a frame through the view's sink and gives its middle pixel.
    static QColor frameColour(KSVideoPlayerView& view)
    {
        QColor colour;
        QObject guard;
        QObject::connect(
            view.videoSink(), &QVideoSink::videoFrameChanged, &guard, [&](const QVideoFrame& frame) {
                if (colour.isValid() || !frame.isValid())
                    return;
                const QImage image = frame.toImage();
                if (!image.isNull())
                    colour = image.pixelColor(image.width() / 2, image.height() / 2);
            });
        if (!QTest::qWaitFor([&] { return colour.isValid(); }, 15000))
            qWarning("no frame within 15 s");
        return colour;
    }

private slots:
    void playsFromTheSite_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4") << "/video/clip.mp4";
        QTest::newRow("hls") << "/video/clip.m3u8";
    }
    void playsFromTheSite()
    {
        QFETCH(QString, path);
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url(path))));
        QCOMPARE(view.hasAudioOutput(), !QMediaDevices::audioOutputs().isEmpty());
        const QColor colour = frameColour(view);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY2(nearColour(colour, kClipColour), qPrintable(colour.name()));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        const QImage current = view.currentFrame();
        QVERIFY(!current.isNull());
        QVERIFY(nearColour(current.pixelColor(current.width() / 2, current.height() / 2), kClipColour));
        if (path.endsWith(".mp4")) // Qt 6.4's ffmpeg backend gives no duration for HLS
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.duration() - 5.0) < 0.3, 10000);
    }

    void startsAtTheGivenPosition()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4")), 3.0));
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() >= 2.9, 10000);
        // Seeking back goes through range requests on the site.
        view.seek(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTime() < 2.5, 10000);
        bool ranged = false;
        for (const auto& request : m_server.requests())
            ranged |= request.path == "/video/clip.mp4" && request.hasHeader("Range");
        QVERIFY(ranged);
    }

    void refusedAddressesPlayNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ftp") << "ftp://127.0.0.1/video/clip.mp4";
        QTest::newRow("rtsp") << "rtsp://127.0.0.1/live";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("data") << "data:video/mp4;base64,AAAA";
        QTest::newRow("no scheme") << "video/clip.mp4";
        QTest::newRow("empty") << "";
    }
    void refusedAddressesPlayNothing()
    {
        QFETCH(QString, address);
        KSVideoPlayerView view;
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QPointer<QMediaPlayer> earlier = view.player();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(!view.play(QUrl(address)));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
        QVERIFY(!view.player());
        QTRY_VERIFY(earlier.isNull()); // the earlier video stopped too
    }

    void missingVideoFails()
    {
        KSVideoPlayerView view;
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url("/video/missing.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 1, 10000);
        QTest::qWait(500);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
    }

    void everyPlayReplacesThePlayer()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QPointer<QMediaPlayer> first = view.player();
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        QVERIFY(view.play(QUrl::fromLocalFile(fixture::Server::sitesDir() + "/video/clip.mp4")));
        QVERIFY(view.player() != first);
        QTRY_VERIFY(first.isNull());
        QVERIFY(nearColour(frameColour(view), kClipColour));
        view.stop();
        QVERIFY(!view.player());
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Idle);
    }

    void pausedWhileThePageIsAway()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QTRY_COMPARE_WITH_TIMEOUT(view.playState(), KSVideoPlayerView::PlayState::Playing, 10000);
        view.pageWillDisappear();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        view.pageDidAppear();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Playing);
        // A pause the user chose stays when the page comes back.
        view.pause();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        view.pageWillDisappear();
        view.pageDidAppear();
        QTest::qWait(200);
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
    }

    void controlsHideWhilePlayingAndComeBack()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        view.setControlsHideInterval(300); // the clip is shorter than the real interval
        QVERIFY(view.play(QUrl(m_server.url("/video/clip.mp4"))));
        QVERIFY(view.controlsVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!view.controlsVisible(), 3000);
        QVERIFY(view.playState() == KSVideoPlayerView::PlayState::Playing);
        // A touch on the picture brings them back.
        QWidget* picture = view.findChild<QWidget*>(QStringLiteral("videoPicture"));
        QVERIFY(picture);
        QTest::mousePress(picture, Qt::LeftButton);
        QVERIFY(view.controlsVisible());
        view.pause();
        QTRY_COMPARE(view.playState(), KSVideoPlayerView::PlayState::Paused);
        QTest::qWait(600);
        QVERIFY(view.controlsVisible()); // kept while paused
    }

    void fullScreenAndBack()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy changed(&view, &KSVideoPlayerView::fullScreenChanged);
        view.setFullScreen(true);
        QVERIFY(view.isFullScreen());
        QVERIFY(view.videoSink());
        view.setFullScreen(true); // already
        view.setFullScreen(false);
        QVERIFY(!view.isFullScreen());
        QCOMPARE(changed.size(), 2);
    }
};

int main(int argc, char** argv)
{
    // The default backend needs plugins this system lacks; chosen before the application exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    tst_video_player_view test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_video_player_view.moc"

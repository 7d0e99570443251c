// File, image and screen helpers of VZCommon.
#include "data/VZCommon.h"

#include "net/KSImageLoader.h"
#include "net/KSReplyAbort.h"
#include "ui/KSDevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWindow>

namespace {

// Once downloadProgress reports more than this many bytes, the reply goes to KSAbortReply, so a
// huge body is not read into memory in full.
constexpr qint64 kMaxImageBytes = 64 * 1024 * 1024;
constexpr int kImageTimeoutMs = 15000;

// Loads an image over the network on the calling thread; empty on failure.
QByteArray fetchImage(const QUrl& url)
{
    // No event loop can run the request without an application object, so the answer is empty and
    // the caller gets (0, 0).
    if (!QCoreApplication::instance())
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kImageTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    // The local event loop blocks the calling thread until finished fires. setTransferTimeout ends
    // a transfer that moves no bytes for 15000 ms, so a stalled server cannot hold the thread
    // forever.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxImageBytes)
            KSAbortReply(reply);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QByteArray body;
    if (reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    delete reply;
    return body;
}

QSizeF sizeF(const QSize& size)
{
    // Any invalid size, such as one from an unreadable header, becomes (0, 0), so callers check
    // one failure value.
    return size.isValid() ? QSizeF(size) : QSizeF(0, 0);
}

// The device window answers the orientation: wider than tall means landscape.
bool windowIsLandscape()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // The first visible top-level window of ordinary type decides the orientation. Without one,
    // portrait is assumed.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window)
            return window->width() > window->height();
    }
    return false;
}

} // namespace

QSizeF VZCommon::getImageSizeWithURL(const QString& url)
{
    if (url.isEmpty())
        return QSizeF(0, 0);
    // A leading '/' marks a local path. Other text is parsed in strict mode, so a malformed
    // address is invalid and gives (0, 0).
    if (url.startsWith(QLatin1Char('/')))
        return getImageSizeWithURL(QUrl::fromLocalFile(url));
    return getImageSizeWithURL(QUrl(url, QUrl::StrictMode));
}

QSizeF VZCommon::getImageSizeWithURL(const QUrl& url)
{
    if (!url.isValid())
        return QSizeF(0, 0);
    if (url.isLocalFile())
        return sizeF(KSImageLoader::fileHeaderSize(url.toLocalFile()));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QSizeF(0, 0);
    QByteArray data = fetchImage(url);
    if (data.isEmpty())
        return QSizeF(0, 0);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return sizeF(KSImageLoader::headerSize(&buffer));
}

qint64 VZCommon::VZ_Class_FileSizeAtPath(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QRectF VZCommon::appFrame()
{
    QSizeF bounds = KSDevice::screenSize();
    // For example, a 390x844 screen with a landscape window gives 844x390, so the frame follows
    // the window rather than the device.
    if (windowIsLandscape())
        bounds.transpose();
    return appFrame(bounds, VZ_Class_judgeIsiPhoneX(), KSDevice::isPhone());
}

QRectF VZCommon::appFrame(const QSizeF& screenBounds, bool notched, bool phone)
{
    const qreal w = screenBounds.width();
    const qreal h = screenBounds.height();
    // For example, a notched landscape 844x390 gives (40, 50, 764, 290). A notched portrait phone
    // 390x844 takes y 74 and a band of 50, giving (20, 74, 350, 690).
    if (w > h && notched)
        return QRectF(40, 50, w - 80, h - 100);
    const qreal y = (h > w && notched) ? 74 : 50;
    const qreal bottomBand = phone ? 50 : 70;
    return QRectF(20, y, w - 40, h - y - bottomBand - 30);
}

bool VZCommon::VZ_Class_judgeIsiPhoneX()
{
    return KSDevice::isPhone() && KSDevice::hasNotch();
}

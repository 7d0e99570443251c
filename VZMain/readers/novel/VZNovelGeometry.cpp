/*
 * Works out the reader's frames and bar heights for a screen size. It picks fixed numbers by
 * whether the device is the notched phone, a phone or a tablet, and by whether the screen is
 * upright.
 */
#include "readers/novel/VZNovelGeometry.h"

#include "data/VZCommon.h"
#include "ui/KSDevice.h"

namespace VZNovelGeometry {

bool notched()
{
    return VZCommon::VZ_Class_judgeIsiPhoneX();
}
qreal pad()
{
    return KSDevice::isPhone() ? 50 : 70;
}

qreal top(const QSizeF& screen)
{
    return notched() && screen.height() > screen.width() ? 74 : 50;
}

QRectF textFrame(const QSizeF& screen)
{
    return VZCommon::appFrame(screen, notched(), KSDevice::isPhone());
}

QRectF textFrameClearOfBars(const QSizeF& screen)
{
    constexpr qreal gap = 10;
    QRectF frame = textFrame(screen);
    frame.setTop(qMax(frame.top(), topBarHeight() + gap));
    frame.setBottom(qMin(frame.bottom(), screen.height() - bottomBarHeight() - gap));
    return frame;
}

QRectF chapterNameFrame(const QSizeF& screen)
{
    const qreal y = notched() && screen.height() > screen.width() ? 46 : 22;
    // The name and page-number frames share a band from x 20 to W - 20, split three quarters and
    // one quarter: at W 375 the name is 251.25 wide and the page number starts at 271.25.
    return QRectF(20, y, (screen.width() - 40) * 0.75, 20);
}

QRectF pageNumberFrame(const QSizeF& screen)
{
    return QRectF(
        (screen.width() - 40) * 0.75 + 20, screen.height() - pad() - 20, (screen.width() - 40) * 0.25, 20);
}

QRectF tapZone(const QSizeF& c)
{
    return QRectF(c.width() / 3, c.height() / 4, c.width() / 3, c.height() / 2);
}

qreal topBarHeight()
{
    return KSDevice::navigationBar().height;
}
qreal bottomBarHeight()
{
    return notched() ? 93 : 69;
}
qreal settingsBarHeight()
{
    return notched() ? 274 : 240;
}

qreal settingsBarHeight(const QSizeF& screen)
{
    if (screen.width() <= screen.height())
        return settingsBarHeight();
    return notched() ? 150 : 128;
}

}

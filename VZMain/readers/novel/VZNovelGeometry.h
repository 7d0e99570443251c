#pragma once

#include <QRectF>
#include <QSizeF>

// Places of the text reader's pieces on a screen of size (W, H).
namespace VZNovelGeometry {

bool notched(); // the notched phone
qreal pad(); // bottom band: 50 on phones, 70 on tablets
qreal top(const QSizeF& screen); // 74 on the notched phone held upright, else 50
// The reader text frame (the same rectangle pagination uses).
QRectF textFrame(const QSizeF& screen);
// The text frame kept clear of the top and bottom bars, for text that shows with them.
QRectF textFrameClearOfBars(const QSizeF& screen);
QRectF chapterNameFrame(const QSizeF& screen);
QRectF pageNumberFrame(const QSizeF& screen);
// The tap zone that shows or hides the bars: middle third across, middle half down.
QRectF tapZone(const QSizeF& container);
qreal topBarHeight(); // 88 notched, else 64
qreal bottomBarHeight(); // 93 notched, else 69
qreal settingsBarHeight(); // 274 notched, else 240
// The same on a screen of that size: landscape lays the bar out in two columns, half as high.
qreal settingsBarHeight(const QSizeF& screen);

}

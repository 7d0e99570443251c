#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The text reader's settings as the reader uses them, read from and written to the user-defaults
// store. Values out of range are brought back to something the reader can show.
namespace VZNovelSettings {

// The seven page backgrounds, by colour index.
const QStringList& bgColorArr();
inline constexpr int kDefaultBgColor = 1;
// Night page colours and the day text colour.
QColor nightBackColor();
QColor nightTextColor();
QColor dayTextColor();

// Reading modes.
enum LookType { PageCurl = 1, HorizontalSlide = 2, VerticalSlide = 3, Scroll = 4 };

// Pure rules.
int lineSpaceForStep(qint64 hangJu); // 0 → 5, 1 → 10, anything else → 20
int bgColorIndex(qint64 stored); // outside the seven: the default
QColor bgColor(qint64 stored);
double overlayAlpha(double brightness); // min(1 − brightness, 0.7), never below 0
int clampFont(qint64 fontNum);

// Stored values.
int fontNum();
void setFontNum(int fontNum);
qint64 hangJu();
void setHangJu(qint64 step);
int lineSpaceNum();
int bgColorIndex();
bool isNight();
void setNight(bool night);
bool isFanTi();
void setFanTi(bool fanTi);
double brightness();
void setBrightness(double value);
int lookType(); // as stored: 1..4, or anything else (laid out as page curl)
int deviceType(); // 0 portrait, 1 landscape

}

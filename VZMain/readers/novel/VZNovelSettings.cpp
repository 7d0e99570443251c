/*
 * Reads the text reader's settings from the standard user-defaults store and writes them back,
 * turning stored numbers into values the reader can use. The pure rules at the top map a raw value
 * to a colour, spacing or alpha. The stored getters read a key and pass it through those rules,
 * and every setter writes its key and synchronizes at once.
 */
#include "readers/novel/VZNovelSettings.h"

#include "data/VZDefaults.h"
#include "readers/novel/VZPageReadModel.h"
#include "store/KSUserDefaults.h"

namespace VZNovelSettings {

const QStringList& bgColorArr()
{
    static const QStringList colours { "#F8F8F6", "#F4ECDB", "#CBB792", "#CCE8CF", "#D2CCDB", "#EBCEC2",
        "#FFD3E2" };
    return colours;
}

QColor nightBackColor()
{
    return QColor(QStringLiteral("#28282A"));
}
QColor nightTextColor()
{
    return QColor(170, 170, 170);
}
QColor dayTextColor()
{
    return QColor(Qt::black);
}

int lineSpaceForStep(qint64 hangJu)
{
    if (hangJu == 0)
        return 5;
    return hangJu == 1 ? 10 : 20;
}

int bgColorIndex(qint64 stored)
{
    // A stored index outside the list, such as 9 or -1, reads as kDefaultBgColor, so at() in
    // bgColor never gets an index out of range.
    return stored >= 0 && stored < bgColorArr().size() ? int(stored) : kDefaultBgColor;
}

QColor bgColor(qint64 stored)
{
    return QColor(bgColorArr().at(bgColorIndex(stored)));
}

double overlayAlpha(double brightness)
{
    // Worked: brightness 0.8 gives 0.2; 0.2 gives 0.8, capped to 0.7; 1.2 gives -0.2, raised to 0.
    return qBound(0.0, 1.0 - brightness, 0.7);
}

int clampFont(qint64 fontNum)
{
    return VZPageReadModel::clampFont(fontNum);
}

namespace {
    KSUserDefaults& store()
    {
        return KSUserDefaults::standard();
    }
}

int fontNum()
{
    return clampFont(store().integerForKey(VZDefUesrSaveFontNum));
}

void setFontNum(int value)
{
    // Clamped before storing, so the key holds only values clampFont accepts, whatever the caller
    // passed.
    store().setInteger(VZDefUesrSaveFontNum, clampFont(value));
    store().synchronize();
}

qint64 hangJu()
{
    return store().integerForKey(VZDefUesrSaveHangJu);
}

void setHangJu(qint64 step)
{
    store().setInteger(VZDefUesrSaveHangJu, step);
    store().synchronize();
}

int lineSpaceNum()
{
    return lineSpaceForStep(hangJu());
}
int bgColorIndex()
{
    return bgColorIndex(store().integerForKey(VZDefUesrSaveBgColorType));
}
bool isNight()
{
    // Only an exact stored 1 means night; any other stored value reads as day.
    return store().integerForKey(VZDefUesrSaveReadNight) == 1;
}

void setNight(bool night)
{
    store().setInteger(VZDefUesrSaveReadNight, night ? 1 : 0);
    store().synchronize();
}

bool isFanTi()
{
    return store().integerForKey(VZDefUesrSaveFanTi) == 1;
}

void setFanTi(bool fanTi)
{
    store().setInteger(VZDefUesrSaveFanTi, fanTi ? 1 : 0);
    store().synchronize();
}

double brightness()
{
    // A key never written reads as full brightness 1.0, which overlayAlpha turns into no overlay
    // at all.
    return store().contains(VZDefUesrSaveBgViewAlpha) ? store().floatForKey(VZDefUesrSaveBgViewAlpha) : 1.0;
}

void setBrightness(double value)
{
    store().setFloat(VZDefUesrSaveBgViewAlpha, value);
    store().synchronize();
}

int lookType()
{
    return int(store().integerForKey(VZDefUesrSaveLookTypeNew));
}
int deviceType()
{
    return int(store().integerForKey(VZDefUesrSaveDeviceType));
}

}

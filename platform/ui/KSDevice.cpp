/*
 * Decides whether the program poses as a phone or a tablet and derives the screen and bar sizes
 * from that choice. The choice lives in one atomic that is read lazily from a stored setting, or
 * forced by setKind or by the command line.
 */
#include "KSDevice.h"

#include "store/KSUserDefaults.h"

#include <atomic>

namespace {
// -1: not decided yet, read the setting on first use.
std::atomic<int> g_kind { -1 };
}

KSDevice::Kind KSDevice::kind()
{
    int k = g_kind.load();
    if (k < 0) {
        // Any setting other than exactly "tablet", including no setting at all, gives phone (0).
        k = KSUserDefaults::standard().stringForKey(QStringLiteral("KestrelleDevice"))
                == QLatin1String("tablet")
            ? 1
            : 0;
        g_kind.store(k);
    }
    return k == 1 ? Kind::Tablet : Kind::Phone;
}

void KSDevice::setKind(Kind kind)
{
    g_kind.store(kind == Kind::Tablet ? 1 : 0);
}

void KSDevice::configureFromArguments(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        QString value;
        if (arguments.at(i) == QLatin1String("--device") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
        else if (arguments.at(i).startsWith(QLatin1String("--device=")))
            value = arguments.at(i).mid(9);
        // An unrecognised value such as "--device=watch" is passed over, so a later argument can
        // still decide.
        if (value == QLatin1String("tablet")) {
            setKind(Kind::Tablet);
            return;
        }
        if (value == QLatin1String("phone")) {
            setKind(Kind::Phone);
            return;
        }
    }
    // With no valid argument the cache is cleared and the setting is read again at once.
    g_kind.store(-1);
    kind();
}

QSize KSDevice::screenSize()
{
    return isPad() ? QSize(820, 1180) : QSize(390, 844);
}
KSDevice::Bar KSDevice::navigationBar()
{
    return hasNotch() ? Bar { 88, 44 } : Bar { 64, 20 };
}

int KSDevice::statusBarHeight()
{
    return isPad() ? 24 : 47;
}
int KSDevice::homeIndicatorHeight()
{
    return isPad() ? 20 : 34;
}

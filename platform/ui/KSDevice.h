#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// The device the window stands for: a phone (390x844, notched) unless "--device tablet" or
// the setting KestrelleDevice says "tablet".
class KSDevice {
public:
    enum class Kind { Phone, Tablet };

    static Kind kind();
    static void setKind(Kind kind);
    // Reads "--device phone|tablet" from the arguments, else the setting KestrelleDevice.
    static void configureFromArguments(const QStringList& arguments);

    static bool isPad() { return kind() == Kind::Tablet; }
    static bool isPhone() { return kind() == Kind::Phone; }
    static bool hasNotch() { return kind() == Kind::Phone; }
    static QSize screenSize(); // portrait, in points
    static int statusBarHeight(); // 47 on the notched phone, 24 on the tablet
    static int homeIndicatorHeight(); // 34 on the notched phone, 20 on the tablet

    // A screen's navigation bar, drawn from the window's top: its height and the top of its title
    // and buttons (88 and 44 on the notched phone, 64 and 20 elsewhere).
    struct Bar {
        int height;
        int top;
    };
    static Bar navigationBar();
};

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// How a scheduled notification repeats. Weekday (the calendar's weekday unit) and Weekly both
// come back every seven days at the same local time.
enum class KSRepeatInterval { None, Weekday, Weekly };

struct KSLocalNotification {
    static constexpr const char* kDefaultSoundName = "default";

    QString identifier; // given by the scheduler when empty
    QDateTime fireDate; // null = now; kept in the local time zone
    QString alertBody;
    QString soundName; // empty = silent
    KSRepeatInterval repeatInterval = KSRepeatInterval::None;
    QVariantMap userInfo;
};

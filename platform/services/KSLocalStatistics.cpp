/*
 * Records that set-up ran, so `isSetUp()` turns true, and logs the channel and only whether a key
 * was given.
 */
#include "KSLocalStatistics.h"

#include "app/KSLog.h"

#include <QDebug>

void KSLocalStatistics::setup(const QString& appKey, const QString& channel)
{
    m_setUp = true;
    qCInfo(lcKSServices).noquote() << QStringLiteral("statistics: set up, channel \"%1\", %2")
                                          .arg(channel,
                                              appKey.isEmpty() ? "no application key"
                                                               : "application key set");
}

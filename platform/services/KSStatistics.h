#pragma once

#include <QString>

// The usage-statistics service: set up with an application key and a channel.
class KSStatistics {
public:
    virtual ~KSStatistics() = default;
    virtual void setup(const QString& appKey, const QString& channel) = 0;
};

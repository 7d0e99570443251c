#pragma once

#include "KSStatistics.h"

// The statistics service as it runs here: logs its set-up (never the key) and sends nothing.
class KSLocalStatistics : public KSStatistics {
public:
    void setup(const QString& appKey, const QString& channel) override;
    bool isSetUp() const { return m_setUp; }

private:
    bool m_setUp = false;
};

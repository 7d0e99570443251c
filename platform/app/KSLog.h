#pragma once

#include <QLoggingCategory>

// The platform layer's log: "kestrelle.platform".
Q_DECLARE_LOGGING_CATEGORY(lcKSPlatform)

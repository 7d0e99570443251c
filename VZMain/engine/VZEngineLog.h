#pragma once

#include <QLoggingCategory>

// The engine's log: "kestrelle.engine".
Q_DECLARE_LOGGING_CATEGORY(lcVZEngine)

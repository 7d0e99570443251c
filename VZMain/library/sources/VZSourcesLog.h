#pragma once

#include <QLoggingCategory>

// Source management, the source editor and the imports.
Q_DECLARE_LOGGING_CATEGORY(lcVZSources)

#pragma once

#include <QLoggingCategory>

// The data floor's log (source store, database, shared helpers): "kestrelle.data".
Q_DECLARE_LOGGING_CATEGORY(lcVZFoundation)

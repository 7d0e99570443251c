#pragma once

#include <QLoggingCategory>

// The foundation's log (records, data, start-up, shared screens): "kestrelle.foundation".
Q_DECLARE_LOGGING_CATEGORY(lcVZFoundation)

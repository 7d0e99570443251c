#pragma once

#include <QLoggingCategory>

// The library's log (downloads, cloud copies, sources): "kestrelle.library".
Q_DECLARE_LOGGING_CATEGORY(lcVZLibrary)

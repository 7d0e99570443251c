#pragma once

#include <QLoggingCategory>

// The readers' log (comic, novel, video and site readers): "kestrelle.readers".
Q_DECLARE_LOGGING_CATEGORY(lcReaders)

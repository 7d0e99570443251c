#pragma once

#include <QLoggingCategory>

// The screen base's log (base screen, shared pop-ups): "kestrelle.screenbase".
Q_DECLARE_LOGGING_CATEGORY(lcVZBaseScreen)

#pragma once

#include <QLoggingCategory>

// The upload server's log: "kestrelle.upload".
Q_DECLARE_LOGGING_CATEGORY(lcUpload)

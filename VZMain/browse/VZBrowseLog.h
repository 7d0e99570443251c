#pragma once

#include <QLoggingCategory>

// The categories tab, search, change of source and the title detail page.
Q_DECLARE_LOGGING_CATEGORY(lcVZBrowse)

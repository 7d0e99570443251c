#include "browse/VZBrowseRoutes.h"

Q_LOGGING_CATEGORY(lcVZBrowse, "kestrelle.browse", QtInfoMsg)

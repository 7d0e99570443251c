#pragma once

#include <QLoggingCategory>

// The screens no tab or menu opens (schedule, rankings, earlier home, detail, favourites, ...).
Q_DECLARE_LOGGING_CATEGORY(lcVZUnlinked)

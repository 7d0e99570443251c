#pragma once

#include <QString>

// Notifications the engine posts (through KSNotificationCenter::defaultCenter()).

// After each image of a chapter download; object: QVariantList { progress text "3/12",
// QVariant::fromValue(std::shared_ptr<VZChapterModel>) }.
inline const QString VZNoti_DownProgress = QStringLiteral("VZNoti_DownProgress");
// A web view's navigation failed; no object.
inline const QString VZNoti_ReadError = QStringLiteral("VZNoti_ReadError");

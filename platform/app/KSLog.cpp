/*
 * Defines the platform layer's logging categories declared in the header. Each one is enabled from
 * info level up by default, so its debug messages stay off unless logging rules turn them on.
 */
#include "app/KSLog.h"

Q_LOGGING_CATEGORY(lcKSApp, "kestrelle.platform.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSNet, "kestrelle.platform.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSWeb, "kestrelle.platform.web", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSMedia, "kestrelle.platform.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSNotify, "kestrelle.platform.notify", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSServices, "kestrelle.platform.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKSStore, "kestrelle.platform.store", QtInfoMsg)

#pragma once

#include <QLoggingCategory>

// The platform layer's logs, one for each of its rooms: "kestrelle.platform.<room>".
Q_DECLARE_LOGGING_CATEGORY(lcKSApp) // life cycle, queues, idle inhibit
Q_DECLARE_LOGGING_CATEGORY(lcKSNet) // image loader, reachability, service announcement
Q_DECLARE_LOGGING_CATEGORY(lcKSWeb) // web views and hidden pages
Q_DECLARE_LOGGING_CATEGORY(lcKSMedia) // video player
Q_DECLARE_LOGGING_CATEGORY(lcKSNotify) // notifications, badge, background fetch
Q_DECLARE_LOGGING_CATEGORY(lcKSServices) // advertising, push and statistics services
Q_DECLARE_LOGGING_CATEGORY(lcKSStore) // user defaults and folders

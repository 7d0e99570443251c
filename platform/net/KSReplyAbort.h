#pragma once

#include <QNetworkReply>

// Aborts a reply still under way. One that has already failed is left alone: its end is on its
// way, and aborting it in between fails it a second time (the network stack warns of it).
inline void KSAbortReply(QNetworkReply* reply)
{
    if (reply && reply->isRunning() && reply->error() == QNetworkReply::NoError)
        reply->abort();
}

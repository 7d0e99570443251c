#pragma once

#include <QNetworkReply>
#include <QTimer>

// Aborts a reply still under way. One that has already failed is left alone: its end is on its
// way, and aborting it in between fails it a second time (the network stack warns of it).
//
// An answer with an error status fails by itself once its body is in, and the network thread
// posts that failure right behind the headers and the body: the GUI thread may still see the
// reply running and without error while its failure waits in the queue. Such a reply is given a
// moment to end by itself, and only one still under way after it (a long error page) is aborted.
inline void KSAbortReply(QNetworkReply* reply)
{
    constexpr int kErrorStatusGraceMs = 100;
    if (!reply || !reply->isRunning() || reply->error() != QNetworkReply::NoError)
        return;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400) {
        reply->abort();
        return;
    }
    QTimer::singleShot(kErrorStatusGraceMs, reply, [reply] {
        if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    });
}

#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// The words the player tells the user about what failed, from what the site answered.
namespace KSMediaNetwork {

// The site answered with an HTTP error.
QString tellStatus(int status);
// The request to url failed before the site answered: the proxy, the time-out or the connection.
QString tellError(QNetworkReply::NetworkError error, const QUrl& url);
// The site answered, with something that is not video (an expired address's page, say).
QString notMedia();
// The site's list is broken: it points back at itself, nests without end or cannot be read.
QString brokenList();
// Nothing came from the site for the network's time-out.
QString timedOut();
// Nothing better is known.
QString playbackFailed();

} // namespace KSMediaNetwork

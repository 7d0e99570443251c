#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

// The machine's address on the local network, as a browser on another computer reaches it.
class DHIPAdress {
public:
    // Dotted IPv4 text of deviceAddressEntry(), or "an error occurred when obtaining ip address".
    static QString deviceIPAdress();
    // The last IPv4 address of the interface that carries the default route (the local network
    // one, not a container bridge or a VPN without it); without a default route, of the first
    // interface that is up, running and not loopback. A null entry when there is none.
    static QNetworkAddressEntry deviceAddressEntry();
    // Every other IPv4 address of interfaces that are up, running and not loopback, in the order
    // the system lists them.
    static QList<QNetworkAddressEntry> otherAddressEntries();

    // The interface of the default IPv4 route with the lowest metric in a routing table in the
    // form of /proc/net/route; empty when it has none.
    static QString defaultRouteInterface(const QByteArray& routeTable);
};

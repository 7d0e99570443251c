#pragma once

#include <QNetworkAddressEntry>
#include <QString>

// The machine's address on the local network, as a browser on another computer reaches it.
class DHIPAdress {
public:
    // Dotted IPv4 text of the first interface that is up, running and not loopback (its last IPv4
    // address), or "an error occurred when obtaining ip address".
    static QString deviceIPAdress();
    // The same address with its netmask; a null entry when there is none.
    static QNetworkAddressEntry deviceAddressEntry();
};

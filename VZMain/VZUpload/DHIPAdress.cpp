/*
 * Finds the machine's local network address by walking Qt's interface list. The first interface
 * that is up, running, not loopback and has an IPv4 entry supplies that entry, and deviceIPAdress
 * turns it into dotted text.
 */
#include "VZUpload/DHIPAdress.h"

#include <QNetworkInterface>

QNetworkAddressEntry DHIPAdress::deviceAddressEntry()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        QNetworkAddressEntry found;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            // Later IPv4 entries overwrite earlier ones, so an interface with two IPv4 addresses
            // yields its last.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                found = entry;
        }
        // Only the first such interface counts, as the wireless one did on the phone.
        if (!found.ip().isNull())
            return found;
    }
    return {};
}

QString DHIPAdress::deviceIPAdress()
{
    const QNetworkAddressEntry entry = deviceAddressEntry();
    if (entry.ip().isNull())
        return QStringLiteral("an error occurred when obtaining ip address");
    return entry.ip().toString();
}

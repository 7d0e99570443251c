/*
 * Picks the machine's LAN IPv4 address from Qt's interface list, preferring the interface that
 * /proc/net/route names for the default route. defaultRouteInterface parses the table text, and
 * deviceAddressEntry matches that name against the usable interfaces. It falls back to the first
 * usable interface that has an IPv4 address. deviceIPAdress and otherAddressEntries both build on
 * that single choice. When the table cannot be read, it is empty and only the fallback applies.
 */
#include "upload/DHIPAdress.h"

#include <QFile>
#include <QNetworkInterface>

#include <limits>

namespace {

// This is the up bit in a route's flags column.
const unsigned kRouteUp = 0x1;

bool usable(const QNetworkInterface& interface)
{
    const auto flags = interface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

QNetworkAddressEntry lastIPv4(const QNetworkInterface& interface)
{
    QNetworkAddressEntry found;
    // The loop keeps the last IPv4 entry, not the first, and gives a null entry when the interface
    // has none.
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            found = entry;
    return found;
}

QByteArray systemRouteTable()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB of the table is read.
    return file.read(1 << 20);
}

}

QString DHIPAdress::defaultRouteInterface(const QByteArray& routeTable)
{
    QString best;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    const QList<QByteArray> lines = routeTable.split('\n');
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() collapses the tab separators so that splitting on spaces gives the columns.
        // These are 0 interface, 1 destination, 3 flags, 6 metric and 7 mask, where destination,
        // flags and mask are hex.
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool okFlags = false, okMetric = false, okDestination = false, okMask = false;
        const unsigned flags = fields.at(3).toUInt(&okFlags, 16);
        const qint64 metric = fields.at(6).toLongLong(&okMetric);
        const unsigned destination = fields.at(1).toUInt(&okDestination, 16);
        const unsigned mask = fields.at(7).toUInt(&okMask, 16);
        if (!okFlags || !okMetric || !okDestination || !okMask)
            continue;
        // Only default routes count: destination and mask both 0 and the up bit set. For example,
        // flags 0003 has the bit, while 0002 does not.
        if (destination != 0 || mask != 0 || !(flags & kRouteUp))
            continue;
        // The comparison is strict, so on equal metrics the earlier line wins.
        if (metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromLocal8Bit(fields.at(0));
        }
    }
    return best;
}

QNetworkAddressEntry DHIPAdress::deviceAddressEntry()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    const QString routed = defaultRouteInterface(systemRouteTable());
    if (!routed.isEmpty()) {
        for (const QNetworkInterface& interface : interfaces) {
            if (interface.name() != routed || !usable(interface))
                continue;
            const QNetworkAddressEntry found = lastIPv4(interface);
            // A routed interface without an IPv4 address falls through to the general scan below.
            if (!found.ip().isNull())
                return found;
        }
    }
    for (const QNetworkInterface& interface : interfaces) {
        if (!usable(interface))
            continue;
        const QNetworkAddressEntry found = lastIPv4(interface);
        if (!found.ip().isNull())
            return found;
    }
    return {};
}

QList<QNetworkAddressEntry> DHIPAdress::otherAddressEntries()
{
    // When nothing is chosen the address is null, so every usable IPv4 entry is listed. Entries
    // equal to the chosen one are all skipped, on any interface.
    const QHostAddress chosen = deviceAddressEntry().ip();
    QList<QNetworkAddressEntry> others;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!usable(interface))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip() != chosen)
                others.append(entry);
    }
    return others;
}

QString DHIPAdress::deviceIPAdress()
{
    const QNetworkAddressEntry entry = deviceAddressEntry();
    if (entry.ip().isNull())
        return QStringLiteral("an error occurred when obtaining ip address");
    return entry.ip().toString();
}

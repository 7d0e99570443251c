/*
 * Tests how the upload screen finds the address to show. It covers the default-route interface
 * picked from a route table laid out like Linux's /proc/net/route, the machine's other IPv4
 * addresses, and the message that lists them under the shown address.
 */
#include "upload/DHIPAdress.h"
#include "upload/VZUploadVC.h"

#include <QTest>

namespace {

// Column header line, which the parser must accept and not treat as a route.
const QByteArray kHeader
    = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one route line with the gateway fixed, where flags 0001 marks the route up and 0003 also
// marks it as going through a gateway.
QByteArray route(const char* iface, const char* destination, const char* flags, int metric, const char* mask)
{
    return QByteArray(iface) + '\t' + destination + "\t0100A8C0\t" + flags + "\t0\t0\t"
        + QByteArray::number(metric) + '\t' + mask + "\t0\t0\t0\n";
}

}

class tst_upload_address : public QObject {
    Q_OBJECT
private slots:
    // The address shown is the one of the interface that reaches the local network: the default
    // route's, not a container bridge's or a VPN's half routes.
    void defaultRouteInterface_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("interface");
        QTest::newRow("one default") << kHeader + route("eth0", "00000000", "0003", 100, "00000000")
                                     << "eth0";
        // The docker0 line is not a default route, and the tun0 halves have a /1 mask, so only
        // wlan0 has both destination and mask zero.
        QTest::newRow("bridge and VPN halves first")
            << kHeader + route("docker0", "000011AC", "0001", 0, "0000FFFF")
                + route("tun0", "00000000", "0003", 0, "00000080") // 0.0.0.0/1
                + route("tun0", "00000080", "0003", 0, "00000080") // 128.0.0.0/1
                + route("wlan0", "00000000", "0003", 600, "00000000")
            << "wlan0";
        // With two default routes the lower metric (100) beats 600, whatever their order in the
        // table.
        QTest::newRow("lowest metric wins") << kHeader + route("wlan0", "00000000", "0003", 600, "00000000")
                + route("eth0", "00000000", "0003", 100, "00000000")
                                            << "eth0";
        // Flags 0002 lack the up bit, so the route is ignored and no interface is returned.
        QTest::newRow("route not up") << kHeader + route("eth0", "00000000", "0002", 0, "00000000") << "";
        QTest::newRow("no default") << kHeader + route("eth0", "0000A8C0", "0001", 0, "00FFFFFF") << "";
        // Malformed lines give an empty name instead of an error.
        QTest::newRow("empty or damaged") << QByteArray("Iface\nbroken line\n\t\t\n") << "";
    }
    void defaultRouteInterface()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, interface);
        QCOMPARE(DHIPAdress::defaultRouteInterface(table), interface);
    }

    // The machine's own addresses never show as "other" ones, and loopback is never offered.
    void otherAddressesLeaveOutTheShownOne()
    {
        // This uses the machine's real interfaces, and when there are no other addresses the loop
        // body never runs.
        const QString shown = DHIPAdress::deviceIPAdress();
        for (const QNetworkAddressEntry& entry : DHIPAdress::otherAddressEntries()) {
            QVERIFY(entry.ip().toString() != shown);
            QVERIFY(!entry.ip().isLoopback());
            QCOMPARE(entry.ip().protocol(), QAbstractSocket::IPv4Protocol);
        }
    }

    void messageListsTheOtherAddressesUnderTheShownOne_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("tail");
        QTest::newRow("one address") << QStringList() << "\nhttp://192.168.1.5:8080";
        QTest::newRow("several") << QStringList { "http://172.17.0.1:8080", "http://10.8.0.2:8080" }
                                 << "\nhttp://192.168.1.5:8080\n\n本机的其他地址：\nhttp://172.17.0.1:8080\n"
                                    "http://10.8.0.2:8080";
    }
    void messageListsTheOtherAddressesUnderTheShownOne()
    {
        QFETCH(QStringList, others);
        QFETCH(QString, tail);
        // The message opens with fixed instructions and ends with the shown address; when there
        // are other addresses, it adds a blank line, a heading line and one address per line.
        const QString message = VZUploadVC::addressMessage(QStringLiteral("http://192.168.1.5:8080"), others);
        QVERIFY(message.startsWith(QStringLiteral(
            "上传过程中，请勿关闭或锁屏\n确保您的手机和电脑在同一局域网\n在电脑浏览器中输入以下地址：")));
        QVERIFY2(message.endsWith(tail), qPrintable(message));
    }
};

QTEST_MAIN(tst_upload_address)
#include "tst_upload_address.moc"

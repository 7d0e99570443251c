/*
 * Runs KSIdleInhibitor against a private session bus started from dbus-daemon, with
 * FakeScreenSaver registered as the screen saver service on one connection and the inhibitor
 * talking on another. initTestCase must read the daemon's address before any bus test runs, and
 * each bus test is guarded on that address being non-empty; the first test needs no bus at all.
 * The fake records each reason it grants and each cookie handed back to it. It can also hold a
 * grant back, so the grant reaches the client only after the inhibitor that asked is gone.
 */
#include "RequiredTool.h"
#include "app/KSIdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Stands in for the desktop's screen saver on a private bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Reasons in the order Inhibit granted them, so a test can check what one inhibitor asked for.
    QStringList reasons;
    // Cookies received through UnInhibit, so a test can tell that a grant was handed back.
    QList<uint> released;
    // When positive, Inhibit sleeps this many milliseconds before granting, so the grant can
    // arrive after the inhibitor that asked has been destroyed.
    int delayMs = 0;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        Q_UNUSED(application);
        if (delayMs > 0)
            QTest::qSleep(delayMs);
        reasons << reason;
        // Every grant carries the same cookie, so the tests compare released against this one
        // value.
        return 4242;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

class tst_idle_inhibitor : public QObject {
    Q_OBJECT
private:
    QProcess m_daemon;
    QString m_address;

    // Each distinct name gives its own connection to the private bus, so a service and its client
    // in one process still exchange real bus messages.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // --print-address makes the daemon write its bus address as the first line of output;
        // --nofork keeps it the child process that cleanupTestCase kills.
        m_daemon.start(daemon, { "--session", "--nofork", "--print-address" });
        // Waits up to five seconds for the address; on any failure m_address stays empty and every
        // test that needs the bus is skipped.
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void cleanupTestCase()
    {
        // Kill, then wait, so no daemon outlives the test run.
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void withoutABusItDoesNothing()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
        // The socket path does not exist, so the connection fails and the inhibitor is handed a
        // disconnected bus.
        QVERIFY(!none.isConnected());
        {
            // Nothing is sent, so nothing can answer later.
            KSIdleInhibitor inhibitor(QStringLiteral("reading"), none);
            QVERIFY(!inhibitor.isActive());
            // Release on an inhibitor that never sent anything must return quietly, and so must
            // its destructor at the closing brace.
            inhibitor.release();
        }
    }

    void withoutTheServiceItDoesNothing()
    {
        KS_REQUIRE_TOOL(!m_address.isEmpty(), "no dbus-daemon to run a private bus");
        const QDBusConnection bus = connect(QStringLiteral("client-only"));
        KSIdleInhibitor inhibitor(QStringLiteral("reading"), bus);
        // The bus answers calls of one connection in order: once a second call is answered, so
        // is the inhibitor's.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("Inhibit"));
        call << QStringLiteral("test") << QStringLiteral("later");
        // Nobody owns the screen saver name on this bus, so this call must end in an error answer
        // from the bus itself.
        QDBusPendingCallWatcher later(QDBusConnection(bus).asyncCall(call));
        QSignalSpy answered(&later, &QDBusPendingCallWatcher::finished);
        QVERIFY(answered.wait(10000));
        QVERIFY(later.isError());
        // Once the later call has failed, the inhibitor's earlier call has failed too, and the
        // inhibitor must not count as active.
        QVERIFY(!inhibitor.isActive());
    }

    void heldWhileAliveAndHandedBack()
    {
        KS_REQUIRE_TOOL(!m_address.isEmpty(), "no dbus-daemon to run a private bus");
        QDBusConnection service = connect(QStringLiteral("service"));
        FakeScreenSaver saver;
        QVERIFY(service.registerObject(
            QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
        // The object is exported before the name is taken, so any call reaching the name finds
        // Inhibit already there.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        const QDBusConnection client = connect(QStringLiteral("client"));
        {
            KSIdleInhibitor inhibitor(QStringLiteral("reading"), client);
            // The grant comes back asynchronously, so this polls until the answer has been
            // handled.
            QTRY_VERIFY(inhibitor.isActive());
            QCOMPARE(saver.reasons, QStringList { "reading" });
            QVERIFY(saver.released.isEmpty());
        }
        // Destroying a granted inhibitor hands its cookie back through UnInhibit.
        QTRY_COMPARE(saver.released, QList<uint> { 4242 });

        // Gone before the grant arrives: the late grant is handed back too.
        saver.released.clear();
        saver.delayMs = 200;
        {
            // Destroyed at once, while the fake is still sleeping the 200 ms before its grant.
            KSIdleInhibitor shortLived(QStringLiteral("brief"), client);
        }
        // The late grant's cookie must still come back; five seconds leaves room for the delay and
        // both trips over the bus.
        QTRY_COMPARE_WITH_TIMEOUT(saver.released, QList<uint> { 4242 }, 5000);
        service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
};

QTEST_MAIN(tst_idle_inhibitor)
#include "tst_idle_inhibitor.moc"

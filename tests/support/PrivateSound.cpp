/*
 * Starts a private pulseaudio daemon in a temporary folder, with a null sink and a unix socket
 * open to anonymous clients, then points PULSE_SERVER at that socket so later audio clients in
 * this process reach it. The constructor stops at the first failing step, noting the reason in
 * m_error and leaving m_running false; only a started server whose socket appeared sets it. The
 * destructor stops any process still running, gently first and then by force.
 */
#include "PrivateSound.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

PrivateSound::PrivateSound()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        qWarning("%s", qPrintable(m_error));
        return;
    }
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QFile::setPermissions(
        m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = m_runtime.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its runtime files and cookie stay in the test's own folder, whoever runs it (root too).
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    // The child is started without the caller's own sound server or session bus settings.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // Goes with the test even when the test dies.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(program,
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
            QStringLiteral("--high-priority=no"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=") + sinkName(), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket });
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        qWarning("%s", qPrintable(m_error));
        return;
    }
    // Ready once its socket is there; a busy machine takes its time.
    QDeadlineTimer deadline(30000);
    // The wait also ends as soon as the daemon exits, so a crashed server does not hold the test
    // for the whole 30 seconds.
    while (!QFileInfo::exists(socket) && m_server.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(50);
    // Checked again because the loop may have ended on the server's exit or the deadline rather
    // than on the socket.
    if (!QFileInfo::exists(socket)) {
        m_error = QStringLiteral("pulseaudio made no socket");
        qWarning("%s", qPrintable(m_error));
        return;
    }
    // Set only once the socket exists, and only for this process and children started after it.
    qputenv("PULSE_SERVER", "unix:" + socket.toLocal8Bit());
    m_running = true;
}

PrivateSound::~PrivateSound()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // SIGTERM gets five seconds; then the process is killed and waited for once more.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

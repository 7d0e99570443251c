#pragma once

#include "RequiredTool.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own with one null sink, so that media plays with a real audio
// output as on a desktop (the media backend's clock follows the sound): started before the
// application object, which reads PULSE_SERVER, and stopped with the test. Works as root, as in CI.
class PrivateSound {
public:
    PrivateSound();
    ~PrivateSound();
    PrivateSound(const PrivateSound&) = delete;
    PrivateSound& operator=(const PrivateSound&) = delete;

    bool isRunning() const { return m_running; }
    // Why it is not running.
    QString error() const { return m_error; }
    // Its sink, whose monitor a test records (SoundRecorder).
    static QString sinkName() { return QStringLiteral("testsink"); }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    bool m_running = false;
    QString m_error;
};

// In initTestCase: the test runs with the sound server, or skips on a developer's machine without
// one (fails under CI).
#define KS_REQUIRE_SOUND(sound) KS_REQUIRE_TOOL((sound).isRunning(), "no private sound server")

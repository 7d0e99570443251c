#pragma once

#include "RequiredTool.h"

#include <QList>
#include <QString>

#include <memory>

namespace fixture {

// Records what the private sound server plays (its null sink's monitor, through parec), each
// sample with the time it was played on the steady clock, so that a test can tell what was heard
// when and set it against the pictures. Reads on a thread of its own: a busy test does not shift
// the times.
class SoundRecorder {
public:
    static constexpr int kRate = 8000; // samples a second, one channel

    // What a stretch of 40 ms sounded like.
    struct Heard {
        static constexpr int kSilence = -1;
        static constexpr int kOther = -2; // loud, and none of the tones
        double at; // its middle, seconds on now()'s clock
        int tone; // index in the tones asked about, or kSilence, kOther
        double level; // root mean square, of full scale
    };

    // Starts recording the sink's monitor at once (PULSE_SERVER names the server).
    explicit SoundRecorder(const QString& sink);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    bool isRunning() const;
    QString error() const; // why it is not running

    // Seconds on the clock the recording's times are on.
    static double now();

    // When the newest sample recorded was played (0 before the first).
    double recordedUntil() const;

    // What was heard from `from` to `to`, every 10 ms: which of the tones (Hz), if one of them or
    // two in turn make up the sound.
    QList<Heard> heard(double from, double to, const QList<double>& tones) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fixture

// In initTestCase: recording needs pactl and parec (pulseaudio-utils).
#define KS_REQUIRE_RECORDER(recorder) KS_REQUIRE_TOOL((recorder).isRunning(), "no sound recorder (parec)")

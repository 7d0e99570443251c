/*
 * Records what a sink's monitor plays by running parec as a child process that writes raw 16-bit
 * mono samples into a pipe, which a thread of its own drains into a shared buffer. Each chunk
 * drained is logged with its arrival time on the steady clock. heard() later turns those arrival
 * times into a play time for each sample, and sorts 40 ms windows, 10 ms apart, into silence, one
 * of the asked tones, or something else. The mutex guards the samples and reads that the reader
 * thread and callers share, and the destructor stops the child before it joins the thread.
 */
#include "SoundRecorder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtMath>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

namespace {

    // 8000 / 25 = 320 samples, so a 1000 Hz tone fills it with exactly 40 cycles.
    constexpr int kWindow = SoundRecorder::kRate / 25; // 40 ms: whole cycles of 25 Hz steps
    // 80 samples: windows start 10 ms apart and overlap by three quarters.
    constexpr int kHop = SoundRecorder::kRate / 100;
    // Compared with the level, the RMS divided by 32768; quieter windows are reported as silence
    // and get no tone tests.
    constexpr double kSilent = 0.01; // of full scale

    // The power of one frequency in the window (Goertzel), as a share of the window's whole power.
    double toneShare(const qint16* samples, int count, double hz, double power)
    {
        // Goertzel coefficient 2·cos(2πf/rate); s1 and s2 hold the filter's last two outputs.
        const double coefficient = 2 * qCos(2 * M_PI * hz / SoundRecorder::kRate);
        double s1 = 0, s2 = 0;
        for (int i = 0; i < count; ++i) {
            const double s = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double magnitude = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // For a pure sine of amplitude A at hz, magnitude is A²N²/4 and power A²/2, so the share
        // is 1; mixed sound gives less. heard() calls this only on windows above the silence
        // level, so power is not zero here.
        return 2 * magnitude / (double(count) * count * power);
    }

} // namespace

struct SoundRecorder::Impl {
    mutable std::mutex mutex;
    std::vector<qint16> samples;
    // Each read: the samples up to there, and when it came.
    struct Read {
        qint64 end;
        double at;
    };
    std::vector<Read> reads;
    std::thread reader;
    pid_t pid = -1;
    int pipe = -1;
    QString error;

    // Runs on the reader thread until the pipe gives end of file or an error, which happens once
    // parec exits.
    void read()
    {
        char buffer[4096];
        // Keeps a trailing odd byte between reads, since a read may split a sample.
        QByteArray odd;
        for (;;) {
            const ssize_t n = ::read(pipe, buffer, sizeof buffer);
            if (n <= 0)
                return;
            // Stamped before the lock, so a caller holding the mutex does not delay the timestamp.
            const double at = now();
            odd.append(buffer, n);
            // Only whole pairs are decoded: 4095 bytes give 2047 samples and leave one byte for
            // the next read.
            const qsizetype whole = odd.size() / 2 * 2;
            std::lock_guard<std::mutex> lock(mutex);
            for (qsizetype i = 0; i < whole; i += 2)
                samples.push_back(qint16(quint8(odd[i]) | (quint8(odd[i + 1]) << 8)));
            odd.remove(0, whole);
            // end counts every sample so far, so ends never decrease.
            reads.push_back({ qint64(samples.size()), at });
        }
    }

    // When the sample was played: the earliest its read, or any read in the next two seconds,
    // says (a read that came late was held up on the way, the samples come at their rate).
    std::vector<double> readOffsets() const
    {
        std::vector<double> offsets(reads.size());
        for (size_t i = 0; i < reads.size(); ++i) {
            // The clock time sample 0 was played, if this read's last sample arrived as it was
            // played: a read at 10.52 s ending at sample 4160 gives 10.0 s.
            double best = reads[i].at - double(reads[i].end) / kRate;
            // A late read yields a later offset; the smallest among reads in the next two seconds
            // replaces it.
            for (size_t j = i + 1; j < reads.size() && reads[j].at < reads[i].at + 2; ++j)
                best = std::min(best, reads[j].at - double(reads[j].end) / kRate);
            offsets[i] = best;
        }
        return offsets;
    }
};

SoundRecorder::SoundRecorder(const QString& sink)
    : d(std::make_unique<Impl>())
{
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (pactl.isEmpty() || parec.isEmpty()) {
        d->error = QStringLiteral("pactl or parec is not installed");
        qWarning("%s", qPrintable(d->error));
        return;
    }
    const QString source = sink + QStringLiteral(".monitor");
    QProcess list;
    list.start(pactl, { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") });
    // A pactl timeout counts as a missing source; the match is on a substring of the listing.
    if (!list.waitForFinished(10000)
        || !QString::fromLocal8Bit(list.readAllStandardOutput()).contains(source)) {
        d->error = QStringLiteral("the sound server has no source ") + source;
        qWarning("%s", qPrintable(d->error));
        return;
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        d->error = QStringLiteral("no pipe");
        return;
    }
    const QByteArray program = parec.toLocal8Bit();
    const QByteArray device = source.toLocal8Bit();
    // These options must match kRate and the little-endian decoding in read().
    std::vector<const char*> argv { program.constData(), "--raw", "--format=s16le", "--rate=8000",
        "--channels=1", "--latency-msec=20", "-d", device.constData(), nullptr };
    d->pid = ::fork();
    if (d->pid == 0) {
        // Goes with the test even when the test dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(ends[1]);
    // After a failed fork, pid stays negative, so isRunning() is false and the destructor neither
    // signals nor waits.
    if (d->pid < 0) {
        ::close(ends[0]);
        d->error = QStringLiteral("parec did not start");
        return;
    }
    d->pipe = ends[0];
    // The thread holds the raw Impl pointer; the destructor joins it before d is destroyed.
    d->reader = std::thread([impl = d.get()] { impl->read(); });
}

SoundRecorder::~SoundRecorder()
{
    // parec is ended and reaped first, which closes the pipe's only write end and lets read()
    // return; joining first would block.
    if (d->pid > 0) {
        ::kill(d->pid, SIGTERM);
        ::waitpid(d->pid, nullptr, 0);
    }
    if (d->reader.joinable())
        d->reader.join();
    if (d->pipe >= 0)
        ::close(d->pipe);
}

bool SoundRecorder::isRunning() const
{
    return d->pid > 0 && d->error.isEmpty();
}

QString SoundRecorder::error() const
{
    return d->error;
}

double SoundRecorder::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SoundRecorder::recordedUntil() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->reads.empty() ? 0 : d->reads.back().at;
}

QList<SoundRecorder::Heard> SoundRecorder::heard(double from, double to, const QList<double>& tones) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const std::vector<double> offsets = d->readOffsets();
    QList<Heard> out;
    size_t read = 0;
    // Only full windows count: 500 samples give windows starting at 0, 80 and 160.
    for (qint64 start = 0; start + kWindow <= qint64(d->samples.size()); start += kHop) {
        const qint64 middle = start + kWindow / 2;
        // Stops at the read that delivered the window's middle sample; middle only grows, so read
        // only moves forward.
        while (read < d->reads.size() && d->reads[read].end <= middle)
            ++read;
        if (read == d->reads.size())
            break;
        // With offset 10.0, middle 160 is at 10.02 s.
        const double at = offsets[read] + double(middle) / kRate;
        if (at < from)
            continue;
        if (at > to)
            break;
        const qint16* window = d->samples.data() + start;
        double power = 0;
        for (int i = 0; i < kWindow; ++i)
            power += double(window[i]) * window[i];
        power /= kWindow;
        // A constant amplitude of 3277 gives a level of about 0.1.
        Heard heard { at, Heard::kSilence, qSqrt(power) / 32768 };
        if (heard.level >= kSilent) {
            // One tone, or two in turn (the window holds a change).
            double best = 0, next = 0;
            for (int i = 0; i < tones.size(); ++i) {
                const double share = toneShare(window, kWindow, tones.at(i), power);
                if (share > best) {
                    next = best;
                    best = share;
                    heard.tone = i;
                } else {
                    next = std::max(next, share);
                }
            }
            // A window holding a change splits its power between two tones, so a pair adding to
            // 0.8 keeps the stronger: 0.5 and 0.35 keep it, while 0.5 and 0.2 give kOther. With no
            // tones asked, every loud window is kOther.
            if (best < 0.6 && best + next < 0.8)
                heard.tone = Heard::kOther;
        }
        out.append(heard);
    }
    return out;
}

} // namespace fixture

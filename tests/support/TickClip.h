#pragma once

#include "media/KSVideoPlayerView.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtMath>

#include <algorithm>

// The stream "ticks" tells its second by its grey (luma 20 + 7 × second, see
// tests/fixtures/sites/video/make-clip.sh); the picture comes back in full range.
inline int tickSecond(const QImage& image)
{
    const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
    return qRound((grey * 219.0 / 255.0 + 16.0 - 20.0) / 7.0);
}

// Every picture of "ticks" a player view shows from now on: the second it shows, and when it came
// the view's clock (the backend's, which follows the sound, moved to the episode's time), the
// clock drawn on the bar and the backend's own.
class TickLog {
public:
    struct Tick {
        int second;
        double clock;
        int drawnSecond; // -1 when unreadable
        qint64 backendMs;
    };

    explicit TickLog(const KSVideoPlayerView& view)
    {
        QObject::connect(view.videoSink(), &QVideoSink::videoFrameChanged, &m_guard,
            [this, &view](const QVideoFrame& frame) {
                const QImage image = frame.isValid() ? frame.toImage() : QImage();
                if (!image.isNull() && view.player())
                    ticks.append({ tickSecond(image), view.currentTime(), drawnSecond(view),
                        view.player()->position() });
            });
    }

    const Tick* firstAt(int second) const
    {
        for (const Tick& tick : ticks)
            if (tick.second >= second)
                return &tick;
        return nullptr;
    }

    // Empty when the pictures start within a second of `from`, with the clock, and the clock then
    // keeps with them (and so with the sound) within 0.2 s; otherwise what was seen.
    QString disagreement(double from) const
    {
        // Pictures still on their way from before a seek are not the place asked for.
        qsizetype begin = 0;
        while (begin < ticks.size() && ticks.at(begin).second < qFloor(from) - 2)
            ++begin;
        if (begin == ticks.size())
            return QStringLiteral("no picture");
        const Tick& first = ticks.at(begin);
        QString seen = QStringLiteral("from %1 s: first picture %2 s at clock %3 (drawn %4);")
                           .arg(from)
                           .arg(first.second)
                           .arg(first.clock)
                           .arg(first.drawnSecond);
        bool bad = first.second < qFloor(from) || first.second > from + 1 || qAbs(first.clock - from) > 1;
        // Each second reached by playing on starts with its picture: the clock is there too, the
        // one drawn at most a second behind. One late picture on a busy machine is not a lag: the
        // middle of them must be within 0.2 s, and none a second off.
        QList<double> off;
        for (qsizetype i = begin + 1; i < ticks.size(); ++i) {
            const Tick& tick = ticks.at(i);
            if (tick.second != ticks.at(i - 1).second + 1)
                continue;
            off << tick.clock - tick.second;
            seen += QStringLiteral(" %1 s at %2 (drawn %3, sound %4 ms);")
                        .arg(tick.second)
                        .arg(tick.clock, 0, 'f', 2)
                        .arg(tick.drawnSecond)
                        .arg(tick.backendMs);
            bad |= qAbs(off.last()) > 1
                || (tick.drawnSecond >= 0
                    && (tick.drawnSecond < tick.second - 1 || tick.drawnSecond > tick.second));
        }
        if (!off.isEmpty()) {
            std::sort(off.begin(), off.end());
            bad |= qAbs(off.at(off.size() / 2)) > 0.2;
        }
        return bad ? seen : QString();
    }

    QList<Tick> ticks;

private:
    // "mm:ss / mm:ss"
    static int drawnSecond(const KSVideoPlayerView& view)
    {
        const QLabel* label = view.findChild<QLabel*>();
        const QStringList parts
            = label ? label->text().section(QLatin1Char(' '), 0, 0).split(QLatin1Char(':')) : QStringList();
        if (parts.size() != 2)
            return -1;
        return parts[0].toInt() * 60 + parts[1].toInt();
    }
    QObject m_guard;
};

#pragma once

#include "media/KSVideoPlayerView.h"

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtMath>

#include <algorithm>

// Transport packets of the null stream, which readers skip.
inline QByteArray emptyTransportPackets(int count)
{
    QByteArray empty(188, char(0xff));
    empty[0] = 0x47;
    empty[1] = 0x1f;
    empty[2] = char(0xff);
    empty[3] = 0x10;
    return empty.repeated(count);
}

// A transport stream grown to about `bytes` with null packets spread among its own, so that its
// pictures and sound keep their times (a site's segment of that size).
inline QByteArray grownTransportStream(const QByteArray& stream, qsizetype bytes)
{
    const qsizetype packets = qMax<qsizetype>(1, stream.size() / 188);
    const QByteArray padding
        = emptyTransportPackets(int(qMax<qsizetype>(0, (bytes / 188 - packets) / packets)));
    QByteArray out;
    out.reserve(bytes + 188 * 2);
    for (qsizetype at = 0; at + 188 <= stream.size(); at += 188)
        out += stream.mid(at, 188) + padding;
    return out;
}

// The stream "ticks" tells its second by its grey (luma 20 + 7 × second, see
// tests/fixtures/sites/video/make-clip.sh); the picture comes back in full range.
inline int tickSecond(const QImage& image)
{
    const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
    return qRound((grey * 219.0 / 255.0 + 16.0 - 20.0) / 7.0);
}

// Every picture of "ticks" a player view shows from now on: the second it shows, and when it came
// the view's clock (the player's, which follows the sound) and the clock drawn on the bar. A clip
// longer than the grey's range repeats it every `period` seconds: the second is the one nearest
// the clock that the grey tells.
class TickLog {
public:
    struct Tick {
        int second;
        double clock;
        int drawnSecond; // -1 when unreadable
    };

    explicit TickLog(const KSVideoPlayerView& view, int period = 0)
    {
        QObject::connect(&view, &KSVideoPlayerView::pictureShown, &m_guard, [this, &view, period] {
            const QImage image = view.currentFrame();
            if (image.isNull())
                return;
            int second = tickSecond(image);
            const double clock = view.currentTime();
            if (period > 0)
                second += qRound((clock - second) / period) * period;
            ticks.append({ second, clock, drawnSecond(view) });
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
        // The picture at the place may be the one shown a frame before it (a stream's times are not
        // whole frames from zero).
        bool bad
            = first.second < qFloor(from - 0.1) || first.second > from + 1 || qAbs(first.clock - from) > 1;
        // Each second reached by playing on starts with its picture: the clock is there too, the
        // one drawn at most a second behind. One late picture on a busy machine is not a lag: the
        // middle of them must be within 0.2 s, and none a second off.
        QList<double> off;
        for (qsizetype i = begin + 1; i < ticks.size(); ++i) {
            const Tick& tick = ticks.at(i);
            if (tick.second != ticks.at(i - 1).second + 1)
                continue;
            off << tick.clock - tick.second;
            seen += QStringLiteral(" %1 s at %2 (drawn %3);")
                        .arg(tick.second)
                        .arg(tick.clock, 0, 'f', 2)
                        .arg(tick.drawnSecond);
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

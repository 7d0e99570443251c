#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTest>

// A sound fragmented MP4 segment broken the ways the core's reader ends a whole stream at: each
// with a name for its row.
namespace broken_fragments {

inline QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

// Where the top box of a type begins; -1 when there is none.
inline qsizetype topBoxAt(const QByteArray& segment, const QByteArray& type)
{
    for (qsizetype at = 0; at + 8 <= segment.size();) {
        if (segment.mid(at + 4, 4) == type)
            return at;
        at += qMax<qsizetype>(8, qsizetype(segment.mid(at, 4).toHex().toUInt(nullptr, 16)));
    }
    return -1;
}

inline QList<QPair<const char*, QByteArray>> of(const QByteArray& good)
{
    const qsizetype moofAt = topBoxAt(good, "moof");
    const qsizetype mdatAt = topBoxAt(good, "mdat");
    if (moofAt < 0 || mdatAt < moofAt)
        return {};
    QList<QPair<const char*, QByteArray>> rows;
    QByteArray hugeMoof = good;
    hugeMoof.replace(moofAt, 4, bigEndian(0xFFFFFFF0, 4));
    rows.append({ "moof of 0xFFFFFFF0 bytes", hugeMoof });
    rows.append({ "mdat with a huge largesize",
        good.left(mdatAt) + bigEndian(1, 4) + "mdat" + bigEndian(1ull << 62, 8) + good.mid(mdatAt + 8) });
    QByteArray lying = good;
    lying.replace(good.indexOf("trun", moofAt) + 8, 4, bigEndian(1000000, 4));
    rows.append({ "trun counting more samples than it holds", lying });
    QByteArray nested = bigEndian(8, 4) + "free";
    for (int i = 0; i < 10000; ++i)
        nested = bigEndian(nested.size() + 8, 4) + "traf" + nested;
    const QByteArray moof = good.mid(moofAt, mdatAt - moofAt) + nested;
    rows.append({ "boxes 10,000 deep",
        good.left(moofAt) + bigEndian(moof.size(), 4) + moof.mid(4) + good.mid(mdatAt) });
    QByteArray zero = good;
    zero.replace(mdatAt, 4, bigEndian(0, 4));
    rows.append({ "mdat of size 0", zero });
    return rows;
}

// A table's column "broken" and a row for each way, from a sound segment.
inline void addRows(const QByteArray& good)
{
    QTest::addColumn<QByteArray>("broken");
    const auto rows = of(good);
    QVERIFY(rows.size() == 5);
    for (const auto& [name, segment] : rows)
        QTest::newRow(name) << segment;
}

} // namespace broken_fragments

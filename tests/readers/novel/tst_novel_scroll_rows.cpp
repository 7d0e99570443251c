/*
 * Tests VZNovelScrollRows, the list of chapter rows a scrolling novel reader keeps, by driving it
 * with scripted pulls. Each case checks which chapter each pull asks for, which rows remain, and
 * the indexes of the first and last rows. A down pull asks for the chapter before the first row
 * and an up pull for the one after the last; every pull that returns a chapter is answered by
 * adding a row for it. Two further cases check that a relayout keeps a single chapter and how
 * VZPageTableModel::make joins a row's name and body.
 */
#include "readers/novel/VZPageTableModel.h"

#include <QTest>

namespace {

VZPageTableModel row(int chapter)
{
    return VZPageTableModel::make(
        QStringLiteral("第%1章").arg(chapter), QStringLiteral("正文"), 20, 10, Qt::black);
}

QStringList names(const VZNovelScrollRows& rows)
{
    QStringList out;
    for (const auto& r : rows.rows())
        out << r.name;
    return out;
}

}

class tst_novel_scroll_rows : public QObject {
    Q_OBJECT
private slots:
    void pulls_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("pulls"); // d = down, u = up
        QTest::addColumn<int>("chapterCount");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("loads"); // −1: nothing to load

        // Trace: from chapter 4, two down pulls ask for 3 and 2, and three up pulls ask for 5, 6
        // and 7. With three rows kept, chapters 2, 3 and 4 leave in turn, so 5 to 7 remain.
        QTest::newRow("down twice, up three times from chapter 4")
            << 4 << "dduuu" << 20 << QStringList { "第5章", "第6章", "第7章" }
            << QList<int> { 3, 2, 5, 6, 7 };
        QTest::newRow("down at chapter 0 loads nothing")
            << 0 << "d" << 5 << QStringList { "第0章" } << QList<int> { -1 };
        QTest::newRow("up at the last chapter loads nothing")
            << 4 << "u" << 5 << QStringList { "第4章" } << QList<int> { -1 };
        QTest::newRow("a long read keeps a bounded window")
            << 0 << "uuuuuuuuuu" << 30 << QStringList { "第8章", "第9章", "第10章" }
            << QList<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // Going the other way, rows leave from the bottom. From chapter 10, nine down pulls leave
        // only the three lowest chapters.
        QTest::newRow("reading backwards drops from the bottom")
            << 10 << "ddddddddd" << 30 << QStringList { "第1章", "第2章", "第3章" }
            << QList<int> { 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    }

    void pulls()
    {
        QFETCH(int, start);
        QFETCH(QString, pulls);
        QFETCH(int, chapterCount);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, loads);
        VZNovelScrollRows model;
        model.reset(start);
        model.add(row(start), false);
        QList<int> asked;
        // A pull that returns -1 adds nothing. The flag passed to add tells the model which
        // direction the row came from.
        for (QChar p : pulls) {
            const bool down = p == u'd';
            const int chapter = down ? model.pullDown() : model.pullUp(chapterCount);
            asked << chapter;
            if (chapter >= 0)
                model.add(row(chapter), down);
        }
        QCOMPARE(asked, loads);
        QCOMPARE(names(model), rows);
        // mid strips the leading 第 and trailing 章, so "第10章" gives 10. The before and after
        // indexes are compared with the first and last kept rows.
        QCOMPARE(model.lookBookBeforeIndex(), rows.first().mid(1, rows.first().size() - 2).toInt());
        QCOMPARE(model.lookBookAfterIndex(), rows.last().mid(1, rows.last().size() - 2).toInt());
    }

    void relayoutKeepsTheLastChapterOnly()
    {
        VZNovelScrollRows model;
        model.reset(4);
        model.add(row(4), false);
        model.add(row(5), false);
        // keepOnly takes the row to keep and its chapter index, and both lookBook indexes then
        // report that index.
        model.keepOnly(row(5), 5);
        QCOMPARE(names(model), QStringList { "第5章" });
        QCOMPARE(model.lookBookBeforeIndex(), 5);
        QCOMPARE(model.lookBookAfterIndex(), 5);
    }

    void rowStartsWithItsNameLarger()
    {
        const auto r = VZPageTableModel::make("第一章", "正文\n第二段", 20, 10, Qt::black);
        QCOMPARE(r.bodyAttribute.text, QString("第一章\n正文\n第二段"));
        // headLength counts the name's three characters. The name part uses a larger font than the
        // body: 25 pixels against 20 for a size of 20.
        QCOMPARE(r.bodyAttribute.headLength, 3);
        QCOMPARE(r.bodyAttribute.font(true).pixelSize(), 25);
        QCOMPARE(r.bodyAttribute.font(false).pixelSize(), 20);
    }
};

QTEST_MAIN(tst_novel_scroll_rows)
#include "tst_novel_scroll_rows.moc"

/*
 * Tests how VZPageReadModel cuts chapter text into pages and how VZTextFlow lays styled text into
 * lines and blocks. setPageBound(frame) fills pageArray with each page's start offset,
 * getContentAtt(k) returns page k's styled text, and paginate recomputes offsets from styled text
 * on any thread. The cases check that pages cover the text once and in order, that long paragraphs
 * laid out a window at a time break as one QTextLayout would, and that drawn blocks match the
 * whole text's lines. Further cases check how font size, clamping and spacing change the page
 * count.
 */
#include "readers/novel/VZPageReadModel.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTextLayout>

#include <thread>

namespace {

const QSizeF kFrame(350, 690); // the phone's reader text frame

// Paragraphs are joined by '\n' and each starts with two full-width spaces. Each then holds
// perParagraph characters cycled from words, shifted by 7 per paragraph so that neighbouring
// paragraphs differ.
QString chineseText(int paragraphs, int perParagraph)
{
    static const QString words
        = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜");
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        if (p)
            text += QLatin1Char('\n');
        text += QStringLiteral("　　");
        for (int i = 0; i < perParagraph; ++i)
            text += words.at((p * 7 + i) % words.size());
    }
    return text;
}

// The model is returned by value, so setPageBound later runs on the caller's copy.
VZPageReadModel model(const QString& text, int font, int spacing)
{
    VZPageReadModel m;
    m.tmpContentStr = text;
    m.fontNum = font;
    m.lineSpaceNum = spacing;
    return m;
}

}

class tst_novel_pagination : public QObject {
    Q_OBJECT
private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("font");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<int>("expectedPages"); // -1: more than one, not counted

        QTest::newRow("null text is one empty page") << QString() << 20 << kFrame << 1;
        QTest::newRow("empty text is one empty page") << QString("") << 20 << kFrame << 1;
        QTest::newRow("text that fits is one page") << QString("第一章\n短短一段。") << 20 << kFrame << 1;
        // A 30-high frame holds one line, and the trailing break must not start a second page.
        QTest::newRow("trailing line break adds no page") << QString("一行\n") << 20 << QSizeF(350, 30) << 1;
        QTest::newRow("long chapter") << chineseText(120, 90) << 20 << kFrame << -1;
        QTest::newRow("blank lines take room") << QString(200, QLatin1Char('\n')) << 20 << kFrame << -1;
        QTest::newRow("one unbroken paragraph") << chineseText(1, 5000) << 20 << kFrame << -1;
        QTest::newRow("font larger than the frame still advances")
            << QString("天地玄黄宇宙") << 60 << QSizeF(30, 10) << 6;
        QTest::newRow("latin words wrap") << QString("word ").repeated(3000) << 20 << kFrame << -1;
        QTest::newRow("long run with no break point")
            << QString("abcdefghijklmnopqrstuvwxyz0123456789").repeated(3000) << 20 << kFrame << -1;
        // Word joiners take no room and forbid breaks: the run is cut at a character limit.
        QTest::newRow("zero-width run")
            << QString("天") + QString(5000, QChar(0x2060)) + QString("地") << 20 << kFrame << 1;
    }

    void pages()
    {
        QFETCH(QString, text);
        QFETCH(int, font);
        QFETCH(QSizeF, frame);
        QFETCH(int, expectedPages);

        VZPageReadModel m = model(text, font, 10);
        m.setPageBound(frame);
        const QList<int>& pages = m.pageArray();
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.first(), 0);
        if (expectedPages > 0)
            QCOMPARE(m.pageCount(), expectedPages);
        else
            QVERIFY(m.pageCount() > 1);

        QString joined;
        for (int k = 0; k < m.pageCount(); ++k) {
            if (k > 0)
                QVERIFY2(pages.at(k) > pages.at(k - 1), "offsets ascend and every page holds a character");
            const auto page = m.getContentAtt(k);
            QVERIFY(page.has_value());
            joined += page->text;
            // A page laid out alone is one page again: what is drawn is what was cut.
            if (m.pageCount() > 1 && frame.height() > 100)
                QCOMPARE(VZPageReadModel::paginate(*page, frame), QList<int> { 0 });
        }
        // Pages of a null text join to an empty string, so the comparison uses "" for that case.
        QCOMPARE(joined, text.isNull() ? QString("") : text);
        // Indexes outside 0..pageCount-1 return no value.
        QVERIFY(!m.getContentAtt(-1).has_value());
        QVERIFY(!m.getContentAtt(m.pageCount()).has_value());
    }

    // Long paragraphs are laid out a piece at a time: their lines must be those one layout of the
    // whole paragraph gives.
    void longParagraphBreaksAsOneLayout_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<qreal>("width");
        const QString run = QString("0123456789abcdefghij").repeated(150);
        QTest::newRow("latin words") << QString("lorem ipsum dolor, sit amet; ").repeated(200) << 350.0;
        QTest::newRow("chinese") << chineseText(1, 6000) << 350.0;
        QTest::newRow("run between words")
            << QString("word ").repeated(300) + run + QString(" tail").repeated(300) << 350.0;
        QTest::newRow("words longer than a line") << QString(run.left(130) + " ").repeated(40) << 350.0;
        QTest::newRow("arabic words") << QString("مرحبا بالعالم ").repeated(300) << 350.0;
        QTest::newRow("wide tablet line") << QString("word word, ").repeated(800) << 780.0;
    }

    void longParagraphBreaksAsOneLayout()
    {
        QFETCH(QString, paragraph);
        QFETCH(qreal, width);
        // Each paragraph spans more than four windows, so the windowed layout must cross several
        // window boundaries.
        QVERIFY(paragraph.size() > 4 * VZTextFlow::kWindowChars);
        VZAttributedText text;
        text.text = paragraph;
        QList<int> walked;
        VZTextFlow::walkLines(text, width, [&](const VZTextFlow::Line& l) {
            walked << l.start;
            return true;
        });

        QTextOption option;
        // The reference is a single QTextLayout of the whole paragraph, using the same width for
        // every line, word-or-anywhere wrapping and design metrics.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        QTextLayout whole(paragraph, text.font());
        whole.setTextOption(option);
        QList<int> expected;
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(width);
            expected << line.textStart();
        }
        whole.endLayout();
        QCOMPARE(walked, expected);
    }

    // A tall row draws only the blocks in sight, each laid out alone: together they must hold
    // every character once and draw the lines and heights of the whole text.
    void blocksDrawTheLinesTheyWereCutWith_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("headLength");
        QTest::newRow("chapter with its name") << QString("第一章 开始\n") + chineseText(80, 120) << 6;
        QTest::newRow("blank lines") << QString("一\n\n\n").repeated(900) << 0;
        QTest::newRow("run with no break point") << QString("abcdefghij").repeated(2000) << 0;
    }

    void blocksDrawTheLinesTheyWereCutWith()
    {
        QFETCH(QString, text);
        QFETCH(int, headLength);
        VZAttributedText styled;
        styled.text = text;
        styled.headLength = headLength;
        // Lays t out 360 wide and records each line's start, shifted by offset, with its advance.
        // That lets one block's lines be compared with those of the whole text.
        const auto lineStarts = [](const VZAttributedText& t, int offset) {
            QList<QPair<int, qreal>> lines;
            VZTextFlow::walkLines(t, 360, [&](const VZTextFlow::Line& l) {
                lines.append({ offset + l.start, l.advance });
                return true;
            });
            return lines;
        };
        qreal height = 0;
        const QList<VZTextFlow::Block> blocks = VZTextFlow::blocks(styled, 360, &height);
        QVERIFY(blocks.size() > 3);
        QCOMPARE(blocks.first().start, 0);
        QCOMPARE(blocks.last().end, int(text.size()));
        QList<QPair<int, qreal>> drawn;
        for (int i = 0; i < blocks.size(); ++i) {
            const VZTextFlow::Block& b = blocks.at(i);
            if (i > 0) {
                // Blocks must follow each other with no gap or overlap, both in text offsets and
                // in height.
                QCOMPARE(b.start, blocks.at(i - 1).end);
                QCOMPARE(b.top, blocks.at(i - 1).bottom);
            }
            const auto lines = lineStarts(styled.mid(b.start, b.end), b.start);
            qreal advance = 0;
            for (const auto& line : lines)
                advance += line.second;
            // A block's height must equal the summed advances of the lines it draws.
            QCOMPARE(advance, b.bottom - b.top);
            drawn += lines;
        }
        QCOMPARE(drawn, lineStarts(styled, 0));
        // The reported total height reaches past the top of the last block.
        QVERIFY(height > blocks.last().top);
    }

    void largerFontNeverFewerPages()
    {
        const QString text = chineseText(60, 80);
        int previous = 0;
        // Sizes rise, so the page count must never drop from one size to the next.
        for (int font : { 10, 14, 18, 20, 21, 26, 33, 45, 60 }) {
            VZPageReadModel m = model(text, font, 10);
            m.setPageBound(kFrame);
            QVERIFY2(m.pageCount() >= previous, qPrintable(QString("font %1").arg(font)));
            previous = m.pageCount();
        }
    }

    void fontIsClamped_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("laidOutAs");
        // Stored sizes are laid out within 10..60: zero, negative and 9 become 10, while 200
        // becomes 60.
        QTest::newRow("zero") << 0 << 10;
        QTest::newRow("negative") << -5 << 10;
        QTest::newRow("below the least") << 9 << 10;
        QTest::newRow("inside") << 33 << 33;
        QTest::newRow("above the most") << 200 << 60;
    }

    void fontIsClamped()
    {
        QFETCH(int, stored);
        QFETCH(int, laidOutAs);
        const QString text = chineseText(20, 60);
        VZPageReadModel asked = model(text, stored, 10);
        VZPageReadModel clamped = model(text, laidOutAs, 10);
        asked.setPageBound(kFrame);
        clamped.setPageBound(kFrame);
        // The styled text reports the clamped size, and the page offsets equal those from asking
        // for that size directly.
        QCOMPARE(asked.attributedString().fontNum, laidOutAs);
        QCOMPARE(asked.pageArray(), clamped.pageArray());
    }

    void spacingGivesMorePages()
    {
        const QString text = chineseText(60, 80);
        VZPageReadModel tight = model(text, 20, 5);
        VZPageReadModel loose = model(text, 20, 20);
        tight.setPageBound(kFrame);
        loose.setPageBound(kFrame);
        // Spacing 20 must give more pages than spacing 5 for the same text.
        QVERIFY(loose.pageCount() > tight.pageCount());
    }

    void sameOffsetsOnAWorkerThread()
    {
        const QString text = chineseText(200, 120);
        VZPageReadModel m = model(text, 21, 10);
        m.setPageBound(kFrame);
        QList<int> worker;
        // The styled text is copied before the thread starts, so the worker reads only its own
        // copy.
        const VZAttributedText styled = m.styledText();
        std::thread t([&] { worker = VZPageReadModel::paginate(styled, kFrame); });
        t.join();
        QCOMPARE(worker, m.pageArray());
    }

    void headIsLargerAndSpacedFurther()
    {
        VZAttributedText row;
        row.text = QStringLiteral("第一章\n正文");
        row.fontNum = 20;
        row.lineSpaceNum = 10;
        VZAttributedText plain = row;
        // headLength 3 marks the first three characters as the chapter name, while plain, copied
        // above, has none.
        row.headLength = 3;
        QList<qreal> heights;
        VZTextFlow::walkLines(row, 300, [&](const VZTextFlow::Line& l) {
            // Each line adds its height and its gap (advance minus height), so two lines give four
            // entries.
            heights << l.height << l.advance - l.height;
            return true;
        });
        QCOMPARE(heights.size(), 4);
        QVERIFY(heights[0] > heights[2]); // name line is taller
        QCOMPARE(heights[1], 25.0); // spacing + 15 after the name
        QCOMPARE(heights[3], 10.0);
        QVERIFY(VZTextFlow::height(row, 300) > VZTextFlow::height(plain, 300));
    }
};

QTEST_MAIN(tst_novel_pagination)
#include "tst_novel_pagination.moc"

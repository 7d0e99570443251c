/*
 * Tests VZNovelWebText::extract, which takes a fetched page held in a QVariant and a content
 * parser's rule and cut marks, and returns the chapter text. The table covers how lines are formed
 * from br tags, closing paragraphs, source line breaks and runs of breaks. It also covers how the
 * cut marks narrow the page before the rule matches, entity decoding and tag removal. The last
 * rows separate an empty result from a null one.
 */
#include "readers/novel/VZNovelWebText.h"
#include "records/VZContentParser.h"

#include <QTest>

class tst_novel_web_text : public QObject {
    Q_OBJECT
private slots:
    void extract_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("cutBegin");
        QTest::addColumn<QString>("cutEnd");
        QTest::addColumn<QString>("text"); // null: nothing to deliver

        const QString content = "//div[@id='c']";
        QTest::newRow("br forms split lines")
            << QVariant("<div id='c'>一<br/>二<br />三<br>四</div>") << content << ""
            << ""
            << "一\n二\n三\n四";
        // Each closing paragraph tag ends a line, which is why the expected text keeps a trailing
        // newline.
        QTest::newRow("closed paragraphs split lines")
            << QVariant("<div id='c'><p>甲</p><p>乙</p></div>") << content << ""
            << ""
            << "甲\n乙\n";
        QTest::newRow("a source line break survives the parse")
            << QVariant("<div id='c'>上句\r\n下句</div>") << content << ""
            << ""
            << "上句\n下句";
        // Ten breaks collapse to a single newline and eleven give two, so the count at which a
        // second newline appears lies between ten and eleven.
        QTest::newRow("two to ten breaks become one")
            << QVariant("<div id='c'>a" + QString("<br>").repeated(10) + "b</div>") << content << ""
            << ""
            << "a\nb";
        QTest::newRow("eleven breaks become two")
            << QVariant("<div id='c'>a" + QString("<br>").repeated(11) + "b</div>") << content << ""
            << ""
            << "a\n\nb";
        // Both divs match the rule, but only the one between BEGIN and END reaches the text.
        QTest::newRow("cut between marks")
            << QVariant("<div id='c'>广告</div>BEGIN<div id='c'>正文</div>END") << content << "BEGIN"
            << "END"
            << "正文";
        // A begin mark that is absent from the page cuts nothing on its side. An empty end mark
        // cuts nothing at all.
        QTest::newRow("a missing mark leaves that side")
            << QVariant("<div id='c'>正文</div>") << content << "不在"
            << ""
            << "正文";
        QTest::newRow("entities decoded, tags dropped")
            << QVariant("<div id='c'>甲&amp;乙 <i>x</i>&quot;</div>") << content << ""
            << ""
            << "甲&乙 x\"";
        // A rule that matches nothing still yields an empty, non-null string. The rows below pass
        // a result that is not a string, and for those extract must return null.
        QTest::newRow("rule finds nothing: empty text") << QVariant("<p>x</p>") << content << ""
                                                        << ""
                                                        << "";
        QTest::newRow("no result") << QVariant() << content << ""
                                   << "" << QString();
        QTest::newRow("a number is no text") << QVariant(42) << content << ""
                                             << "" << QString();
        QTest::newRow("a list is no text") << QVariant(QVariantList { "a" }) << content << ""
                                           << "" << QString();
    }

    void extract()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, rule);
        QFETCH(QString, cutBegin);
        QFETCH(QString, cutEnd);
        QFETCH(QString, text);
        VZContentParser parser;
        parser.vzContent = rule;
        parser.vzdataCut_Begin = cutBegin;
        parser.vzdataCut_End = cutEnd;
        const QString got = VZNovelWebText::extract(result, parser);
        // QCOMPARE treats a null and an empty QString as equal, so nullness is compared on its own
        // first.
        QCOMPARE(got.isNull(), text.isNull());
        QCOMPARE(got, text);
    }
};

QTEST_MAIN(tst_novel_web_text)
#include "tst_novel_web_text.moc"

/*
 * Checks VZTemplate::fill: every occurrence of a placeholder is replaced, text coming from a value
 * is not searched again, and where several placeholders match, the longest wins. A null template
 * gives a null result, while none of the rows does.
 */
#include "engine/VZTemplate.h"

#include <QTest>

class tst_template : public QObject {
    Q_OBJECT
private slots:
    void fill_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QStringList>("pairs"); // placeholder, value, placeholder, value...
        QTest::addColumn<QString>("filled");
        QTest::newRow("every occurrence") << "/list/@-@.html" << QStringList { "@", "3" } << "/list/3-3.html";
        QTest::newRow("keyword holding the page placeholder")
            << "/s?q=@&p=#" << QStringList { "@", "C#", "#", "2" } << "/s?q=C#&p=2";
        QTest::newRow("value holding its own placeholder")
            << "/a/@/$" << QStringList { "@", "x@y$", "$", "2024-01-02" } << "/a/x@y$/2024-01-02";
        // At position 0, %@ beats @ and gives v; then the lone @ gives w.
        QTest::newRow("longest placeholder wins") << "%@/@" << QStringList { "@", "w", "%@", "v" } << "v/w";
        QTest::newRow("no placeholder") << "/plain" << QStringList { "@", "1" } << "/plain";
        QTest::newRow("empty template") << "" << QStringList { "@", "1" } << "";
        // A null value simply removes the placeholder.
        QTest::newRow("null value") << "a@b" << QStringList { "@", QString() } << "ab";
    }
    void fill()
    {
        QFETCH(QString, tmpl);
        QFETCH(QStringList, pairs);
        QFETCH(QString, filled);
        VZTemplate::Values values;
        // Reads placeholder and value two at a time; an odd last item is skipped.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            values.append({ pairs[i], pairs[i + 1] });
        const QString result = VZTemplate::fill(tmpl, values);
        QVERIFY(!result.isNull());
        QCOMPARE(result, filled);
    }

    void nullTemplateGivesNull() { QVERIFY(VZTemplate::fill(QString(), "@", "1").isNull()); }
};

QTEST_GUILESS_MAIN(tst_template)
#include "tst_template.moc"

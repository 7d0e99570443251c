/*
 * Table tests for VZContentFinish's text steps that tidy an extracted address: stripping
 * characters and entity remains, prefixing, suffixing, key replacement and cutting, plus
 * VZRuleEvaluator::integerValue. Each step is a free function checked on its own through QtTest
 * data rows, with no network or files involved.
 */
#include "engine/VZContentFinish.h"
#include "engine/VZRuleEvaluator.h"

#include <QTest>

using namespace VZContentFinish;

class tst_content_finishing : public QObject {
    Q_OBJECT
private slots:
    void characters_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("entity");
        // A piece of a JSON list: removeCharacters drops the backslashes, quotes and brackets,
        // while removeEntityRemainder leaves it unchanged.
        QTest::newRow("json list piece") << R"(["http:\/\/a.example\/1.jpg")"
                                         << "http://a.example/1.jpg"
                                         << R"(["http:\/\/a.example\/1.jpg")";
        // Only removeEntityRemainder turns "&amp;" into "&".
        QTest::newRow("encoded ampersand") << "a.jpg?x=1&amp;y=2"
                                           << "a.jpg?x=1&amp;y=2"
                                           << "a.jpg?x=1&y=2";
        QTest::newRow("nothing to do") << "plain"
                                       << "plain"
                                       << "plain";
    }
    void characters()
    {
        QFETCH(QString, input);
        QFETCH(QString, removed);
        QFETCH(QString, entity);
        QCOMPARE(removeCharacters(input), removed);
        QCOMPARE(removeEntityRemainder(input), entity);
        // On every row, removeCharacters must equal removing backslashes first and then quotes and
        // brackets.
        QCOMPARE(removeQuotesAndBrackets(removeBackslashes(input)), removeCharacters(input));
    }

    void prefix_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("numberForm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain prefix") << "a.jpg"
                                      << "http://h/" << false << "http://h/a.jpg";
        QTest::newRow("absolute address untouched") << "http://x/a.jpg"
                                                    << "http://h/" << false << "http://x/a.jpg";
        QTest::newRow("https untouched") << "https://x/a.jpg"
                                         << "http://h/" << false << "https://x/a.jpg";
        QTest::newRow("no prefix") << "a.jpg"
                                   << "" << false << "a.jpg";
        // An empty address still gets the prefix, yielding the prefix alone.
        QTest::newRow("empty address gets prefix alone") << ""
                                                         << "P/" << false << "P/";
        // Text after "&&" in the prefix is a rule: the evaluator turns "R" into "7", so "H&&R"
        // with "a.jpg" gives "H7a.jpg".
        QTest::newRow("rule value") << "a.jpg"
                                    << "H&&R" << false << "H7a.jpg";
        // With numberForm the rule value is padded to two digits, "7" to "07", and an empty value
        // becomes "00".
        QTest::newRow("rule value as two digits") << "a.jpg"
                                                  << "H&&R" << true << "H07a.jpg";
        QTest::newRow("rule with nothing as number") << "a.jpg"
                                                     << "H&&none" << true << "H00a.jpg";
        // Only lowercase "http" counts as a scheme, so "HTTP/a" is prefixed.
        QTest::newRow("scheme letters are case-sensitive") << "HTTP/a"
                                                           << "P/" << false << "P/HTTP/a";
    }
    void prefix()
    {
        QFETCH(QString, address);
        QFETCH(QString, prefix);
        QFETCH(bool, numberForm);
        QFETCH(QString, expected);
        // The evaluator answers "7" for the rule "R" and an empty string for any other rule.
        const RuleValue evaluate
            = [](const QString& rule) { return rule == u"R" ? QStringLiteral("7") : QString(); };
        QCOMPARE(applyPrefix(address, prefix, evaluate, numberForm), expected);
    }

    void suffixAndReplacements()
    {
        QCOMPARE(applySuffix("a", ".jpg"), QStringLiteral("a.jpg"));
        QCOMPARE(applySuffix("a", QString()), QStringLiteral("a"));
        // Every occurrence of a key is replaced, here twice.
        QCOMPARE(applyReplacements("http://a/b?http:", { { "http:", "https:" } }),
            QStringLiteral("https://a/b?https:"));
        // Keys work one after another, each on the result of the one before.
        QCOMPARE(applyReplacements("abc", { { "a", "b" }, { "b", "c" } }), QStringLiteral("ccc"));
        // An empty key changes nothing.
        QCOMPARE(applyReplacements("abc", { { "", "x" } }), QStringLiteral("abc"));
    }

    void cut_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cutStr");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("expected");
        // The address is split at cutStr and the piece at index is kept: "x|y|z" cut at "|" with
        // index 1 gives "y".
        QTest::newRow("drop query") << "http://a/1.jpg?t=9"
                                    << "?" << qint64(0) << "http://a/1.jpg";
        QTest::newRow("second piece") << "x|y|z"
                                      << "|" << qint64(1) << "y";
        // An index outside the pieces, a negative one, or a cut text of "null", "(null)" or empty
        // leaves the address as it was.
        QTest::newRow("index past pieces") << "x?y"
                                           << "?" << qint64(5) << "x?y";
        QTest::newRow("negative index") << "x?y"
                                        << "?" << qint64(-1) << "x?y";
        QTest::newRow("cut text null") << "x?y"
                                       << "null" << qint64(0) << "x?y";
        QTest::newRow("cut text (null)") << "x?y"
                                         << "(null)" << qint64(0) << "x?y";
        QTest::newRow("no cut text") << "x?y"
                                     << "" << qint64(0) << "x?y";
        // An address of "null" is passed through unchanged.
        QTest::newRow("address null") << "null"
                                      << "u" << qint64(0) << "null";
        QTest::newRow("separator absent") << "abc"
                                          << "?" << qint64(0) << "abc";
        // A leading separator makes piece 0 empty, and that empty piece is returned.
        QTest::newRow("leading separator") << "?abc"
                                           << "?" << qint64(0) << "";
    }
    void cut()
    {
        QFETCH(QString, address);
        QFETCH(QString, cutStr);
        QFETCH(qint64, index);
        QFETCH(QString, expected);
        QCOMPARE(applyCut(address, cutStr, index), expected);
    }

    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        // integerValue skips leading spaces, takes a sign and stops at the first non-digit, so "
        // -7px" gives -7; text with no digits gives 0.
        QTest::newRow("digits") << "42" << qint64(42);
        QTest::newRow("spaces and sign") << "  -7px" << qint64(-7);
        QTest::newRow("plus") << "+3" << qint64(3);
        QTest::newRow("none") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // Digits beyond qint64's range saturate at its maximum instead of wrapping.
        QTest::newRow("huge saturates") << "999999999999999999999999" << std::numeric_limits<qint64>::max();
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(VZRuleEvaluator::integerValue(text), value);
    }
};

QTEST_GUILESS_MAIN(tst_content_finishing)
#include "tst_content_finishing.moc"

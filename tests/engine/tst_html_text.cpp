/*
 * Table-driven checks of VZHTMLText's three static string helpers. Each plainText_data row feeds
 * one HTML input through both plain-text converters: the first turns line breaks into single
 * spaces, while the second keeps line feeds. entities_data drives the entity decoder on its own.
 * The rows pin down edge cases such as unclosed tags and comments, script bodies, entities decoded
 * only once and only after tags are stripped, and malformed references left as written.
 * nullStaysNull requires a null input to give a null result, not an empty one.
 */
#include "engine/VZHTMLText.h"

#include <QTest>

class tst_html_text : public QObject {
    Q_OBJECT
private slots:
    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("keepingLines");
        // An opening tag is removed with nothing in its place, so <br> joins the words around it
        // rather than separating them.
        QTest::newRow("opening tag joins words") << "two<br>words"
                                                 << "twowords"
                                                 << "twowords";
        // The space left by a closing tag is not trimmed like ordinary white space, so it survives
        // at the end and gives "one two ".
        QTest::newRow("closing block tags become a space, also at the end") << "<p>one</p><p>two</p>"
                                                                            << "one two "
                                                                            << "one two ";
        // Inline closers vanish without a space whatever their case, as the upper-case </EM>
        // shows.
        QTest::newRow("closing inline tags vanish") << "<span>a</span>b</EM>c"
                                                    << "abc"
                                                    << "abc";
        // A tag name containing a digit still counts as a block closer and leaves a space.
        QTest::newRow("closing tag with digits") << "<h1>T</h1>x"
                                                 << "T x"
                                                 << "T x";
        // A closer with no name at all still leaves a space.
        QTest::newRow("closing tag without a name") << "a</>b"
                                                    << "a b"
                                                    << "a b";
        // A closing tag with no ">" is dropped together with everything after it.
        QTest::newRow("unfinished closing tag at the end") << "a</p"
                                                           << "a"
                                                           << "a";
        // A closer at the very start leaves no leading space.
        QTest::newRow("no space at the start") << "</p>a"
                                               << "a"
                                               << "a";
        QTest::newRow("white space collapsed and trimmed") << "  a \t\r b  "
                                                           << "a b"
                                                           << "a b";
        // Only the second converter keeps line feeds, including doubled and trailing ones; the
        // first turns them into spaces and trims.
        QTest::newRow("line feeds") << "a\n\nb\n"
                                    << "a b"
                                    << "a\n\nb\n";
        QTest::newRow("tab between spaces") << "a \t b"
                                            << "a b"
                                            << "a b";
        // The "\r" is treated like other white space and becomes a space, while the "\n" after it
        // is kept, giving "a \nb".
        QTest::newRow("carriage return before line feed") << "a\r\nb"
                                                          << "a b"
                                                          << "a \nb";
        // U+2028 and U+0085 count as plain white space in both converters and are never kept as
        // line breaks.
        QTest::newRow("other separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x85) + "c"
                                          << "a b c"
                                          << "a b c";
        // A comment is removed whole, including any tags inside it, with no space left behind.
        QTest::newRow("comment") << "a<!-- <p>x</p> -->b"
                                 << "ab"
                                 << "ab";
        // An unterminated comment swallows the rest of the input.
        QTest::newRow("unterminated comment") << "a<!-- x"
                                              << "a"
                                              << "a";
        // The "<" inside the script is not read as a tag; the script element and its whole body
        // are dropped.
        QTest::newRow("script with content") << "a<script>if (a<b) x();</script>b"
                                             << "ab"
                                             << "ab";
        // Entities are decoded after tag stripping and only once, so "&lt;b&gt;" becomes a literal
        // "<b>" that stays, and "&amp;amp;" becomes "&amp;".
        QTest::newRow("entities decoded after tags") << "<b>&lt;b&gt;</b> &amp;amp;"
                                                     << "<b> &amp;"
                                                     << "<b> &amp;";
        // A lone "<" opens a tag that never closes, so " b" is dropped while the space before it
        // remains.
        QTest::newRow("lone <") << "a < b"
                                << "a "
                                << "a ";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QFETCH(QString, keepingLines);
        // Every row checks both converters on the same input.
        QCOMPARE(VZHTMLText::stringByConvertingHTMLToPlainText(html), plain);
        QCOMPARE(VZHTMLText::VZStringByHTMLToPslainTextNoReplaceHuanhang(html), keepingLines);
    }

    void entities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("once only") << "&amp;amp;"
                                   << "&amp;";
        // Decimal, lower-case x and upper-case X hex, and leading zeros are all accepted:
        // "&#00000065;" gives "A".
        QTest::newRow("numeric") << "&#20013;&#x6587;&#X4E2D;&#00000065;"
                                 << "中文中A";
        // A code point above U+FFFF must come out as one character built from a surrogate pair,
        // matching QString::fromUcs4.
        QTest::newRow("astral") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
        // &nbsp; decodes to U+00A0, not to an ordinary space.
        QTest::newRow("named") << "&lt;&gt;&quot;&eacute;&nbsp;&hellip;"
                               << QString("<>\"é") + QChar(0xA0) + QChar(0x2026);
        // Entity names are case-sensitive: "&Eacute;" is known and decodes, while "&AMP;" is left
        // as written.
        QTest::newRow("case matters") << "&Eacute;&AMP;"
                                      << "É&AMP;";
        // An unknown name, a missing semicolon, bad hex digits, zero, a lone surrogate, an empty
        // numeric reference and a bare "&" all come through unchanged.
        QTest::newRow("left as written") << "&bogus; &amp &#xZZ; &#0; &#xD800; &#; a & b"
                                         << "&bogus; &amp &#xZZ; &#0; &#xD800; &#; a & b";
        // A bare "&" directly before a reference stays as it is, and the reference after it still
        // decodes.
        QTest::newRow("ampersand before a reference") << "&&lt;"
                                                      << "&<";
    }
    void entities()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(VZHTMLText::stringByDecodingHTMLEntities(text), decoded);
    }

    void nullStaysNull() { QVERIFY(VZHTMLText::stringByConvertingHTMLToPlainText(QString()).isNull()); }
};

QTEST_GUILESS_MAIN(tst_html_text)
#include "tst_html_text.moc"

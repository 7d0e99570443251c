/*
 * Checks VZCommon's text helpers with data-driven Qt Test cases. The helpers cover decoding
 * response bytes into a QString, repairing bad UTF-8 bytes, cutting text between two markers,
 * trimming titles, dropping advert chapter names, undoing backslash escapes and formatting times.
 * Each `_data` slot builds a table whose rows its paired slot fetches by column name, so both must
 * name the columns alike. The decoding rows fix the order of the chain: UTF-8 is tried before
 * GB18030, and U+FFFD replaces whatever no step accepts.
 */
#include "data/VZCommon.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// QTest runs the private slots one by one on a single object; no slot reads state left by another.
class tst_answer_text : public QObject {
    Q_OBJECT
private slots:
    void gb18030PageDecodesToChinese()
    {
        // The fixture directory macro is a string literal, so it joins the file name at compile
        // time.
        QFile f(QStringLiteral(KESTRELLE_FIXTURES_DIR "/text/gb18030_page.html"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = VZCommon::VZ_Class_EncodeResponseObject(f.readAll());
        QVERIFY(text.contains(QStringLiteral("<title>第一章 开始</title>")));
        QVERIFY(text.contains(QStringLiteral("漫画更新了，快来看看吧！😀"))); // four-byte form included
        // U+FFFD is what any failed step of the decoding chain would leave behind, so its absence
        // shows the whole page was taken by one encoding.
        QVERIFY(!text.contains(QChar(0xFFFD)));
    }

    // Each row pairs raw response bytes with the exact QString the decoder must return for them.
    void decodingChain_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Also valid GB18030, but UTF-8 is tried first.
        QTest::newRow("utf-8 first") << QByteArray("\xE4\xB8\xAD\xE6\x96\x87") << QStringLiteral("中文");
        // A control byte is kept when the whole answer is valid UTF-8.
        QTest::newRow("control kept") << QByteArray("a\x07"
                                                    "b")
                                      << QStringLiteral("a\x07"
                                                        "b");
        // Only the invalid byte becomes U+FFFD; the ASCII letters around it survive.
        QTest::newRow("neither") << QByteArray("A\xFF"
                                               "B")
                                 << QStringLiteral("A\uFFFDB");
        // A single stray byte does not push a mostly UTF-8 page into GB18030: the page stays
        // UTF-8, and only that byte is replaced.
        QTest::newRow("stray byte in a utf-8 page") << QByteArray("<p>\xE7\xAC\xAC"
                                                                  "1\xE8\xAF\x9D\xFF</p>")
                                                    << QStringLiteral("<p>第1话\uFFFD</p>");
        // No partial decode is kept here: each of the three bytes gives its own U+FFFD.
        QTest::newRow("truncated gb18030")
            << QByteArray("\xB5\xDA\xD2") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        // Empty input gives empty text and takes no fallback step.
        QTest::newRow("empty") << QByteArray("") << QStringLiteral("");
        // A sequence cut off at the end is not valid UTF-8: the chain goes on.
        QTest::newRow("cut-off utf-8 that is gb18030") << QByteArray("\xE4\xB8") << QStringLiteral("涓");
        // Unlike the cut-off row above, a UTF-8 body with one lone lead byte at its end stays
        // UTF-8, and only the final byte becomes U+FFFD.
        QTest::newRow("utf-8 page ending in a lone lead byte")
            << QByteArray("<p>\xE4\xB8\xAD</p>\xE4") << QStringLiteral("<p>中</p>\uFFFD");
    }
    void decodingChain()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(VZCommon::VZ_Class_EncodeResponseObject(bytes), text);
    }

    // VZ_Class_UTF8Data works on bytes and returns bytes, replacing every byte it rejects with the
    // UTF-8 form of U+FFFD, one per rejected byte.
    void repair_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // This is the UTF-8 encoding of U+FFFD, three bytes long.
        const QByteArray r("\xEF\xBF\xBD");
        QTest::newRow("ascii and tab/lf/cr") << QByteArray("a \t\n\r~") << QByteArray("a \t\n\r~");
        // Unlike the decoder, which keeps a control byte, the repair replaces control bytes and
        // DEL; it keeps only tab, LF and CR.
        QTest::newRow("control and delete") << QByteArray("\x07\x7F") << r + r;
        QTest::newRow("two bytes") << QByteArray("\xC2\xA9") << QByteArray("\xC2\xA9");
        // A lead of C1 could only start an overlong form, so both bytes are rejected one by one.
        QTest::newRow("overlong lead") << QByteArray("\xC1\xA9") << r + r;
        QTest::newRow("three bytes") << QByteArray("\xE4\xB8\xAD") << QByteArray("\xE4\xB8\xAD");
        // After E0, a second byte below A0 would make an overlong form, so each of the three bytes
        // is replaced.
        QTest::newRow("E0 low second") << QByteArray("\xE0\x80\x80") << r + r + r;
        // ED followed by A0 or more encodes a UTF-16 surrogate, which UTF-8 may not carry.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r + r + r;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("F4 byte by byte") << QByteArray("\xF4\x80\x80\x80") << r + r + r + r;
        // A sequence cut off by the end of input loses each of its bytes separately: one byte of
        // ASCII plus two replacements.
        QTest::newRow("truncated at end") << QByteArray("a\xE4\xB8") << QByteArray("a") + r + r;
        // Only the bad lead byte is replaced; scanning starts again at the next byte, so "ab"
        // survives.
        QTest::newRow("lead then ascii") << QByteArray("\xE4"
                                                       "ab")
                                         << r + "ab";
    }
    void repair()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(VZCommon::VZ_Class_UTF8Data(in), out);
    }

    // The result is the text after the first begin marker and before the first end marker that
    // follows it; a missing marker leaves that side uncut.
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("result");
        const QString t = QStringLiteral("xxBEGINdataENDyyEND");
        QTest::newRow("both") << t << "BEGIN"
                              << "END"
                              << "data";
        QTest::newRow("end absent") << t << "BEGIN"
                                    << "NOPE"
                                    << "dataENDyyEND";
        QTest::newRow("begin absent") << t << "NOPE"
                                      << "END"
                                      << "xxBEGINdata";
        // A null begin and an empty end count as absent, so the whole text comes back.
        QTest::newRow("no markers") << t << QString() << QString("") << t;
        // An end marker before the begin marker is ignored; with no end after "BEGIN", everything
        // to the end ("y") is kept.
        QTest::newRow("end only before begin") << QStringLiteral("ENDxBEGINy") << "BEGIN"
                                               << "END"
                                               << "y";
        // Nothing follows the marker, so the result is empty but not null (checked below).
        QTest::newRow("begin at the very end") << QStringLiteral("abcBEGIN") << "BEGIN" << QString() << "";
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, result);
        const QString cut = VZCommon::VZ_Class_CutResponseStr(text, begin, end);
        QCOMPARE(cut, result);
        QVERIFY(!cut.isNull());
        // The byte variant must give the same QString when fed the UTF-8 form of the text.
        QCOMPARE(VZCommon::VZ_Class_CutVZ_Class_ResponseData(text.toUtf8(), begin, end), result);
    }

    // Null input gives a null result, so a caller can tell "nothing to cut" from an empty cut.
    void cutOfMissingOrInvalidInputIsNull()
    {
        QVERIFY(VZCommon::VZ_Class_CutResponseStr(QString(), "a", "b").isNull());
        QVERIFY(VZCommon::VZ_Class_CutVZ_Class_ResponseData(QByteArray(), "a", "b").isNull());
        // The byte variant returns null for invalid UTF-8 instead of putting U+FFFD in its place.
        QVERIFY(VZCommon::VZ_Class_CutVZ_Class_ResponseData(QByteArray("a\xFF"
                                                                       "b"),
            "a", "b")
                    .isNull());
    }

    // filterStr keeps what comes before the earliest separator it knows (brackets of several
    // widths, '|', '(' and '/').
    void titleFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::newRow("full-width bracket") << QStringLiteral("名字（完结）") << QStringLiteral("名字");
        QTest::newRow("plain") << QStringLiteral("名字") << QStringLiteral("名字");
        // The separator sits at index 0, so nothing precedes it and the result is empty.
        QTest::newRow("leading bracket") << QStringLiteral("[作者]名字") << QStringLiteral("");
        // '|' at index 1 comes before '(' at index 3, so the cut happens at 1, leaving "a".
        QTest::newRow("earliest wins") << QStringLiteral("a|b(c") << QStringLiteral("a");
        QTest::newRow("slash") << QStringLiteral("海贼王/航海王") << QStringLiteral("海贼王");
        QTest::newRow("lenticular") << QStringLiteral("名字【更新】") << QStringLiteral("名字");
    }
    void titleFilter()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(VZCommon::filterStr(name), result);
    }

    // isFilterChapterName returns false for advert or navigation entries; "keep" true means the
    // name stays in the chapter list.
    void chapterFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keep");
        QTest::newRow("app ad, any case") << QStringLiteral("点击下载APP看更多") << false;
        QTest::newRow("more chapters") << QStringLiteral("查看更多章节") << false;
        QTest::newRow("scroll reading") << QStringLiteral("下拉式阅读") << false;
        QTest::newRow("page bottom") << QStringLiteral("直达页面底部") << false;
        QTest::newRow("chapter") << QStringLiteral("第1话") << true;
    }
    void chapterFilter()
    {
        QFETCH(QString, name);
        QFETCH(bool, keep);
        QCOMPARE(VZCommon::isFilterChapterName(name), keep);
    }

    void unicodeEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("valid");
        QTest::newRow("chinese") << QStringLiteral("\\u4e2d\\u6587") << QStringLiteral("中文") << true;
        QTest::newRow("surrogate pair") << QStringLiteral("\\ud83d\\ude00") << QStringLiteral("😀") << true;
        QTest::newRow("quotes kept") << QStringLiteral("say \"hi\"") << QStringLiteral("say \"hi\"") << true;
        QTest::newRow("escaped slash") << QStringLiteral("a\\/b.jpg") << QStringLiteral("a/b.jpg") << true;
        QTest::newRow("newline escape") << QStringLiteral("a\\nb") << QStringLiteral("a\nb") << true;
        // After C++ unescaping, the input holds doubled backslashes before r and n; the pair
        // becomes a single LF and the CR is dropped.
        QTest::newRow("literal crlf text")
            << QStringLiteral("a\\\\r\\\\nb") << QStringLiteral("a\nb") << true;
        // A backslash with nothing after it cannot be finished, so the result is null.
        QTest::newRow("trailing backslash") << QStringLiteral("abc\\") << QString() << false;
    }
    void unicodeEscapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(bool, valid);
        const QString decoded = VZCommon::replaceUnicode(text);
        QCOMPARE(decoded.isNull(), !valid);
        QCOMPARE(decoded, result);
    }

    // The time is built in local time, so the formatter must use local time too; the 59 seconds
    // are dropped, not rounded up to the next minute.
    void dates()
    {
        const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 59));
        QCOMPARE(VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(local.toSecsSinceEpoch()),
            QStringLiteral("2024-03-05 07:08"));
        // Today's date changes from run to run, so only its shape is checked.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"))
                    .match(VZCommon::VZ_Class_ConfigTimeyyMMdd())
                    .hasMatch());
        const qint64 now = VZCommon::VZ_Class_GetTimeInt().toLongLong();
        // The one-second slack covers a clock tick between the two reads.
        QVERIFY(qAbs(now - QDateTime::currentSecsSinceEpoch()) <= 1);
        // Whole seconds only: no fractional part is written.
        QVERIFY(!VZCommon::VZ_Class_GetTimeInt().contains(QLatin1Char('.')));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_answer_text)
#include "tst_answer_text.moc"

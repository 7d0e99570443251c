/*
 * Checks the static helpers of VZVideoEpisodes with QtTest data-driven cases, which need no
 * widgets or network. Each `_data` slot declares columns and rows, and its partner slot runs once
 * per row. The cases cover splitting a detail address into lines and episodes, the titles offered
 * on the line sheets, the resume position, the play address for each detail kind, which kinds
 * fetch a detail page, route rules, name lookup and percent-encoding. Two helpers build episode
 * models and flatten them into "name=address" strings, so that whole lists compare in one
 * QCOMPARE.
 */
#include "readers/video/VZVideoEpisodes.h"

#include <QTest>

namespace {

// "name=address" per episode, for comparing.
QStringList described(const QList<VZChapterModelPtr>& episodes)
{
    // Order is kept, so a comparison also checks episode order, and an empty list gives an empty
    // list.
    QStringList out;
    for (const auto& e : episodes)
        out << e->vzchapter_Name + QLatin1Char('=') + e->vzchapter_Url;
    return out;
}

VZChapterModelPtr episode(const QString& name, const QString& url)
{
    // Only name and address are set; every other field keeps its default.
    auto e = std::make_shared<VZChapterModel>();
    e->vzchapter_Name = name;
    e->vzchapter_Url = url;
    return e;
}

} // namespace

class tst_video_episodes : public QObject {
    Q_OBJECT
private slots:
    void splitAddress_data()
    {
        QTest::addColumn<QString>("detailUrl");
        QTest::addColumn<QStringList>("firstLine");
        QTest::addColumn<int>("lineCount");
        // Lines are separated by "$$$", episodes within a line by "#", and a name from its address
        // by "$". Only the first line's episodes are compared, while the count covers every line.
        QTest::newRow("two lines") << "第1集$http://a/1.mp4#第2集$http://a/2.mp4$$$第1集$http://b/1.mp4"
                                   << QStringList { "第1集=http://a/1.mp4", "第2集=http://a/2.mp4" } << 2;
        // Splitting on "$$$" gives "", "##第1集$u1###", "", "第1集$u2" and "". Only the two non-empty
        // lines remain, and "#" pieces of the first line that are empty drop out, leaving one
        // episode.
        QTest::newRow("empty lines and pieces skipped")
            << "$$$##第1集$u1###$$$$$$第1集$u2$$$" << QStringList { "第1集=u1" } << 2;
        // Only the first "$" divides name from address, so the "$" in the query stays in the
        // address.
        QTest::newRow("address keeps later dollars")
            << "正片$http://a/x?k=$v" << QStringList { "正片=http://a/x?k=$v" } << 1;
        QTest::newRow("a piece without dollar has no address")
            << "预告#第1集$u" << QStringList { "预告=", "第1集=u" } << 1;
        QTest::newRow("no name") << "$u" << QStringList { "=u" } << 1;
        // With no lines, lines.value(0) yields an empty string, whose episode list is empty.
        QTest::newRow("empty address gives nothing") << "" << QStringList {} << 0;
    }
    void splitAddress()
    {
        QFETCH(QString, detailUrl);
        QFETCH(QStringList, firstLine);
        QFETCH(int, lineCount);
        const QStringList lines = VZVideoEpisodes::lines(detailUrl);
        QCOMPARE(lines.size(), lineCount);
        // value(0) rather than at(0), so the row with no lines reads an empty string instead of
        // indexing out of range.
        QCOMPARE(described(VZVideoEpisodes::episodes(lines.value(0))), firstLine);
    }

    void sheetEntries_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("entries");
        // Split sheets offer one entry per line but at most three, so six lines still give three
        // entries. Route sheets offer at least one entry, even before any route is known.
        QTest::newRow("split, none") << true << 0 << QStringList {};
        QTest::newRow("split, two") << true << 2 << QStringList { "线路一", "线路二" };
        QTest::newRow("split, six offers three") << true << 6 << QStringList { "线路一", "线路二", "线路三" };
        QTest::newRow("routes, none yet") << false << 0 << QStringList { "线路1" };
        QTest::newRow("routes, four") << false << 4 << QStringList { "线路1", "线路2", "线路3", "线路4" };
    }
    void sheetEntries()
    {
        QFETCH(bool, split);
        QFETCH(int, count);
        QFETCH(QStringList, entries);
        QCOMPARE(split ? VZVideoEpisodes::splitSheetTitles(count) : VZVideoEpisodes::routeSheetTitles(count),
            entries);
    }

    void startPosition_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<qint64>("stime");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<qint64>("start");
        // Only the saved episode resumes, 3 s before its saved time (100 gives 97). A time of 4 is
        // the smallest that moves back (to 1). A time of 3 or less starts at 0, as do other
        // episodes and an empty saved name.
        QTest::newRow("saved episode at 100 s") << "第2集" << qint64(100) << "第2集" << qint64(97);
        QTest::newRow("4 s is the first to go back") << "第2集" << qint64(4) << "第2集" << qint64(1);
        QTest::newRow("3 s starts at 0") << "第2集" << qint64(3) << "第2集" << qint64(0);
        QTest::newRow("another episode starts at 0") << "第2集" << qint64(100) << "第3集" << qint64(0);
        QTest::newRow("nothing saved") << "" << qint64(100) << "第1集" << qint64(0);
    }
    void startPosition()
    {
        QFETCH(QString, saved);
        QFETCH(qint64, stime);
        QFETCH(QString, episode);
        QFETCH(qint64, start);
        VZListModel title;
        title.vzchapterSelectName = saved;
        title.stime = stime;
        QCOMPARE(VZVideoEpisodes::startPosition(title, episode), start);
    }

    void playAddress_data()
    {
        using K = VZVideoEpisodes::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("expected");
        const QStringList two { "v0", "v1" };
        // Reversed and Listed take the address at the episode index and give "" past the end.
        // PerEpisode takes the first address whatever the index and gives "" when none were
        // fetched. Split ignores the address list and uses the episode's own url, giving "" for
        // index -1.
        QTest::newRow("reversed list, entry i") << int(K::Reversed) << two << qint64(1) << "v1";
        QTest::newRow("listed, index past the list") << int(K::Listed) << two << qint64(2) << "";
        QTest::newRow("per episode, first entry") << int(K::PerEpisode) << two << qint64(1) << "v0";
        QTest::newRow("per episode, nothing fetched")
            << int(K::PerEpisode) << QStringList {} << qint64(0) << "";
        QTest::newRow("split, the episode's own") << int(K::Split) << QStringList {} << qint64(1) << "e1";
        QTest::newRow("split, no such episode") << int(K::Split) << two << qint64(-1) << "";
    }
    void playAddress()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, addresses);
        QFETCH(qint64, index);
        QFETCH(QString, expected);
        // Both rows that use Split read these two episodes; index 1 yields "e1".
        const QList<VZChapterModelPtr> episodes { episode("a", "e0"), episode("b", "e1") };
        QCOMPARE(
            VZVideoEpisodes::playAddress(VZVideoEpisodes::Kind(kind), addresses, episodes, index), expected);
    }

    void kinds_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("fetches");
        // Types 1 to 3 fetch a detail page. Any other type, such as 0 or 7, is treated as split
        // and fetches none.
        QTest::newRow("1") << qint64(1) << true;
        QTest::newRow("2") << qint64(2) << true;
        QTest::newRow("3") << qint64(3) << true;
        QTest::newRow("0 is split") << qint64(0) << false;
        QTest::newRow("7 is split") << qint64(7) << false;
    }
    void kinds()
    {
        QFETCH(qint64, type);
        QFETCH(bool, fetches);
        QCOMPARE(VZVideoEpisodes::fetchesDetail(VZVideoEpisodes::kindOf(type)), fetches);
    }

    void routeRule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("moreList");
        // Any non-empty rule means there are more route lists. Empty, "null" and "(null)" all
        // count as no rule.
        QTest::newRow("xpath") << "//div[@class='route']" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("(null)") << "(null)" << false;
    }
    void routeRule()
    {
        QFETCH(QString, rule);
        QFETCH(bool, moreList);
        QCOMPARE(VZVideoEpisodes::isMoreList(rule), moreList);
    }

    void savedEpisode()
    {
        const QList<VZChapterModelPtr> list { episode("第1集", "a"), episode("第2集", "b"),
            episode("第1集", "c") };
        // The search finds the first match by default. With the third argument true it finds the
        // last match, index 2. Unknown and empty names give -1.
        QCOMPARE(VZVideoEpisodes::indexOfName(list, "第1集"), qint64(0));
        QCOMPARE(VZVideoEpisodes::indexOfName(list, "第1集", true), qint64(2));
        QCOMPARE(VZVideoEpisodes::indexOfName(list, "第9集"), qint64(-1));
        QCOMPARE(VZVideoEpisodes::indexOfName(list, QString()), qint64(-1));
    }

    void queryEncoding_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("encoded");
        // Characters that are legal in a URL stay as they are. A blank and non-ASCII text are
        // percent-encoded, the latter as UTF-8. "#" is encoded too, and an existing "%" is encoded
        // again, so "%41" becomes "%2541".
        QTest::newRow("plain address unchanged") << "http://h:80/v/a.m3u8?x=1&y=2"
                                                 << "http://h:80/v/a.m3u8?x=1&y=2";
        QTest::newRow("blank") << "http://h/a b.mp4"
                               << "http://h/a%20b.mp4";
        QTest::newRow("CJK as UTF-8") << "http://h/片.mp4"
                                      << "http://h/%E7%89%87.mp4";
        QTest::newRow("hash is not allowed") << "http://h/a#b"
                                             << "http://h/a%23b";
        QTest::newRow("percent encoded again") << "http://h/%41"
                                               << "http://h/%2541";
    }
    void queryEncoding()
    {
        QFETCH(QString, address);
        QFETCH(QString, encoded);
        QCOMPARE(VZVideoEpisodes::queryEncoded(address), encoded);
    }
};

// No application object is created, since these cases make no widgets.
QTEST_APPLESS_MAIN(tst_video_episodes)
#include "tst_video_episodes.moc"

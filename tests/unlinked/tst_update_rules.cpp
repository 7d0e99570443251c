/*
 * Checks the pure rules of the update screen, which are static functions of its classes, so that
 * no window or network is needed. Each _data slot builds rows of inputs and expected results.
 * QTest then runs the paired slot once per row, fetching that row and comparing it with what the
 * static function returns. The rows fix the day titles in each zone, the item each tab maps to,
 * the strip mark's width and position, the page picked from a scroll offset, the title emphasis
 * threshold, each provider's source ids and the day row height.
 */
#include "unlinked/ranking/VZRankingVC.h"
#include "unlinked/update/VZSelectBar.h"
#include "unlinked/update/VZSelectContainerView.h"
#include "unlinked/update/VZUpdateChildDataSource.h"
#include "unlinked/update/VZUpdateChildTableCell.h"
#include "unlinked/update/VZUpdateMainVC.h"
#include "unlinked/update/VZWeekDayDataSource.h"

#include <QTest>

// The rules of the update screen that need no widgets: the day titles, which item each tab
// shows, the strip's mark and the page in view, and which sources a provider reads.
class tst_update_rules : public QObject {
    Q_OBJECT
private slots:
    void dayTitles_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QStringList>("titles");
        // Titles run backwards from today. Index 0 and index 1 are the fixed words for today and
        // yesterday. From index 2 on, each title is the weekday that many days back, so for a
        // Wednesday index 2 is Monday and index 6 is the Thursday of the week before.
        const QStringList wednesday { "今天", "昨天", "周一", "周日", "周六", "周五", "周四" };
        QTest::newRow("a wednesday") << QDateTime(
            QDate(2026, 12, 16), QTime(9, 0), QTimeZone("Asia/Shanghai"))
                                     << "Asia/Shanghai" << wednesday;
        // Saturday 2 January: the days before lie in the old month and the old year.
        QTest::newRow("across month and year")
            << QDateTime(QDate(2027, 1, 2), QTime(10, 0), QTimeZone("Asia/Shanghai")) << "Asia/Shanghai"
            << QStringList { "今天", "昨天", "周四", "周三", "周二", "周一", "周日" };
        // One instant, two zones: the weekday is the zone's, not UTC's.
        const QDateTime instant(QDate(2027, 1, 1), QTime(17, 0), QTimeZone::utc());
        // At 17:00 UTC the instant is still Friday in UTC, so the title two days back is
        // Wednesday.
        QTest::newRow("friday in UTC")
            << instant << "UTC" << QStringList { "今天", "昨天", "周三", "周二", "周一", "周日", "周六" };
        // In Shanghai (UTC+8) the same instant is already 01:00 on Saturday, so every title after
        // yesterday is one weekday later than in the UTC row.
        QTest::newRow("already saturday in Shanghai")
            << instant << "Asia/Shanghai"
            << QStringList { "今天", "昨天", "周四", "周三", "周二", "周一", "周日" };
        // The days before are whole days of seconds back: after the night summer time began,
        // 48 hours before half past midnight on Monday is still Friday evening.
        QTest::newRow("after the clocks went forward")
            << QDateTime(QDate(2027, 3, 29), QTime(0, 30), QTimeZone("Europe/Berlin")) << "Europe/Berlin"
            << QStringList { "今天", "昨天", "周五", "周四", "周三", "周二", "周一" };
    }
    void dayTitles()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, zone);
        QFETCH(QStringList, titles);
        // The zone is built from the row's name as UTF-8 and passed next to the instant, so the
        // weekday is read in that zone and not in the QDateTime's own.
        QCOMPARE(VZUpdateChildDataSource::getDateWeek(now, QTimeZone(zone.toUtf8())), titles);
    }

    void tabShowsItem_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<qint64>("item");
        QTest::addColumn<bool>("showsHeader");
        // items[tab] is the weekType each tab expects: tab 0 expects item 6, tab 1 expects item 5,
        // and tabs 2 to 6 expect items 0 to 4 in order.
        const qint64 items[] = { 6, 5, 0, 1, 2, 3, 4 };
        for (int tab = 0; tab < 7; ++tab)
            QTest::addRow("tab %d", tab) << tab << items[tab] << (tab == 0);
        // Index 7 is one past the seven tabs. It is expected to give weekType -1 with no header,
        // not a wrapped-around item.
        QTest::newRow("past the tabs") << 7 << qint64(-1) << false;
    }
    void tabShowsItem()
    {
        QFETCH(int, tab);
        QFETCH(qint64, item);
        QFETCH(bool, showsHeader);
        const VZWeekDayDataSource::Day day = VZWeekDayDataSource::dayOfTab(tab);
        QCOMPARE(day.weekType, item);
        // Only tab 0 expects FirstLoad::ShowHeader; every other row, the out-of-range one
        // included, compares false here.
        QCOMPARE(day.firstLoad == VZWeekDayDataSource::FirstLoad::ShowHeader, showsHeader);
    }

    void markWidth_data()
    {
        QTest::addColumn<qreal>("labelWidth");
        QTest::addColumn<qreal>("screenWidth");
        QTest::addColumn<qreal>("width");
        // The mark is twice the label width unless that passes a cap of screenWidth/7 - 15. On a
        // 375 screen the cap is about 38.57, and 2*16 = 32 stays under it.
        QTest::newRow("twice a short title") << 16.0 << 375.0 << 32.0;
        // 2*32 = 64 is above the 38.57 cap, so the cap itself is expected.
        QTest::newRow("capped by the tab's share") << 32.0 << 375.0 << 375.0 / 7 - 15;
        // Half the cap, doubled, lands exactly on the cap, so both branches must give the same
        // value at the boundary.
        QTest::newRow("exactly at the cap") << (375.0 / 7 - 15) / 2 << 375.0 << 375.0 / 7 - 15;
        // On an 820 screen the cap is 820/7 - 15 ≈ 102.1, so 2*32 = 64 is kept as it is.
        QTest::newRow("a wide tablet") << 32.0 << 820.0 << 64.0;
    }
    void markWidth()
    {
        QFETCH(qreal, labelWidth);
        QFETCH(qreal, screenWidth);
        QFETCH(qreal, width);
        QCOMPARE(VZSelectBar::markWidthFor(labelWidth, screenWidth, 7), width);
    }

    void markX_data()
    {
        QTest::addColumn<qreal>("labelX");
        QTest::addColumn<qreal>("labelWidth");
        QTest::addColumn<qreal>("markWidth");
        QTest::addColumn<qreal>("x");
        // Centring gives labelX + labelWidth/2 - markWidth/2, here 60 + 16 - 19 = 57.
        QTest::newRow("centred under the title") << 60.0 << 32.0 << 38.0 << 57.0;
        // Centring alone would give 10 + 16 - 19 = 7. The expected 7.5 shows the result is pushed
        // right of that point near the left edge.
        QTest::newRow("kept off the left edge") << 10.0 << 32.0 << 38.0 << 7.5;
        // The same centring with a 20-wide mark gives 60 + 16 - 10 = 66.
        QTest::newRow("narrower mark") << 60.0 << 32.0 << 20.0 << 66.0;
    }
    void markX()
    {
        QFETCH(qreal, labelX);
        QFETCH(qreal, labelWidth);
        QFETCH(qreal, markWidth);
        QFETCH(qreal, x);
        QCOMPARE(VZSelectBar::markXFor(labelX, labelWidth, markWidth), x);
    }

    // The page in view while the pages scroll (seven pages of 375).
    void pageInView_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("centre");
        QTest::addColumn<qint64>("page");
        // One tab's share of the 375 width is about 53.57. The expected centre is offset/7 plus
        // half a tab, so the mark moves a seventh as fast as the pages.
        const qreal tab = 375.0 / 7;
        QTest::newRow("first page") << 0.0 << tab / 2 << qint64(0);
        // 187/7 + 26.79 ≈ 53.50 is just under one tab width, so page 0 is still expected.
        QTest::newRow("just short of half the first page") << 187.0 << 187.0 / 7 + tab / 2 << qint64(0);
        // 187.5/7 + 26.79 equals one tab width exactly, and the page turns to 1 right there, once
        // half a page has scrolled.
        QTest::newRow("half the first page") << 187.5 << tab << qint64(1);
        QTest::newRow("fourth page") << 3 * 375.0 << 3 * tab + tab / 2 << qint64(3);
        QTest::newRow("last page") << 6 * 375.0 << 6 * tab + tab / 2 << qint64(6);
        // The centre is about 376.8, just over seven tab widths, and page 7 is expected. The
        // result is not held at the last index, 6.
        QTest::newRow("dragged past the last page")
            << 6 * 375.0 + 200 << (6 * 375.0 + 200) / 7 + tab / 2 << qint64(7);
    }
    void pageInView()
    {
        QFETCH(qreal, offset);
        QFETCH(qreal, centre);
        QFETCH(qint64, page);
        const qreal c = VZSelectContainerView::markCentre(offset, 7, 375);
        // The centre is checked to within 1e-9 because it comes from divisions by 7.
        QVERIFY(qAbs(c - centre) < 1e-9);
        QCOMPARE(VZSelectContainerView::pageForCentre(c, 375, 7), page);
    }

    void titleEmphasis_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<bool>("rank");
        QTest::newRow("schedule page") << 0.0 << false;
        // With a 390 page width the threshold is 195. Reaching it exactly does not emphasise the
        // ranking title yet; only an offset beyond it does.
        QTest::newRow("exactly half way") << 195.0 << false;
        QTest::newRow("past half way") << 195.5 << true;
        QTest::newRow("ranking page") << 390.0 << true;
    }
    void titleEmphasis()
    {
        QFETCH(qreal, offset);
        QFETCH(bool, rank);
        QCOMPARE(VZUpdateMainVC::rankTitleEmphasised(offset, 390), rank);
    }

    void providerSources_data()
    {
        QTest::addColumn<qint64>("provider");
        QTest::addColumn<qint64>("schedule");
        QTest::addColumn<qint64>("ranking");
        // Provider 1 maps to schedule 1000000 and ranking 1000001. In every row the ranking id is
        // the schedule id plus one.
        QTest::newRow("provider 1") << qint64(1) << qint64(1000000) << qint64(1000001);
        QTest::newRow("provider 2") << qint64(2) << qint64(1100000) << qint64(1100001);
        // Like provider 2, the values 0 and 5 get the second pair of ids. Among these rows only
        // the value 1 gets the first pair.
        QTest::newRow("absent reads 0") << qint64(0) << qint64(1100000) << qint64(1100001);
        QTest::newRow("any other value") << qint64(5) << qint64(1100000) << qint64(1100001);
    }
    void providerSources()
    {
        QFETCH(qint64, provider);
        QFETCH(qint64, schedule);
        QFETCH(qint64, ranking);
        QCOMPARE(VZUpdateChildDataSource::scheduleSourceId(provider), schedule);
        QCOMPARE(VZRankingVC::rankingSourceId(provider), ranking);
    }

    void dayRowHeight_data()
    {
        QTest::addColumn<qreal>("screenWidth");
        QTest::addColumn<qreal>("height");
        // The height is not a fixed ratio of the width: 230/375 ≈ 0.613 but 256/414 ≈ 0.618, so
        // any change to the row height has to keep both exact values.
        QTest::newRow("375 wide") << 375.0 << 230.0;
        QTest::newRow("414 wide") << 414.0 << 256.0;
    }
    void dayRowHeight()
    {
        QFETCH(qreal, screenWidth);
        QFETCH(qreal, height);
        QCOMPARE(VZUpdateChildTableCell::rowHeight(screenWidth), height);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication. That is enough here, because every case
// calls static functions and shows no widget.
QTEST_GUILESS_MAIN(tst_update_rules)
#include "tst_update_rules.moc"

#include "AppDriver.h"
#include "FixtureServer.h"
#include "NovelWalk.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZMoreSetVC.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageReadModel.h"
#include "readers/novel/VZPageTurnRules.h"
#include "readers/novel/VZPage_VC.h"
#include "readers/novel/VZTopView.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// A desktop reader's walk through a long novel (chapters of about twenty pages): the place in a
// chapter survives leaving the reader, a change of reading mode or of orientation, and a crash,
// whether the text moved by wheel, keys or drag, and the keys work from the moment it opens.
namespace {

constexpr int kParagraphs = 200;

using walk::InView;
using walk::pageHolding;

}

class tst_walk_novel_place : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    static void setMode(int mode) { KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode); }

    static bool laidOut(VZPage_VC* reader) { return walk::novelLaidOut(reader); }

    // From the categories tab to the reader of a chapter, by taps, until its text is laid out.
    VZPage_VC* openChapter(const QString& chapter)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(QStringLiteral("长夜长篇"))
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapter))
            return nullptr;
        return openedReader();
    }

    VZPage_VC* openedReader()
    {
        auto* reader = m_app->waitForScreen<VZPage_VC>();
        if (!reader || !AppDriver::waitFor([&] { return laidOut(reader); }, 30000))
            return nullptr;
        return reader;
    }

    static InView inView(VZPage_VC* reader) { return walk::novelInView(reader); }

    // The site, its chapters answered after delayMs.
    void serve(int delayMs = 0)
    {
        walk::serveNovel(m_site, QStringLiteral("long"), QStringLiteral("长夜长篇"), kParagraphs,
            QStringLiteral("第%1章第%2段，天地玄黄，宇宙洪荒，日月盈昃，辰宿列张。"), 3, delayMs);
    }

    // The pages the paged modes cut the reader's chapter into at its present size.
    static QList<int> pagesOf(VZPage_VC* reader)
    {
        return walk::novelPagesOf(reader, reader->tmpContentStr());
    }

    bool showBars()
    {
        m_app->tapAt(m_app->window()->rect().center());
        return m_app->findText(QStringLiteral("设置")) != nullptr;
    }

    // Leaves the reader by its top bar, declining the offer to keep the title.
    bool leaveReader()
    {
        if (!showBars() || !m_app->tapText(QStringLiteral("〈 返回")))
            return false;
        if (QWidget* no = m_app->findText(QStringLiteral("不了"), 3000))
            m_app->tap(no);
        return AppDriver::waitFor([&] { return !qobject_cast<VZPage_VC*>(m_app->topScreen()); });
    }

    // 更多设置 from the reader, an option of one of its rows, and back to the reader.
    VZPage_VC* choose(const QString& row, const QString& option)
    {
        if (!showBars() || !m_app->tapText(QStringLiteral("设置"))
            || !m_app->tapText(QStringLiteral("更多设置")) || !m_app->waitForScreen<VZMoreSetVC>()
            || !m_app->tapText(row) || !m_app->waitForScreen<VZMoreSetChildVC>() || !m_app->tapText(option))
            return nullptr;
        if (!m_app->tapNamed(QStringLiteral("backBtn")) || !m_app->waitForScreen<VZMoreSetVC>()
            || !m_app->tapNamed(QStringLiteral("backBtn")))
            return nullptr;
        return openedReader();
    }

    // Turns the paged reader on by the arrow keys (or the wheel) until it shows page index.
    bool turnTo(VZPage_VC* reader, int index, bool wheel = false)
    {
        for (int guard = 0; guard < 40 && reader->pageIndex() != index; ++guard) {
            const int before = reader->pageIndex();
            if (wheel)
                wheelThroughFrame(*m_app, m_app->window()->rect().center(), before < index ? -1 : 1);
            else
                keyThroughFrame(*m_app, before < index ? Qt::Key_Right : Qt::Key_Left);
            if (!AppDriver::waitFor([&] { return reader->pageIndex() != before; }, 5000))
                return false;
            if (!AppDriver::waitFor([&] { return !reader->pageCtrl()->isTurning(); }))
                return false;
        }
        return reader->pageIndex() == index;
    }

    // Moves the scroll mode's text by wheel, keys or drag until its top is past share of the chapter.
    bool scrollPast(VZPage_VC* reader, const QString& how, double share)
    {
        const int goal = int(reader->tmpContentStr().size() * share);
        const QPoint middle = m_app->window()->rect().center();
        for (int guard = 0; guard < 200 && inView(reader).offset < goal; ++guard) {
            if (how == QLatin1String("wheel"))
                wheelThroughFrame(*m_app, middle, -3);
            else if (how == QLatin1String("keys"))
                keyThroughFrame(*m_app, Qt::Key_PageDown);
            else
                m_app->drag(middle + QPoint(0, 250), middle - QPoint(0, 150));
            if (!m_app->waitStill())
                return false;
        }
        return inView(reader).offset >= goal;
    }

    // Moves the scroll mode's text back up a little, the same way.
    bool scrollBack(VZPage_VC* reader, const QString& how)
    {
        const int before = inView(reader).offset;
        const QPoint middle = m_app->window()->rect().center();
        if (how == QLatin1String("wheel"))
            wheelThroughFrame(*m_app, middle, 2);
        else if (how == QLatin1String("keys"))
            keyThroughFrame(*m_app, Qt::Key_Up);
        else
            m_app->drag(middle - QPoint(0, 100), middle + QPoint(0, 60));
        return m_app->waitStill() && inView(reader).offset < before;
    }

    VZListModelPtr stored(VZPage_VC* reader) const
    {
        return VZDataBase::VZ_Class_GetComicSQOneModel(*reader->bookLsitMdoel);
    }

    // The text as drawn: the paged modes' text frame, or the scroll mode's table.
    QImage textShown(VZPage_VC* reader)
    {
        m_app->waitStill();
        const QRect area = reader->tableView() ? m_app->windowRect(reader->tableView()->tableView())
                                               : VZNovelGeometry::textFrame(QSizeF(reader->size()))
                                                     .toRect()
                                                     .translated(m_app->windowRect(reader).topLeft());
        return m_app->grab().copy(area);
    }

    // Lines of the scroll mode between a place and the one at the top of the view; -1 in
    // another chapter.
    static int linesFrom(VZPage_VC* reader, const InView& place)
    {
        const InView now = inView(reader);
        return now.chapter == place.chapter
            ? walk::novelLinesBetween(reader, place.chapter, now.offset, place.offset)
            : -1;
    }

    // Waits until the scroll mode shows place within a line at the top.
    static bool showsLine(VZPage_VC* reader, const InView& place)
    {
        const bool shown = AppDriver::waitFor([&] {
            const int lines = linesFrom(reader, place);
            return lines >= 0 && lines <= 1;
        });
        if (!shown)
            qWarning() << "left" << place.chapter << place.offset << "shown" << inView(reader).chapter
                       << inView(reader).offset << "lines" << linesFrom(reader, place);
        return shown;
    }

    // Waits until the paged modes show the page that holds place.
    static bool showsPageOf(VZPage_VC* reader, const InView& place)
    {
        const bool shown = AppDriver::waitFor([&] {
            return reader->pageCtrl() && laidOut(reader) && reader->tmpTitleStr() == place.chapter
                && reader->pageIndex() == pageHolding(reader->pageModel()->pageArray(), place.offset);
        });
        if (!shown)
            qWarning() << "holding" << place.offset << "page" << reader->pageIndex() << "of"
                       << reader->pageModel()->pageArray();
        return shown;
    }

    // The screen turned from 更多设置, back in the reader once its text is laid out at that size.
    VZPage_VC* turnScreen(bool landscape)
    {
        VZPage_VC* reader
            = choose(QStringLiteral("屏幕方向"), landscape ? QStringLiteral("横屏") : QStringLiteral("竖屏"));
        if (!reader || !AppDriver::waitFor([&] {
                return (reader->width() > reader->height()) == landscape && laidOut(reader);
            }))
            return nullptr;
        return reader;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serve();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        QVERIFY(walk::installNovelSource(
            *m_app, m_site, QStringLiteral("long"), 7003, QStringLiteral("长篇书站"), m_files.path()));
        QVERIFY(m_app->findText(QStringLiteral("长夜长篇")));
    }

    void cleanup()
    {
        serve();
        setMode(1);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveDeviceType, 0);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveFontNum, 20);
    }

    void cleanupTestCase() { m_app.reset(); }

    // The fixture is long enough: ten pages a chapter and more.
    void chaptersAreLong()
    {
        setMode(1);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader);
        QVERIFY2(reader->pageModel()->pageCount() >= 10,
            qPrintable(QString::number(reader->pageModel()->pageCount())));
        QVERIFY(leaveReader());
    }

    // Scroll mode chosen in 更多设置, the text moved down past the middle and back up a little,
    // the reader left by 返回: 继续阅读 brings back the line that was at the top, and does so
    // again to the same pixels.
    void scrollModeReopensWhereItWasLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("keys") << "keys";
        QTest::newRow("drag") << "drag";
    }

    void scrollModeReopensWhereItWasLeft()
    {
        QFETCH(QString, how);
        setMode(1);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader);
        reader = choose(QStringLiteral("翻页模式"), QStringLiteral("上下滑动"));
        QVERIFY(reader && reader->tableView());
        QVERIFY(scrollPast(reader, how, 0.5));
        QVERIFY(scrollBack(reader, how));
        const InView left = inView(reader);
        QVERIFY(pageHolding(pagesOf(reader), left.offset) >= 5);
        QVERIFY(leaveReader());

        QImage first;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
            reader = openedReader();
            QVERIFY(reader && reader->tableView());
            QVERIFY(showsLine(reader, left));
            const QImage shown = textShown(reader);
            QVERIFY(distinctColours(shown, shown.rect()) > 8);
            if (round == 0)
                first = shown;
            else
                QVERIFY(shown == first);
            QVERIFY(leaveReader());
        }
    }

    // Moves the scroll mode's text a little, the way asked, down the text or up.
    bool nudge(const QString& how, bool down)
    {
        const QPoint middle = m_app->window()->rect().center();
        if (how == QLatin1String("wheel"))
            wheelThroughFrame(*m_app, middle, down ? -1 : 1);
        else if (how == QLatin1String("keys"))
            keyThroughFrame(*m_app, down ? Qt::Key_Down : Qt::Key_Up);
        else
            m_app->drag(middle + QPoint(0, down ? 40 : -40), middle - QPoint(0, down ? 40 : -40));
        return m_app->waitStill();
    }

    // From the end of the scroll mode's chapter on, the chapter after it pulled in below, and the
    // text moved the way asked until the line at the top lies in the chapter's last screen, lower
    // than the chapter alone lets it go.
    bool moveIntoLastScreen(VZPage_VC* reader, const QString& how)
    {
        keyThroughFrame(*m_app, Qt::Key_End);
        if (!m_app->waitStill())
            return false;
        const QString chapter = inView(reader).chapter;
        VZNovelScrollView* view = reader->tableView();
        KSTableView* table = view->tableView();
        const auto rowOf = [&]() -> int {
            const auto& rows = view->rows().rows();
            for (int i = 0; i < rows.size(); ++i)
                if (rows.at(i).name == chapter)
                    return i;
            return -1;
        };
        keyThroughFrame(*m_app, Qt::Key_PageDown);
        if (!AppDriver::waitFor([&] {
                return rowOf() >= 0 && rowOf() + 1 < view->rows().rows().size() && m_app->waitStill()
                    && laidOut(reader);
            }))
            return false;
        for (int guard = 0; guard < 40; ++guard) {
            const qreal bottom = table->rectForRow(KSIndexPath::forRow(rowOf(), 0)).bottom();
            const qreal y = table->contentOffset().y();
            if (y >= bottom - table->height() + 150 && y <= bottom - 100)
                return inView(reader).chapter == chapter;
            if (!nudge(how, y < bottom - table->height() + 150))
                return false;
        }
        return false;
    }

    // The line at the top in the last screen of a chapter, the chapter after it below: 继续阅读
    // brings that line back to the top in the scroll mode, its page in the paged modes, and so do
    // changes of mode to pages and back.
    void aLineOfAChaptersLastScreenComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("back"); // "scroll", "pages" (继续阅读 in that mode), "modes"
        QTest::newRow("wheel, reopened scrolling") << "wheel"
                                                   << "scroll";
        QTest::newRow("keys, reopened scrolling") << "keys"
                                                  << "scroll";
        QTest::newRow("drag, reopened scrolling") << "drag"
                                                  << "scroll";
        QTest::newRow("wheel, reopened in pages") << "wheel"
                                                  << "pages";
        QTest::newRow("keys, to pages and back") << "keys"
                                                 << "modes";
    }

    void aLineOfAChaptersLastScreenComesBack()
    {
        QFETCH(QString, how);
        QFETCH(QString, back);
        setMode(4);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader && reader->tableView());
        QVERIFY(moveIntoLastScreen(reader, how));
        const InView left = inView(reader);
        if (back == QLatin1String("modes")) {
            reader = choose(QStringLiteral("翻页模式"), QStringLiteral("仿真"));
            QVERIFY(reader && reader->pageCtrl());
            QVERIFY(showsPageOf(reader, left));
            reader = choose(QStringLiteral("翻页模式"), QStringLiteral("上下滑动"));
            QVERIFY(reader && reader->tableView());
            QVERIFY(showsLine(reader, left));
            QVERIFY(leaveReader());
            return;
        }
        QVERIFY(leaveReader());
        if (back == QLatin1String("pages"))
            setMode(1);
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = openedReader();
        QVERIFY(reader);
        if (back == QLatin1String("pages")) {
            QVERIFY(reader->pageCtrl());
            QVERIFY(showsPageOf(reader, left));
        } else {
            QVERIFY(reader->tableView());
            QVERIFY(showsLine(reader, left));
            const QImage shown = textShown(reader);
            QVERIFY(distinctColours(shown, shown.rect()) > 8);
        }
        QVERIFY(leaveReader());
    }

    // 12/18 in the paged mode, then 上下滑动: the same text at the top; and back to pages again,
    // the same page as drawn, however often the mode changes.
    void modeChangeKeepsTheTextInView()
    {
        setMode(1);
        VZPage_VC* reader = openChapter(QStringLiteral("第2章"));
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 11));
        const QList<int> pages = reader->pageModel()->pageArray();
        const InView top { QStringLiteral("第2章"), pages.at(11) };
        const QImage page = textShown(reader);

        InView scrolled;
        for (int round = 0; round < 3; ++round) {
            reader = choose(QStringLiteral("翻页模式"), QStringLiteral("上下滑动"));
            QVERIFY(reader && reader->tableView());
            QVERIFY(showsLine(reader, top));
            if (round == 0)
                scrolled = inView(reader);
            QCOMPARE(linesFrom(reader, scrolled), 0);

            reader = choose(QStringLiteral("翻页模式"), QStringLiteral("仿真"));
            QVERIFY(reader && reader->pageCtrl());
            QVERIFY(AppDriver::waitFor([&] { return laidOut(reader) && reader->pageIndex() == 11; }));
            QVERIFY(textShown(reader) == page);
        }
        QVERIFY(leaveReader());
    }

    // Turned to landscape and back, again and again, a paged chapter shows the page that holds
    // the text that was at the top, though the pages are cut anew each time, and the scroll mode
    // the line: neither drifts.
    void turningKeepsTheTextInView_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("page curl") << 1;
        QTest::newRow("scroll") << 4;
    }

    void turningKeepsTheTextInView()
    {
        QFETCH(int, mode);
        setMode(mode);
        VZPage_VC* reader = openChapter(QStringLiteral("第2章"));
        QVERIFY(reader);
        InView top;
        int portraitPages = 0;
        if (mode == 4) {
            QVERIFY(reader->tableView());
            QVERIFY(scrollPast(reader, QStringLiteral("wheel"), 0.6));
            top = inView(reader);
        } else {
            QVERIFY(turnTo(reader, 11));
            top = { QStringLiteral("第2章"), reader->pageModel()->pageArray().at(11) };
            portraitPages = reader->pageModel()->pageCount();
        }
        // The scroll mode puts the line read at the very top once turned: its pixels from then on.
        QImage upright = mode == 4 ? QImage() : textShown(reader);

        for (int round = 0; round < 3; ++round) {
            reader = turnScreen(true);
            QVERIFY(reader);
            if (mode == 4) {
                QVERIFY(showsLine(reader, top));
            } else {
                QVERIFY(reader->pageModel()->pageCount() != portraitPages);
                QVERIFY(showsPageOf(reader, top));
            }
            reader = turnScreen(false);
            QVERIFY(reader);
            if (mode == 4)
                QVERIFY(showsLine(reader, top));
            else
                QVERIFY(AppDriver::waitFor([&] { return laidOut(reader) && reader->pageIndex() == 11; }));
            const QImage shown = textShown(reader);
            if (upright.isNull())
                upright = shown;
            QVERIFY(shown == upright);
        }
        QVERIFY(leaveReader());
    }

    // A line read in the scroll mode stays in view through pages, a turned screen and back, a
    // return by 继续阅读 and the scroll mode again.
    void lineOutlivesEveryChange()
    {
        setMode(4);
        VZPage_VC* reader = openChapter(QStringLiteral("第3章"));
        QVERIFY(reader && reader->tableView());
        QVERIFY(scrollPast(reader, QStringLiteral("wheel"), 0.4));
        const InView line = inView(reader);

        reader = choose(QStringLiteral("翻页模式"), QStringLiteral("仿真"));
        QVERIFY(reader && reader->pageCtrl());
        QVERIFY(showsPageOf(reader, line));
        for (int round = 0; round < 2; ++round) {
            reader = turnScreen(true);
            QVERIFY(reader);
            QVERIFY(showsPageOf(reader, line));
            reader = turnScreen(false);
            QVERIFY(reader);
            QVERIFY(showsPageOf(reader, line));
        }
        QVERIFY(leaveReader());
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = openedReader();
        QVERIFY(reader && reader->pageCtrl());
        QVERIFY(showsPageOf(reader, line));

        reader = choose(QStringLiteral("翻页模式"), QStringLiteral("上下滑动"));
        QVERIFY(reader && reader->tableView());
        QVERIFY(showsLine(reader, line));
        QVERIFY(leaveReader());
    }

    // In landscape the settings bar leaves the page's text in sight between itself and the top bar,
    // with every one of its controls inside it.
    void landscapeSettingsLeaveTheTextInSight()
    {
        setMode(1);
        VZPage_VC* reader = openChapter(QStringLiteral("第2章"));
        QVERIFY(reader);
        reader = choose(QStringLiteral("屏幕方向"), QStringLiteral("横屏"));
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return reader->width() > reader->height() && laidOut(reader); }));
        QVERIFY(showBars());
        QVERIFY(m_app->tapText(QStringLiteral("设置")));
        QWidget* bar = reader->setView();
        QVERIFY(AppDriver::waitFor(
            [&] { return m_app->windowRect(bar).bottom() == m_app->window()->height() - 1; }));
        QVERIFY(m_app->waitStill());
        const QRect panel = m_app->windowRect(bar);
        const QRect top = m_app->windowRect(reader->topView());
        const QRect frame = VZNovelGeometry::textFrame(QSizeF(reader->size())).toRect();
        const QRect inSight(frame.left(), top.bottom() + 1, frame.width(), panel.top() - top.bottom() - 1);
        QVERIFY2(inSight.height() >= frame.height() / 3,
            qPrintable(
                QString("%1 of %2 pixels of text in sight").arg(inSight.height()).arg(frame.height())));
        // Text is drawn there.
        const QImage shot = m_app->grab(QStringLiteral("walk_novel_landscape_settings"));
        QVERIFY(distinctColours(shot, inSight) > 8);
        for (QWidget* control : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(
                panel.contains(m_app->windowRect(control)), qPrintable(control->metaObject()->className()));
        // A tap on the text puts the bars away.
        m_app->tapAt(QPoint(reader->width() / 2, inSight.center().y()));
        QVERIFY(
            AppDriver::waitFor([&] { return m_app->windowRect(bar).top() >= m_app->window()->height(); }));
        QVERIFY(leaveReader());
    }

    // The place is stored while reading, not only when the reader is left: a crash loses little.
    void placeIsStoredWhileReading_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("wheel");
        QTest::newRow("pages turned by keys") << 1 << false;
        QTest::newRow("pages turned by the wheel") << 2 << true;
        QTest::newRow("scroll mode moved by the wheel") << 4 << true;
    }

    void placeIsStoredWhileReading()
    {
        QFETCH(int, mode);
        QFETCH(bool, wheel);
        setMode(mode);
        VZPage_VC* reader = openChapter(QStringLiteral("第3章"));
        QVERIFY(reader);
        int page = 0;
        if (mode == 4) {
            QVERIFY(scrollPast(reader, QStringLiteral("wheel"), 0.5));
            page = pageHolding(pagesOf(reader), inView(reader).offset);
        } else {
            page = reader->pageIndex() + 3;
            QVERIFY(turnTo(reader, page, wheel));
        }
        QVERIFY(page > 0);
        // The page, and the line at the top within it.
        const QList<int> pages = pagesOf(reader);
        QVERIFY2(AppDriver::waitFor([&] {
            const VZListModelPtr row = stored(reader);
            if (!row || VZPageTurnRules::readPlace(row->vzpageSelectNum).page != page)
                return false;
            const InView at = walk::storedPlace(*row, pages);
            if (mode != 4)
                return at.chapter == QStringLiteral("第3章") && at.offset == pages.at(page);
            const int lines = linesFrom(reader, at);
            return lines >= 0 && lines <= 1;
        }),
            qPrintable(QString("stored %1, read %2 at %3")
                           .arg(stored(reader) ? stored(reader)->vzpageSelectNum : -1)
                           .arg(page)
                           .arg(inView(reader).offset)));
        QVERIFY(leaveReader());
    }

    // A crash after a few seconds of reading leaves the row as it was stored while reading: from
    // that row 继续阅读 brings back the line that was at the top.
    void placeStoredWhileReadingOutlivesACrash()
    {
        setMode(4);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader && reader->tableView());
        QVERIFY(scrollPast(reader, QStringLiteral("wheel"), 0.3));
        QVERIFY(scrollBack(reader, QStringLiteral("wheel")));
        const InView read = inView(reader);
        const QList<int> pages = pagesOf(reader);
        VZListModelPtr row;
        QVERIFY(AppDriver::waitFor([&] {
            row = stored(reader);
            if (!row)
                return false;
            const int lines = linesFrom(reader, walk::storedPlace(*row, pages));
            return lines >= 0 && lines <= 1;
        }));
        // Leaving stores again; the row goes back to what the crash would have left.
        QVERIFY(leaveReader());
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbPosition(*row));

        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->tapText(QStringLiteral("长夜长篇")));
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = openedReader();
        QVERIFY(reader && reader->tableView());
        QVERIFY(showsLine(reader, read));
        QVERIFY(leaveReader());
    }

    // Without a click first, the keys move the text in every mode.
    void keysWorkFromTheStart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("page curl") << 1;
        QTest::newRow("horizontal paging") << 2;
        QTest::newRow("vertical paging") << 3;
        QTest::newRow("scroll") << 4;
    }

    void keysWorkFromTheStart()
    {
        QFETCH(int, mode);
        setMode(mode);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader);
        QVERIFY(m_app->waitStill());
        const InView before = inView(reader);
        keyThroughFrame(*m_app, Qt::Key_PageDown);
        QVERIFY(AppDriver::waitFor([&] { return inView(reader).offset > before.offset; }));
        QVERIFY(leaveReader());
    }

    // In the page curl, thirty presses a quarter of a second apart (quicker than a turn's fold)
    // turn thirty pages; thirty presses of the key back come back to the page they started from.
    // A larger font gives the chapter pages enough for all of them; at a smaller one they cross
    // into the next chapter half way, from a site that answers later than the next press comes:
    // the press at the chapter's end turns a page too, and so does the one made while it loads.
    void everyPressTurnsAPage_data()
    {
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("back");
        QTest::addColumn<bool>("across"); // from fifteen pages before the chapter's end
        QTest::newRow("Page Down, Page Up") << int(Qt::Key_PageDown) << int(Qt::Key_PageUp) << false;
        QTest::newRow("Right, Left") << int(Qt::Key_Right) << int(Qt::Key_Left) << false;
        QTest::newRow("Right, Left, across a chapter end") << int(Qt::Key_Right) << int(Qt::Key_Left) << true;
        QTest::newRow("Page Down, Page Up, across a chapter end")
            << int(Qt::Key_PageDown) << int(Qt::Key_PageUp) << true;
    }

    void everyPressTurnsAPage()
    {
        QFETCH(int, on);
        QFETCH(int, back);
        QFETCH(bool, across);
        constexpr int kPresses = 30;
        setMode(1);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveFontNum, across ? 24 : 30);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader && reader->pageCtrl());
        const int first = across ? reader->pageModel()->pageCount() - kPresses / 2 : 0;
        QVERIFY(first >= 0);
        QVERIFY(turnTo(reader, first));
        QVERIFY(m_app->waitStill());
        if (across)
            serve(400);
        else
            QVERIFY2(reader->pageModel()->pageCount() > kPresses,
                qPrintable(QString::number(reader->pageModel()->pageCount())));
        // The pages turned from the first: those left in 第1章, then those of 第2章.
        const auto turned = [&] {
            if (reader->tmpTitleStr() == QStringLiteral("第2章"))
                return kPresses / 2 + reader->pageIndex();
            return reader->pageIndex() - first;
        };
        const auto settled = [&] {
            return AppDriver::waitFor(
                [&] { return laidOut(reader) && !reader->pageCtrl()->isTurning() && m_app->waitStill(); });
        };
        for (int press = 0; press < kPresses; ++press) {
            keyThroughFrame(*m_app, Qt::Key(on));
            QTest::qWait(250);
        }
        QVERIFY(settled());
        QCOMPARE(turned(), kPresses);
        for (int press = 0; press < kPresses; ++press) {
            keyThroughFrame(*m_app, Qt::Key(back));
            QTest::qWait(250);
        }
        QVERIFY(settled());
        QCOMPARE(turned(), 0);
        QCOMPARE(reader->tmpTitleStr(), QStringLiteral("第1章"));
        QVERIFY(leaveReader());
    }

    // However the share sheet, the offer to keep the title or the directory closes, the keys
    // turn the page at once, without a click first.
    void keysWorkOnceASheetCloses_data()
    {
        QTest::addColumn<QString>("opener"); // tapped once the bars show
        QTest::addColumn<QString>("shown"); // a text only the part shows
        QTest::addColumn<QString>("closer"); // tapped to close; empty: Escape
        const QString share = QStringLiteral("分享");
        const QString offer = QStringLiteral("将『长夜长篇』加入书架");
        QTest::newRow("share sheet by Escape") << share << QStringLiteral("复制文字") << QString();
        QTest::newRow("share sheet by 取消") << share << QStringLiteral("复制文字") << QStringLiteral("取消");
        QTest::newRow("shelf offer by Escape") << QStringLiteral("〈 返回") << offer << QString();
        QTest::newRow("directory by Escape") << QStringLiteral("目录") << QStringLiteral("到底") << QString();
    }

    void keysWorkOnceASheetCloses()
    {
        QFETCH(QString, opener);
        QFETCH(QString, shown);
        QFETCH(QString, closer);
        setMode(1);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader);
        QVERIFY(m_app->waitStill());
        QVERIFY(showBars());
        QVERIFY(walk::openAndClose(*m_app, reader, opener, shown, closer));
        const InView before = inView(reader);
        keyThroughFrame(*m_app, Qt::Key_PageDown);
        QVERIFY(AppDriver::waitFor([&] { return inView(reader).offset > before.offset; }, 5000));
        QVERIFY(leaveReader());
    }
};

QTEST_MAIN(tst_walk_novel_place)
#include "tst_walk_novel_place.moc"

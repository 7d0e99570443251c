#include "AppDriver.h"
#include "FixtureServer.h"
#include "NovelWalk.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZBottomView.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageReadView.h"
#include "readers/novel/VZPage_VC.h"
#include "readers/novel/VZReadViewController.h"
#include "readers/novel/VZTopView.h"
#include "store/KSUserDefaults.h"
#include "ui/KSDevice.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QLabel>
#include <QSet>

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// A desktop reader in the scroll mode of a novel of short chapters from a site that answers after
// a moment: a brisk wheel and the keys that read on cross the chapter ends, showing text all the
// way and storing the place shown; a chapter that does not load leaves the ways out open.
namespace {

constexpr int kChapters = 12; // the last one does not load
constexpr int kParagraphs = 30;
constexpr qreal kNotch = 48; // what one wheel notch asks for
const QString kTitle = QStringLiteral("急读短章");
// What the chapters the site refuses or does not have say.
const QString kRefused = QStringLiteral("网站拒绝了访问（HTTP 403）\n请稍后重试，或更换其他源");
const QString kMissing = QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源");

void setMode(int mode)
{
    KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode);
}

QString chapterName(int index)
{
    return QStringLiteral("第%1章").arg(index + 1);
}

// The index of a chapter by its name.
int indexOf(const QString& name)
{
    return name.mid(1, name.size() - 2).toInt() - 1;
}

}

class tst_walk_novel_scroll : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // From the categories tab to the reader of a chapter, by taps (the last ones below the list's
    // fold, by 到底), until its text is laid out.
    VZPage_VC* openChapter(const QString& chapter, bool last = false)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(kTitle)
            || !m_app->tapText(QStringLiteral("目录")))
            return nullptr;
        if (last && (!m_app->tapText(QStringLiteral("到底")) || !m_app->waitStill()))
            return nullptr;
        if (!m_app->tapText(chapter))
            return nullptr;
        auto* reader = m_app->waitForScreen<VZPage_VC>();
        if (!reader || !AppDriver::waitFor([&] { return walk::novelLaidOut(reader); }, 30000))
            return nullptr;
        return reader;
    }

    // The same in the scroll mode.
    VZPage_VC* openScrolling(const QString& chapter, bool last = false)
    {
        setMode(4);
        VZPage_VC* reader = openChapter(chapter, last);
        return reader && reader->tableView() ? reader : nullptr;
    }

    // Out of the reader, declining the offer to keep the title when it comes.
    bool leftReader()
    {
        return AppDriver::waitFor([&] {
            if (QWidget* no = m_app->findText(QStringLiteral("不了"), 0))
                m_app->tap(no);
            return !qobject_cast<VZPage_VC*>(m_app->topScreen());
        });
    }

    // The back button, once it has come into the window.
    QWidget* shownBack()
    {
        QWidget* back = m_app->findText(QStringLiteral("〈 返回"));
        const bool shown = back
            && AppDriver::waitFor([&] { return m_app->window()->rect().contains(m_app->windowRect(back)); });
        return shown ? back : nullptr;
    }

    // A tap while the view still moves only stops it, and one while the bars show hides them: tap
    // until the back button is in the window, then take it.
    bool leaveReader()
    {
        m_app->waitStill();
        for (int attempt = 0; attempt < 6; ++attempt) {
            QWidget* back = m_app->findText(QStringLiteral("〈 返回"), 0);
            const auto inWindow
                = [&] { return back && m_app->window()->rect().contains(m_app->windowRect(back)); };
            if (!inWindow()) {
                m_app->tapAt(m_app->window()->rect().center());
                AppDriver::waitFor(
                    [&] {
                        back = m_app->findText(QStringLiteral("〈 返回"), 0);
                        return inWindow();
                    },
                    4000);
            }
            if (inWindow() && m_app->waitStill()) {
                m_app->tap(back);
                if (leftReader())
                    return true;
            }
        }
        return false;
    }

    // Where the top of the view is in the whole text: the chapters are alike, so one chapter's
    // height times the chapter's index, plus how far into its row the view is.
    static qreal position(VZPage_VC* reader)
    {
        KSTableView* table = reader->tableView()->tableView();
        const auto& rows = reader->tableView()->rows().rows();
        const qreal y = table->contentOffset().y();
        qreal height = 0;
        for (int i = 0; i < rows.size(); ++i)
            height = qMax(height, table->rectForRow(KSIndexPath::forRow(i, 0)).height());
        for (int i = 0; i < rows.size(); ++i) {
            const QRectF r = table->rectForRow(KSIndexPath::forRow(i, 0));
            if (y < r.bottom() || i + 1 == rows.size())
                return rows.at(i).chapter * height + (y - r.top());
        }
        return 0;
    }

    // A place in the text that outlives the rows coming and going around it: a chapter's row and
    // how far the top of the view is into it (negative above it).
    struct Mark {
        int chapter = -1;
        qreal into = 0;
    };

    // The row a person reads at the top of the view (rows still waiting for their layout show
    // nothing).
    static Mark markOf(VZPage_VC* reader)
    {
        KSTableView* table = reader->tableView()->tableView();
        const auto& rows = reader->tableView()->rows().rows();
        const qreal y = table->contentOffset().y();
        Mark mark;
        for (int i = 0; i < rows.size(); ++i) {
            const QRectF r = table->rectForRow(KSIndexPath::forRow(i, 0));
            if (r.height() <= 0)
                continue;
            mark = { rows.at(i).chapter, y - r.top() };
            if (y < r.bottom())
                break;
        }
        return mark;
    }

    // How far the text moved since mark, upwards reading negative; null when its row is gone.
    static std::optional<qreal> movedSince(VZPage_VC* reader, const Mark& mark)
    {
        KSTableView* table = reader->tableView()->tableView();
        const auto& rows = reader->tableView()->rows().rows();
        for (int i = 0; i < rows.size(); ++i) {
            const QRectF r = table->rectForRow(KSIndexPath::forRow(i, 0));
            if (rows.at(i).chapter == mark.chapter && r.height() > 0)
                return table->contentOffset().y() - r.top() - mark.into;
        }
        return std::nullopt;
    }

    // The chapters asked of the site since the requests were last cleared, each as often as asked.
    QList<int> chaptersFetched() const
    {
        QList<int> fetched;
        const QByteArray prefix = "/brisk/read/";
        for (const fixture::Request& request : m_site.requests())
            if (request.path.startsWith(prefix))
                fetched << request.path.mid(prefix.size()).chopped(5).toInt() - 1;
        std::sort(fetched.begin(), fetched.end());
        return fetched;
    }

    // Read back from chapter `from` to `reached`: each chapter between fetched once, and at most the
    // one before `reached` besides (a pull at its top).
    bool fetchedOneByOne(int from, int reached) const
    {
        const QList<int> fetched = chaptersFetched();
        QList<int> wanted;
        for (int c = reached; c < from; ++c)
            wanted << c;
        return fetched == wanted || fetched == QList<int> { reached - 1 } + wanted;
    }

    // The rows as the table places them, for a failure's message.
    static QString rowsOf(VZPage_VC* reader)
    {
        KSTableView* table = reader->tableView()->tableView();
        QString out = QStringLiteral("y=%1 max=%2 w=%3 |")
                          .arg(table->contentOffset().y())
                          .arg(table->maximumContentOffset().y())
                          .arg(table->width());
        const auto& rows = reader->tableView()->rows().rows();
        for (int i = 0; i < rows.size(); ++i) {
            const QRectF r = table->rectForRow(KSIndexPath::forRow(i, 0));
            out += QStringLiteral(" c%1 %2-%3 mw=%4 h=%5")
                       .arg(rows.at(i).chapter)
                       .arg(r.top())
                       .arg(r.bottom())
                       .arg(rows.at(i).measuredWidth)
                       .arg(rows.at(i).cellHeight.value_or(-1));
        }
        return out;
    }

    // Dark text in the upper half of the text area, or the lower one (the loading cover is the
    // page colour with a small grey wheel; beyond the ends of the rows there is nothing).
    bool textShown(VZPage_VC* reader, bool lowerHalf = false)
    {
        const QImage shot = m_app->grab();
        const QRect area = reader->tableView() ? m_app->windowRect(reader->tableView()->tableView())
                                               : VZNovelGeometry::textFrame(QSizeF(reader->size()))
                                                     .toRect()
                                                     .translated(m_app->windowRect(reader).topLeft());
        const QRect half(area.left() + 20, area.top() + (lowerHalf ? area.height() / 2 : 0),
            area.width() - 40, area.height() / 2);
        int dark = 0;
        for (int y = half.top(); y <= half.bottom(); y += 2)
            for (int x = half.left(); x <= half.right(); x += 2)
                dark += qGray(shot.pixel(x, y)) < 80;
        return dark > half.width() * half.height() / 4 / 50;
    }

    // The place stored for the title is the line at the top of the view.
    bool storesWhatIsShown(VZPage_VC* reader)
    {
        return AppDriver::waitFor([&] {
            const walk::InView shown = walk::novelInView(reader);
            const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*reader->bookLsitMdoel);
            const VZPageTableModel* chapter = nullptr;
            for (const auto& r : reader->tableView()->rows().rows())
                if (r.name == shown.chapter)
                    chapter = &r;
            if (!row || !chapter)
                return false;
            const walk::InView stored = walk::storedPlace(*row, walk::novelPagesOf(reader, chapter->content));
            const int lines = walk::novelLinesBetween(reader, shown.chapter, stored.offset, shown.offset);
            return stored.chapter == shown.chapter && lines >= 0 && lines <= 1;
        });
    }

    // The site as every walk starts from: its last chapter refused; chapters answer after delayMs.
    void serve(int delayMs = 150)
    {
        walk::serveNovel(m_site, QStringLiteral("brisk"), kTitle, kParagraphs,
            QStringLiteral("第%1章第%2段，天地玄黄，宇宙洪荒，日月盈昃，辰宿列张。"), kChapters, delayMs);
        fixture::Response refused = walk::htmlPage(QStringLiteral("forbidden"));
        refused.status = 403;
        m_site.addRoute(QStringLiteral("/brisk/read/%1.html").arg(kChapters).toUtf8(), refused);
    }

    // The chapter's page answers 404 until the next walk.
    void remove(int index)
    {
        fixture::Response missing = walk::htmlPage(QStringLiteral("not found"));
        missing.status = 404;
        m_site.addRoute(QStringLiteral("/brisk/read/%1.html").arg(index + 1).toUtf8(), missing);
    }

    // The chapter that did not load says what the site answered.
    static bool failedShown(VZPage_VC* reader, const QString& said = kRefused)
    {
        return reader->tmpContentStr() == said;
    }

    // Turns on (or back) by the keys until the chapter that does not load says what the site
    // answered.
    bool readIntoFailure(VZPage_VC* reader, bool down, const QString& said)
    {
        const Qt::Key key = reader->tableView() ? (down ? Qt::Key_PageDown : Qt::Key_PageUp)
                                                : (down ? Qt::Key_Right : Qt::Key_Left);
        for (int guard = 0; guard < 40 && !failedShown(reader, said); ++guard) {
            keyThroughFrame(*m_app, key);
            AppDriver::waitFor([&] { return failedShown(reader, said); }, 1000);
            m_app->waitStill();
        }
        return failedShown(reader, said);
    }

    // The key that reads on or back in a mode: the scroll mode's Page Down and Page Up, the slides'
    // and the page curl's arrows along their turns.
    static Qt::Key keyFor(int mode, bool on)
    {
        if (mode == 4)
            return on ? Qt::Key_PageDown : Qt::Key_PageUp;
        if (mode == 3)
            return on ? Qt::Key_Down : Qt::Key_Up;
        return on ? Qt::Key_Right : Qt::Key_Left;
    }

    // Opens chapter in a mode and goes to its end (on) or stays at its start, all by keys.
    VZPage_VC* openAtEdge(int mode, int chapter, bool on)
    {
        setMode(mode);
        VZPage_VC* reader = openChapter(chapterName(chapter), chapter >= kChapters - 3);
        if (!reader || !m_app->waitStill())
            return nullptr;
        if (reader->tableView()) {
            keyThroughFrame(*m_app, on ? Qt::Key_End : Qt::Key_Home);
            if (!m_app->waitStill())
                return nullptr;
        } else {
            const auto atEdge
                = [&] { return reader->pageIndex() == (on ? reader->pageModel()->pageCount() - 1 : 0); };
            for (int guard = 0; guard < 40 && !atEdge(); ++guard) {
                const int before = reader->pageIndex();
                keyThroughFrame(*m_app, keyFor(mode, on));
                if (!AppDriver::waitFor(
                        [&] { return reader->pageIndex() != before && !reader->pageCtrl()->isTurning(); }))
                    return nullptr;
            }
        }
        if (!m_app->waitStill() || walk::novelInView(reader).chapter != chapterName(chapter))
            return nullptr;
        return reader;
    }

    // The reader shows the neighbour of chapter at its near end (on: the first page or screen,
    // back: the last), nothing loading and nothing moving.
    bool showsNeighbour(VZPage_VC* reader, int chapter, bool on, int further = 0)
    {
        const int neighbour = on ? chapter + 1 : chapter - 1;
        const bool shown = AppDriver::waitFor([&] {
            if (reader->isLoading() || !walk::novelLaidOut(reader) || !m_app->waitStill()
                || walk::novelInView(reader).chapter != chapterName(neighbour))
                return false;
            if (reader->tableView())
                return true;
            const int count = reader->pageModel()->pageCount();
            return !reader->pageCtrl()->isTurning()
                && reader->pageIndex() == (on ? further : count - 1 - further);
        });
        if (!shown)
            qWarning() << "shown" << walk::novelInView(reader).chapter << walk::novelInView(reader).offset
                       << "page" << reader->pageIndex() << "loading" << reader->isLoading();
        return shown;
    }

    // Chapter kLateFrom opened at its edge in a mode, its neighbours then answering two seconds late.
    static constexpr int kLateFrom = 4;
    VZPage_VC* openBeforeALateChapter(int mode, bool on)
    {
        VZPage_VC* reader = openAtEdge(mode, kLateFrom, on);
        if (reader)
            serve(2000);
        return reader;
    }

    // Rows of every reading mode, reading on and reading back.
    static void everyModeBothWays()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("on");
        const QList<QPair<int, QString>> modes { { 1, QStringLiteral("page curl") },
            { 2, QStringLiteral("horizontal slides") }, { 3, QStringLiteral("vertical slides") },
            { 4, QStringLiteral("scroll") } };
        for (const auto& [mode, name] : modes) {
            QTest::newRow(qPrintable(name + QStringLiteral(", reading on"))) << mode << true;
            QTest::newRow(qPrintable(name + QStringLiteral(", reading back"))) << mode << false;
        }
    }

    static QString storedChapter(const VZListModelPtr& title)
    {
        const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*title);
        return row ? row->vzchapterSelectName : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serve();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        QVERIFY(walk::installNovelSource(
            *m_app, m_site, QStringLiteral("brisk"), 7004, QStringLiteral("急读书站"), m_files.path()));
        QVERIFY(m_app->findText(kTitle));
    }

    void cleanup()
    {
        setMode(1);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveDeviceType, 0);
        KSDevice::setKind(KSDevice::Kind::Phone);
        serve();
    }

    void cleanupTestCase() { m_app.reset(); }

    // Near the end of 第2章, bursts of notches a few milliseconds apart: every notch moves the text
    // by at most what it asks, never a chapter at once, text shows all the while, and the chapters
    // read on in turn; the place stored is the one shown.
    void briskWheelReadsOnChapterByChapter_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("30 ms") << 30;
        QTest::newRow("8 ms") << 8;
        QTest::newRow("2 ms") << 2;
    }

    void briskWheelReadsOnChapterByChapter()
    {
        QFETCH(int, gapMs);
        VZPage_VC* reader = openScrolling(QStringLiteral("第2章"));
        QVERIFY(reader);
        const QPoint middle = m_app->window()->rect().center();
        keyThroughFrame(*m_app, Qt::Key_End);
        QVERIFY(m_app->waitStill());
        for (int i = 0; i < 3; ++i)
            wheelThroughFrame(*m_app, middle, 1);
        QVERIFY(m_app->waitStill());
        QCOMPARE(walk::novelInView(reader).chapter, QStringLiteral("第2章"));

        const qreal start = position(reader);
        // A pull past the end of the rows springs back, and once the next chapter is there the
        // view goes on into it by what the pull asked: never further than that.
        const qreal pull = reader->tableView()->tableView()->height() * 0.35 + 60;
        qreal last = start;
        int turned = 0;
        for (int burst = 0; burst < 4; ++burst) {
            for (int i = 0; i < 100; ++i) {
                wheelThroughFrame(*m_app, middle, -1);
                ++turned;
                QTest::qWait(gapMs);
                const qreal now = position(reader);
                QVERIFY2(
                    now <= last + kNotch + pull && now >= last - pull && now <= start + turned * kNotch + 1,
                    qPrintable(QStringLiteral("notch %1: %2 to %3 %4")
                                   .arg(turned)
                                   .arg(last)
                                   .arg(now)
                                   .arg(rowsOf(reader))));
                last = now;
                if (i % 25 == 24)
                    QVERIFY(textShown(reader));
            }
            QVERIFY(textShown(reader));
            // A moment's pause, as a hand takes between turns.
            QVERIFY(m_app->waitStill());
            last = position(reader);
        }
        // The bursts read on across several chapter ends (the oldest rows dropped on the way), and
        // no further than they ask.
        const int reached = indexOf(walk::novelInView(reader).chapter);
        QVERIFY2(reached >= 4 && reached < kChapters - 1, qPrintable(chapterName(reached)));
        QVERIFY(storesWhatIsShown(reader));
        QVERIFY(leaveReader());
    }

    // At the end of a chapter the keys that read on bring in the next one, as the wheel does, and
    // go on into it from where the text was, across three chapter ends (the oldest row dropped at
    // the last while the view rests at the end).
    void keysReadOnAcrossChapterEnds_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown);
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void keysReadOnAcrossChapterEnds()
    {
        QFETCH(int, key);
        VZPage_VC* reader = openScrolling(QStringLiteral("第1章"));
        QVERIFY(reader);
        const qreal page = reader->tableView()->tableView()->height();
        for (int crossing = 0; crossing < 3; ++crossing) {
            keyThroughFrame(*m_app, Qt::Key_End);
            QVERIFY(m_app->waitStill());
            const qreal end = position(reader);
            for (int press = 0; press < 5 && position(reader) <= end + 1; ++press) {
                keyThroughFrame(*m_app, Qt::Key(key));
                QVERIFY(AppDriver::waitFor([&] { return m_app->waitStill() && !reader->isLoading(); }));
                QVERIFY2(position(reader) >= end - 1 && position(reader) <= end + page + 1,
                    qPrintable(
                        QStringLiteral("%1 after %2 %3").arg(position(reader)).arg(end).arg(rowsOf(reader))));
            }
            QVERIFY2(position(reader) > end + 1, qPrintable(QStringLiteral("crossing %1").arg(crossing)));
            QVERIFY(textShown(reader));
        }
        keyThroughFrame(*m_app, Qt::Key_End);
        QVERIFY(m_app->waitStill());
        QCOMPARE(walk::novelInView(reader).chapter, QStringLiteral("第4章"));
        QVERIFY(storesWhatIsShown(reader));
        QVERIFY(leaveReader());
    }

    // The wheel turned on to a chapter's end, a notch short of loading still pulling: the key that
    // reads on at once brings in the next chapter (or, back at a chapter's top, the one before).
    void aKeyAfterTheWheelAtAChapterEndAnswers_data()
    {
        QTest::addColumn<bool>("down");
        QTest::newRow("Page Down at the end") << true;
        QTest::newRow("Page Up at the top") << false;
    }

    void aKeyAfterTheWheelAtAChapterEndAnswers()
    {
        QFETCH(bool, down);
        const int from = down ? 1 : kChapters - 2;
        VZPage_VC* reader = openScrolling(chapterName(from), !down);
        QVERIFY(reader);
        const QPoint middle = m_app->window()->rect().center();
        // Two chapter ends in turn: End and Home reach the one the last chapter joined at.
        for (int round = 0; round < 2; ++round) {
            const int chapter = down ? from + round : from - round;
            keyThroughFrame(*m_app, down ? Qt::Key_End : Qt::Key_Home);
            QVERIFY(m_app->waitStill());
            QCOMPARE(walk::novelInView(reader).chapter, chapterName(chapter));
            // A line short of the end, then a notch: less past it than a load takes.
            keyThroughFrame(*m_app, down ? Qt::Key_Up : Qt::Key_Down);
            QVERIFY(m_app->waitStill());
            wheelThroughFrame(*m_app, middle, down ? -1 : 1);
            keyThroughFrame(*m_app, down ? Qt::Key_PageDown : Qt::Key_PageUp);
            const int next = down ? chapter + 1 : chapter - 1;
            QVERIFY2(
                AppDriver::waitFor(
                    [&] { return reader->tableView()->rowOf(next) && walk::novelLaidOut(reader); }, 5000),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(rowsOf(reader))));
            QVERIFY(m_app->waitStill());
            QVERIFY(textShown(reader));
        }
        QVERIFY(storesWhatIsShown(reader));
        QVERIFY(leaveReader());
    }

    // At the top of a chapter Page Up brings in the one before, as the wheel does.
    void pageUpReadsBackAcrossTheChapterStart()
    {
        VZPage_VC* reader = openScrolling(QStringLiteral("第3章"));
        QVERIFY(reader);
        keyThroughFrame(*m_app, Qt::Key_Home);
        QVERIFY(m_app->waitStill());
        for (int press = 0; press < 5 && walk::novelInView(reader).chapter != QStringLiteral("第2章");
             ++press) {
            keyThroughFrame(*m_app, Qt::Key_PageUp);
            QVERIFY(AppDriver::waitFor([&] { return m_app->waitStill() && !reader->isLoading(); }));
        }
        QCOMPARE(walk::novelInView(reader).chapter, QStringLiteral("第2章"));
        QVERIFY(textShown(reader));
        QVERIFY(storesWhatIsShown(reader));
        QVERIFY(leaveReader());
    }

    // Reading back with a key held or the wheel turned in bursts, briskly or slowly: every turn
    // moves the text by at most what it asks (a page, a line, a notch), a pull's spring back and the
    // header's band at a chapter's top, never a chapter at once; text shows all the while; the
    // chapter before joins above the text in view, so the turns go on into its end, one chapter per
    // pull, each fetched once; the place stored is the one shown.
    void turnsReadBackChapterByChapter_data()
    {
        QTest::addColumn<int>("key"); // 0: a wheel notch
        QTest::addColumn<int>("bursts");
        QTest::addColumn<int>("turns"); // a burst
        QTest::addColumn<int>("gapMs");
        QTest::newRow("Page Up held") << int(Qt::Key_PageUp) << 1 << 14 << 60;
        QTest::newRow("Up held") << int(Qt::Key_Up) << 1 << 160 << 30;
        QTest::newRow("wheel, 100 ms") << 0 << 3 << 30 << 100;
        QTest::newRow("wheel, 30 ms") << 0 << 3 << 30 << 30;
        QTest::newRow("wheel, 8 ms") << 0 << 3 << 30 << 8;
    }

    void turnsReadBackChapterByChapter()
    {
        QFETCH(int, key);
        QFETCH(int, bursts);
        QFETCH(int, turns);
        QFETCH(int, gapMs);
        const int from = kChapters - 2;
        VZPage_VC* reader = openScrolling(chapterName(from), true);
        QVERIFY(reader);
        m_site.clearRequests();
        const QPoint middle = m_app->window()->rect().center();
        const qreal page = reader->tableView()->tableView()->height();
        const qreal step = key == Qt::Key_PageUp ? page : key == Qt::Key_Up ? 40 : kNotch;
        const qreal band = KSRefreshHeader::height;
        // A key first finishes the glide of the one before; a wheel pull springs back.
        const qreal pull = key ? 0 : page * 0.35 + 60;
        Mark mark = markOf(reader);
        qreal read = 0;
        for (int burst = 0; burst < bursts; ++burst) {
            for (int turn = 0; turn < turns; ++turn) {
                if (key)
                    keyThroughFrame(*m_app, Qt::Key(key));
                else
                    wheelThroughFrame(*m_app, middle, 1);
                QTest::qWait(gapMs);
                const std::optional<qreal> moved = movedSince(reader, mark);
                QVERIFY2(moved && *moved <= pull + 1 && *moved >= -2 * step - band - pull - 1,
                    qPrintable(QStringLiteral("turn %1 from c%2 %3 by %4 %5")
                                   .arg(burst * turns + turn)
                                   .arg(mark.chapter)
                                   .arg(mark.into)
                                   .arg(moved.value_or(qQNaN()))
                                   .arg(rowsOf(reader))));
                read += *moved;
                mark = markOf(reader);
                // A pull at a chapter's top leaves the lower half in sight.
                if (turn % 10 == 9)
                    QVERIFY(textShown(reader, true));
            }
            QVERIFY(AppDriver::waitFor([&] { return m_app->waitStill() && !reader->isLoading(); }));
            read += movedSince(reader, mark).value_or(0);
            mark = markOf(reader);
        }
        const int reached = indexOf(walk::novelInView(reader).chapter);
        QVERIFY2(reached <= from - 1 && -read <= bursts * turns * step + (from - reached + 1) * band + 1,
            qPrintable(QStringLiteral("%1 after %2").arg(chapterName(reached)).arg(read)));
        QVERIFY2(
            fetchedOneByOne(from, reached), qPrintable(QStringLiteral("%1").arg(chaptersFetched().size())));
        QVERIFY(textShown(reader));
        QCOMPARE(reader->chapterNameLab()->text(), chapterName(reached));
        QVERIFY(storesWhatIsShown(reader));
        QVERIFY(leaveReader());
    }

    // At a chapter's top one slow notch brings in the chapter before above the text, which stays
    // where it is (but for the header's band), and the next Page Up shows that chapter's last
    // screen; one Page Up shows it at once, and one Up goes a line into it; three chapter starts
    // in turn.
    void oneTurnAtAChapterTopJoinsTheChapterBefore_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("wheel notch") << "notch";
        QTest::newRow("Page Up") << "page-up";
        QTest::newRow("Up") << "up";
    }

    void oneTurnAtAChapterTopJoinsTheChapterBefore()
    {
        QFETCH(QString, way);
        const int from = kChapters - 2;
        VZPage_VC* reader = openScrolling(chapterName(from), true);
        QVERIFY(reader);
        KSTableView* table = reader->tableView()->tableView();
        const qreal band = KSRefreshHeader::height;
        for (int chapter = from; chapter > from - 3; --chapter) {
            keyThroughFrame(*m_app, Qt::Key_Home);
            QVERIFY(m_app->waitStill());
            QCOMPARE(walk::novelInView(reader).chapter, chapterName(chapter));
            const Mark mark = markOf(reader);
            if (way == QLatin1String("notch"))
                wheelThroughFrame(*m_app, m_app->window()->rect().center(), 1);
            else
                keyThroughFrame(*m_app, way == QLatin1String("up") ? Qt::Key_Up : Qt::Key_PageUp);
            QVERIFY2(AppDriver::waitFor([&] {
                return reader->tableView()->rowOf(chapter - 1) && m_app->waitStill() && !reader->isLoading()
                    && walk::novelLaidOut(reader);
            }),
                qPrintable(rowsOf(reader)));
            // The notch leaves the text where it was; the key goes on by its step once the
            // chapter is there.
            const qreal step = way == QLatin1String("notch") ? 0
                : way == QLatin1String("up")                 ? 40
                                                             : table->height();
            const std::optional<qreal> moved = movedSince(reader, mark);
            QVERIFY2(moved && *moved <= -step + 1 && *moved >= -step - band - 1,
                qPrintable(QStringLiteral("%1 %2").arg(moved.value_or(qQNaN())).arg(rowsOf(reader))));
            QVERIFY(textShown(reader));
            QVERIFY(storesWhatIsShown(reader));
            if (way == QLatin1String("up")) {
                QCOMPARE(walk::novelInView(reader).chapter, chapterName(chapter - 1));
                continue;
            }
            if (way == QLatin1String("notch")) {
                keyThroughFrame(*m_app, Qt::Key_PageUp);
                QVERIFY(AppDriver::waitFor([&] { return m_app->waitStill() && !reader->isLoading(); }));
            }
            const VZPageTableModel* before = reader->tableView()->rowOf(chapter - 1);
            QVERIFY(before);
            const int row = int(before - reader->tableView()->rows().rows().constData());
            const QRectF r = table->rectForRow(KSIndexPath::forRow(row, 0));
            const qreal bottom = table->contentOffset().y() + table->height();
            QVERIFY2(bottom <= r.bottom() + 1 && bottom >= r.bottom() - band - 1, qPrintable(rowsOf(reader)));
            QCOMPARE(walk::novelInView(reader).chapter, chapterName(chapter - 1));
            QCOMPARE(reader->chapterNameLab()->text(), chapterName(chapter - 1));
            QVERIFY(textShown(reader));
            QVERIFY(storesWhatIsShown(reader));
        }
        QVERIFY(leaveReader());
    }

    // At a chapter's end (or start) one press of the key that reads on (or back) brings the
    // neighbouring chapter and moves onto it once it is there, in every mode: the scroll mode goes
    // on by the press into it, the paged modes turn to its first (or last) page.
    void onePressAtAChapterEdgeMovesIntoTheNeighbour_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("on");
        QTest::newRow("scroll, Page Down") << 4 << true;
        QTest::newRow("scroll, Page Up") << 4 << false;
        QTest::newRow("page curl, Right") << 1 << true;
        QTest::newRow("page curl, Left") << 1 << false;
        QTest::newRow("horizontal slides, Right") << 2 << true;
        QTest::newRow("horizontal slides, Left") << 2 << false;
        QTest::newRow("vertical slides, Down") << 3 << true;
        QTest::newRow("vertical slides, Up") << 3 << false;
    }

    void onePressAtAChapterEdgeMovesIntoTheNeighbour()
    {
        QFETCH(int, mode);
        QFETCH(bool, on);
        const int chapter = 4;
        VZPage_VC* reader = openAtEdge(mode, chapter, on);
        QVERIFY(reader);
        keyThroughFrame(*m_app, keyFor(mode, on));
        QVERIFY(showsNeighbour(reader, chapter, on));
        QVERIFY(textShown(reader));
        if (reader->tableView()) {
            // Page Down goes on by a screen from the end: the view starts in the chapter below.
            // Page Up from the top shows the last screen of the chapter above.
            KSTableView* table = reader->tableView()->tableView();
            const VZPageTableModel* row = reader->tableView()->rowOf(on ? chapter + 1 : chapter - 1);
            QVERIFY(row);
            const int index = int(row - reader->tableView()->rows().rows().constData());
            const QRectF r = table->rectForRow(KSIndexPath::forRow(index, 0));
            const qreal y = table->contentOffset().y();
            const qreal band = KSRefreshHeader::height;
            if (on)
                QVERIFY2(y >= r.top() - 1 && y <= r.top() + band + 1, qPrintable(rowsOf(reader)));
            else
                QVERIFY2(
                    y + table->height() <= r.bottom() + 1 && y + table->height() >= r.bottom() - band - 1,
                    qPrintable(rowsOf(reader)));
            QVERIFY(storesWhatIsShown(reader));
        }
        QVERIFY(leaveReader());
    }

    // A chapter whose page answers two seconds late: the page in view stays drawn while it loads,
    // and the presses made meanwhile are not lost: towards it they turn on into it once it comes,
    // the other way (in the scroll mode) they move within the chapter in view at once.
    void aLateChapterKeepsThePageAndThePresses_data() { everyModeBothWays(); }

    void aLateChapterKeepsThePageAndThePresses()
    {
        QFETCH(int, mode);
        QFETCH(bool, on);
        const int chapter = kLateFrom;
        VZPage_VC* reader = openBeforeALateChapter(mode, on);
        QVERIFY(reader);
        const Qt::Key key = keyFor(mode, on);
        keyThroughFrame(*m_app, key);
        QTest::qWait(300);
        QVERIFY(reader->isLoading() || (reader->tableView() && reader->tableView()->isPulling()));
        QVERIFY2(textShown(reader), "the page in view is covered");
        if (reader->tableView()) {
            // The other way: the text moves up (or down) within the chapter in view at once.
            KSTableView* table = reader->tableView()->tableView();
            const qreal before = table->contentOffset().y();
            keyThroughFrame(*m_app, keyFor(mode, !on));
            QVERIFY(AppDriver::waitFor(
                [&] {
                    return on ? table->contentOffset().y() < before - 100
                              : table->contentOffset().y() > before + 100;
                },
                1500));
            QVERIFY(textShown(reader));
            QVERIFY(leaveReader());
            return;
        }
        if (mode == 1 && on)
            m_app->grab(QStringLiteral("walk_novel_late_chapter"));
        // Two presses more while it loads, then the chapter comes and the reader turns on by three.
        for (int press = 0; press < 2; ++press) {
            keyThroughFrame(*m_app, key);
            QTest::qWait(250);
            QVERIFY2(textShown(reader), "the page in view is covered");
        }
        QVERIFY(reader->isLoading());
        QVERIFY(showsNeighbour(reader, chapter, on, 2));
        QVERIFY(textShown(reader));
        QVERIFY(leaveReader());
    }

    // More presses while a chapter answers two seconds late than it has pages (or screens): each
    // one turns a page, in order, on through that chapter into the one beyond it, which loads in
    // turn. Chapters 1 to 9 are cut alike, so a page's number in the book is the chapter's index
    // times a chapter's pages, plus the page.
    void everyPressDuringALateChapterTurns_data() { everyModeBothWays(); }

    void everyPressDuringALateChapterTurns()
    {
        QFETCH(int, mode);
        QFETCH(bool, on);
        const int chapter = kLateFrom;
        VZPage_VC* reader = openBeforeALateChapter(mode, on);
        QVERIFY(reader);
        const Qt::Key key = keyFor(mode, on);
        const int way = on ? 1 : -1;
        if (VZNovelScrollView* view = reader->tableView()) {
            // A screen a press; at the end of the chapter in between one press may go less.
            KSTableView* table = view->tableView();
            const qreal page = table->height();
            const VZPageTableModel* row = view->rowOf(chapter);
            QVERIFY(row);
            const int index = int(row - view->rows().rows().constData());
            const qreal chapterHeight = table->rectForRow(KSIndexPath::forRow(index, 0)).height();
            const int presses = int(std::ceil(chapterHeight / page)) + 2;
            const qreal from = position(reader);
            for (int press = 0; press < presses; ++press) {
                keyThroughFrame(*m_app, key);
                QTest::qWait(50);
            }
            QVERIFY(view->isPulling());
            const qreal least = (presses - 1) * page - KSRefreshHeader::height;
            const qreal most = presses * page + 2 * KSRefreshHeader::height;
            const auto moved = [&] { return (position(reader) - from) * way; };
            const auto arrived = [&] {
                return !view->isPulling() && !reader->isLoading() && moved() >= least && m_app->waitStill();
            };
            QVERIFY2(AppDriver::waitFor(arrived, 20000),
                qPrintable(QStringLiteral("%1 presses of %2 moved %3").arg(presses).arg(page).arg(moved())));
            QTest::qWait(500);
            QVERIFY2(moved() >= least && moved() <= most,
                qPrintable(QStringLiteral("%1 presses of %2 moved %3").arg(presses).arg(page).arg(moved())));
            QCOMPARE(walk::novelInView(reader).chapter, chapterName(chapter + 2 * way));
            QVERIFY(textShown(reader));
            QVERIFY(leaveReader());
            return;
        }
        const int pages = reader->pageModel()->pageCount();
        const auto reached = [&] { return indexOf(reader->tmpTitleStr()) * pages + reader->pageIndex(); };
        const int from = reached();
        const int presses = pages + 2;
        for (int press = 0; press < presses; ++press) {
            keyThroughFrame(*m_app, key);
            QTest::qWait(50);
        }
        QVERIFY(reader->isLoading());
        const int to = from + presses * way;
        const auto settled = [&] {
            return !reader->isLoading() && walk::novelLaidOut(reader) && !reader->pageCtrl()->isTurning()
                && m_app->waitStill();
        };
        AppDriver::waitFor([&] { return settled() && reached() == to; }, 20000);
        QVERIFY(AppDriver::waitFor(settled));
        QVERIFY2(reached() == to,
            qPrintable(QStringLiteral("%1 presses from page %2 reached %3 of %4, not %5")
                           .arg(presses)
                           .arg(from)
                           .arg(reached())
                           .arg(reader->tmpTitleStr())
                           .arg(to)));
        QVERIFY(textShown(reader));
        QVERIFY(leaveReader());
    }

    // A chapter the site refuses: its help text shows with the bars, and every way out a person
    // tries leaves the reader.
    void aChapterThatFailsLeavesTheWaysOut_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("picture"); // kept in docs/screens
        QTest::newRow("pages, Escape") << 1 << "escape"
                                       << "walk_novel_failed_pages";
        QTest::newRow("scroll, Escape") << 4 << "escape"
                                        << "walk_novel_failed_scroll";
        QTest::newRow("pages, Alt+Left") << 1 << "alt-left" << QString();
        QTest::newRow("scroll, mouse back button") << 4 << "mouse-back" << QString();
        QTest::newRow("pages, edge swipe") << 1 << "swipe" << QString();
        QTest::newRow("scroll, edge swipe") << 4 << "swipe" << QString();
        QTest::newRow("scroll, taps then 返回") << 4 << "taps" << QString();
    }

    void aChapterThatFailsLeavesTheWaysOut()
    {
        QFETCH(int, mode);
        QFETCH(QString, way);
        QFETCH(QString, picture);
        setMode(mode);
        VZPage_VC* reader = openChapter(chapterName(kChapters - 1), true);
        QVERIFY(reader);
        QCOMPARE(reader->tmpContentStr(), kRefused);
        // The back button shows without a tap.
        QWidget* back = shownBack();
        QVERIFY(back);
        if (!picture.isEmpty() && m_app->waitStill())
            m_app->grab(picture);
        const QRect window = m_app->window()->rect();
        if (way == QLatin1String("escape")) {
            keyThroughFrame(*m_app, Qt::Key_Escape);
        } else if (way == QLatin1String("alt-left")) {
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        } else if (way == QLatin1String("mouse-back")) {
            mouseBackThroughFrame(*m_app, window.center());
        } else if (way == QLatin1String("swipe")) {
            m_app->drag(QPoint(4, window.height() / 2), QPoint(window.width() * 3 / 4, window.height() / 2));
        } else {
            // Taps on the page show and hide the other bars; the back button stays.
            for (int i = 0; i < 3; ++i) {
                m_app->tapAt(window.center());
                QVERIFY(m_app->waitStill());
                QVERIFY(window.contains(m_app->windowRect(back)));
            }
            m_app->tap(back);
        }
        QVERIFY2(leftReader(), qPrintable(way));
    }

    // A chapter the site refuses, shown with its bars, upright or turned: its heading starts below
    // the top bar and its text ends above the bottom one.
    void aFailedChapterShowsClearOfTheBars_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("device"); // 1: turned
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QString>("picture"); // kept in docs/screens
        QTest::newRow("pages, upright") << 1 << 0 << false << QString();
        QTest::newRow("pages, turned") << 1 << 1 << false << QString();
        QTest::newRow("scroll, upright") << 4 << 0 << false << QString();
        QTest::newRow("scroll, turned") << 4 << 1 << false << QString();
        QTest::newRow("tablet, pages") << 1 << 0 << true << "walk_novel_failed_tablet_pages";
        QTest::newRow("tablet, scroll, turned") << 4 << 1 << true << "walk_novel_failed_tablet_scroll_turned";
    }

    void aFailedChapterShowsClearOfTheBars()
    {
        QFETCH(int, mode);
        QFETCH(int, device);
        QFETCH(bool, tablet);
        QFETCH(QString, picture);
        // The tablet's bars and bands, in the same window.
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveDeviceType, device);
        setMode(mode);
        VZPage_VC* reader = openChapter(chapterName(kChapters - 1), true);
        QVERIFY(reader);
        QVERIFY(failedShown(reader));
        QVERIFY(AppDriver::waitFor([&] {
            return (reader->width() > reader->height()) == (device == 1) && reader->topView()->y() == 0
                && reader->bottomView()->y() + reader->bottomView()->height() == reader->height();
        }));
        QVERIFY(m_app->waitStill());
        QWidget* text = reader->tableView() ? static_cast<QWidget*>(reader->tableView()->tableView())
                                            : reader->pageCtrl()->currentPage()->readView();
        const QRect area = m_app->windowRect(text);
        const QRect heading(area.topLeft(), QSize(area.width(), reader->fontNum()));
        const QRect top = m_app->windowRect(reader->topView());
        const QRect bottom = m_app->windowRect(reader->bottomView());
        QVERIFY2(!heading.intersects(top),
            qPrintable(QStringLiteral("heading at %1, bar to %2").arg(heading.top()).arg(top.bottom())));
        QVERIFY(!area.intersects(bottom));
        if (!picture.isEmpty())
            m_app->grab(picture);
        QVERIFY(leaveReader());
    }

    // 第2章 read on into a chapter whose page answers 404, after it or before it: the place stored,
    // and the one 继续阅读 opens, stays on 第2章, in either mode; a chapter that fails when opened
    // from the list stores nothing either.
    void aChapterThatFailsIsNeverThePlace_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("down");
        QTest::newRow("pages, on") << 1 << true;
        QTest::newRow("pages, back") << 1 << false;
        QTest::newRow("scroll, on") << 4 << true;
        QTest::newRow("scroll, back") << 4 << false;
    }

    void aChapterThatFailsIsNeverThePlace()
    {
        QFETCH(int, mode);
        QFETCH(bool, down);
        const QString read = chapterName(1);
        const QString failing = chapterName(down ? 2 : 0);
        remove(down ? 2 : 0);
        setMode(mode);
        VZPage_VC* reader = openChapter(read);
        QVERIFY(reader);
        const VZListModelPtr title = reader->bookLsitMdoel;
        QVERIFY(readIntoFailure(reader, down, kMissing));
        // The press that brought it went on into it: the help text is in view.
        if (VZNovelScrollView* view = reader->tableView()) {
            QVERIFY(m_app->waitStill());
            const VZPageTableModel* row = view->rowOf(down ? 2 : 0);
            QVERIFY(row);
            KSTableView* table = view->tableView();
            const QRectF r
                = table->rectForRow(KSIndexPath::forRow(int(row - view->rows().rows().constData()), 0));
            const qreal y = table->contentOffset().y();
            QVERIFY2(r.bottom() > y && r.top() < y + table->height(), qPrintable(rowsOf(reader)));
        }
        QVERIFY(leaveReader());
        QCOMPARE(storedChapter(title), read);

        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = m_app->waitForScreen<VZPage_VC>();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return walk::novelLaidOut(reader) && !reader->isLoading(); }));
        QCOMPARE(walk::novelInView(reader).chapter, read);
        // Its text, though a place in its last screen brings the failing chapter in below it.
        if (VZNovelScrollView* view = reader->tableView())
            QVERIFY(view->rowOf(1) && view->rowOf(1)->content != kMissing);
        else
            QVERIFY(!failedShown(reader, kMissing));
        QVERIFY(leaveReader());

        reader = openChapter(failing);
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return failedShown(reader, kMissing); }));
        QVERIFY(leaveReader());
        QCOMPARE(storedChapter(title), read);
    }
};

QTEST_MAIN(tst_walk_novel_scroll)
#include "tst_walk_novel_scroll.moc"

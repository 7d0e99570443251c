#include "AppDriver.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSSidePullControl.h"
#include "ui/KSWindow.h"

#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

// Reading a comic backwards in the vertical strip, from a site that answers after a moment: keys,
// held keys, wheel bursts and single notches cross chapter starts one chapter per pull, the
// chapter before joining above the picture in view, and the place stored is the picture drawn;
// reading on crosses chapter ends the same way.
namespace {

constexpr int kChapters = 6;
constexpr int kPages = 6;
// Shown 390 × 520 on the phone: shorter than the placeholder a page stands at until measured.
const QSize kPageSize(300, 400);
// Each page's left half in its chapter's colour, its right half in its page's.
const QColor kChapterColours[kChapters] { QColor("#ff0000"), QColor("#00ff00"), QColor("#0000ff"),
    QColor("#ffff00"), QColor("#ff00ff"), QColor("#00ffff") };
const QColor kPageColours[kPages] { QColor("#800000"), QColor("#008000"), QColor("#000080"),
    QColor("#808000"), QColor("#800080"), QColor("#008080") };
const QString kTitle = QStringLiteral("倒读漫画");
constexpr qreal kNotch = 48; // what one wheel notch asks for
constexpr qreal kLine = 40; // what the Up key asks for

QString chapterName(int index)
{
    return QStringLiteral("第%1话").arg(index + 1);
}

// A chapter and a page, as drawn, shown by the counter or stored.
struct Place {
    int chapter = -1;
    int page = -1;
    bool operator==(const Place&) const = default;
};

QString describe(const Place& place)
{
    return QStringLiteral("%1 page %2").arg(chapterName(place.chapter)).arg(place.page + 1);
}

}

class tst_walk_comic_pull : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // Chapters answer after delayMs.
    void serveSite(int delayMs = 150)
    {
        QList<QPair<QString, QString>> chapters;
        for (int c = 0; c < kChapters; ++c)
            chapters << qMakePair(chapterName(c), QStringLiteral("/pull/read/%1.json").arg(c + 1));
        walk::serveTitle(m_site, QStringLiteral("/pull"), kTitle, chapters);
        for (int c = 0; c < kChapters; ++c) {
            QJsonArray images;
            for (int p = 0; p < kPages; ++p) {
                const QString path = QStringLiteral("/pull/img/%1-%2.png").arg(c).arg(p);
                images << m_site.url(path);
                QImage picture(kPageSize, QImage::Format_RGB32);
                picture.fill(kPageColours[p]);
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width() / 2; ++x)
                        picture.setPixelColor(x, y, kChapterColours[c]);
                m_site.addRoute(path.toUtf8(), walk::pngPicture(picture));
            }
            fixture::Response list = walk::picturesAnswer(images);
            list.delayMs = delayMs;
            m_site.addRoute(QStringLiteral("/pull/read/%1.json").arg(c + 1).toUtf8(), list);
        }
    }

    // From the categories tab through 目录 to a chapter, read from its first page with the
    // settings given (changed once the reader before is gone); with 预加载下一章 on, the chapter
    // after it read ahead from its end first.
    VZReadVC* openAtTop(int chapter, bool preload, bool fastLoad)
    {
        m_app->reset();
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0);
        defaults.setInteger(VZDefault_CutImageType, 0);
        defaults.setInteger(VZDefault_loadAfterChapter, preload ? 1 : 0);
        defaults.setInteger(VZDefault_fastLoadComicNew, fastLoad ? 1 : 0);
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(kTitle)
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapterName(chapter)))
            return nullptr;
        auto* reader = m_app->waitForScreen<VZReadVC>();
        if (!reader || !settled(reader))
            return nullptr;
        keyThroughFrame(*m_app, Qt::Key_End);
        if (preload && !AppDriver::waitFor([&] { return reader->state().vzlookNext_Index == chapter + 1; }))
            return nullptr;
        if (!settled(reader))
            return nullptr;
        keyThroughFrame(*m_app, Qt::Key_Home);
        if (!settled(reader) || drawn(reader) != Place { chapter, 0 })
            return nullptr;
        m_site.clearRequests();
        return reader;
    }

    // Nothing loads, nothing moves.
    bool settled(VZReadVC* reader)
    {
        return AppDriver::waitFor([&] {
            return reader->state().vzloadFished_Yes && !reader->isLoadingShown()
                && !reader->collectionView()->isDecelerating() && m_app->waitStill();
        });
    }

    // The middle of the band above the bottom one (50 points on the phone), where the counter
    // reads the page from.
    int middle() const { return (m_app->window()->height() - 50) / 2; }

    // The page drawn across the middle of the band, by its colours.
    Place drawn(VZReadVC* reader) const
    {
        const QImage shot = m_app->grab();
        const QRect area = m_app->windowRect(reader->collectionView());
        const int y = area.top() + middle();
        Place place;
        for (int c = 0; c < kChapters; ++c)
            if (shareNear(shot, QRect(area.left() + 40, y, 100, 1), kChapterColours[c]) > 0.9)
                place.chapter = c;
        for (int p = 0; p < kPages; ++p)
            if (shareNear(shot, QRect(area.right() - 140, y, 100, 1), kPageColours[p]) > 0.9)
                place.page = p;
        return place.chapter < 0 || place.page < 0 ? Place {} : place;
    }

    // The page the counter shows.
    static Place counted(VZReadVC* reader)
    {
        const QString text = reader->vzchapter_Info()->text().trimmed();
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return {};
        const int chapter = parts.at(0).mid(1, parts.at(0).size() - 2).toInt() - 1;
        return { chapter, parts.at(1).section(QLatin1Char('/'), 0, 0).toInt() - 1 };
    }

    static Place stored(VZReadVC* reader)
    {
        const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(*reader->vzlist_Model());
        if (!row)
            return {};
        const QString& name = row->vzchapterSelectName;
        return { name.mid(1, name.size() - 2).toInt() - 1, int(row->vzpageSelectNum) };
    }

    // The picture drawn in the middle is the one the counter shows and the place stored.
    bool storesWhatIsDrawn(VZReadVC* reader, std::optional<Place> wanted = std::nullopt)
    {
        Place shown;
        const bool same = AppDriver::waitFor([&] {
            shown = drawn(reader);
            return shown.chapter >= 0 && (!wanted || shown == *wanted) && counted(reader) == shown
                && stored(reader) == shown;
        });
        if (!same)
            qWarning("drawn %s, counted %s, stored %s", qPrintable(describe(shown)),
                qPrintable(describe(counted(reader))), qPrintable(describe(stored(reader))));
        return same;
    }

    // A place in the strip that outlives chapters joining around it: a picture, by its chapter in
    // the title, and how far the top of the view is into it (negative above it).
    struct Mark {
        qint64 chapter = -1;
        int page = 0;
        qreal into = 0;
    };

    // The picture a person reads at the top of the view: a picture still standing at the
    // placeholder height whose top has passed shows nothing of itself yet, so the one below counts.
    static Mark markOf(VZReadVC* reader)
    {
        KSCollectionView* view = reader->collectionView();
        const qreal y = view->contentOffset().y();
        Mark passed;
        for (int s = 0; s < view->numberOfSections(); ++s) {
            for (int i = 0; i < view->numberOfItems(s); ++i) {
                const QRectF frame = view->frameForItem({ s, i });
                if (frame.bottom() <= y)
                    continue;
                const Mark mark { reader->state().chapterOfSection(s), i, y - frame.top() };
                if (frame.top() < y - 0.5 && std::abs(frame.height() - reader->state().tmpImgH) < 0.5) {
                    passed = mark;
                    continue;
                }
                return mark;
            }
        }
        return passed;
    }

    // How far the strip moved since mark, upwards reading negative; null when its picture is gone.
    static std::optional<qreal> movedSince(VZReadVC* reader, const Mark& mark)
    {
        KSCollectionView* view = reader->collectionView();
        for (int s = 0; s < view->numberOfSections(); ++s) {
            if (reader->state().chapterOfSection(s) != mark.chapter)
                continue;
            const QRectF frame = view->frameForItem({ s, mark.page });
            if (frame.isValid())
                return view->contentOffset().y() - frame.top() - mark.into;
        }
        return std::nullopt;
    }

    // The pictures as the strip places them, for a failure's message.
    static QString layoutOf(VZReadVC* reader)
    {
        KSCollectionView* view = reader->collectionView();
        QString out = QStringLiteral("y=%1 |").arg(view->contentOffset().y());
        for (int s = 0; s < view->numberOfSections(); ++s) {
            const QRectF first = view->frameForItem({ s, 0 });
            const QRectF last = view->frameForItem({ s, view->numberOfItems(s) - 1 });
            out += QStringLiteral(" %1 %2-%3")
                       .arg(chapterName(int(reader->state().chapterOfSection(s))))
                       .arg(first.top())
                       .arg(last.bottom());
        }
        return out;
    }

    // The chapters asked of the site since the requests were last cleared, each as often as asked.
    QList<int> chaptersFetched() const
    {
        QList<int> fetched;
        const QByteArray prefix = "/pull/read/";
        for (const fixture::Request& request : m_site.requests())
            if (request.path.startsWith(prefix))
                fetched << request.path.mid(prefix.size()).chopped(5).toInt() - 1;
        std::sort(fetched.begin(), fetched.end());
        return fetched;
    }

    // From 目录 to a chapter in a reading mode (0 the strip, 1 left-to-right pages, 2 right to
    // left), on its first page or (last) its last, nothing read ahead.
    VZReadVC* openAt(int mode, int chapter, bool last)
    {
        m_app->reset();
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, mode);
        defaults.setInteger(VZDefault_CutImageType, 0);
        defaults.setInteger(VZDefault_loadAfterChapter, 0);
        defaults.setInteger(VZDefault_fastLoadComicNew, 1);
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(kTitle)
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapterName(chapter)))
            return nullptr;
        auto* reader = m_app->waitForScreen<VZReadVC>();
        if (!reader || !settled(reader))
            return nullptr;
        keyThroughFrame(*m_app, last ? Qt::Key_End : Qt::Key_Home);
        if (!settled(reader) || drawn(reader) != Place { chapter, last ? kPages - 1 : 0 })
            return nullptr;
        return reader;
    }

    void turn(int key)
    {
        if (key)
            keyThroughFrame(*m_app, Qt::Key(key));
        else
            wheelThroughFrame(*m_app, m_app->window()->rect().center(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serveSite();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        const auto source
            = walk::jsonPicturesSource(m_site, 7021, QStringLiteral("倒读站"), QStringLiteral("/pull"));
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("倒读站")));
    }

    void cleanup() { serveSite(); }

    void cleanupTestCase() { m_app.reset(); }

    // Nothing read ahead, one press at a chapter's first or last page brings the chapter beyond in
    // and turns into it: the counter shows that chapter's page beside the join, drawn and stored,
    // in every mode and both ways; in right-to-left pages ← reads on and → back.
    void onePressAtAChapterEdgeTurnsIntoTheNeighbour_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("on");
        QTest::newRow("left-to-right, right arrow") << 1 << int(Qt::Key_Right) << true;
        QTest::newRow("left-to-right, Page Down") << 1 << int(Qt::Key_PageDown) << true;
        QTest::newRow("left-to-right, left arrow") << 1 << int(Qt::Key_Left) << false;
        QTest::newRow("left-to-right, Page Up") << 1 << int(Qt::Key_PageUp) << false;
        QTest::newRow("right-to-left, left arrow") << 2 << int(Qt::Key_Left) << true;
        QTest::newRow("right-to-left, Page Down") << 2 << int(Qt::Key_PageDown) << true;
        QTest::newRow("right-to-left, right arrow") << 2 << int(Qt::Key_Right) << false;
        QTest::newRow("right-to-left, Page Up") << 2 << int(Qt::Key_PageUp) << false;
        QTest::newRow("strip, Page Down") << 0 << int(Qt::Key_PageDown) << true;
        QTest::newRow("strip, Page Up") << 0 << int(Qt::Key_PageUp) << false;
    }

    void onePressAtAChapterEdgeTurnsIntoTheNeighbour()
    {
        QFETCH(int, mode);
        QFETCH(int, key);
        QFETCH(bool, on);
        const int from = 2;
        VZReadVC* reader = openAt(mode, from, on);
        QVERIFY(reader);
        m_site.clearRequests();
        keyThroughFrame(*m_app, Qt::Key(key));
        const Place wanted = on ? Place { from + 1, 0 } : Place { from - 1, kPages - 1 };
        QVERIFY2(AppDriver::waitFor([&] { return settled(reader) && counted(reader) == wanted; }, 5000),
            qPrintable(describe(counted(reader))));
        QVERIFY(storesWhatIsDrawn(reader, wanted));
        QCOMPARE(chaptersFetched(), QList<int> { wanted.chapter });
    }

    // Turned by 横屏 or 竖屏 and back, from either, on a page of a chapter with the one before
    // joined: the counter, the page stored and the picture at the top of the view stay, in the
    // strip and both paging modes. At the strip's end a turn to portrait may rest the view short
    // of that picture's place; the turn back still shows it where it was.
    void turningKeepsThePage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("landscape"); // read first turned
        QTest::addColumn<int>("page");
        QTest::newRow("strip, from portrait, last page") << 0 << false << kPages - 1;
        QTest::newRow("strip, from landscape, last page") << 0 << true << kPages - 1;
        QTest::newRow("left-to-right, from portrait") << 1 << false << 4;
        QTest::newRow("left-to-right, from landscape") << 1 << true << 4;
        QTest::newRow("right-to-left, from portrait") << 2 << false << 4;
        QTest::newRow("right-to-left, from landscape") << 2 << true << 4;
    }

    void turningKeepsThePage()
    {
        QFETCH(int, mode);
        QFETCH(bool, landscape);
        QFETCH(int, page);
        const auto restore = qScopeGuard([this] {
            m_app->reset();
            KSUserDefaults::standard().setInteger(VZDefault_Save_Device_ProOrRight, 0);
        });
        const int from = 2;
        VZReadVC* reader = openAt(mode, from, false);
        QVERIFY(reader);
        if (landscape)
            QVERIFY(walk::turnComicReader(*m_app, reader, true));
        // The chapter before joins in front, read in by a tap at the first page's edge.
        m_app->tapAt(mode == 0 ? QPoint(m_app->window()->width() / 2, 40)
                               : QPoint(mode == 1 ? 30 : m_app->window()->width() - 30, 200));
        QVERIFY(AppDriver::waitFor([&] { return reader->state().sectionCount() == 2 && settled(reader); }));
        const Qt::Key on = mode == 0 ? Qt::Key_Down : Qt::Key_PageDown;
        const Place read { from, page };
        for (int press = 0; press < 200 && counted(reader) != read; ++press) {
            // In the strip a screen at a time while that moves the counter by two pages at most.
            keyThroughFrame(*m_app, counted(reader).page < page - 1 ? Qt::Key_PageDown : on);
            QVERIFY(settled(reader));
        }
        QCOMPARE(describe(counted(reader)), describe(read));
        const Mark top = markOf(reader);
        for (const bool turned : { !landscape, landscape }) {
            QVERIFY(walk::turnComicReader(*m_app, reader, turned));
            QVERIFY(settled(reader));
            QCOMPARE(describe(counted(reader)), describe(read));
            if (mode == 0) {
                const Mark now = markOf(reader);
                QCOMPARE(now.chapter, top.chapter);
                QCOMPARE(now.page, top.page);
            }
        }
        // A place wrongly read from a turn would be stored within a second.
        QTest::qWait(1500);
        QCOMPARE(describe(stored(reader)), describe(read));
        if (mode == 0) {
            const std::optional<qreal> moved = movedSince(reader, top);
            QVERIFY2(moved && std::abs(*moved) <= 1,
                qPrintable(QStringLiteral("%1 %2").arg(moved.value_or(qQNaN())).arg(layoutOf(reader))));
        }
    }

    // A chapter whose page answers two seconds late, pulled in by a key at an edge: the page read
    // stays drawn while it loads, nothing covers it, and that press and the two made meanwhile act
    // once the chapter is in; reading on and back, in left-to-right pages and in the strip.
    void aLateChapterKeepsThePageAndThePresses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("on");
        QTest::newRow("left-to-right pages, reading on") << 1 << true;
        QTest::newRow("left-to-right pages, reading back") << 1 << false;
        QTest::newRow("strip, reading on") << 0 << true;
        QTest::newRow("strip, reading back") << 0 << false;
    }

    void aLateChapterKeepsThePageAndThePresses()
    {
        QFETCH(int, mode);
        QFETCH(bool, on);
        const int from = 2;
        VZReadVC* reader = openAt(mode, from, on);
        QVERIFY(reader);
        serveSite(2000);
        const Qt::Key key
            = mode == 1 ? (on ? Qt::Key_Right : Qt::Key_Left) : (on ? Qt::Key_PageDown : Qt::Key_PageUp);
        const Place read = drawn(reader);
        // The page read, drawn across the middle (the pull control's band may push it aside a
        // little).
        const auto stillDrawn = [&] {
            const QImage shot = m_app->grab();
            const QRect area = m_app->windowRect(reader->collectionView());
            const int y = area.top() + middle();
            return shareNear(shot, QRect(area.left() + 70, y, 60, 1), kChapterColours[read.chapter]) > 0.9
                && shareNear(shot, QRect(area.right() - 140, y, 100, 1), kPageColours[read.page]) > 0.9;
        };
        keyThroughFrame(*m_app, key);
        for (int press = 0; press < 2; ++press) {
            QTest::qWait(300);
            QVERIFY(!reader->state().vzloadFished_Yes);
            QVERIFY2(!reader->isLoadingShown(), "the pages are covered");
            QVERIFY(stillDrawn());
            keyThroughFrame(*m_app, key);
        }
        if (mode == 1 && on)
            m_app->grab(QStringLiteral("walk_comic_late_chapter"));
        // Once it is in, the three presses turn on into it.
        const int neighbour = on ? from + 1 : from - 1;
        const std::optional<Place> wanted
            = mode == 1 ? std::optional<Place>(Place { neighbour, on ? 2 : kPages - 3 }) : std::nullopt;
        Place shown;
        QVERIFY2(AppDriver::waitFor([&] {
            shown = drawn(reader);
            return settled(reader) && shown.chapter == neighbour && (!wanted || shown == *wanted);
        }),
            qPrintable(describe(shown)));
        QVERIFY(storesWhatIsDrawn(reader, shown));
    }

    // At a chapter's top one Page Up, Up or slow wheel notch brings in the chapter before above
    // the picture drawn, which stays where it is (but for the control's band) until the press
    // acts once it is in: Page Up shows that chapter's last page, drawn, counted and stored; Up
    // moves a line and a notch (a pull) nothing, the place staying, and the next Page Up shows
    // that last page; three chapter starts in turn, with the chapter after read ahead or not.
    void oneTurnAtAChapterTopJoinsTheChapterBefore_data()
    {
        QTest::addColumn<int>("key"); // 0: a wheel notch
        QTest::addColumn<bool>("preload");
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << false;
        QTest::newRow("Page Up, read ahead") << int(Qt::Key_PageUp) << true;
        QTest::newRow("Up") << int(Qt::Key_Up) << true;
        QTest::newRow("wheel notch") << 0 << false;
        QTest::newRow("wheel notch, read ahead") << 0 << true;
    }

    void oneTurnAtAChapterTopJoinsTheChapterBefore()
    {
        QFETCH(int, key);
        QFETCH(bool, preload);
        const int from = 3;
        VZReadVC* reader = openAtTop(from, preload, true);
        QVERIFY(reader);
        const qreal band = KSSidePullControl::depth;
        const qreal page = reader->collectionView()->boundsSize().height();
        const qreal step = key == Qt::Key_PageUp ? page : key == Qt::Key_Up ? kLine : 0;
        for (int chapter = from; chapter > from - 3; --chapter) {
            keyThroughFrame(*m_app, Qt::Key_Home);
            QVERIFY(settled(reader));
            QVERIFY(storesWhatIsDrawn(reader, Place { chapter, 0 }));
            const Mark mark = markOf(reader);
            turn(key);
            QVERIFY2(AppDriver::waitFor(
                         [&] { return reader->state().vzlookUp_Index == chapter - 1 && settled(reader); }),
                qPrintable(layoutOf(reader)));
            const std::optional<qreal> moved = movedSince(reader, mark);
            QVERIFY2(moved && *moved <= -step + 1 && *moved >= -step - band - 1,
                qPrintable(QStringLiteral("%1 %2").arg(moved.value_or(qQNaN())).arg(layoutOf(reader))));
            if (key != Qt::Key_PageUp) {
                QVERIFY(storesWhatIsDrawn(reader, Place { chapter, 0 }));
                keyThroughFrame(*m_app, Qt::Key_PageUp);
                QVERIFY(settled(reader));
            }
            // Up's line on top of the Page Up may end on the page before the last.
            const std::optional<Place> last
                = key == Qt::Key_Up ? std::nullopt : std::optional<Place>(Place { chapter - 1, kPages - 1 });
            QVERIFY2(storesWhatIsDrawn(reader, last), qPrintable(layoutOf(reader)));
            QCOMPARE(counted(reader).chapter, chapter - 1);
        }
        // One chapter fetched per pull.
        QCOMPARE(chaptersFetched(), (QList<int> { from - 3, from - 2, from - 1 }));
    }

    // Reading back with a key held or the wheel turned in bursts, and on as its mirror: every turn
    // moves the strip by at most what it asks (a page, a line, a notch), a pull's spring back and
    // the control's band at a chapter's edge, never a chapter at once; the chapter before joins
    // above the picture in view, so the turns go on into its end, one chapter per pull, each
    // fetched once; the place stored is the picture drawn.
    void turnsCrossChapterByChapter_data()
    {
        QTest::addColumn<bool>("on"); // reading on, downwards
        QTest::addColumn<int>("key"); // 0: a wheel notch
        QTest::addColumn<int>("bursts");
        QTest::addColumn<int>("turns"); // a burst
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("preload");
        QTest::addColumn<bool>("fastLoad"); // pages measured as their pictures come
        QTest::newRow("Page Up held") << false << int(Qt::Key_PageUp) << 1 << 14 << 60 << false << true;
        QTest::newRow("Page Up held, read ahead, sizes known")
            << false << int(Qt::Key_PageUp) << 1 << 14 << 60 << true << false;
        QTest::newRow("Up held, read ahead") << false << int(Qt::Key_Up) << 1 << 200 << 30 << true << true;
        QTest::newRow("wheel, 8 ms") << false << 0 << 3 << 30 << 8 << false << true;
        QTest::newRow("wheel, 30 ms, read ahead") << false << 0 << 3 << 30 << 30 << true << true;
        QTest::newRow("wheel, 100 ms") << false << 0 << 3 << 30 << 100 << false << true;
        QTest::newRow("on, Page Down held")
            << true << int(Qt::Key_PageDown) << 1 << 14 << 60 << false << true;
        QTest::newRow("on, Down held, read ahead")
            << true << int(Qt::Key_Down) << 1 << 200 << 30 << true << true;
        QTest::newRow("on, wheel, 30 ms") << true << 0 << 3 << 30 << 30 << false << true;
    }

    void turnsCrossChapterByChapter()
    {
        QFETCH(bool, on);
        QFETCH(int, key);
        QFETCH(int, bursts);
        QFETCH(int, turns);
        QFETCH(int, gapMs);
        QFETCH(bool, preload);
        QFETCH(bool, fastLoad);
        const int from = on ? 1 : kChapters - 2;
        VZReadVC* reader = openAtTop(from, preload, fastLoad);
        QVERIFY(reader);
        const qreal page = reader->collectionView()->boundsSize().height();
        const bool paging = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const qreal step = paging ? page : key ? kLine : kNotch;
        const qreal band = KSSidePullControl::depth;
        // A key first finishes the move of the one before; a wheel pull springs back.
        const qreal pull = key ? 0 : page * 0.35 + 60;
        const int way = on ? 1 : -1;
        // The strip's last picture measured shorter than its placeholder under the view brings the
        // strip's end above the place read, and the view settles back at that end: by at most the
        // placeholder (the screen less the bottom band) less a page shown at the screen's width.
        const QSize screen = m_app->window()->size();
        const qreal easeBack
            = on ? screen.height() - 50 - screen.width() * qreal(kPageSize.height()) / kPageSize.width() : 0;
        // The first chapter beyond those in the strip (the one after may be read ahead already).
        const int firstNew
            = int(on ? reader->state().vzlookNext_Index + 1 : reader->state().vzlookUp_Index - 1);
        Mark mark = markOf(reader);
        qreal read = 0;
        for (int burst = 0; burst < bursts; ++burst) {
            for (int t = 0; t < turns; ++t) {
                if (key)
                    keyThroughFrame(*m_app, Qt::Key(key));
                else
                    wheelThroughFrame(*m_app, m_app->window()->rect().center(), -way);
                QTest::qWait(gapMs);
                const std::optional<qreal> moved = movedSince(reader, mark);
                QVERIFY2(moved && way * *moved >= -qMax(pull, easeBack) - 1
                        && way * *moved <= 2 * step + band + pull + 1,
                    qPrintable(QStringLiteral("turn %1 from %2 page %3 %4 by %5 %6")
                                   .arg(burst * turns + t)
                                   .arg(chapterName(int(mark.chapter)))
                                   .arg(mark.page + 1)
                                   .arg(mark.into)
                                   .arg(moved.value_or(qQNaN()))
                                   .arg(layoutOf(reader))));
                read += way * *moved;
                mark = markOf(reader);
            }
            QVERIFY(settled(reader));
            read += way * movedSince(reader, mark).value_or(0);
            mark = markOf(reader);
        }
        const Place reached = counted(reader);
        const int crossed = way * (reached.chapter - from);
        QVERIFY2(crossed >= 1 && read <= bursts * turns * step + (crossed + 1) * band + 1,
            qPrintable(QStringLiteral("%1 after %2").arg(describe(reached)).arg(read)));
        // Each chapter crossed into fetched once, and the next one at most besides (a pull at the
        // edge, or read ahead).
        QList<int> wanted;
        for (int c = firstNew; way * (reached.chapter - c) >= 0; c += way)
            wanted << c;
        QList<int> beyond = wanted;
        beyond << reached.chapter + way;
        std::sort(wanted.begin(), wanted.end());
        std::sort(beyond.begin(), beyond.end());
        const QList<int> fetched = chaptersFetched();
        QVERIFY2(fetched == wanted || fetched == beyond,
            qPrintable(QStringLiteral("%1 fetched").arg(fetched.size())));
        QVERIFY(storesWhatIsDrawn(reader));
    }
};

QTEST_MAIN(tst_walk_comic_pull)
#include "tst_walk_comic_pull.moc"

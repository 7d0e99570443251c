/*
 * Drives the app through a served title with thirty chapters. It opens the title's detail page,
 * scrolls the chapter list with the wheel, reads one chapter and backs out. It then checks that
 * the list's offset and a row's on-screen rectangle hold still, and taps that rectangle. serveSite
 * has to register its routes before initTestCase launches the app, hands the source over and
 * chooses it. The single test slot depends on that prepared state, and both of its returns from
 * the reader go through leaveReader.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "readers/comic/VZReadVC.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// Back from the reader, the detail page's chapter list stays where the person left it: a row
// about to be tapped does not move from under the finger.
class tst_walk_detail_return : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // The list counts as loaded only when it holds exactly this many chapters, and both route
    // loops use the same bound.
    static constexpr int kChapters = 30;

    void serveSite()
    {
        QList<QPair<QString, QString>> chapters;
        // Names and paths share the counter, so 第12话 maps to /long/read/12.json.
        for (int i = 1; i <= kChapters; ++i)
            chapters.append({ QStringLiteral("第%1话").arg(i), QStringLiteral("/long/read/%1.json").arg(i) });
        walk::serveTitle(m_site, QStringLiteral("/long"), QStringLiteral("长篇漫画"), chapters);
        fixture::Response page;
        page.contentType = "application/json";
        // Every chapter route returns this same body, so any chapter opens in the reader with the
        // one picture /reader/img/p1.jpg.
        page.body = QJsonDocument(
            QJsonObject { { "images", QJsonArray { m_site.url(QStringLiteral("/reader/img/p1.jpg")) } } })
                        .toJson();
        for (int i = 1; i <= kChapters; ++i)
            m_site.addRoute(QStringLiteral("/long/read/%1.json").arg(i).toUtf8(), page);
    }

    // Leaves the reader by its back button, declining the favourite when it is offered.
    bool leaveReader()
    {
        const QString decline = QStringLiteral("不了");
        // This is bounded to four rounds of at most about 5000 ms each, and it stops early once
        // the detail page is on top. Only the final waitForScreen decides the result.
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (qobject_cast<VZNewDetailViewC*>(m_app->topScreen()))
                break;
            m_app->waitStill();
            // The decline prompt is handled before the back button, since it can appear while the
            // reader is still the top screen.
            if (m_app->findText(decline, 0)) {
                m_app->tapText(decline);
            } else if (qobject_cast<VZReadVC*>(m_app->topScreen())) {
                // When the back label is not found at once, a tap at the window's centre comes
                // first, and then the label is tapped.
                if (!m_app->findText(QStringLiteral("〈 返回"), 0))
                    m_app->tapAt(QPoint(m_app->window()->width() / 2, m_app->window()->height() / 2));
                m_app->tapText(QStringLiteral("〈 返回"));
            }
            // Each round waits for either outcome the next round acts on: the detail page, or the
            // decline prompt.
            AppDriver::waitFor(
                [&] {
                    return qobject_cast<VZNewDetailViewC*>(m_app->topScreen()) || m_app->findText(decline, 0);
                },
                5000);
        }
        return m_app->waitForScreen<VZNewDetailViewC>() != nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serveSite();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        const VZConfigPtr source
            = walk::jsonPicturesSource(m_site, 7101, QStringLiteral("长篇站"), QStringLiteral("/long"));
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("长篇站")));
    }

    void cleanupTestCase() { m_app.reset(); }

    void chapterListStaysAfterTheReader()
    {
        QVERIFY(m_app->tapText(QStringLiteral("长篇漫画")));
        auto* detail = m_app->waitForScreen<VZNewDetailViewC>();
        QVERIFY(detail);
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        KSTableView* list = detail->chapterVc()->tableView();
        QVERIFY(AppDriver::waitFor([&] { return detail->chapterVc()->vzchapter_Arr.size() == kChapters; }));

        // Down the list by the wheel, past the header, then a chapter in the middle of the screen.
        QVERIFY(m_app->waitStill());
        const QRect shown = m_app->windowRect(list);
        // A wheel step of -8 at the list's centre must move the offset below zero-y. The wait then
        // confirms the list really scrolled before the offset is recorded.
        m_app->wheelAt(shown.center(), -8);
        QVERIFY(AppDriver::waitFor([&] { return list->contentOffset().y() > 0; }));
        QVERIFY(m_app->waitStill());
        // The offset is taken only after the screen is still, so it is the position the tap on
        // 第12话 starts from.
        const QPointF chosenAt = list->contentOffset();
        QVERIFY(m_app->tapText(QStringLiteral("第12话")));
        auto* reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor(
            [&] { return reader->topViewTitleLab()->text() == QStringLiteral("第12话"); }));
        QVERIFY(leaveReader());

        // The list the person comes back to is where it was left, and stays there.
        QVERIFY(m_app->waitStill());
        const QPointF left = list->contentOffset();
        QCOMPARE(left, chosenAt);
        QWidget* row = m_app->findText(QStringLiteral("第10话"));
        QVERIFY(row);
        const QRect before = m_app->windowRect(row);
        // The 2.5 s pause gives a late relayout time to move the list, which the second offset and
        // rectangle comparisons would then catch.
        QTest::qWait(2500);
        QCOMPARE(list->contentOffset(), left);
        row = m_app->findText(QStringLiteral("第10话"));
        QVERIFY(row);
        QCOMPARE(m_app->windowRect(row), before);

        // A tap where 第10话 was seen opens 第10话.
        m_app->tapAt(before.center());
        reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor(
            [&] { return reader->topViewTitleLab()->text() == QStringLiteral("第10话"); }));
        QVERIFY(leaveReader());
    }
};

QTEST_MAIN(tst_walk_detail_return)
#include "tst_walk_detail_return.moc"

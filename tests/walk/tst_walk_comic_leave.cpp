#include "AppDriver.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// A comic whose chapter the site does not give, as a person meets it online: a page that answers
// 404, a site that is stopped. The reader says whose fault it is, lets the person out every way,
// and keeps the place on the last page shown; at a chapter's end the keys read on as the wheel does.
namespace {

const QColor kRed("#e02020");
const QColor kGreen("#20c040");
const QRect kLeftHalf(40, 300, 100, 200);

}

class tst_walk_comic_leave : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;
    // An address of this machine where nothing listens any more.
    QString m_stopped;

    fixture::Response pictures(const QString& picture) const
    {
        QJsonArray images;
        for (int page = 0; page < 3; ++page)
            images << m_site.url(QStringLiteral("/reader/img/") + picture);
        fixture::Response r;
        r.contentType = "application/json";
        r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
        return r;
    }

    // Four titles; chapter addresses are written whole, so that one can point at a stopped site.
    void serveSite()
    {
        m_site.addRoute("/leave/list/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/leave/book/gone/\">失页漫画</a></li>"
                               "<li><a href=\"/leave/book/down/\">停站漫画</a></li>"
                               "<li><a href=\"/leave/book/on/\">续读漫画</a></li>"
                               "<li><a href=\"/leave/book/keys/\">顺读漫画</a></li></ul>")));
        m_site.addRoute("/leave/list/2.html", walk::htmlPage(QString()));
        const auto book = [this](const QByteArray& path, const QStringList& links) {
            QString rows;
            for (qsizetype k = 0; k < links.size(); ++k)
                rows += QStringLiteral("<li><a href=\"%1\">第%2话</a></li>").arg(links.at(k)).arg(k + 1);
            m_site.addRoute(path, walk::htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(rows)));
        };
        const QString missing = m_site.url(QStringLiteral("/leave/read/missing.json"));
        fixture::Response notFound;
        notFound.status = 404;
        notFound.body = "<html><body>Not Found</body></html>";
        m_site.addRoute("/leave/read/missing.json", notFound);
        m_site.addRoute("/leave/read/red.json", pictures(QStringLiteral("p1.jpg")));
        m_site.addRoute("/leave/read/green.json", pictures(QStringLiteral("p2.png")));
        const QString red = m_site.url(QStringLiteral("/leave/read/red.json"));
        const QString green = m_site.url(QStringLiteral("/leave/read/green.json"));
        book("/leave/book/gone/", { missing });
        book("/leave/book/down/", { m_stopped + QStringLiteral("/leave/read/red.json") });
        book("/leave/book/on/", { red, missing, green });
        book("/leave/book/keys/", { red, green });
    }

    VZReadVC* openChapter(const QString& title, const QString& chapter)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(title)
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapter))
            return nullptr;
        return m_app->waitForScreen<VZReadVC>();
    }

    // Vertical reading without the next chapter read ahead: what is read on is asked for.
    static auto readWithoutLookAhead()
    {
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_VerOrHor_Look, 0);
        defaults.setInteger(VZDefault_loadAfterChapter, 0);
        return qScopeGuard([] { KSUserDefaults::standard().setInteger(VZDefault_loadAfterChapter, 1); });
    }

    static VZListModelPtr stored(VZReadVC* reader)
    {
        return VZDataBase::VZ_Class_GetComicSQOneModel(*reader->vzlist_Model());
    }

private slots:
    void initTestCase()
    {
        {
            const fixture::Server gone;
            m_stopped = gone.baseUrl();
        }
        QVERIFY(m_site.isListening());
        serveSite();
        KSUserDefaults::standard().setInteger(VZDefault_Save_VerOrHor_Look, 0);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        auto source = walk::jsonComicSource(
            7401, QStringLiteral("离站"), m_site, QStringLiteral("/leave/list/@.html"));
        source->vzdetailChapter_Colum->vzdetailPreUrl = QStringLiteral("@");
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("离站")));
    }

    void cleanupTestCase() { m_app.reset(); }

    // The first chapter fails: the reader says why, with the bars and their back button in sight,
    // and every way out leads back to the title, without offering a title never seen.
    void aFailedChapterSaysWhyAndLetsTheReaderOut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("network"); // the hints about the network are shown
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("picture"); // kept in docs/screens, once per failure
        const struct {
            const char* tag;
            const char* picture;
            QString title;
            QString said;
            bool network;
        } failures[] = {
            { "404", "reader_failed_chapter", QStringLiteral("失页漫画"),
                QStringLiteral("网站出错了（HTTP 404）"), false },
            { "stopped site", "reader_failed_chapter_network", QStringLiteral("停站漫画"),
                QStringLiteral("请检查网络"), true },
        };
        for (const auto& failure : failures) {
            for (const char* way : { "back button", "Escape", "Alt+Left", "mouse back", "edge swipe" })
                QTest::addRow("%s, %s", failure.tag, way)
                    << failure.title << failure.said << failure.network << QString::fromLatin1(way)
                    << (qstrcmp(way, "back button") ? QString() : QString::fromLatin1(failure.picture));
        }
    }
    void aFailedChapterSaysWhyAndLetsTheReaderOut()
    {
        QFETCH(QString, title);
        QFETCH(QString, said);
        QFETCH(bool, network);
        QFETCH(QString, way);
        QFETCH(QString, picture);
        VZReadVC* reader = openChapter(title, QStringLiteral("第1话"));
        QVERIFY(reader);
        // Checked once the way out is: each is a fault of its own.
        const bool told = AppDriver::waitFor([&] {
            return reader->loadingView()->isVisible() && reader->loadingLab()->text().contains(said)
                && reader->loadingBotLab()->isVisible() == network
                && reader->loadingLab()->text().contains(QStringLiteral("请检查网络")) == network;
        });
        QVERIFY(m_app->waitStill());
        if (!picture.isEmpty())
            m_app->grab(picture);
        if (way == u"back button")
            m_app->tapText(QStringLiteral("〈 返回"), 3000);
        else if (way == u"Escape")
            keyThroughFrame(*m_app, Qt::Key_Escape);
        else if (way == u"Alt+Left")
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        else if (way == u"mouse back")
            mouseBackThroughFrame(*m_app, m_app->window()->rect().center());
        else
            m_app->drag(QPoint(4, 500), QPoint(300, 500));
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()); }));
        QVERIFY(!m_app->findText(QStringLiteral("将『%1』加入收藏").arg(title), 1000));
        QVERIFY(m_app->findText(QStringLiteral("原网")));
        QVERIFY(told);
    }

    // Turned to landscape, a chapter that fails says all of it between the bars shown over it.
    void aFailedChapterInLandscapeSaysItBetweenTheBars()
    {
        auto& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Save_Device_ProOrRight, 1);
        const auto portrait
            = qScopeGuard([] { KSUserDefaults::standard().setInteger(VZDefault_Save_Device_ProOrRight, 0); });
        VZReadVC* reader = openChapter(QStringLiteral("停站漫画"), QStringLiteral("第1话"));
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] {
            return reader->width() > reader->height() && reader->loadingBotLab()->isVisible()
                && reader->loadingLab()->text().contains(QStringLiteral("请检查网络"));
        }));
        QVERIFY(m_app->waitStill());
        QWidget* back = m_app->findText(QStringLiteral("〈 返回"));
        QWidget* directory = m_app->findText(QStringLiteral("目录"));
        QVERIFY(back && directory);
        const int below = m_app->windowRect(back->parentWidget()).bottom();
        const int above = m_app->windowRect(directory->parentWidget()).top();
        for (QLabel* label : { reader->loadingLab(), reader->loadingBotLab() }) {
            const QRect shown = m_app->windowRect(label);
            QVERIFY2(shown.top() > below && shown.bottom() < above
                    && label->height() >= label->heightForWidth(label->width()),
                qPrintable(QStringLiteral("%1..%2 between %3 and %4")
                               .arg(shown.top())
                               .arg(shown.bottom())
                               .arg(below)
                               .arg(above)));
        }
        m_app->grab(QStringLiteral("reader_failed_chapter_landscape"));
        m_app->tap(back);
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()); }));
        QVERIFY(m_app->findText(QStringLiteral("原网")));
    }

    // Read to the end of a chapter and on into one that answers 404: the pages read stay, the
    // person is told, and the place stored (and read on from) is the last page shown.
    void readingOnIntoAFailedChapterKeepsThePlace()
    {
        const auto restore = readWithoutLookAhead();
        VZReadVC* reader = openChapter(QStringLiteral("续读漫画"), QStringLiteral("第1话"));
        QVERIFY(reader);
        QVERIFY(m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kRed) > 0.9; }));
        QLabel* label = reader->vzchapter_Info();
        const QString last = QStringLiteral(" 第1话  3/3 ");
        keyThroughFrame(*m_app, Qt::Key_End);
        QVERIFY(AppDriver::waitFor([&] { return label->text() == last; }));
        QVERIFY(m_app->waitStill());
        // The lower third at the end asks for the next chapter; then the person reads on.
        m_app->tapAt(QPoint(195, 750));
        QVERIFY(m_app->waitOverlay(
            QStringLiteral("下一章加载失败！\n网站出错了（HTTP 404）\n请稍后重试，或更换其他源")));
        for (int press = 0; press < 3; ++press) {
            QVERIFY(m_app->waitStill());
            m_app->tapAt(QPoint(195, 750));
        }
        QVERIFY(m_app->waitStill());
        QCOMPARE(label->text(), last);
        QCOMPARE(reader->state().sectionCount(), qint64(1));
        // A place read wrongly would be stored within a second.
        QTest::qWait(1500);
        const VZListModelPtr row = stored(reader);
        QVERIFY(row);
        QCOMPARE(row->vzchapterSelectName, QStringLiteral("第1话"));
        QCOMPARE(row->vzpageSelectNum, qint64(2));

        // The title was seen: leaving offers it, and 继续阅读 comes back to the same page.
        KSStatusOverlay::dismiss();
        m_app->tapAt(QPoint(195, 420));
        QVERIFY(m_app->tapText(QStringLiteral("〈 返回")));
        QVERIFY(m_app->tapText(QStringLiteral("不了")));
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        QVERIFY(AppDriver::waitFor([&] { return reader->vzchapter_Info()->text() == last; }));
    }

    // Vertical reading without the next chapter read ahead: at a chapter's end Page Down, Space
    // and ↓ read the next chapter in and go on into it, as the wheel does.
    void keysReadOnIntoTheNextChapter_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("down arrow") << int(Qt::Key_Down);
    }
    void keysReadOnIntoTheNextChapter()
    {
        QFETCH(int, key);
        const auto restore = readWithoutLookAhead();
        VZReadVC* reader = openChapter(QStringLiteral("顺读漫画"), QStringLiteral("第1话"));
        QVERIFY(reader);
        QVERIFY(m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kRed) > 0.9; }));
        QLabel* label = reader->vzchapter_Info();
        keyThroughFrame(*m_app, Qt::Key_End);
        QVERIFY(AppDriver::waitFor([&] { return label->text() == QStringLiteral(" 第1话  3/3 "); }));
        // On until a page of the next chapter is in sight, drawn.
        const auto inNext = [&] {
            return label->text().contains(QStringLiteral("第2话"))
                && shareNear(m_app->grab(), kLeftHalf, kGreen) > 0.9;
        };
        for (int press = 0; press < 80 && !inNext(); ++press) {
            QVERIFY(m_app->waitStill());
            keyThroughFrame(*m_app, Qt::Key(key));
        }
        QVERIFY2(AppDriver::waitFor(inNext, 5000), qPrintable(label->text()));
    }
};

QTEST_MAIN(tst_walk_comic_leave)
#include "tst_walk_comic_leave.moc"

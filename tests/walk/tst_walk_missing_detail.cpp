#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "readers/video/VZPlayVideoVC.h"
#include "records/VZClassItem.h"
#include "records/VZColumn.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSStatusOverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// A person opens a title whose detail page the site no longer has (404), or one that lists no
// chapter: the page says what failed rather than sending them to their network, on the tab it
// opens on as on the chapter tab, where the text stands clear of "到底"; "开始阅读" says there is
// nothing to read. A comic, a novel and a video title each. The site refuses a request without
// the source's Referer (403), so what is told is what the page's own request was answered.
namespace {

const QString kMissingTitle = QStringLiteral("网站出错了（HTTP 404）");
const QString kMissingHint = QStringLiteral("请稍后重试，或更换其他源");
const QString kMissing = kMissingTitle + QLatin1Char('\n') + kMissingHint;

struct Kind {
    qint64 id;
    qint64 type;
    QString source;
    QString prefix;
};

const QList<Kind> kKinds = { { 7601, 0, QStringLiteral("漫画缺页站"), QStringLiteral("/gone-comic") },
    { 7602, 2, QStringLiteral("小说缺页站"), QStringLiteral("/gone-novel") },
    { 7603, 1, QStringLiteral("视频缺页站"), QStringLiteral("/gone-video") } };

// The label on the top screen that shows the text, once it does. Empty states let taps through
// to the list under them, so the driver's look by position passes them over.
QLabel* shownLabel(AppDriver& app, const QString& text, int timeoutMs = 20000)
{
    QLabel* found = nullptr;
    AppDriver::waitFor(
        [&] {
            KSViewController* top = app.topScreen();
            for (QLabel* label : top ? top->findChildren<QLabel*>() : QList<QLabel*>()) {
                if (label->isVisible() && label->text().trimmed() == text) {
                    found = label;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

}

class tst_walk_missing_detail : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        QVERIFY(m_site.isListening());
        for (const Kind& kind : kKinds) {
            // One title whose page is gone, one whose page lists no chapter.
            m_site.addRoute((kind.prefix + QStringLiteral("/list/1.html")).toUtf8(),
                walk::htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"%1/gone/\">不见了</a></li>"
                                              "<li><a href=\"%1/bare/\">没有章节</a></li></ul>")
                                   .arg(kind.prefix)));
            m_site.addRoute(
                (kind.prefix + QStringLiteral("/list/2.html")).toUtf8(), walk::htmlPage(QString()));
            m_site.addRoute((kind.prefix + QStringLiteral("/bare/")).toUtf8(),
                walk::htmlPage(QStringLiteral("<p>nothing</p>")));
            m_site.addRoute(
                (kind.prefix + QStringLiteral("/gone/")).toUtf8(), [this](const fixture::Request& r) {
                    fixture::Response answer;
                    answer.status = r.header("Referer") == referer() ? 404 : 403;
                    return answer;
                });
        }
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        for (const Kind& kind : kKinds) {
            auto source = fixture::sampleSource(kind.id, kind.source, m_site.baseUrl());
            source->vzconfigType = kind.type;
            source->vzreqHeader = { { QStringLiteral("Referer"), QString::fromUtf8(referer()) } };
            // A video page that reads its episodes from the title's page.
            if (kind.type == 1)
                source->vzvideoDetailType = 3;
            source->vzclass_Column->vzurl_Arr.first()->vzurl_Str
                = m_site.url(kind.prefix + QStringLiteral("/list/@.html"));
            QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        }
    }

    void cleanupTestCase() { m_app.reset(); }

    QByteArray referer() const { return (m_site.baseUrl() + QStringLiteral("/")).toUtf8(); }

    void pageSaysWhatFailed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("told"); // empty: the page's own words for a title without chapters
        for (int i = 0; i < kKinds.size(); ++i) {
            const QByteArray name = kKinds.at(i).prefix.mid(1).toUtf8();
            QTest::newRow(name + " missing") << i << QStringLiteral("不见了") << kMissing;
            // The video page has no empty chapter list of its own to lay out.
            if (kKinds.at(i).type != 1)
                QTest::newRow(name + " without chapters") << i << QStringLiteral("没有章节") << QString();
        }
    }

    void pageSaysWhatFailed()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, told);
        const Kind& source = kKinds.at(kind);
        if (!told.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("(detail page|video detail) failed: status 404 "
                                                  "http://127\\.0\\.0\\.1:\\d+%1/gone/$")
                                       .arg(source.prefix)));
        m_app->reset();
        QVERIFY(walk::chooseSource(*m_app, source.source));
        QVERIFY(m_app->tapText(title));
        if (source.type == 1) {
            QVERIFY(m_app->waitForScreen<VZPlayVideoVC>());
            QWidget* shown = shownLabel(*m_app, told);
            QVERIFY(shown);
            QVERIFY(m_app->waitDrawn(
                [&](const QImage& shot) { return distinctColours(shot, m_app->windowRect(shown)) > 2; }));
            return;
        }
        auto* page = m_app->waitForScreen<VZNewDetailViewC>();
        QVERIFY(page);
        QVERIFY(AppDriver::waitFor([&] { return !page->isLoading(); }));
        // The tab the page opens on tells the failure too, under the (empty) introduction.
        if (!told.isEmpty()) {
            QLabel* title = shownLabel(*m_app, kMissingTitle);
            QVERIFY(title);
            QVERIFY(shownLabel(*m_app, kMissingHint));
            QVERIFY(m_app->waitDrawn(
                [&](const QImage& shot) { return distinctColours(shot, m_app->windowRect(title)) > 2; }));
            // Once the overlay's "加载失败!" has gone, as the person reads it.
            QVERIFY(AppDriver::waitFor([] { return !KSStatusOverlay::isVisible(); }));
            QVERIFY(m_app->waitStill());
            m_app->grab(QStringLiteral("walk_detail_intro_%1")
                            .arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_')));
        } else {
            QVERIFY(!shownLabel(*m_app, kMissingTitle, 0));
        }
        // Nothing to read: the button says so.
        QVERIFY(m_app->tapText(QStringLiteral("开始阅读")));
        QVERIFY(m_app->waitOverlay(QStringLiteral("暂无章节")));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        const QString expected = told.isEmpty() ? VZDetailChapterListViewC::emptyText().trimmed() : told;
        QLabel* label = shownLabel(*m_app, expected);
        QVERIFY(label);
        if (!told.isEmpty())
            QVERIFY(!shownLabel(*m_app, VZDetailChapterListViewC::emptyText().trimmed(), 0));
        QVERIFY(m_app->waitStill());
        // The text's lines stand above "到底" and inside the tab.
        const QRect lines = m_app->windowRect(label).adjusted(0, label->contentsRect().top(), 0, 0);
        QWidget* down = m_app->findText(QStringLiteral("到底"));
        QVERIFY(down);
        const QRect button = m_app->windowRect(down);
        const QRect tab = m_app->windowRect(label->parentWidget()->parentWidget());
        QVERIFY2(lines.bottom() < button.top() && tab.contains(lines),
            qPrintable(QStringLiteral("text %1,%2 %3x%4, 到底 at %5, tab to %6")
                           .arg(lines.x())
                           .arg(lines.y())
                           .arg(lines.width())
                           .arg(lines.height())
                           .arg(button.top())
                           .arg(tab.bottom())));
        m_app->grab(QStringLiteral("walk_detail_%1")
                        .arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_')));
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, lines) > 2; }));
    }
};

QTEST_MAIN(tst_walk_missing_detail)
#include "tst_walk_missing_detail.moc"

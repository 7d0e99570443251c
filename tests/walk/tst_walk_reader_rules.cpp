#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "readers/comic/VZReadVC.h"
#include "records/VZRecordJson.h"
#include "store/KSUserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A person opens chapters of sources whose pages the reader finds by its own rules: pages that
// link each other by number, a web page whose script names the chapter's list, a web page whose
// image host comes from a script's answer read by a rule.
namespace {

// The fixture pages' left halves.
const QColor kP1Left("#e02020");
const QColor kP2Left("#20c040");

}

class tst_walk_reader_rules : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // A source of the reader site's rules pages (one list of titles, one chapter each), with the
    // content column of the site's source file of that key.
    void install(qint64 id, const QString& key, const QString& name)
    {
        auto source = fixture::sampleSource(id, name, m_site.baseUrl());
        source->vzclass_Column->vzurl_Arr.first()->vzurl_Str = m_site.url("/reader/rules/list/@.html");
        source->vzdetailChapter_Colum->vzdetailPreUrl = m_site.baseUrl() + QStringLiteral("@");
        const auto rules
            = VZConfigFromJson(fixture::siteSourceJson("reader/sources/" + key + ".json", m_site.baseUrl()));
        source->vzcontent_Colum = rules->vzcontent_Colum;
        const QString file = m_files.filePath(key + ".json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(VZSourceFile::encode(*source));
        out.close();
        m_app->openWith(file);
        QVERIFY(m_app->waitOverlay(QStringLiteral("文件导入成功")));
    }

    // From the categories tab, with the source chosen, to the reader of its chapter, by taps.
    VZReadVC* openChapter(const QString& sourceName)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")))
            return nullptr;
        // A source handed over by "open with" may bring the reminder; a person closes it.
        if (m_app->findText(QStringLiteral("取消"), 1500))
            m_app->tapText(QStringLiteral("取消"));
        if (!m_app->tapNamed(QStringLiteral("navLeftBtn")) || !m_app->tapText(sourceName))
            return nullptr;
        if (!m_app->tapText(sourceName + QStringLiteral("漫画")) || !m_app->tapText(QStringLiteral("目录")))
            return nullptr;
        if (!m_app->tapText(QStringLiteral("第1话")))
            return nullptr;
        return m_app->waitForScreen<VZReadVC>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        // Vertical reading: the chapter's first page at the top.
        KSUserDefaults::standard().setInteger(VZDefault_Save_VerOrHor_Look, 0);
        install(7101, "links", QStringLiteral("链接站"));
        install(7102, "web-address", QStringLiteral("地址站"));
        install(7103, "web-prefix", QStringLiteral("前缀站"));
    }

    void cleanupTestCase() { m_app.reset(); }

    void chapterReachesTheScreen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("pages linking each other by number")
            << "链接站" << kP1Left << QStringList { "p1.jpg", "p2.png", "p3.webp" };
        QTest::newRow("web page naming the chapter's list")
            << "地址站" << kP2Left << QStringList { "p2.png", "p1.jpg" };
        QTest::newRow("web page prefix from a script's answer")
            << "前缀站" << kP1Left << QStringList { "p1.jpg", "p3.webp" };
    }
    void chapterReachesTheScreen()
    {
        QFETCH(QString, source);
        QFETCH(QColor, first);
        QFETCH(QStringList, images);
        VZReadVC* reader = openChapter(source);
        QVERIFY(reader);
        // A 400 × 600 first page fills the width at the top.
        QVERIFY(m_app->waitDrawn(
            [&](const QImage& shot) { return shareNear(shot, QRect(40, 300, 100, 200), first) > 0.9; },
            30000));
        QStringList expected;
        for (const QString& name : images)
            expected << m_site.url("/reader/img/" + name);
        QCOMPARE(reader->state().vzimg_Arr().value(0), expected);
    }
};

QTEST_MAIN(tst_walk_reader_rules)
#include "tst_walk_reader_rules.moc"

#include "FixtureServer.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "data/VZDataBase.h"
#include "readers/web/VZWebVC.h"
#include "records/VZConfig.h"
#include "ui/KSTruncatingLabel.h"
#include "web/KSWebView.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

namespace {

VZConfigPtr sourceAllowing(const QStringList& parts)
{
    auto config = std::make_shared<VZConfig>();
    config->vzcontent_Colum->vzparser->vzfifter_Arr = parts;
    return config;
}

VZListModelPtr title()
{
    auto t = std::make_shared<VZListModel>();
    t->vzcomic_Name = QStringLiteral("站点漫画");
    t->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/site-title");
    t->vzchapter_Count = 12;
    return t;
}

}

class tst_site_reader : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server server;

    VZWebVC* open(const QString& path, const QStringList& parts, const VZListModelPtr& t)
    {
        auto* vc = VZWebVC::siteReader(server.url(path), t, sourceAllowing(parts));
        vc->resize(390, 844);
        vc->loadViewIfNeeded();
        vc->show();
        return vc;
    }

private slots:
    void allowList_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("fragment in the path")
            << QStringList { "/reader/site/" } << "http://127.0.0.1:1/reader/site/a.html" << true;
        QTest::newRow("no list allows nothing")
            << QStringList() << "http://127.0.0.1:1/reader/site/a.html" << false;
        QTest::newRow("an empty fragment matches nothing")
            << QStringList { "" } << "http://127.0.0.1:1/reader/site/a.html" << false;
        QTest::newRow("the query does not count")
            << QStringList { "site" } << "http://127.0.0.1:1/other/page.html?to=site" << false;
        QTest::newRow("nor the fragment")
            << QStringList { "site" } << "http://127.0.0.1:1/other/page.html#site" << false;
        QTest::newRow("a scheme allows every address of it")
            << QStringList { "http" } << "http://127.0.0.1:1/anything" << true;
        QTest::newRow("second fragment")
            << QStringList { "nope", "other" } << "http://127.0.0.1:1/other/page.html" << true;
    }
    void allowList()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        VZWebVC vc;
        vc.setVzSconfig(sourceAllowing(parts));
        QCOMPARE(vc.allows(QUrl(url)), allowed);
    }

    // The page loads, shows its title, keeps to the allow-list and saves the page read.
    void readsOnTheSite()
    {
        auto t = title();
        // Deleted on a failed check too: a web page left to the application's end crashes it.
        const std::unique_ptr<VZWebVC> vc(open("/reader/site/chapter1.html", { "/reader/site/" }, t));
        QTRY_COMPARE_WITH_TIMEOUT(vc->titleLab()->text(), QStringLiteral("第1话 站点阅读"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(vc->mProgressView()->value(), 0, 5000); // full, then faded and reset
        // The title arrives before the page is painted; a busy machine paints it later.
        QTRY_COMPARE_WITH_TIMEOUT(
            QColor(vc->grab().toImage().pixel(195, 600)).name(), QStringLiteral("#20a040"), 15000);

        // A link the source does not allow goes nowhere.
        vc->webView()->page()->runJavaScript("document.getElementById('away').click();");
        QTest::qWait(800);
        QCOMPARE(vc->titleLab()->text(), QStringLiteral("第1话 站点阅读"));
        vc->webView()->page()->runJavaScript("document.getElementById('next').click();");
        QTRY_COMPARE_WITH_TIMEOUT(vc->titleLab()->text(), QStringLiteral("第2话 站点阅读"), 20000);

        // Leaving stores the page read, on the site; counts stay as the update check wrote them.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*t));
        VZListModel refreshed = *t;
        refreshed.vzchapter_Count = 13;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(refreshed));
        vc->VZ_Class_TerminateSaveData();
        const auto row = VZDataBase::VZ_Class_GetComicSQOneModel(*t);
        QVERIFY(row);
        QCOMPARE(row->vzLookType, 1);
        QCOMPARE(row->vzchapterSelectName, QStringLiteral("第2话 站点阅读"));
        QCOMPARE(row->vzchapter_Count, 13);
        QVERIFY(row->vzlook_Time > 0);
    }

    // A page without a title of its own shows none and saves none (the engine's stand-in is its
    // address); a long title is cut at its end, not at both.
    void titleShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("saved");
        QTest::newRow("untitled page") << "/reader/site/untitled.html"
                                       << "";
        QTest::newRow("JSON answer") << "/reader/site/pages.json"
                                     << "";
        QTest::newRow("long title") << "/reader/site/long.html"
                                    << "第123话 一个很长很长很长很长很长很长很长很长很长很长的标题";
    }
    void titleShown()
    {
        QFETCH(QString, path);
        QFETCH(QString, saved);
        fixture::Response json;
        json.contentType = "application/json";
        json.body = R"({"images": ["http://127.0.0.1/a.jpg"]})";
        server.addRoute("/reader/site/pages.json", json);
        fixture::Response page;
        page.body
            = QStringLiteral("<html><head><title>%1</title></head><body></body></html>").arg(saved).toUtf8();
        server.addRoute("/reader/site/long.html", page);
        auto t = title();
        t->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/site-title-") + QTest::currentDataTag();
        // Deleted on a failed check too: a web page left to the application's end crashes it.
        const std::unique_ptr<VZWebVC> vc(open(path, { "/reader/site/" }, t));
        QTRY_VERIFY_WITH_TIMEOUT(
            vc->webView()->url().path() == path && vc->webView()->estimatedProgress() == 1.0, 20000);
        QLabel* label = vc->titleLab();
        if (saved.isEmpty()) {
            // The engine's stand-in title (the address) has arrived and is not shown.
            QTRY_VERIFY_WITH_TIMEOUT(!vc->webView()->title().isEmpty(), 10000);
            QCOMPARE(label->text(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(label->text(), saved, 10000);
            auto* cut = qobject_cast<KSTruncatingLabel*>(label);
            QVERIFY(cut);
            const QString shown = cut->shownText();
            QVERIFY2(shown.endsWith(QChar(0x2026)) && saved.startsWith(shown.chopped(1)), qPrintable(shown));
            QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
        }
        vc->VZ_Class_TerminateSaveData();
        const auto row = VZDataBase::VZ_Class_GetComicSQOneModel(*t);
        QVERIFY(row);
        QCOMPARE(row->vzchapterSelectName, saved);
    }

    void nothingAllowed()
    {
        auto t = title();
        t->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/site-title-2");
        // Deleted on a failed check too: a web page left to the application's end crashes it.
        const std::unique_ptr<VZWebVC> vc(open("/reader/site/chapter1.html", {}, t));
        QTest::qWait(1500);
        QCOMPARE(vc->titleLab()->text(), QString());
        vc->VZ_Class_TerminateSaveData();
        const auto row = VZDataBase::VZ_Class_GetComicSQOneModel(*t);
        QVERIFY(row);
        QCOMPARE(row->vzLookType, 1);
        QVERIFY(row->vzchapterSelectName.isEmpty());
    }
};

QTEST_MAIN(tst_site_reader)
#include "tst_site_reader.moc"

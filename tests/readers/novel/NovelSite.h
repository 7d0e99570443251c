/*
 * Helpers that point the novel reader at the local fixture site. source() loads a site config with
 * the server's address written into it, and chapters() and title() build the book's models from
 * URLs on the same server. freshSettings() resets stored preferences to their first-run values.
 * Reader puts a VZPage_VC on a window's navigation stack; every field the reader needs is set
 * before the push.
 */
#pragma once

// The novel reading fixture site (tests/fixtures/sites/novelread) and a reader on a window.

#include "FixtureServer.h"
#include "TestHome.h"
#include "app/KSApplicationLifecycle.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPage_VC.h"
#include "records/VZConfig.h"
#include "store/KSUserDefaults.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace noveltest {

// Reads the fixture JSON and replaces every {{BASE}} placeholder with this run's server base URL
// before parsing, so all URLs in the config reach the fixture server. Returns null when the file
// cannot be opened.
inline VZConfigPtr source(const fixture::Server& server, const QString& file = QStringLiteral("source.json"))
{
    QFile f(fixture::Server::sitesDir() + QStringLiteral("/novelread/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray json = f.readAll();
    json.replace("{{BASE}}", server.baseUrl().toUtf8());
    return VZConfigFromJson(QJsonDocument::fromJson(json).object());
}

inline std::shared_ptr<VZChapterModel> chapter(const QString& name, const QString& url)
{
    auto c = std::make_shared<VZChapterModel>();
    c->vzchapter_Name = name;
    c->vzchapter_Url = url;
    return c;
}

// The site's chapters, in order: 0 long GB18030, 1 split by <br>, 2 split by </p>, 3 empty,
// 4 built by the page's script (web only).
inline QList<std::shared_ptr<VZChapterModel>> chapters(const fixture::Server& server)
{
    return { chapter("第一章 长夜", server.url("/novelread/c/1.html")),
        chapter("第二章 分行", server.url("/novelread/c/2.html")),
        chapter("第三章 段落", server.url("/novelread/c/3.html")),
        chapter("第四章 空白", server.url("/novelread/c/4.html")),
        chapter("第五章 网页", server.url("/novelread/c/web.html")) };
}

inline std::shared_ptr<VZListModel> title(const fixture::Server& server)
{
    auto t = std::make_shared<VZListModel>();
    t->vzcomic_Name = QStringLiteral("测试之书");
    t->vzcomic_Detail_Url = server.url("/novelread/book.html");
    t->type = 2;
    return t;
}

// Fresh settings with the first-run values.
inline void freshSettings()
{
    KSUserDefaults::resetStandard();
    VZWriteFirstRunDefaults();
    // The returned path is not used; only the call is needed here.
    VZDataBase::VZ_Class_GetComicSQFilePath();
}

// A window with a navigation stack holding one screen under the reader.
struct Reader {
    // The window is owned here and destroyed with the Reader.
    std::unique_ptr<KSWindow> window;
    // QPointer fields turn null if their controller is deleted; shown() and pages() check for
    // that.
    QPointer<KSNavigationController> nav;
    QPointer<VZPage_VC> reader;

    Reader(const VZConfigPtr& config, const std::shared_ptr<VZListModel>& book,
        const QList<std::shared_ptr<VZChapterModel>>& list, int index)
    {
        window = std::make_unique<KSWindow>();
        nav = new KSNavigationController(new KSViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto* r = new VZPage_VC;
        r->configs = config;
        r->bookLsitMdoel = book;
        r->bookChptserArr = list;
        r->lookBookIndex = index;
        reader = r;
        nav->pushViewController(r, false);
    }

    bool shown(int timeoutMs = 30000)
    {
        // qWaitFor keeps processing events while it polls. It succeeds once the reader still
        // exists, has stopped loading and has a non-empty title string, and returns false after
        // timeoutMs (30 s by default).
        return QTest::qWaitFor(
            [&] { return reader && !reader->isLoading() && !reader->tmpTitleStr().isEmpty(); }, timeoutMs);
    }

    VZPageContainer* pages() const { return reader ? reader->pageCtrl() : nullptr; }

    // Sets the animation duration to zero before turning, so callers need not wait on an
    // animation. Returns false when there is no page container.
    bool turn(bool forward)
    {
        VZPageContainer* c = pages();
        if (!c)
            return false;
        c->setAnimationDuration(0);
        return c->turn(forward);
    }
};

}

/*
 * Shared helpers for the engine tests. They load a fixture site's source by round-tripping it
 * through an enciphered source file, collect an engine callback's arguments into result structs,
 * and wait for those results. They also pull names and addresses out of lists and filter a
 * server's recorded requests by path. Each `...Into` block captures a `shared_ptr` to its result,
 * so the result stays alive however long the callback takes. Each block records whether it ran on
 * the main thread and sets `done` last, and `waitFor` polls that flag.
 */
#pragma once

// Fixture sites of the engine tests: their sources, and waiting for an engine operation.

#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "data/VZSourceFile.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZDetailModel.h"
#include "records/VZListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace enginetest {

// The source of a fixture site (tests/fixtures/sites/<site>/source.json) with "{{BASE}}" pointed
// at the running server, written as an enciphered source file and read back from it.
inline VZConfigPtr loadSource(const fixture::Server& server, const QString& site)
{
    // Static, so the folder and every source file written into it last until the process ends; a
    // folder that could not be created, or a missing fixture, yields nullptr.
    static QTemporaryDir folder;
    QFile file(fixture::Server::sitesDir() + u'/' + site + QStringLiteral("/source.json"));
    if (!folder.isValid() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray json = file.readAll();
    // The placeholder is replaced in the raw bytes before parsing, so that every occurrence inside
    // the JSON points at the running server.
    json.replace("{{BASE}}", server.baseUrl().toUtf8());
    const QString path = fixture::writeSourceFile(
        folder.path(), site + QStringLiteral(".json"), QJsonDocument::fromJson(json).object());
    QString error;
    // Reading the written file back exercises the same reader the application uses for imported
    // sources; a failure is logged with its error and returns null.
    VZConfigPtr config = VZSourceFile::read(path, &error);
    if (!config)
        qWarning("source %s unreadable: %s", qPrintable(site), qPrintable(error));
    return config;
}

// `done` becomes true only inside the completion block; until then the other fields hold their
// defaults.
struct ListResult {
    bool done = false;
    bool onMainThread = false;
    VZListModelArr list;
    bool paged = false;
    VZNetErrorPtr error;
};

struct DetailResult {
    bool done = false;
    bool onMainThread = false;
    // Counts the invocations of the detail completion block, so a test can see whether it ran more
    // than once.
    int calls = 0;
    VZChapterLists chapters;
    VZDetailModelPtr detail;
    VZNetErrorPtr error;
};

struct CountResult {
    bool done = false;
    bool onMainThread = false;
    // -1 means no count has been delivered yet.
    qint64 count = -1;
    VZDetailModelPtr detail;
    VZNetErrorPtr error;
};

// The API site's detail page served as JavaScript, the way JSONP answers come.
inline bool addJsonpDetailRoute(fixture::Server& server)
{
    QFile file(fixture::Server::sitesDir() + "/api/detail/77.jsonp");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    fixture::Response jsonp;
    jsonp.contentType = "text/javascript";
    jsonp.body = file.readAll();
    // The file ends in .jsonp but is served at a .js path, with a JavaScript content type.
    server.addRoute("/api/detail/77.js", jsonp);
    return true;
}

inline bool onMain()
{
    // Compares the calling thread with the thread that owns the application object.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

inline VZListCompleteBlock listInto(const std::shared_ptr<ListResult>& r)
{
    return [r](const VZListModelArr& list, bool paged, const VZNetErrorPtr& error) {
        r->onMainThread = onMain();
        // The comma operator evaluates left to right, so `done` is set after all the other fields.
        r->list = list, r->paged = paged, r->error = error, r->done = true;
    };
}

inline VZDetailCompleteBlock detailInto(const std::shared_ptr<DetailResult>& r)
{
    return [r](const VZChapterLists& chapters, const VZDetailModelPtr& detail, const VZNetErrorPtr& error) {
        r->onMainThread = onMain();
        ++r->calls;
        r->chapters = chapters, r->detail = detail, r->error = error, r->done = true;
    };
}

inline VZChapterCountCompleteBlock countInto(const std::shared_ptr<CountResult>& r)
{
    return [r](qint64 count, const VZDetailModelPtr& detail, const VZNetErrorPtr& error) {
        r->onMainThread = onMain();
        r->count = count, r->detail = detail, r->error = error, r->done = true;
    };
}

template <class R> bool waitFor(const std::shared_ptr<R>& r, int ms = 10000)
{
    // Spins the event loop until `done` or until `ms` milliseconds pass, and returns whether
    // `done` was reached; the lambda keeps its own copy of the pointer.
    return QTest::qWaitFor([r] { return r->done; }, ms);
}

inline QStringList names(const VZListModelArr& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->vzcomic_Name;
    return out;
}

inline QStringList names(const VZChapterModelArr& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->vzchapter_Name;
    return out;
}

inline QStringList urls(const VZChapterModelArr& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->vzchapter_Url;
    return out;
}

// Requests the server received at path, in order.
inline QList<fixture::Request> requestsTo(const fixture::Server& server, const QByteArray& path)
{
    QList<fixture::Request> out;
    for (const auto& r : server.requests())
        if (r.path == path)
            out << r;
    return out;
}

}

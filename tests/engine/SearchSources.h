#pragma once

// Search fixture: N installed sources whose search pages are routes of a fixture server, each
// answering after its own delay with one title named after the keyword it received.

#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDir>
#include <QJsonObject>
#include <QUrlQuery>

#include <functional>

namespace searchfixture {

struct SourceShape {
    int delayMs = 0;
    int status = 200;
    bool hasSearchAddress = true;
    qint64 kind = 0; // vzconfigType
    int titles = 1; // titles on the answer page
};

// Source ids start at 1000 so they are told apart from anything else a test installs.
inline qint64 sourceId(int index)
{
    return 1000 + index;
}

// Source i is served by servers[i % servers.size()]: sources of different sites sit on different
// hosts, and the HTTP client opens at most 6 connections to one host.
inline void install(
    const QList<fixture::Server*>& servers, int count, const std::function<SourceShape(int)>& shapeOf)
{
    const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder;
    QDir(folder).removeRecursively();
    for (int i = 0; i < count; ++i) {
        const SourceShape shape = shapeOf(i);
        fixture::Server& server = *servers.at(i % servers.size());
        const QByteArray path = "/s/" + QByteArray::number(i);
        server.addRoute(path, [shape, i](const fixture::Request& request) {
            const QUrlQuery query(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1)));
            const QString keyword = query.queryItemValue(QStringLiteral("kw"), QUrl::FullyDecoded);
            fixture::Response r;
            r.status = shape.status;
            r.delayMs = shape.delayMs;
            QString page = QStringLiteral("<html><body><ul class=\"results\">");
            for (int t = 0; t < shape.titles; ++t)
                page += QStringLiteral("<li><a href=\"/b/%1/%2\">%3 第%1</a><span>作者</span></li>")
                            .arg(i)
                            .arg(t)
                            .arg(keyword);
            page += QStringLiteral("<li><span>没有地址</span></li></ul></body></html>");
            r.body = page.toUtf8();
            return r;
        });
        QJsonObject parser { { "vzlist_Str", "//li" }, { "vzname_Str", "./a" },
            { "vzcomic_Url", "./a/@href" } };
        QJsonObject column { { "vzresponHtml_Yes", true }, { "vzresponGet_Yes", true },
            { "searchWordUtf8IsYes", true }, { "vzpageNum", 1 }, { "vzdetailPreUrl", server.baseUrl() + "@" },
            { "vzparser", parser } };
        if (shape.hasSearchAddress)
            column.insert("vzsearch_Url", server.url(QString::fromLatin1(path) + "?kw=@&p=#"));
        const QJsonObject source { { "vzconfigId", sourceId(i) },
            { "vzconfigName", QStringLiteral("源%1").arg(i) }, { "vzconfigType", shape.kind },
            { "vzsearch_Column", column } };
        fixture::writeSourceFile(folder, QStringLiteral("search%1.json").arg(i), source);
    }
    // New files: the source list is read again.
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
}

inline void install(fixture::Server& server, int count, const std::function<SourceShape(int)>& shapeOf)
{
    install(QList<fixture::Server*> { &server }, count, shapeOf);
}

} // namespace searchfixture

#pragma once

// Sites of the unlinked screens on the fixture server: a schedule source whose first category is
// the home page's banner list, a recommendation source with the home page's two sections, and a
// video source with id 2 whose first category is a POST list. All lists are JSON made on request.

#include "../browse/BrowseSites.h"
#include "BuiltinSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace unlinkedsite {

// One list item; cover "null" is kept as the site wrote it.
inline QJsonObject item(const fixture::Server& server, const QString& name, int id, const QString& cover = {})
{
    return QJsonObject { { "title", name }, { "desc", QStringLiteral("简介%1").arg(id) }, { "id", id },
        { "cover", cover.isNull() ? server.url(QStringLiteral("/shelf/cover/%1.jpg").arg(id)) : cover } };
}

inline fixture::Response listAnswer(const QJsonArray& list)
{
    fixture::Response r;
    r.contentType = "application/json";
    r.body = QJsonDocument(QJsonObject { { "list", list } }).toJson();
    return r;
}

// A JSON category column reading {"list": [...]}.
inline QJsonObject jsonColumn(const QJsonArray& items, const QJsonObject& params = {})
{
    QJsonObject column { { "vzresponHtml_Yes", false }, { "vzurl_Arr", items }, { "vzimgPreUrl", "@" },
        { "vzdetailPreUrl", "@" }, { "vzresponNodeArray", QJsonArray { "list" } },
        { "vzparser",
            QJsonObject { { "vzname_Str", "title" }, { "vzintro_Str", "desc" }, { "vzcomic_Url", "id" },
                { "vzimg_Url", "cover" } } } };
    if (!params.isEmpty())
        column.insert("vzparam_Dic", params);
    return column;
}

struct Shape {
    int bannerCount = 9; // records of the banner list
    int nullCoverAt = 7; // a record (0-based) whose cover is "null"; -1 for none
    int boys = 8;
    int girls = 4;
    int videoPageSize = 6;
    int videoPages = 5;
};

inline void addRoutes(fixture::Server& server, Shape shape = {})
{
    browsesite::addRoutes(server);
    QJsonArray banner;
    for (int i = 0; i < shape.bannerCount; ++i)
        banner.append(item(server, QStringLiteral("横幅%1").arg(i + 1), i + 1,
            i == shape.nullCoverAt ? QStringLiteral("null") : QString()));
    server.addRoute("/unlinked/banner.json", listAnswer(banner));
    QJsonArray boys;
    for (int i = 0; i < shape.boys; ++i)
        boys.append(item(
            server, i == 0 ? QStringLiteral("Alpha（完结）") : QStringLiteral("少年%1").arg(i + 1), 20 + i));
    server.addRoute("/unlinked/boys.json", listAnswer(boys));
    QJsonArray girls;
    for (int i = 0; i < shape.girls; ++i)
        girls.append(item(server, QStringLiteral("少女%1").arg(i + 1), 40 + i));
    server.addRoute("/unlinked/girls.json", listAnswer(girls));
    server.addRoute("/unlinked/video/list", [server = &server, shape](const fixture::Request& request) {
        const int page
            = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("page")).toInt();
        QJsonArray list;
        if (page >= 1 && page <= shape.videoPages) {
            for (int k = 0; k < shape.videoPageSize; ++k) {
                const int id = (page - 1) * shape.videoPageSize + k + 1;
                list.append(item(*server, QStringLiteral("动画%1").arg(id), id));
            }
        }
        return listAnswer(list);
    });
}

inline QJsonObject bannerSource(const fixture::Server& server)
{
    return QJsonObject { { "vzconfigId", 1000000 }, { "vzconfigName", "排期" }, { "vzconfigType", 0 },
        { "vzclass_Column",
            jsonColumn(QJsonArray { QJsonObject { { "vzname_Str", "周一" },
                { "vzurl_Str", server.url(QStringLiteral("/unlinked/banner.json")) },
                { "vzpageNum", 1 } } }) } };
}

inline QJsonObject recommendSource(const fixture::Server& server)
{
    return QJsonObject {
        { "vzconfigId", 3001 }, { "vzconfigName", "推荐" }, { "vzconfigType", 0 },
        { "vzclass_Column",
            jsonColumn(QJsonArray { QJsonObject { { "vzname_Str", "推荐" },
                { "vzurl_Str", server.url(QStringLiteral("/unlinked/boys.json")) }, { "vzpageNum", 1 } } }) }
    };
}

inline QJsonObject videoSource(const fixture::Server& server)
{
    return QJsonObject { { "vzconfigId", 2 }, { "vzconfigName", "影视" }, { "vzconfigType", 1 },
        { "vzclass_Column",
            jsonColumn(QJsonArray { QJsonObject { { "vzname_Str", "连载" },
                           { "vzurl_Str", server.url(QStringLiteral("/unlinked/video/list")) },
                           { "vzpageNum", 1 } } },
                QJsonObject { { "page", "1" } }) } };
}

inline QJsonObject homeConfig(const fixture::Server& server)
{
    return QJsonObject { { "vzconfigId", 3001 },
        { "vzfst_Url", server.url(QStringLiteral("/unlinked/boys.json")) },
        { "vzfst_Url1", server.url(QStringLiteral("/unlinked/girls.json")) } };
}

// Puts the set in force as the built-in one, through the setting the application reads; an empty
// object goes back to the shipped (empty) set.
inline void useBuiltinSet(const QJsonObject& set)
{
    if (set.isEmpty())
        fixture::useShippedBuiltinSet();
    else
        QVERIFY(!fixture::useBuiltinSet(set).isEmpty());
}

inline QJsonObject fixtureSet(const fixture::Server& server)
{
    return QJsonObject {
        { "configList", QJsonArray { bannerSource(server), recommendSource(server), videoSource(server) } },
        { "homeConfig", homeConfig(server) }
    };
}

} // namespace unlinkedsite

#pragma once

// The fixture built-in set's sites (tests/fixtures/sites/builtin): what a schedule day or a
// ranking lists on a page, read from the fixture files themselves.

#include "FixtureServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace unlinkedsite {

// Names of the titles on page of a schedule ("schedule/a", "ranking/b", ...) item; empty when
// the site has no such page.
inline QStringList names(const QString& site, qint64 item, int page = 1)
{
    QFile file(
        fixture::Server::sitesDir() + QStringLiteral("/builtin/%1/%2/%3.json").arg(site).arg(item).arg(page));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll())
                                .object()
                                .value(QLatin1String("data"))
                                .toObject()
                                .value(QLatin1String("list"))
                                .toArray();
    for (const QJsonValue& title : list)
        result.append(title.toObject().value(QLatin1String("title")).toString());
    return result;
}

// Requests the server has had whose path starts with prefix.
inline int requestsTo(const fixture::Server& server, const QByteArray& prefix)
{
    int count = 0;
    for (const fixture::Request& request : server.requests())
        count += request.path.startsWith(prefix);
    return count;
}

template <class List> QStringList namesOf(const List& titles)
{
    QStringList result;
    for (const auto& title : titles)
        result.append(title->vzcomic_Name);
    return result;
}

} // namespace unlinkedsite

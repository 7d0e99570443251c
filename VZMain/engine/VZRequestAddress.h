#pragma once

#include <QString>
#include <QUrl>

// Request addresses as the sources write them, shared by the engine and its helpers (page walk,
// chapter download) without going through the engine object.
namespace VZRequestAddress {

// Percent-escapes everything but the characters an address may carry as they are.
QString percentEncodeQuery(const QString& address);
// The address of a request: escaped first, or taken as written (spaces and CJK included).
QUrl requestUrl(const QString& address, bool percentEncode);

}

/*
 * Turns addresses as the sources write them into QUrls: either percent-escaped as UTF-8, keeping
 * address punctuation, and parsed strictly, or parsed tolerantly as written.
 */
#include "engine/VZRequestAddress.h"

namespace VZRequestAddress {

QString percentEncodeQuery(const QString& address)
{
    return QString::fromLatin1(address.toUtf8().toPercentEncoding("!$&'()*+,;=:@/?", QByteArray(), '%'));
}

QUrl requestUrl(const QString& address, bool percentEncode)
{
    if (percentEncode)
        return QUrl::fromEncoded(percentEncodeQuery(address).toLatin1(), QUrl::StrictMode);
    return QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode);
}

}

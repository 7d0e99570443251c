/*
 * Builds the request for one of a source's images from its content column. imageAddress decides
 * whether the address is percent-encoded first, and imageHeaders adds at most one header, a
 * Referer. imageRequest pairs the two, parsing the address in tolerant mode.
 */
#include "engine/VZImageRequest.h"

#include "engine/VZRequestAddress.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

VZImageRequest VZImageRequest::imageRequest(
    const VZConfig& config, const VZChapterModel* chapter, const QString& address)
{
    return { QUrl::fromEncoded(imageAddress(config, address).toUtf8(), QUrl::TolerantMode),
        imageHeaders(config, chapter) };
}

QString VZImageRequest::imageAddress(const VZConfig& config, const QString& address)
{
    return config.vzcontent_Colum->vzLoadUrlNoEncoding_Yes ? address
                                                           : VZRequestAddress::percentEncodeQuery(address);
}

VZRequestHeaders VZImageRequest::imageHeaders(const VZConfig& config, const VZChapterModel* chapter)
{
    const VZContentColumn& column = *config.vzcontent_Colum;
    QString referer;
    if (column.vzreferIsYes == 1)
        referer = column.vzrefer;
    else if (column.vzreferIsYes == 2 && chapter)
        referer = chapter->vzchapter_Url;
    // An empty vzrefer, an empty chapter address, or mode 2 without a chapter sends no headers at
    // all rather than an empty Referer.
    if (referer.isEmpty())
        return {};
    return VZHTTPSession::headersFromDictionary({ { QStringLiteral("Referer"), referer } });
}

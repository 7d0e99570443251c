#pragma once

#include "engine/VZHTTPSession.h"

#include <QString>
#include <QUrl>

struct VZChapterModel;
struct VZConfig;

// How an image of a source is asked for: its address and its own headers. The comic reader, the
// covers of the categories tab and of the detail page, and the chapter download all build their
// image requests here, so they agree on the Referer, and no request takes a header another
// screen set.
struct VZImageRequest {
    QUrl url;
    VZRequestHeaders headers;

    // The image at `address` of `chapter` (null for a title's cover).
    static VZImageRequest imageRequest(
        const VZConfig& config, const VZChapterModel* chapter, const QString& address);
    // The address as it is asked for: escaped first unless the content column takes it as written.
    static QString imageAddress(const VZConfig& config, const QString& address);
    // The Referer the content column asks for: 1 its vzrefer, 2 the chapter address (none
    // without a chapter), any other value none.
    static VZRequestHeaders imageHeaders(const VZConfig& config, const VZChapterModel* chapter);
};

#pragma once

#include "engine/VZHTTPSession.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct VZChapterModel;
struct VZConfig;

// Downloads one chapter's images into numbered files: all requests handed to the session at once
// (it sends a few per host at a time), each with the source's headers and its own Referer, each
// body written aside and renamed into place. Posts
// the progress after each image and reports the chapter once every image has ended.
class VZChapterFileDownload {
public:
    using Finished = std::function<void(const std::shared_ptr<VZChapterModel>& chapter)>;

    // Download/<source id>/<title name>/<chapter name>, each name made a safe path component.
    static QString relativeFolder(const VZChapterModel& chapter);
    // 0001, 0002, ... 9999, 10000 (1-based position).
    static QString fileName(qint64 position);
    // The headers of one image download: the source's headers, then those of the image request
    // (the Referer the content column asks for).
    static VZRequestHeaders imageHeaders(const VZConfig& config, const VZChapterModel& chapter);

    // The engine's session of image files (any answer type, 2xx only).
    static VZHTTPSession* session();

    // A chapter that ends with images missing keeps their number in a hidden note in its folder,
    // so the download screens can still say how many after a restart; a whole chapter has none.
    static QString missingNoteName();
    // The number the folder's note holds, or -1 without a readable note.
    static qint64 missingImages(const QString& folder);

    // Starts the download; finished runs on the main queue with the chapter set to state 2 and
    // its folder when every image was stored, state 1 otherwise (with the folder's note of the
    // images missing), state 0 for an empty list.
    // The download lives as long as the returned handle: dropped, the images still to come are
    // neither stored nor reported, and finished is not called.
    [[nodiscard]] static std::shared_ptr<VZChapterFileDownload> start(const QStringList& images,
        const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
        Finished finished);

    struct Progress;

private:
    std::shared_ptr<Progress> m_progress;
};

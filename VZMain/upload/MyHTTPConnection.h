#pragma once

#include "upload/VZMultipartParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

// One upload request on one connection: parses the multipart body as it arrives and stores each
// file part in the upload folder. A part is written under a temporary name created exclusively and
// takes its own name only when it is complete, so an aborted upload leaves nothing behind; an
// upload is never stored under a hidden name (a leading dot becomes "_"), as those are the parts
// being received; an existing file is never replaced: a part whose name is taken is stored as
// "name (2).zip" (or the next number free), and the reply lists it under that name. A name that
// is nothing once its folders are cut off (".", "..", empty) stops the upload with an error.
class MyHTTPConnection {
public:
    explicit MyHTTPConnection(const QString& uploadFolder);
    ~MyHTTPConnection();
    MyHTTPConnection(const MyHTTPConnection&) = delete;
    MyHTTPConnection& operator=(const MyHTTPConnection&) = delete;

    // Whether a body is expected for this Content-Type (a multipart form with a boundary); makes
    // the parser when it is.
    bool prepareForBodyWithSize(const QByteArray& contentType);
    // False when the upload must stop (malformed body, a limit reached, a write failed).
    bool processBodyData(const char* data, qsizetype size);
    // The body ended; a part still open was cut off and is dropped.
    void finishBody();
    // Whether the form's closing boundary came: a body cut short before it is no whole form.
    bool isComplete() const { return parser && parser->isFinished(); }
    // Removes the files this upload stored; the form they came in turned out broken.
    void discardStored();

    // The reply page: every "%MyFiles%" in the template replaced by the links of this upload.
    QByteArray replyPage(const QByteArray& pageTemplate) const;

    // Links of the files this upload stored ("/upload/<name>"), in order.
    QStringList uploadedFiles;
    QString failure() const { return m_failure; }
    // The upload stopped for what was sent (a body that is not a well-formed multipart form, a file
    // name that leaves none to store it under), not for a limit.
    bool isBadRequest() const { return m_badRequest; }

    // Removes the parts a server killed during an upload left in folder.
    static void removeLeftParts(const QString& folder);

    // Limits, settable by tests.
    static qint64 maxPartBytes;
    static qint64 maxUploadBytes;
    // Free space that must remain on the disk of the upload folder.
    static qint64 reservedFreeBytes;

private:
    void beginPart(const QMap<QByteArray, QByteArray>& headers);
    void partData(const char* data, qsizetype size);
    void endPart();
    void dropPart();
    bool enoughSpaceFor(qint64 bytes) const;
    void fail(const QString& why);

    QString m_folder;
    std::unique_ptr<VZMultipartParser> parser;
    std::unique_ptr<QFile> storeFile;
    QString m_target;
    qint64 m_partBytes = 0;
    qint64 m_uploadBytes = 0;
    qint64 m_sinceSpaceCheck = 0;
    QString m_failure;
    bool m_badRequest = false;
};

/*
 * Imports one source collection at a time through a chain of steps that share a Run record:
 * VZ_Class_GetImportYuanUrl checks the address and fetches the page, pageArrived finds the zip
 * links on a worker thread, downloadArchive streams the first link into a file in a temporary
 * folder under the work folder, unpackAndInstall checks, unpacks and installs on a worker thread,
 * and finish records the result, removes the files and calls complete. m_running, changed only
 * through setRunning so that importingChanged fires on each change, turns a second start into a
 * refusal. fetch serves both downloads and enforces the size cap, the whole-answer deadline and an
 * exact 200 status.
 */
#include "library/sources/VZImportYuan.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "data/VZZipArchive.h"
#include "engine/VZHtmlDocument.h"
#include "engine/VZNetWork.h"
#include "library/VZLibraryLog.h"
#include "net/KSReplyAbort.h"
#include "screenbase/VZPrompts.h"
#include "screenbase/VZRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSStatusOverlay.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr double kMessageSeconds = 1.5;
constexpr qint64 kReadPieceBytes = 256 * 1024;
// The folder that archives made on macOS carry beside their files.
const QString kMacResourceFolder = QStringLiteral("__MACOSX");

// Folder pages link a file as "/<owner>/<repository>/blob/<branch>/<path>"; its download is the
// same path with "raw" in place of that segment: the first one named exactly "blob" after the
// owner and the repository. Owners and repositories named "blob" or "blobfish" stay as they are.
QString rawLink(const QString& href)
{
    // Example: "/o/r/blob/main/s.zip" splits into "", "o", "r", "blob", "main", "s.zip"; the
    // search starts at index 3 and gives "/o/r/raw/main/s.zip". Without the leading "/" it starts
    // at 2. The i + 1 bound leaves the last segment, the file name, unchanged even when it is
    // "blob".
    QStringList parts = href.split(QLatin1Char('/'));
    for (qsizetype i = href.startsWith(QLatin1Char('/')) ? 3 : 2; i + 1 < parts.size(); ++i) {
        if (parts.at(i) == QLatin1String("blob")) {
            parts[i] = QStringLiteral("raw");
            break;
        }
    }
    return parts.join(QLatin1Char('/'));
}

bool isIgnoredEntry(const QString& name)
{
    return name == kMacResourceFolder || name.startsWith(QLatin1Char('.'));
}

QFileInfoList topEntries(const QString& folder)
{
    QFileInfoList kept;
    // Hidden and System are needed for dot entries to be listed at all, so they can be dropped
    // here.
    const QFileInfoList all = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : all) {
        if (!isIgnoredEntry(info.fileName()))
            kept << info;
    }
    return kept;
}

// What an unpacked archive may not contain in the folder that becomes "DownJson".
void removeIgnoredEntries(const QString& folder)
{
    const QFileInfoList all = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : all) {
        if (!isIgnoredEntry(info.fileName()))
            continue;
        // A link to a folder is removed as a link; removeRecursively is never run through it.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

// A collection holds source files, so each entry is bounded by the largest source file.
VZZipLimits collectionLimits()
{
    VZZipLimits limits;
    limits.maxEntries = 20000;
    limits.maxEntryBytes = VZSourceFile::MaximumFileSize;
    limits.maxTotalBytes = 512LL * 1024 * 1024;
    return limits;
}

}

// State of one import, shared by the callbacks of every step; it lives while any of them holds it,
// and finish drops its files.
struct VZImportYuan::Run {
    QString url;
    bool isShow = false;
    Complete complete;
    // origin and documents are read once at the start, so the whole run uses the same values.
    QString origin;
    QString documents;
    std::unique_ptr<KSFolders::Hold> hold; // keeps the work folder from the cache cleaner
    std::unique_ptr<QTemporaryDir> scratch; // the archive and its unpacked files
    std::unique_ptr<QFile> archive;
};

VZImportYuan::VZImportYuan(QObject* parent)
    : QObject(parent)
{
}

VZImportYuan* VZImportYuan::shared()
{
    // Made on the first call, without a parent, and never deleted.
    static VZImportYuan* instance = new VZImportYuan;
    return instance;
}

QString VZImportYuan::repositoryOrigin()
{
    QString origin = KSUserDefaults::standard().stringForKey(RepositoryOriginKey).trimmed();
    if (origin.isEmpty())
        origin = DefaultRepositoryOrigin;
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QStringList VZImportYuan::zipLinks(const QString& pageText, const QString& origin)
{
    QStringList links;
    const std::shared_ptr<VZHtmlDocument> document = VZHtmlDocument::parse(pageText);
    // A failed parse or XPath compile gives an empty list rather than an error.
    if (!document)
        return links;
    VZXPathCompExpr expr(VZCompileXPath(QStringLiteral("//div[@data-branch='master']/*")));
    if (!expr)
        return links;
    const VZHtmlNode root = document->rootElement();
    VZXPathObject result(document->evaluate(expr.get(), root.node()));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return links;
    const xmlNodeSetPtr nodes = result->nodesetval;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        const VZHtmlNode entry(document, nodes->nodeTab[i]);
        const QString href = VZNetWork::xpathStr(QStringLiteral("a/@href"), entry, pageText);
        // The link is origin + rawLink(href), so only site-relative hrefs lead to the repository
        // site.
        if ((origin + href).endsWith(QLatin1String(".zip")))
            links << origin + rawLink(href);
    }
    return links;
}

QUrl VZImportYuan::requestAddress(const QString& address)
{
    // An address copied from a browser already holds escapes; encoding their "%" again would
    // name another page.
    static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    QString encoded;
    qsizetype done = 0;
    // Text between escapes goes to the encoder and each escape is copied as it is. Example:
    // "a%E6b%zz" matches only "%E6", so "a" and "b%zz" are encoded and "%E6" is kept.
    for (auto it = escape.globalMatch(address); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        encoded += VZNetWork::VZ_Class_PercentEncodeQuery(address.mid(done, match.capturedStart() - done));
        encoded += match.captured();
        done = match.capturedEnd();
    }
    encoded += VZNetWork::VZ_Class_PercentEncodeQuery(address.mid(done));
    // StrictMode makes the address invalid when the encoded text is still not a well-formed URL,
    // which the caller treats as no web address.
    return QUrl::fromEncoded(encoded.toLatin1(), QUrl::StrictMode);
}

QString VZImportYuan::workFolder()
{
    return KSFolders::cachesPath() + QStringLiteral("/.VZImport");
}

VZRequestHeaders VZImportYuan::pageHeaders(const QString& address, const QString& origin)
{
    // Only the repository site gets the browser-like request; its pages differ for bare clients.
    // Accept-Encoding is left to the network stack, which then also decompresses.
    const QUrl site(origin);
    const QUrl url(address);
    // A text prefix alone would also match a host such as the origin's host followed by ".other";
    // comparing scheme, host and port after parsing rules that out. An empty origin gets no
    // headers.
    if (origin.isEmpty() || !address.startsWith(origin) || url.scheme() != site.scheme()
        || url.host() != site.host() || url.port() != site.port())
        return {};
    return {
        { "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8" },
        { "User-Agent",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/15.6 Safari/605.1.15" },
        { "Connection", "keep-alive" },
        { "Accept-Language", "zh-CN,zh-Hans;q=0.9" },
    };
}

QString VZImportYuan::collectionFolder(const QString& unpackedRoot, QString* error)
{
    // Example: a root holding "Sources/" and "__MACOSX/" gives the "Sources" path, since the
    // second is not counted; a root holding "Sources/" and "a.json" gives the root. A link to a
    // folder counts as a file.
    const QFileInfoList entries = topEntries(unpackedRoot);
    QFileInfoList folders;
    bool hasFiles = false;
    for (const QFileInfo& info : entries) {
        if (info.isDir() && !info.isSymLink())
            folders << info;
        else
            hasFiles = true;
    }
    if (hasFiles || folders.size() > 1)
        return QDir::cleanPath(unpackedRoot);
    if (folders.size() == 1)
        return folders.first().filePath();
    if (error)
        *error = QStringLiteral("the archive holds no collection");
    return QString();
}

QNetworkAccessManager* VZImportYuan::manager()
{
    if (!m_manager) {
        // Made on first use and owned by this object; redirects from https to http are not
        // followed.
        m_manager = new QNetworkAccessManager(this);
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_manager;
}

void VZImportYuan::fetch(const QUrl& url, const VZRequestHeaders& headers, qint64 maxBytes, int deadlineMs,
    QIODevice* sink, Fetched done)
{
    QNetworkRequest request(url);
    // The transfer timeout ends a reply that stays idle this long; the single-shot timer below
    // limits the whole answer.
    request.setTransferTimeout(m_idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Certificates are checked by the network stack; a failure ends the request as an error.
    QNetworkReply* reply = manager()->get(request);
    // The answer comes in pieces of at most this much: the GUI thread copies and writes each one,
    // never a whole archive the network stack has gathered meanwhile.
    reply->setReadBufferSize(kReadPieceBytes);

    struct State {
        QByteArray body;
        qint64 received = 0;
        QString failure;
    };
    auto state = std::make_shared<State>();
    // Counts each piece before keeping it, so the piece that crosses the cap is never written.
    // After the first failure later pieces are ignored. Without a sink the body grows in memory.
    auto take = [reply, state, maxBytes, sink] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || !state->failure.isEmpty())
            return;
        state->received += chunk.size();
        if (state->received > maxBytes) {
            state->failure = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
            KSAbortReply(reply);
        } else if (sink && sink->write(chunk) != chunk.size()) {
            state->failure = QStringLiteral("cannot write the download");
            KSAbortReply(reply);
        } else if (!sink) {
            state->body += chunk;
        }
    };
    // An answer that declares more than the cap is refused before any of it is read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, state, maxBytes] {
        // A missing Content-Length reads as 0 and passes; the running count in take still applies.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > maxBytes && state->failure.isEmpty()) {
            state->failure = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
            KSAbortReply(reply);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, take);
    // Timed from the request's start; with the reply as context, the timeout does not fire once
    // the reply is deleted.
    QTimer::singleShot(deadlineMs, reply, [reply, state] {
        state->failure = QStringLiteral("the answer took too long");
        KSAbortReply(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [reply, state, take, done] {
        // The reply is deleted later because this runs inside its own signal. A last take drains
        // data that arrived without a readyRead.
        reply->deleteLater();
        if (state->failure.isEmpty() && reply->error() == QNetworkReply::NoError)
            take();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The run's own failure is reported before the network error, so an abort for size or time
        // gives that reason instead of the abort's error. Only status 200 counts as success: a 204
        // or 206 fails.
        if (!state->failure.isEmpty())
            done(false, {}, state->failure);
        else if (reply->error() != QNetworkReply::NoError)
            done(false, {}, reply->errorString());
        else if (status != 200)
            done(false, {}, QStringLiteral("the server answered %1").arg(status));
        else
            done(true, state->body, {});
    });
}

void VZImportYuan::VZ_Class_GetImportYuanUrl(const QString& url, bool isShow, Complete complete)
{
    if (m_running) {
        qCInfo(lcVZLibrary) << "an import is running already; this one is not started";
        if (isShow) {
            KSStatusOverlay::showInfo(kAlreadyRunning);
            KSStatusOverlay::dismissWithDelay(kMessageSeconds);
        }
        // complete is still called, but later on the main queue, so callers never get it before
        // this call returns. m_running stays set for the run in progress.
        KSDispatch::mainAsync(QPointer<VZImportYuan>(this), [complete] {
            if (complete)
                complete(false, QStringLiteral(""));
        });
        return;
    }
    // Set before anything can wait, so a second call right after this one is refused.
    setRunning(true);
    auto run = std::make_shared<Run>();
    run->url = url;
    run->isShow = isShow;
    run->complete = std::move(complete);
    run->origin = repositoryOrigin();
    run->documents = KSFolders::documentsPath();
    // The status shows before the address is checked; a bad address replaces it through
    // pageFailed.
    if (isShow)
        KSStatusOverlay::showStatus(kFetching);

    const QUrl address = requestAddress(url);
    const QString scheme = address.scheme().toLower();
    // Needs a host and an http or https scheme. Example: "example.com/s" has no scheme and parses
    // as a path without a host, so it is refused.
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Deferred so that complete runs after this call returns, as on every other path.
        KSDispatch::mainAsync(QPointer<VZImportYuan>(this),
            [this, run] { pageFailed(run, QStringLiteral("not a web address")); });
        return;
    }
    // Headers come from the raw text, not the encoded address. The page body is kept in memory and
    // capped at kMaxPageBytes.
    fetch(address, pageHeaders(url, run->origin), kMaxPageBytes, m_pageDeadlineMs, nullptr,
        [this, run](bool ok, const QByteArray& body, const QString& error) {
            if (ok)
                pageArrived(run, body);
            else
                pageFailed(run, error);
        });
}

void VZImportYuan::pageFailed(const std::shared_ptr<Run>& run, const QString& reason)
{
    // Reached only before any work folder exists, so there is nothing to remove, and no success
    // time is recorded.
    qCInfo(lcVZLibrary) << "import page failed:" << reason;
    setRunning(false);
    if (run->isShow) {
        KSStatusOverlay::showInfo(kAddressFailed);
        KSStatusOverlay::dismissWithDelay(kMessageSeconds);
    }
    if (run->complete)
        run->complete(false, QStringLiteral(""));
}

void VZImportYuan::pageArrived(const std::shared_ptr<Run>& run, const QByteArray& body)
{
    const QPointer<VZImportYuan> self(this);
    // Decoding and parsing run on a worker thread; the result comes back to the main queue only
    // while this object lives.
    KSDispatch::globalAsync([this, self, run, body] {
        VZHtmlDocument::silenceErrorsOnThisThread();
        const QString text = VZCommon::VZ_Class_EncodeResponseObject(body);
        // A null text means the body could not be decoded; an empty text still goes to zipLinks
        // and finds nothing.
        const QStringList links = text.isNull() ? QStringList() : zipLinks(text, run->origin);
        // The main-thread step picks the outcome: no text, no link, or else a download of the
        // first link only.
        KSDispatch::mainAsync(self, [this, run, links, isText = !text.isNull()] {
            if (!isText)
                finish(run, false, QStringLiteral("the page cannot be read"));
            else if (links.isEmpty())
                finish(run, false, QStringLiteral("the page lists no zip archive"), kNoArchive);
            else
                downloadArchive(run, links.first());
        });
    });
}

void VZImportYuan::downloadArchive(const std::shared_ptr<Run>& run, const QString& link)
{
    // Held before it exists, so that clearing the caches meanwhile passes over it. A kill leaves
    // the folder behind; the next start removes it.
    run->hold = std::make_unique<KSFolders::Hold>(workFolder());
    QDir().mkpath(workFolder());
    // The XXXXXX template gives each run its own folder; QTemporaryDir removes it with its files
    // when reset.
    run->scratch = std::make_unique<QTemporaryDir>(workFolder() + QStringLiteral("/XXXXXX"));
    if (!run->scratch->isValid()) {
        finish(run, false, QStringLiteral("cannot make a temporary folder"));
        return;
    }
    // Never the name the answer suggests: the archive has a name of our own.
    run->archive = std::make_unique<QFile>(run->scratch->filePath(QStringLiteral("collection.zip")));
    if (!run->archive->open(QIODevice::WriteOnly)) {
        finish(run, false, QStringLiteral("cannot write the download"));
        return;
    }
    const QUrl address = QUrl::fromEncoded(link.toUtf8(), QUrl::TolerantMode);
    if (!address.isValid()) {
        finish(run, false, QStringLiteral("the archive link is not an address"));
        return;
    }
    // No headers for the archive; its bytes go straight into the file, so the body given back is
    // empty.
    fetch(address, {}, kMaxArchiveBytes, m_archiveDeadlineMs, run->archive.get(),
        [this, run](bool ok, const QByteArray&, const QString& error) {
            run->archive->close();
            if (!ok) {
                finish(run, false, QStringLiteral("archive download failed: ") + error);
                return;
            }
            unpackAndInstall(run);
        });
}

void VZImportYuan::unpackAndInstall(const std::shared_ptr<Run>& run)
{
    // Looked up on the GUI thread before the worker starts; an empty route ends with an error
    // after the checks.
    const VZRoutes::InstallCollection install = VZRouter::route(&VZRoutes::installCollection);
    const QPointer<VZImportYuan> self(this);
    // Unpacking and copying stay off the GUI thread; one import runs at a time, so nothing else
    // writes "DownJson" through this road meanwhile.
    KSDispatch::globalAsync([this, self, run, install] {
        QString error;
        QString notice;
        bool ok = false;
        bool refused = false;
        const QString root = run->scratch->filePath(QStringLiteral("unzip"));
        // The user's own sources stay beside the new collection: they count against its limits.
        const VZSourceCollection own = VZSourceCollection::userOwn(run->documents);
        VZSourceCollection::Reading reading;
        // The archive is checked before unpacking, with the user's own sources counted; only
        // PastLimits stops here, and a refused archive is never unpacked.
        if (VZSourceCollection::checkArchive(run->archive->fileName(), &error, own.sources())
            == VZSourceCollection::Verdict::PastLimits) {
            refused = true;
        } else if (VZZipArchive::unzipFileAtPath(
                       run->archive->fileName(), root, &error, collectionLimits())) {
            // Top-level "__MACOSX" and dot entries are deleted before the collection folder is
            // chosen and checked.
            removeIgnoredEntries(root);
            const QString folder = collectionFolder(root, &error);
            if (folder.isEmpty()) {
                // error says why
            } else if (const auto verdict = VZSourceCollection::check(folder, &error, own, &reading);
                       verdict != VZSourceCollection::Verdict::Holds) {
                // PastLimits keeps the check's reason and marks the run refused; any other verdict
                // that is not Holds gets the generic reason.
                refused = verdict == VZSourceCollection::Verdict::PastLimits;
                if (!refused)
                    error = QStringLiteral("the archive holds no source file");
            } else if (!install) {
                error = QStringLiteral("nothing installs collections");
            } else {
                VZSourceCollection::removeRefusedSources(reading);
                const bool show = run->isShow;
                ok = install(
                    folder, run->documents,
                    [show](int index, int count) {
                        // Progress is shown only for a visible import, as index and count in
                        // kUnpacking.
                        if (show)
                            KSStatusOverlay::showStatus(kUnpacking.arg(index).arg(count));
                    },
                    &error);
                // The passed-over notice is built only for an installed collection.
                if (ok)
                    notice = VZSourceCollection::passedOverMessage(reading);
            }
        }
        KSDispatch::mainAsync(self, [this, run, ok, error, refused, notice] {
            // A collection past its limits is refused with its reason, which the user reads; so
            // are the files of an installed one that were passed over.
            if (refused && run->isShow)
                VZPrompts::showRefusal(VZPrompts::kCollectionRefused, error);
            if (!notice.isEmpty() && run->isShow)
                VZPrompts::showRefusal(VZSourceCollection::kPassedOverTitle, notice);
            // A refused run shows kCollectionRefused; any other failure has an empty message and
            // so shows kFailed.
            finish(run, ok, error, refused ? VZPrompts::kCollectionRefused : QString());
        });
    });
}

void VZImportYuan::setRunning(bool running)
{
    // importingChanged fires only on a real change, so repeated calls with the same value are
    // silent.
    if (m_running == running)
        return;
    m_running = running;
    emit importingChanged(running);
}

void VZImportYuan::finish(
    const std::shared_ptr<Run>& run, bool success, const QString& reason, const QString& message)
{
    if (success) {
        KSUserDefaults& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_SaveImportSuccTime, QDateTime::currentSecsSinceEpoch());
        defaults.setInteger(
            VZDefault_SaveHadImportYuanUpdate, defaults.integerForKey(VZDefault_SaveShowImportYuanUpdate));
        // The new sources are announced only after a successful install.
        VZCommon::sourcesInstalled();
    } else {
        qCInfo(lcVZLibrary) << "import failed:" << reason;
    }
    if (run->isShow) {
        if (success)
            KSStatusOverlay::showSuccess(kSucceeded);
        else
            KSStatusOverlay::showInfo(message.isEmpty() ? kFailed : message);
        KSStatusOverlay::dismissWithDelay(kMessageSeconds);
    }
    // The archive and the unpacked files go with the run.
    run->archive.reset();
    run->scratch.reset();
    if (run->hold) {
        // rmdir removes only an empty folder, so leftovers of other runs keep it. A run that ended
        // before downloadArchive has no hold and leaves the folder alone.
        QDir().rmdir(workFolder());
        run->hold.reset();
    }
    // Cleared before complete, so the callback may start a new import.
    setRunning(false);
    // complete is always given an empty text.
    if (run->complete)
        run->complete(success, QStringLiteral(""));
}

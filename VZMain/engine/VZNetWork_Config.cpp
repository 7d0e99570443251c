/*
 * Fetches the configuration page whose address is kept in user defaults and deciphers the blob
 * inside it. VZ_Class_GetLocalConfig starts the request and VZ_Class_TakeLocalConfigPage reads the
 * body into searchArr, UpadteVer and aId. Only the second method emits configurationArrived, after
 * updateCheckDelay on the main queue.
 */
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "engine/VZEngineLog.h"
#include "engine/VZHtmlDocument.h"
#include "engine/VZRuleEvaluator.h"
#include "store/KSUserDefaults.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

// The remote configuration: hot search words, the newest application version and the store
// identifier, published enciphered inside a hosted HTML page.

namespace {

// Used only when user defaults hold an empty string for the password key.
const QString kDefaultRemoteConfigPassword = QStringLiteral("kestrelle_remote_cfg");

// Browser-like headers; the page's host answers plain clients differently. Accept-Encoding is
// left to the HTTP client, which only decompresses what it asked for itself.
VZRequestHeaders configPageHeaders()
{
    return {
        { "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8" },
        { "User-agent",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/15.6 Safari/605.1.15" },
        { "Connection", "keep-alive" },
        { "Accept-Lanuage", "zh-CN,zh-Hans;q=0.9" },
    };
}

}

QString VZNetWork::remoteConfigPassword()
{
    // An empty stored string falls back to the built-in password, so a stored value can replace it
    // but can never make it empty.
    const QString stored = KSUserDefaults::standard().stringForKey(RemoteConfigPasswordKey);
    return stored.isEmpty() ? kDefaultRemoteConfigPassword : stored;
}

void VZNetWork::VZ_Class_GetLocalConfig()
{
    // Trimming means an address of only spaces counts as empty, and no request is made.
    const QString address = KSUserDefaults::standard().stringForKey(RemoteConfigUrlKey).trimmed();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid())
        return;
    // The guarded pointer lets the answer arrive after this object is gone without touching it.
    QPointer<VZNetWork> self(this);
    // A failed request is dropped, so the three fields keep their earlier values and no signal is
    // emitted.
    vzsessionManger()->GET(
        url, {}, configPageHeaders(),
        [self](const QByteArray& body) {
            if (self)
                self->VZ_Class_TakeLocalConfigPage(body);
        },
        [](const VZNetErrorPtr&) {});
}

void VZNetWork::VZ_Class_TakeLocalConfigPage(const QByteArray& page)
{
    const QString text = VZCommon::VZ_Class_EncodeResponseObject(page);
    // A null text stops here with every field unchanged and no signal. An unreadable blob below is
    // different: it still resets the fields.
    if (text.isNull())
        return;
    const std::shared_ptr<VZHtmlDocument> document = VZRuleEvaluator::parseHtml(text);
    qCInfo(lcVZEngine).noquote() << "remote configuration page:" << page.size() << "bytes";

    QJsonObject config;
    if (document) {
        const QString blob = xpathStr(QStringLiteral("//textarea[@id='blob_raw']"), document.get(), text);
        // An empty optional leaves config as an empty object. The reads below then give an empty
        // word list, a version of 0 and a null store id.
        const std::optional<QByteArray> plain
            = VZSourceFile::decipher(blob.toUtf8(), nullptr, remoteConfigPassword());
        if (plain)
            config = VZRuleEvaluator::parseJsonFragment(QString::fromUtf8(*plain)).toObject();
    }

    // Also set when the configuration could not be read: no hot words, no newer version.
    QStringList words;
    for (const QJsonValue& word : config.value(QStringLiteral("searchName")).toArray())
        if (word.isString())
            words << word.toString();
    searchArr = words;
    const QJsonValue version = config.value(QStringLiteral("appVer"));
    // The version may come as a string, read by integerValue, or as a number, whose fraction the
    // cast drops: 37.9 becomes 37.
    UpadteVer = version.isString() ? VZRuleEvaluator::integerValue(version.toString())
                                   : static_cast<qint64>(version.toDouble());
    const QJsonValue storeId = config.value(QStringLiteral("aId"));
    aId = storeId.isString() ? storeId.toString() : QString();

    KSDispatch::mainAfter(updateCheckDelay, this, [this] { emit configurationArrived(); });
}

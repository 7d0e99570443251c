/*
 * Drives one reused hidden page per loader. VZ_Class_getWebData raises the load number, clears the
 * delivered flag and navigates. Each finished navigation runs the source's script through
 * VZ_Class_GetWebView, and its answer reaches the delivery callback through deliver. The load
 * number is the shared guard: each step compares the number it holds with m_load and drops its
 * result once a newer load has started.
 */
#include "readers/novel/VZNovelWebLoader.h"

#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHTTPSession.h"
#include "readers/VZReadersLog.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZNovelWebText.h"
#include "records/VZConfig.h"
#include "web/KSHiddenWebPage.h"

#include <QPointer>

VZNovelWebLoader::VZNovelWebLoader(QObject* parent)
    : QObject(parent)
{
}

VZNovelWebLoader::~VZNovelWebLoader() = default;

quint64 VZNovelWebLoader::VZ_Class_getWebData(const std::shared_ptr<VZConfig>& config, const QString& address)
{
    // The page and its finished handler are made once; the handler reads m_load when a navigation
    // finishes, so it always serves the latest load.
    if (!m_page) {
        m_page = new KSHiddenWebPage(this);
        connect(m_page, &KSHiddenWebPage::finished, this, [this](bool ok) {
            const quint64 load = m_load;
            if (!ok) {
                KSNotificationCenter::defaultCenter().post(VZNoti_ReadError);
                // A failed navigation delivers an empty text only if this load has delivered
                // nothing yet, so a later failing navigation cannot blank a text already shown.
                if (!m_delivered)
                    deliver(load, QStringLiteral(""));
                return;
            }
            VZ_Class_GetWebView(load);
        });
    }
    // Raising the number makes every answer still in flight for the previous load fail the load
    // check in VZ_Class_GetWebView and deliver.
    ++m_load;
    m_delivered = false;
    m_config = config ? config : std::make_shared<VZConfig>();
    const VZContentColumn& column = *m_config->vzcontent_Colum;
    m_page->setAllowList(column.vzparser->vzfifter_Arr);
    const auto headers = VZHTTPSession::headersFromDictionary(
        VZCommon::VZ_Class_SetRequestHeader(column.vzreqHeader, address));
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode);
    if (!url.isValid() || !KSHiddenWebPage::isNavigationAllowed(url, m_page->allowList())) {
        // The allow-list refuses the chapter page itself: nothing will load.
        qCInfo(lcReaders) << "hidden page: address not allowed by the source";
        const quint64 load = m_load;
        // Queued, so the empty delivery arrives only after the caller has the load number returned
        // below and can match it.
        QMetaObject::invokeMethod(
            this, [this, load] { deliver(load, QStringLiteral("")); }, Qt::QueuedConnection);
        return m_load;
    }
    m_page->load(url, headers, m_timeoutMs);
    return m_load;
}

void VZNovelWebLoader::VZ_Class_GetWebView(quint64 load)
{
    if (load != m_load)
        return;
    // The config is copied into the callback, so a later load replacing m_config does not change
    // the parser this answer is read with.
    const auto config = m_config;
    // The script answer may arrive after the loader is destroyed; the guarded pointer turns that
    // case into a no-op.
    QPointer<VZNovelWebLoader> self(this);
    m_page->runJavaScript(
        config->vzcontent_Colum->vzparser->vzlist_Str, [self, load, config](const QVariant& r) {
            if (!self)
                return;
            const QString text = VZNovelWebText::extract(r, *config->vzcontent_Colum->vzparser);
            // Nothing from a later navigation keeps the text already delivered.
            if (!text.isNull() || !self->m_delivered)
                self->deliver(load, text.isNull() ? QStringLiteral("") : text);
        });
}

void VZNovelWebLoader::deliver(quint64 load, const QString& text)
{
    if (load != m_load)
        return;
    m_delivered = true;
    if (m_delivery)
        m_delivery(text, load);
}

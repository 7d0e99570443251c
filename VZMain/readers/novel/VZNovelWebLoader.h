#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class KSHiddenWebPage;
struct VZConfig;

// Chapter text of sources whose content column does not request by HTTP: the chapter address
// loads in a hidden page of the reader's own (made on first use, reused for every chapter), only
// the navigations the source allows, the source's script runs in the finished page and the text is
// taken out of its answer. Every navigation of the page that finishes delivers again, so a chapter
// page that reloads or moves on by script delivers its real text last. A load always delivers at
// least once: an empty text when the page failed, timed out or the script gave nothing (the reader
// then shows its help text); after a text, only further texts are delivered. A new load replaces
// the one in flight, whose answers are dropped. GUI thread.
class VZNovelWebLoader : public QObject {
    Q_OBJECT
public:
    using Delivery = std::function<void(const QString& text, quint64 load)>;

    explicit VZNovelWebLoader(QObject* parent = nullptr);
    ~VZNovelWebLoader() override;

    void setDelivery(Delivery delivery) { m_delivery = std::move(delivery); }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts loading address (as written) for the source; answers the load's number.
    quint64 VZ_Class_getWebData(const std::shared_ptr<VZConfig>& config, const QString& address);
    quint64 currentLoad() const { return m_load; }
    KSHiddenWebPage* vz_web() const { return m_page; }

private:
    void VZ_Class_GetWebView(quint64 load);
    void deliver(quint64 load, const QString& text);

    KSHiddenWebPage* m_page = nullptr;
    std::shared_ptr<VZConfig> m_config;
    Delivery m_delivery;
    quint64 m_load = 0;
    bool m_delivered = true;
    int m_timeoutMs = 15000;
};

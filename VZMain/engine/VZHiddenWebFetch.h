#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class KSHiddenWebPage;
struct VZConfig;
struct VZChapterModel;
struct VZContentParser;

// The image addresses of a web-only chapter: loads the chapter page in a hidden web page, lets
// only the navigations the source allows, runs the source's scripts in the loaded page and hands
// the addresses over. One fetch at a time; a new start replaces the previous one. GUI thread.
class VZHiddenWebFetch : public QObject {
    Q_OBJECT
public:
    // Found addresses, or an ended fetch (failed page, nothing found in time): images empty, ok false.
    using HandOver = std::function<void(const QStringList& images,
        const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config, bool found)>;

    explicit VZHiddenWebFetch(QObject* parent = nullptr);
    ~VZHiddenWebFetch() override;

    // A fetch that has handed nothing over after this long ends as not found.
    static constexpr int kDefaultTimeLimitMs = 45000;
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    void setPageLoadTimeout(int milliseconds) { m_loadTimeoutMs = milliseconds; }

    void setHandOver(HandOver handOver) { m_handOver = std::move(handOver); }
    // The comic reader's rules from now on: with list rule type 11 the list script's result is the
    // address of a chapter whose images the caller fetches (chapterAddress receives it, once per
    // fetch, instead of a hand-over), and a prefix "script&&rule" runs only its script, the rule
    // then picking the prefix out of the script's answer read as HTML. The page is requested with
    // the content column's headers instead of the source's.
    using ChapterAddress = std::function<void(const QString& address)>;
    void setReaderRules(ChapterAddress chapterAddress) { m_chapterAddress = std::move(chapterAddress); }
    void setSource(const std::shared_ptr<VZConfig>& config, const std::shared_ptr<VZChapterModel>& chapter);
    std::shared_ptr<VZConfig> vzwebSconfig() const { return m_config; }
    std::shared_ptr<VZChapterModel> vzwebChapterModel() const { return m_chapter; }

    // Starts loading the page at url with the source's headers (the column's under reader rules).
    void VZ_Class_getWebData(const QString& url);

    QStringList imgwebUrlArr() const { return m_urls; }
    QStringList imgwebSufUrlArr() const { return m_suffixes; }
    QString imgwebPreUrl() const { return m_prefix; }
    KSHiddenWebPage* page() const { return m_page; }

    // The image addresses of a script's HTML answer: the items of the list rule, each one's image
    // rule value starting with "http", finished by the column's replacements. Pure: any thread.
    static QStringList imagesOfHtml(const QString& html, const VZContentParser& parser);
    // What the reader's prefix rule gives once its script answered: the answer (an array's last
    // element), or, for a prefix "script&&rule", the rule's value on that answer read as HTML.
    // Null without an answer. Pure: any thread.
    static QString prefixOfAnswer(const QVariant& answer, const QString& prefix);

private:
    void VZ_Class_GetWebView(quint64 fetch);
    void VZ_Class_GetWebViewDataStr1(quint64 fetch);
    void VZ_Class_GetWebViewDataStr2(quint64 fetch);
    void takePrefix(quint64 fetch, const QString& prefix);
    void takeChapterAddress(quint64 fetch, const QVariant& address);
    void appendJoined(const QString& part);
    void handOverIfFound(quint64 fetch);
    void end(quint64 fetch);
    void runScript(quint64 fetch, const QString& script, std::function<void(const QVariant&)> next);

    KSHiddenWebPage* m_page = nullptr;
    QTimer m_limit;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    int m_loadTimeoutMs = 15000;
    HandOver m_handOver;
    ChapterAddress m_chapterAddress;
    std::shared_ptr<VZConfig> m_config;
    std::shared_ptr<VZChapterModel> m_chapter;
    QStringList m_urls;
    QStringList m_suffixes;
    QString m_prefix;
    quint64 m_fetch = 0;
    bool m_done = true;
};

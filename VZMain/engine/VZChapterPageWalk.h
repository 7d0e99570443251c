#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct VZChapterModel;
struct VZConfig;
struct VZContentColumn;
class VZHtmlDocument;
class VZRuleSet;

// The two image-list modes that read a chapter's pages themselves: the page-text mode (one page
// whose rule value lists the images) and the one-image-per-page walk (page after page, following
// each page's next address). Pages are read one after another; parsing runs off the main thread.
// A walk lives as long as the handle its start returns: dropped, it reads no further page and
// calls nothing back.
class VZChapterPageWalk : public std::enable_shared_from_this<VZChapterPageWalk> {
public:
    using Finished = std::function<void(const QStringList& images)>;
    // After every page of the walk but the first: the pages read so far and the last page
    // number the pages give (-1 when the walk goes until the pages stop linking on).
    using Progress = std::function<void(qint64 pagesRead, qint64 lastPage)>;

    // Upper bound on the pages one walk reads when the pages themselves give the count.
    static constexpr qint64 kMaxPages = 1000;

    // Whose rules a walk follows: the reader's walk also knows pages that list links to the
    // other pages by their numbers (next-page rule type 2); the download's does not.
    enum class Rules { Download, Reader };

    // Page-text mode.
    [[nodiscard]] static std::shared_ptr<VZChapterPageWalk> readPageText(
        const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
        Finished finished);
    // One-image-per-page walk.
    [[nodiscard]] static std::shared_ptr<VZChapterPageWalk> walkOneImagePerPage(
        const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
        Finished finished, Progress progress = nullptr, Rules rules = Rules::Download);

    // Reads no further page and calls nothing back from now on (GUI thread); the owner may call
    // it from inside a callback of the walk.
    void cancel();

    // Images of one page of the walk, read with one rule set for the page: updates the walk's
    // state (next address, numbers, end mark) and appends the page's images. pageNum is the
    // step's number; a walk by page links looks for the link marked with it. Any thread.
    void parseStep(const QString& page, qint64 pageNum);
    QStringList images() const { return m_images; }
    // A walk over no network, for reading pages handed in directly.
    static std::shared_ptr<VZChapterPageWalk> forPages(const std::shared_ptr<VZChapterModel>& chapter,
        const std::shared_ptr<VZConfig>& config, Rules rules = Rules::Download);

    // An image value joined with the column's prefix; a prefix that is not an address is a rule
    // on the page.
    static QString joinWithPrefix(
        const QString& value, const QString& prefix, VZHtmlDocument* document, const QString& page);

    // State of the walk, as the next page step sees it.
    QString vzOneNextChapterUrl;
    QString vzOneStartNum;
    QString vzOneEndNum;
    bool vzOneisEnd = false;

private:
    VZChapterPageWalk(const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
        Finished finished);
    // Reads the page at vzOneNextChapterUrl, takes its images, then runs next on the main queue
    // while the walk still lives.
    void loadStringOneImageArr(qint64 pageNum, std::function<void(VZChapterPageWalk&)> next);
    // A prefix that is not an address is a rule on the page.
    static QString prefixHead(
        VZRuleSet& rules, const QString& prefix, VZHtmlDocument* document, const QString& page);
    static QString joinWithHead(const QString& value, const QString& head);
    bool pageLinks() const;
    // The address of the link marked pageNum in the page's list of page links; empty when none is.
    static QString pageLinkAddress(VZRuleSet& rules, const VZContentColumn& column, VZHtmlDocument* document,
        const QString& page, qint64 pageNum);
    void driveNumbered(qint64 i);
    void driveToEnd(qint64 pageNum);
    void driveCounted(qint64 s, qint64 steps);
    void finish();
    void reportProgress(qint64 pagesRead, qint64 lastPage);
    void readPage(const QString& address, bool encode, std::function<void(const QString& page)> done);

    std::shared_ptr<VZChapterModel> m_chapter;
    std::shared_ptr<VZConfig> m_config;
    Finished m_finished;
    Progress m_progress;
    Rules m_rules = Rules::Download;
    QStringList m_images;
    qint64 m_pagesRead = 0;
    bool m_cancelled = false;
};

/*
 * Builds a chapter's image list by reading its pages with the content column's rules. readPageText
 * reads one page and splits one rule value into images. walkOneImagePerPage reads a first step,
 * then hands on to one of three drivers chosen by parser type: numbered (10), until the end mark
 * (11), or counted from the start to the end number. Each step reads vzOneNextChapterUrl, parses
 * it on a background queue with parseStep, which updates the next address, the numbers and the end
 * mark and appends images, then runs the driver's continuation on the main queue. Callbacks hold
 * the walk weakly, so dropping the handle stops it.
 */
#include "engine/VZChapterPageWalk.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZContentFinish.h"
#include "engine/VZRequestAddress.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

namespace {

// "Contains" as the rules mean it: an empty or absent text is never contained.
bool holds(const QString& text, const QString& part)
{
    // An empty part is never contained, so an empty separator makes parseStep mark the walk as
    // ended.
    return !part.isEmpty() && text.contains(part);
}

QString cleaned(const QString& value)
{
    // An empty value skips removeCharacters.
    return value.isEmpty() ? value : VZContentFinish::removeCharacters(value);
}

}

VZChapterPageWalk::VZChapterPageWalk(const std::shared_ptr<VZChapterModel>& chapter,
    const std::shared_ptr<VZConfig>& config, Finished finished)
    : m_chapter(chapter)
    , m_config(config)
    , m_finished(std::move(finished))
{
}

QString VZChapterPageWalk::joinWithPrefix(
    const QString& value, const QString& prefix, VZHtmlDocument* document, const QString& page)
{
    VZRuleSet rules;
    // A rule set of its own, needed only when the prefix is a rule rather than an address.
    return joinWithHead(value, prefixHead(rules, prefix, document, page));
}

std::shared_ptr<VZChapterPageWalk> VZChapterPageWalk::forPages(
    const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config, Rules rules)
{
    // Built with new because the constructor is private; a walk made here has no finished
    // callback.
    std::shared_ptr<VZChapterPageWalk> walk(new VZChapterPageWalk(chapter, config, nullptr));
    walk->m_rules = rules;
    // The first parseStep reads from the chapter's own address.
    walk->vzOneNextChapterUrl = chapter->vzchapter_Url;
    return walk;
}

void VZChapterPageWalk::readPage(
    const QString& address, bool encode, std::function<void(const QString& page)> done)
{
    // Read without the source's headers, like a plain page read; any answer type. A walk that
    // is gone by the time the answer comes is not called.
    std::weak_ptr<VZChapterPageWalk> weak = weak_from_this();
    // Every answer, success or failure, goes through this check that the walk still lives.
    auto deliver = [weak, done](const QString& page) {
        if (weak.lock())
            done(page);
    };
    VZChapterFileDownload::session()->GET(
        VZRequestAddress::requestUrl(address, encode), {}, {},
        [deliver](const QByteArray& body) {
            const QString page = VZCommon::VZ_Class_EncodeResponseObject(body);
            // A failed decode or a failed request delivers "", so a failed page reads as an empty
            // page rather than stopping the walk.
            deliver(page.isNull() ? QStringLiteral("") : page);
        },
        [deliver](const VZNetErrorPtr&) { deliver(QStringLiteral("")); });
}

std::shared_ptr<VZChapterPageWalk> VZChapterPageWalk::readPageText(
    const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
    Finished finished)
{
    std::shared_ptr<VZChapterPageWalk> walk(new VZChapterPageWalk(chapter, config, std::move(finished)));
    std::weak_ptr<VZChapterPageWalk> weak = walk;
    const VZContentColumn& column = *config->vzcontent_Colum;
    // The column's urlOriginalIsYes becomes the encode flag of requestUrl.
    walk->readPage(chapter->vzchapter_Url, column.urlOriginalIsYes, [weak, config](const QString& page) {
        KSDispatch::globalAsync([weak, config, page] {
            const VZContentColumn& column = *config->vzcontent_Colum;
            const VZContentParser& parser = *column.vzparser;
            const auto document = VZRuleEvaluator::parseHtml(page);
            VZRuleSet rules;
            const QString value
                = VZContentFinish::removeCharacters(rules.evaluate(parser.vzimg_Url, document.get(), page));
            // With separator "|" the value "a.jpg|b.jpg|" splits into "a.jpg", "b.jpg" and "", and
            // the empty part is dropped below.
            const QStringList parts = parser.vzseparate_Str.isEmpty() ? QStringList { value }
                                                                      : value.split(parser.vzseparate_Str);
            const QString head = prefixHead(rules, column.vzprefix_Url, document.get(), page);
            QStringList images;
            // An empty entry (a trailing separator, say) names no image; the head alone would be
            // a page that never loads.
            for (const QString& part : parts) {
                if (!part.trimmed().isEmpty())
                    images << joinWithHead(part, head);
            }
            KSDispatch::mainAsync([weak, images] {
                if (auto self = weak.lock()) {
                    // The images are stored on the main queue before finish hands them to the
                    // owner.
                    self->m_images = images;
                    self->finish();
                }
            });
        });
    });
    return walk;
}

std::shared_ptr<VZChapterPageWalk> VZChapterPageWalk::walkOneImagePerPage(
    const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
    Finished finished, Progress progress, Rules rules)
{
    std::shared_ptr<VZChapterPageWalk> walk(new VZChapterPageWalk(chapter, config, std::move(finished)));
    walk->m_progress = std::move(progress);
    walk->m_rules = rules;
    walk->vzOneNextChapterUrl = chapter->vzchapter_Url;
    // The first step reads the chapter's own address, taking its images and the start and end
    // numbers the drivers then use.
    walk->loadStringOneImageArr(2, [](VZChapterPageWalk& self) {
        switch (self.m_config->vzcontent_Colum->vzparser->vzparserType) {
        case 10:
            self.driveNumbered(1);
            break;
        case 11:
            // The first page's own end mark does not count.
            self.vzOneisEnd = false;
            self.driveToEnd(2);
            break;
        default:
            // Counts from the start number the first page gave, each step numbered one past the
            // last.
            self.driveCounted(VZRuleEvaluator::integerValue(self.vzOneStartNum), 0);
            break;
        }
    });
    return walk;
}

void VZChapterPageWalk::driveNumbered(qint64 i)
{
    if (m_cancelled)
        return;
    // With end number "5", driveNumbered(1) runs steps 3 to 6, reporting pages 2 to 5, and
    // finishes at i = 5; m_pagesRead also counts the first step.
    if (i >= VZRuleEvaluator::integerValue(vzOneEndNum) || m_pagesRead >= kMaxPages) {
        finish();
        return;
    }
    loadStringOneImageArr(i + 2, [i](VZChapterPageWalk& self) {
        // The step numbered i + 2 read page i + 1.
        self.reportProgress(i + 1, VZRuleEvaluator::integerValue(self.vzOneEndNum));
        self.driveNumbered(i + 1);
    });
}

void VZChapterPageWalk::driveToEnd(qint64 pageNum)
{
    if (m_cancelled)
        return;
    // Stops after step 501 even when no page ever lacks the separator; vzOneisEnd is set by
    // parseStep.
    if (pageNum > 501 || vzOneisEnd) {
        finish();
        return;
    }
    loadStringOneImageArr(pageNum, [pageNum](VZChapterPageWalk& self) {
        self.reportProgress(pageNum, -1);
        self.driveToEnd(pageNum + 1);
    });
}

void VZChapterPageWalk::driveCounted(qint64 s, qint64 steps)
{
    if (m_cancelled)
        return;
    // With start "1" and end "3", steps 2 and 3 run, then s = 3 finishes; steps caps the driver's
    // own steps at kMaxPages.
    if (s >= VZRuleEvaluator::integerValue(vzOneEndNum) || steps >= kMaxPages) {
        finish();
        return;
    }
    loadStringOneImageArr(s + 1, [s, steps](VZChapterPageWalk& self) {
        self.reportProgress(s + 1, VZRuleEvaluator::integerValue(self.vzOneEndNum));
        self.driveCounted(s + 1, steps + 1);
    });
}

void VZChapterPageWalk::cancel()
{
    // A page read already in flight still lands, but every driver, finish and reportProgress then
    // returns at once.
    m_cancelled = true;
    // The callbacks may hold the owner's state: let it go now.
    m_finished = nullptr;
    m_progress = nullptr;
}

void VZChapterPageWalk::finish()
{
    if (m_cancelled)
        return;
    // The owner may drop the walk from inside the callback; keep it alive until this returns.
    auto keep = shared_from_this();
    // Moved out and cleared first, so a second finish calls nothing and the callback may drop the
    // walk safely.
    Finished finished = std::move(m_finished);
    m_finished = nullptr;
    m_progress = nullptr;
    if (finished)
        finished(m_images);
}

void VZChapterPageWalk::reportProgress(qint64 pagesRead, qint64 lastPage)
{
    if (!m_progress || m_cancelled)
        return;
    // The owner may drop the walk from inside the callback.
    auto keep = shared_from_this();
    // A copy, so the callback stays alive even if it cancels the walk, which clears m_progress.
    const Progress progress = m_progress;
    progress(pagesRead, lastPage);
}

void VZChapterPageWalk::loadStringOneImageArr(qint64 pageNum, std::function<void(VZChapterPageWalk&)> next)
{
    // Counts every step, the first included; driveNumbered's cap and the page-link numbering use
    // it.
    ++m_pagesRead;
    // A walk by page links looks for the link to the page after this one. The drivers number
    // their first two steps 2 for some types, which would read the second page twice.
    const qint64 number = pageLinks() ? m_pagesRead + 1 : pageNum;
    std::weak_ptr<VZChapterPageWalk> weak = weak_from_this();
    readPage(vzOneNextChapterUrl, m_config->vzcontent_Colum->urlOriginalIsYes,
        [weak, number, next](const QString& page) {
            KSDispatch::globalAsync([weak, number, next, page] {
                // The continuation is queued even when parsing was skipped, and it checks again
                // that the walk lives.
                if (auto self = weak.lock())
                    self->parseStep(page, number);
                KSDispatch::mainAsync([weak, next] {
                    if (auto self = weak.lock())
                        next(*self);
                });
            });
        });
}

QString VZChapterPageWalk::prefixHead(
    VZRuleSet& rules, const QString& prefix, VZHtmlDocument* document, const QString& page)
{
    // An address prefix and an empty one are taken as written; anything else is evaluated as a
    // rule on the page.
    if (!prefix.isEmpty() && !prefix.startsWith(QLatin1String("http")))
        return rules.evaluate(prefix, document, page);
    return prefix;
}

QString VZChapterPageWalk::joinWithHead(const QString& value, const QString& head)
{
    if (head.isEmpty() || value.startsWith(QLatin1String("http")))
        return value;
    if (head.endsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('/')))
        return head + value;
    return head + QLatin1Char('/') + value;
}

bool VZChapterPageWalk::pageLinks() const
{
    // Only reader walks whose next-page rule type is 2 follow page links.
    return m_rules == Rules::Reader && m_config->vzcontent_Colum->vzparser->vzNextChapterParserType == 2;
}

QString VZChapterPageWalk::pageLinkAddress(VZRuleSet& rules, const VZContentColumn& column,
    VZHtmlDocument* document, const QString& page, qint64 pageNum)
{
    const VZContentParser& parser = *column.vzparser;
    const VZRuleSet::RuleId mark = rules.compile(parser.vzNextchapterUrlMark);
    const VZRuleSet::RuleId link = rules.compile(parser.vzNextchapterUrl);
    for (const VZHtmlNode& node : rules.listItems(parser.vzlist_Str1, document, false)) {
        // The link whose mark evaluates to the step's number wins; step 3 takes the link marked 3.
        if (VZRuleEvaluator::integerValue(rules.evaluate(mark, node, page)) != pageNum)
            continue;
        // The prefix is taken as written here, never as a rule.
        const QString value = rules.evaluate(link, node, page);
        return column.vzNextPrefix_Url.isEmpty() ? value : column.vzNextPrefix_Url + value;
    }
    // No link carries the number (or the page lists none): the walk has no page after this one,
    // rather than reading the same address again.
    return QStringLiteral("");
}

void VZChapterPageWalk::parseStep(const QString& page, qint64 pageNum)
{
    const VZContentColumn& column = *m_config->vzcontent_Colum;
    const VZContentParser& parser = *column.vzparser;
    const auto document = VZRuleEvaluator::parseHtml(page);
    VZHtmlDocument* doc = document.get();
    // One rule set for the page: each rule compiled once, page-wide rules evaluated once.
    VZRuleSet rules;
    // "@@" marks a literal start number: "@@1" gives "1"; anything else is a rule on the page.
    vzOneStartNum = parser.vzstart_Num.startsWith(QLatin1String("@@"))
        ? QString(parser.vzstart_Num).remove(QStringLiteral("@@"))
        : rules.evaluate(parser.vzstart_Num, doc, page);
    vzOneEndNum = rules.evaluate(parser.vzend_Num, doc, page);
    const auto listImages = [&] {
        const QString head = prefixHead(rules, column.vzprefix_Url, doc, page);
        const VZRuleSet::RuleId image = rules.compile(parser.vzimg_Url);
        for (const VZHtmlNode& node : rules.listItems(parser.vzlist_Str, doc, false)) {
            const QString value = cleaned(rules.evaluate(image, node, page));
            m_images << joinWithHead(value, head);
        }
    };
    if (parser.vzparserType == 10 && !pageLinks()) {
        QString next = vzOneNextChapterUrl;
        if (holds(next, parser.vzNextchapterUrl))
            next.remove(parser.vzNextchapterUrl);
        const QString head
            = parser.vzseparate_Str.isEmpty() ? next : next.section(parser.vzseparate_Str, 0, 0);
        vzOneNextChapterUrl = head + parser.vzseparate_Str + QString::number(pageNum);
        listImages();
        return;
    }
    if (pageLinks()) {
        vzOneNextChapterUrl = pageLinkAddress(rules, column, doc, page, pageNum);
    } else {
        const QString nextPrefix = prefixHead(rules, column.vzNextPrefix_Url, doc, page);
        const QString nextValue = rules.evaluate(parser.vzNextchapterUrl, doc, page);
        vzOneNextChapterUrl = nextPrefix.isEmpty() ? nextValue : nextPrefix + nextValue;
    }
    // A next address without the separator, or an empty separator, ends the walk after this page.
    if (!holds(vzOneNextChapterUrl, parser.vzseparate_Str))
        vzOneisEnd = true;
    // A list column takes one image from each listed node; otherwise the page gives a single
    // image.
    if (column.vzstringOne_Parselist) {
        listImages();
        return;
    }
    const QString value = cleaned(rules.evaluate(parser.vzimg_Url, doc, page));
    m_images << joinWithHead(value, prefixHead(rules, column.vzprefix_Url, doc, page));
}

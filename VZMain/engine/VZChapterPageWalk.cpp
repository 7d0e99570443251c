#include "engine/VZChapterPageWalk.h"

#include "app/KSDispatch.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZContentFinish.h"
#include "engine/VZNetWork.h"
#include "engine/VZRuleEvaluator.h"
#include "foundation/data/VZCommon.h"
#include "foundation/records/VZChapterModel.h"
#include "foundation/records/VZConfig.h"

namespace {

// "Contains" as the rules mean it: an empty or absent text is never contained.
bool holds(const QString& text, const QString& part)
{
    return !part.isEmpty() && text.contains(part);
}

QString cleaned(const QString& value)
{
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
    QString head = prefix;
    if (!head.isEmpty() && !head.startsWith(QLatin1String("http")))
        head = VZRuleEvaluator::xpathStr(head, document, page);
    if (head.isEmpty() || value.startsWith(QLatin1String("http")))
        return value;
    if (head.endsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('/')))
        return head + value;
    return head + QLatin1Char('/') + value;
}

void VZChapterPageWalk::readPage(
    const QString& address, bool encode, std::function<void(const QString& page)> done)
{
    // Read without the source's headers, like a plain page read; any answer type.
    VZChapterFileDownload::session()->GET(
        VZNetWork::VZ_Class_RequestUrl(address, encode), {}, {},
        [done](const QByteArray& body) {
            const QString page = VZCommon::VZ_Class_EncodeResponseObject(body);
            done(page.isNull() ? QStringLiteral("") : page);
        },
        [done](const VZNetErrorPtr&) { done(QStringLiteral("")); });
}

void VZChapterPageWalk::readPageText(const std::shared_ptr<VZChapterModel>& chapter,
    const std::shared_ptr<VZConfig>& config, Finished finished)
{
    const VZContentColumn& column = *config->vzcontent_Colum;
    readPage(chapter->vzchapter_Url, column.urlOriginalIsYes, [config, finished](const QString& page) {
        KSDispatch::globalAsync([config, finished, page] {
            const VZContentColumn& column = *config->vzcontent_Colum;
            const VZContentParser& parser = *column.vzparser;
            const auto document = VZRuleEvaluator::parseHtml(page);
            const QString value = VZContentFinish::removeCharacters(
                VZRuleEvaluator::xpathStr(parser.vzimg_Url, document.get(), page));
            const QStringList parts = parser.vzseparate_Str.isEmpty() ? QStringList { value }
                                                                      : value.split(parser.vzseparate_Str);
            QStringList images;
            for (const QString& part : parts)
                images << joinWithPrefix(part, column.vzprefix_Url, document.get(), page);
            KSDispatch::mainAsync([finished, images] { finished(images); });
        });
    });
}

void VZChapterPageWalk::walkOneImagePerPage(const std::shared_ptr<VZChapterModel>& chapter,
    const std::shared_ptr<VZConfig>& config, Finished finished)
{
    std::shared_ptr<VZChapterPageWalk> walk(new VZChapterPageWalk(chapter, config, std::move(finished)));
    walk->vzOneNextChapterUrl = chapter->vzchapter_Url;
    walk->loadStringOneImageArr(2, [walk] {
        switch (walk->m_config->vzcontent_Colum->vzparser->vzparserType) {
        case 10:
            walk->driveNumbered(1);
            break;
        case 11:
            // The first page's own end mark does not count.
            walk->vzOneisEnd = false;
            walk->driveToEnd(2);
            break;
        default:
            walk->driveCounted(VZRuleEvaluator::integerValue(walk->vzOneStartNum), 0);
            break;
        }
    });
}

void VZChapterPageWalk::driveNumbered(qint64 i)
{
    if (i >= VZRuleEvaluator::integerValue(vzOneEndNum) || m_pagesRead >= kMaxPages) {
        finish();
        return;
    }
    auto self = shared_from_this();
    loadStringOneImageArr(i + 2, [self, i] { self->driveNumbered(i + 1); });
}

void VZChapterPageWalk::driveToEnd(qint64 pageNum)
{
    if (pageNum > 501 || vzOneisEnd) {
        finish();
        return;
    }
    auto self = shared_from_this();
    loadStringOneImageArr(pageNum, [self, pageNum] { self->driveToEnd(pageNum + 1); });
}

void VZChapterPageWalk::driveCounted(qint64 s, qint64 steps)
{
    if (s >= VZRuleEvaluator::integerValue(vzOneEndNum) || steps >= kMaxPages) {
        finish();
        return;
    }
    auto self = shared_from_this();
    loadStringOneImageArr(s + 1, [self, s, steps] { self->driveCounted(s + 1, steps + 1); });
}

void VZChapterPageWalk::finish()
{
    if (m_finished)
        m_finished(m_images);
    m_finished = nullptr;
}

void VZChapterPageWalk::loadStringOneImageArr(qint64 pageNum, std::function<void()> next)
{
    ++m_pagesRead;
    auto self = shared_from_this();
    readPage(vzOneNextChapterUrl, m_config->vzcontent_Colum->urlOriginalIsYes,
        [self, pageNum, next](const QString& page) {
            KSDispatch::globalAsync([self, pageNum, next, page] {
                self->parseStep(page, pageNum);
                KSDispatch::mainAsync(next);
            });
        });
}

void VZChapterPageWalk::parseStep(const QString& page, qint64 pageNum)
{
    const VZContentColumn& column = *m_config->vzcontent_Colum;
    const VZContentParser& parser = *column.vzparser;
    const auto document = VZRuleEvaluator::parseHtml(page);
    VZHtmlDocument* doc = document.get();
    vzOneStartNum = parser.vzstart_Num.startsWith(QLatin1String("@@"))
        ? QString(parser.vzstart_Num).remove(QStringLiteral("@@"))
        : VZRuleEvaluator::xpathStr(parser.vzstart_Num, doc, page);
    vzOneEndNum = VZRuleEvaluator::xpathStr(parser.vzend_Num, doc, page);
    const auto listImages = [&] {
        for (const VZHtmlNode& node : VZRuleEvaluator::listItems(parser.vzlist_Str, doc, false)) {
            const QString value = cleaned(VZRuleEvaluator::xpathStr(parser.vzimg_Url, node, page));
            m_images << joinWithPrefix(value, column.vzprefix_Url, doc, page);
        }
    };
    if (parser.vzparserType == 10) {
        QString next = vzOneNextChapterUrl;
        if (holds(next, parser.vzNextchapterUrl))
            next.remove(parser.vzNextchapterUrl);
        const QString head
            = parser.vzseparate_Str.isEmpty() ? next : next.section(parser.vzseparate_Str, 0, 0);
        vzOneNextChapterUrl = head + parser.vzseparate_Str + QString::number(pageNum);
        listImages();
        return;
    }
    QString nextPrefix = column.vzNextPrefix_Url;
    if (!nextPrefix.isEmpty() && !nextPrefix.startsWith(QLatin1String("http")))
        nextPrefix = VZRuleEvaluator::xpathStr(nextPrefix, doc, page);
    const QString nextValue = VZRuleEvaluator::xpathStr(parser.vzNextchapterUrl, doc, page);
    vzOneNextChapterUrl = nextPrefix.isEmpty() ? nextValue : nextPrefix + nextValue;
    if (!holds(vzOneNextChapterUrl, parser.vzseparate_Str))
        vzOneisEnd = true;
    if (column.vzstringOne_Parselist) {
        listImages();
        return;
    }
    const QString value = cleaned(VZRuleEvaluator::xpathStr(parser.vzimg_Url, doc, page));
    m_images << joinWithPrefix(value, column.vzprefix_Url, doc, page);
}

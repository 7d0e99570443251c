/*
 * Maps each field of a source record to an editor row, and checks and saves the record. A static
 * table of rows, built once, ties a page, a title and a tag to a function that returns a reference
 * into the record. The lookups, takeText, textOf and choiceText reach the record only through
 * those functions, and the functions create any column or rule set they need on the way. The
 * requirements are a second static table that only reads, so checking a record never adds parts to
 * it. save runs its checks in a fixed order, writes the file, removes an earlier file of the same
 * name and then zeroes a stored setting so the store reads its folders again.
 */
#include "library/sources/VZYuanEditor.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSafePath.h"
#include "data/VZSourceFile.h"
#include "library/VZLibraryLog.h"
#include "store/KSUserDefaults.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

using Page = VZYuanEditor::Page;
using RowKind = VZYuanEditor::RowKind;
using ChoiceKind = VZYuanEditor::ChoiceKind;
using Row = VZYuanEditor::Row;

// Columns and rule sets are made on first use, as a rule page does when it opens.
template <class T> T& made(std::shared_ptr<T>& pointer)
{
    // Only an empty pointer is filled; an existing column or rule set is returned as it is, so
    // repeated calls never replace edits already made.
    if (!pointer)
        pointer = std::make_shared<T>();
    return *pointer;
}

VZColumn& classColumn(VZConfig& c)
{
    return made(c.vzclass_Column);
}
VZParser& classParser(VZConfig& c)
{
    // Goes through classColumn first, so asking for the rule set of a record with no column makes
    // both; the other parser accessors below work the same way.
    return made(classColumn(c).vzparser);
}
VZColumn& searchColumn(VZConfig& c)
{
    return made(c.vzsearch_Column);
}
VZParser& searchParser(VZConfig& c)
{
    return made(searchColumn(c).vzparser);
}
VZDetailChapterColum& detailColumn(VZConfig& c)
{
    return made(c.vzdetailChapter_Colum);
}
VZDetailChaptersParser& detailParser(VZConfig& c)
{
    return made(detailColumn(c).vzparser);
}
VZContentColumn& contentColumn(VZConfig& c)
{
    return made(c.vzcontent_Colum);
}
VZContentParser& contentParser(VZConfig& c)
{
    return made(contentColumn(c).vzparser);
}

// The title is read as UTF-8 because the table's titles are Chinese literals; a text row carries
// no choice kind and no flag.
Row text(Page page, const char* title, int tag, VZYuanEditor::TextField field)
{
    return { page, QString::fromUtf8(title), RowKind::Text, tag, field, ChoiceKind::None, nullptr };
}

Row choice(Page page, const char* title, ChoiceKind kind, VZYuanEditor::FlagField flag)
{
    // Choice rows have tag 0, and rowForTag matches only text rows, so it never returns one of
    // these.
    return { page, QString::fromUtf8(title), RowKind::Choice, 0, nullptr, kind, flag };
}

const QList<Row>& allRows()
{
    // Built once, on first call. The lambdas capture nothing, so each converts to the plain
    // function pointer a Row holds. Order within a page is the order rows() returns. The Detail
    // and Chapter pages point their choice rows at the same detail column flags, so setting a
    // method on one page also changes it on the other. The Content page's request choice uses
    // vzrequest_Yes where the other pages use vzresponGet_Yes. The Class page's last row is an
    // action with neither a text field nor a flag.
    static const QList<Row> rows = {
        text(Page::Class, "名称", 20, [](VZConfig& c) -> QString& { return classParser(c).vzname_Str; }),
        text(Page::Class, "作者", 21, [](VZConfig& c) -> QString& { return classParser(c).vzauthor_Str; }),
        text(Page::Class, "简介", 22, [](VZConfig& c) -> QString& { return classParser(c).vzintro_Str; }),
        text(Page::Class, "封面图", 23, [](VZConfig& c) -> QString& { return classParser(c).vzimg_Url; }),
        text(Page::Class, "详情URL", 24, [](VZConfig& c) -> QString& { return classParser(c).vzcomic_Url; }),
        text(Page::Class, "分类列表", 25, [](VZConfig& c) -> QString& { return classParser(c).vzlist_Str; }),
        choice(Page::Class, "请求方式", ChoiceKind::Request,
            [](VZConfig& c) -> bool& { return classColumn(c).vzresponGet_Yes; }),
        choice(Page::Class, "解析方式", ChoiceKind::Answer,
            [](VZConfig& c) -> bool& { return classColumn(c).vzresponHtml_Yes; }),
        { Page::Class, QStringLiteral("列表详情"), RowKind::Action, 0, nullptr, ChoiceKind::None, nullptr },

        text(Page::Search, "搜索URL", 30,
            [](VZConfig& c) -> QString& { return searchColumn(c).vzsearch_Url; }),
        text(Page::Search, "名称", 31, [](VZConfig& c) -> QString& { return searchParser(c).vzname_Str; }),
        text(Page::Search, "作者", 32, [](VZConfig& c) -> QString& { return searchParser(c).vzauthor_Str; }),
        text(Page::Search, "简介", 33, [](VZConfig& c) -> QString& { return searchParser(c).vzintro_Str; }),
        text(Page::Search, "更新时间", 34,
            [](VZConfig& c) -> QString& { return searchParser(c).vzupdate_Time; }),
        text(Page::Search, "封面图", 35, [](VZConfig& c) -> QString& { return searchParser(c).vzimg_Url; }),
        text(
            Page::Search, "详情URL", 36, [](VZConfig& c) -> QString& { return searchParser(c).vzcomic_Url; }),
        choice(Page::Search, "请求方式", ChoiceKind::Request,
            [](VZConfig& c) -> bool& { return searchColumn(c).vzresponGet_Yes; }),
        choice(Page::Search, "解析方式", ChoiceKind::Answer,
            [](VZConfig& c) -> bool& { return searchColumn(c).vzresponHtml_Yes; }),

        text(Page::Detail, "作者", 40, [](VZConfig& c) -> QString& { return detailParser(c).vzauthor_Str; }),
        text(Page::Detail, "简介", 41, [](VZConfig& c) -> QString& { return detailParser(c).vzintro_Str; }),
        text(Page::Detail, "更新时间", 42,
            [](VZConfig& c) -> QString& { return detailParser(c).vzupdate_Time; }),
        text(Page::Detail, "封面图", 43, [](VZConfig& c) -> QString& { return detailParser(c).vzcover_Img; }),
        choice(Page::Detail, "请求方式", ChoiceKind::Request,
            [](VZConfig& c) -> bool& { return detailColumn(c).vzresponGet_Yes; }),
        choice(Page::Detail, "解析方式", ChoiceKind::Answer,
            [](VZConfig& c) -> bool& { return detailColumn(c).vzresponHtml_Yes; }),

        text(Page::Chapter, "章节列表", 50,
            [](VZConfig& c) -> QString& { return detailParser(c).vzlist_Str; }),
        text(Page::Chapter, "章节名称", 51,
            [](VZConfig& c) -> QString& { return detailParser(c).vzchapter_Name; }),
        text(Page::Chapter, "章节URL", 52,
            [](VZConfig& c) -> QString& { return detailParser(c).vzchapter_Url; }),
        choice(Page::Chapter, "请求方式", ChoiceKind::Request,
            [](VZConfig& c) -> bool& { return detailColumn(c).vzresponGet_Yes; }),
        choice(Page::Chapter, "解析方式", ChoiceKind::Answer,
            [](VZConfig& c) -> bool& { return detailColumn(c).vzresponHtml_Yes; }),

        text(Page::Content, "图片列表", 60,
            [](VZConfig& c) -> QString& { return contentParser(c).vzlist_Str; }),
        text(
            Page::Content, "图片URL", 61, [](VZConfig& c) -> QString& { return contentParser(c).vzimg_Url; }),
        choice(Page::Content, "请求方式", ChoiceKind::Request,
            [](VZConfig& c) -> bool& { return contentColumn(c).vzrequest_Yes; }),
        choice(Page::Content, "解析方式", ChoiceKind::Answer,
            [](VZConfig& c) -> bool& { return contentColumn(c).vzresponHtml_Yes; }),
    };
    return rows;
}

// Shorthand for the public isFilled, used by the requirement lambdas below.
bool filled(const QString& text)
{
    return VZYuanEditor::isFilled(text);
}

} // namespace

QString VZYuanEditor::pageTitle(Page page)
{
    switch (page) {
    case Page::Main:
        return QStringLiteral("配置自定义源");
    case Page::Class:
        return QStringLiteral("分类列表配置");
    case Page::Search:
        return QStringLiteral("搜索列表配置");
    case Page::Detail:
        return QStringLiteral("书籍详情配置");
    case Page::Chapter:
        return QStringLiteral("章节列表配置");
    case Page::Content:
        return QStringLiteral("书籍内容配置");
    }
    // Reached only for a value outside the enum; the caller then gets an empty title.
    return QString();
}

QList<VZYuanEditor::Row> VZYuanEditor::rows(Page page)
{
    QList<Row> out;
    // Filters the shared table by page and keeps table order; a page with no rows, such as Main,
    // gives an empty list.
    for (const Row& row : allRows()) {
        if (row.page == page)
            out << row;
    }
    return out;
}

const VZYuanEditor::Row* VZYuanEditor::rowForTag(int tag)
{
    // Returns a pointer into the static table, which lives for the whole program. Only text rows
    // match, so tag 0, a dialog tag or an unknown tag gives null.
    for (const Row& row : allRows()) {
        if (row.kind == RowKind::Text && row.tag == tag)
            return &row;
    }
    return nullptr;
}

VZYuanEditor::Page VZYuanEditor::pageForTag(int tag)
{
    // The main page's tags are not in the table, so they are checked first; any other unknown tag
    // also falls back to Main.
    if (tag == kNameTag || tag == kIdTag)
        return Page::Main;
    const Row* row = rowForTag(tag);
    return row ? row->page : Page::Main;
}

void VZYuanEditor::prepareColumn(VZConfig& config, Page page)
{
    // Detail and Chapter share one column, so both make the detail rule set; Main owns no column
    // and makes nothing.
    switch (page) {
    case Page::Main:
        break;
    case Page::Class:
        // Only the side effect matters here: the accessor makes the column and rule set when they
        // are missing.
        classParser(config);
        break;
    case Page::Search:
        searchParser(config);
        break;
    case Page::Detail:
    case Page::Chapter:
        detailParser(config);
        break;
    case Page::Content:
        contentParser(config);
        break;
    }
}

bool VZYuanEditor::takeText(VZConfig& config, Page page, int tag, const QString& text)
{
    // On the main page only the name and id tags are accepted. The name is stored as typed; the id
    // goes through idFromText, so "abc" becomes 0.
    if (page == Page::Main) {
        if (tag == kNameTag) {
            config.vzconfigName = text;
            return true;
        }
        if (tag == kIdTag) {
            config.vzconfigId = idFromText(text);
            return true;
        }
        return false;
    }
    const Row* row = rowForTag(tag);
    // The tag of a row on another page is refused and nothing is written.
    if (!row || row->page != page)
        return false;
    // Writing through the row's function first makes the column and rule set if they are missing.
    row->text(config) = text;
    return true;
}

QString VZYuanEditor::textOf(VZConfig& config, const Row& row)
{
    // Choice and action rows have no text and give a null string.
    if (row.kind != RowKind::Text)
        return QString();
    // Reading also goes through the accessors, so showing a page's text makes its column when the
    // record had none.
    const QString value = row.text(config);
    // A null field becomes a non-null empty string, so callers never get a null from a text row.
    return value.isNull() ? QStringLiteral("") : value;
}

QString VZYuanEditor::choiceText(VZConfig& config, const Row& row)
{
    if (row.kind != RowKind::Choice)
        return QString();
    // A set flag picks the first action and a cleared flag the second: a true request flag shows
    // GET, a false answer flag shows JSON.
    return choiceActions(row.choice).at(row.flag(config) ? 0 : 1);
}

QString VZYuanEditor::choiceTitle(ChoiceKind kind)
{
    // Any kind other than Request, None included, gets the answer title.
    return kind == ChoiceKind::Request ? QStringLiteral("请选择请求方式") : QStringLiteral("请选择解析方式");
}

QStringList VZYuanEditor::choiceActions(ChoiceKind kind)
{
    if (kind == ChoiceKind::Request)
        return { QStringLiteral("GET"), QStringLiteral("POST") };
    // None also falls through to the answer pair.
    return { QStringLiteral("HTML"), QStringLiteral("JSON") };
}

qint64 VZYuanEditor::idFromText(const QString& text)
{
    // Parses by hand so that overflow saturates instead of failing. For "  -42x" it skips the
    // blanks, reads the sign, builds -4 and then -42, stops at x and returns -42. Text without
    // digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0; // built as a negative number, which reaches min without overflow
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Checked before multiplying: value*10 - digit stays at or above min exactly when value is
        // at least (min + digit) / 10, because that division rounds toward zero. Overflowing input
        // returns min or max, by its sign.
        if (value < (min + digit) / 10)
            return negative ? min : max;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Negating min would overflow. It occurs only for the positive input 9223372036854775808,
    // which saturates to max.
    return value == min ? max : -value;
}

bool VZYuanEditor::isFilled(const QString& text)
{
    // Stops at the first non-blank character; an empty or null string has none and gives false.
    for (const QChar c : text) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

const QList<VZYuanEditor::Requirement>& VZYuanEditor::requirements()
{
    // These checks only read. Each tests both pointers before the field, so a record whose column
    // or rule set was never made fails the check instead of being given one. An id must be above
    // 0, so the 0 that idFromText gives for text without digits fails. The search column has no
    // requirement.
    static const QList<Requirement> list = {
        { QStringLiteral("vzconfigName"), [](const VZConfig& c) { return filled(c.vzconfigName); } },
        { QStringLiteral("vzconfigId"), [](const VZConfig& c) { return c.vzconfigId > 0; } },
        { QStringLiteral("vzclass_Column.vzparser.vzlist_Str"),
            [](const VZConfig& c) {
                return c.vzclass_Column && c.vzclass_Column->vzparser
                    && filled(c.vzclass_Column->vzparser->vzlist_Str);
            } },
        { QStringLiteral("vzclass_Column.vzparser.vzcomic_Url"),
            [](const VZConfig& c) {
                return c.vzclass_Column && c.vzclass_Column->vzparser
                    && filled(c.vzclass_Column->vzparser->vzcomic_Url);
            } },
        { QStringLiteral("vzdetailChapter_Colum.vzparser.vzlist_Str"),
            [](const VZConfig& c) {
                return c.vzdetailChapter_Colum && c.vzdetailChapter_Colum->vzparser
                    && filled(c.vzdetailChapter_Colum->vzparser->vzlist_Str);
            } },
        { QStringLiteral("vzdetailChapter_Colum.vzparser.vzchapter_Url"),
            [](const VZConfig& c) {
                return c.vzdetailChapter_Colum && c.vzdetailChapter_Colum->vzparser
                    && filled(c.vzdetailChapter_Colum->vzparser->vzchapter_Url);
            } },
        { QStringLiteral("vzdetailChapter_Colum.vzparser.vzchapter_Name"),
            [](const VZConfig& c) {
                return c.vzdetailChapter_Colum && c.vzdetailChapter_Colum->vzparser
                    && filled(c.vzdetailChapter_Colum->vzparser->vzchapter_Name);
            } },
        { QStringLiteral("vzcontent_Colum.vzparser.vzlist_Str"),
            [](const VZConfig& c) {
                return c.vzcontent_Colum && c.vzcontent_Colum->vzparser
                    && filled(c.vzcontent_Colum->vzparser->vzlist_Str);
            } },
        { QStringLiteral("vzcontent_Colum.vzparser.vzimg_Url"),
            [](const VZConfig& c) {
                return c.vzcontent_Colum && c.vzcontent_Colum->vzparser
                    && filled(c.vzcontent_Colum->vzparser->vzimg_Url);
            } },
    };
    return list;
}

QStringList VZYuanEditor::missingRequirements(const VZConfig& config)
{
    QStringList missing;
    // Collects the field path of each failed requirement, in table order, for the log; an empty
    // list means the record can be saved.
    for (const Requirement& requirement : requirements()) {
        if (!requirement.met(config))
            missing << requirement.field;
    }
    return missing;
}

namespace {

// The source's file of an earlier naming of the same name goes once the new file is written, so
// the source is not installed twice. A file of another name stays, as after a rename.
void removeEarlierFile(const VZConfig& config, const QString& written, const QString& folder)
{
    // The file is left alone when the record came from no file, when it is the file just written,
    // when it lies outside the editor folder, or when it is a link.
    const QString earlier = config.sourceFilePath;
    if (earlier.isEmpty() || QFileInfo(earlier) == QFileInfo(written) || !VZPathIsInside(earlier, folder)
        || QFileInfo(earlier).isSymLink())
        return;
    const VZConfigPtr stored = VZSourceFile::read(earlier, nullptr, nullptr, VZSourceFile::Installed);
    // Removed only when the old file still reads as a source with the same name; a failed removal
    // is only logged, because the save has already succeeded.
    if (stored && stored->vzconfigName == config.vzconfigName && !QFile::remove(earlier))
        qCInfo(lcVZLibrary) << "the earlier file of a saved source stays";
}

} // namespace

VZYuanEditor::SaveOutcome VZYuanEditor::save(
    const VZConfig& config, const QString& documentsPath, QString* writtenPath)
{
    // Each check returns before anything is written, so on any of these failures the old file is
    // untouched.
    const QStringList missing = missingRequirements(config);
    if (!missing.isEmpty()) {
        qCInfo(lcVZLibrary) << "source not saved, missing:" << missing.join(QLatin1String(", "));
        return SaveOutcome::Incomplete;
    }
    // The store would refuse a longer name: the source would vanish once saved.
    if (VZSourceFile::nameLength(config.vzconfigName) > VZSourceFile::MaximumNameLength) {
        qCInfo(lcVZLibrary) << "source not saved: its name is longer than" << VZSourceFile::MaximumNameLength;
        return SaveOutcome::BadName;
    }
    // refusal gives a reason when the record is past the store's limits; an empty text means the
    // record passes.
    if (const QString refusal = VZSourceFile::refusal(config); !refusal.isEmpty()) {
        qCInfo(lcVZLibrary).noquote() << "source not saved:" << refusal;
        return SaveOutcome::PastLimits;
    }
    const QString folder = documentsPath + QLatin1Char('/') + VZUserCreateJsonFolder;
    QString error;
    // An empty path means the write failed, and error then holds the reason.
    const QString path = VZSourceFile::writeNamed(config, folder, &error);
    if (path.isEmpty()) {
        qCInfo(lcVZLibrary) << "source not saved:" << error;
        // An error text containing "leaves" is reported as a bad name; any other error is reported
        // as a failed write.
        return error.contains(QLatin1String("leaves")) ? SaveOutcome::BadName : SaveOutcome::WriteFailed;
    }
    // Runs only after the new file exists, so a failed write never loses the old file.
    removeEarlierFile(config, path, folder);
    if (writtenPath)
        *writtenPath = path;
    KSUserDefaults& defaults = KSUserDefaults::standard();
    // Zeroing this setting and syncing it to storage makes the store read its folders again at its
    // next use.
    defaults.setInteger(VZDefault_GetVzConfigArr, 0);
    defaults.synchronize();
    return SaveOutcome::Saved;
}

QString VZYuanEditor::messageFor(SaveOutcome outcome)
{
    switch (outcome) {
    case SaveOutcome::Saved:
        return kSaved;
    case SaveOutcome::Incomplete:
        return kIncomplete;
    case SaveOutcome::BadName:
        return kBadName;
    case SaveOutcome::PastLimits:
        return kPastLimits;
    case SaveOutcome::WriteFailed:
        return kWriteFailed;
    }
    // Reached only for a value outside the enum; it gives an empty message.
    return QString();
}

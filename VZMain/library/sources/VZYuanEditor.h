#pragma once

#include "records/VZConfig.h"

#include <QList>
#include <QString>

// The rules of the source editor, apart from its screens: which row of which page edits which
// field, what a save requires, and the save itself.
class VZYuanEditor {
public:
    enum class Page { Main, Class, Search, Detail, Chapter, Content };
    enum class RowKind { Text, Choice, Action };
    // A choice row asks for the request method ("GET"/"POST") or the answer kind ("HTML"/"JSON").
    enum class ChoiceKind { None, Request, Answer };

    using TextField = QString& (*)(VZConfig&);
    using FlagField = bool& (*)(VZConfig&);

    struct Row {
        Page page;
        QString title;
        RowKind kind;
        int tag = 0; // text rows: the text field's tag
        TextField text = nullptr;
        ChoiceKind choice = ChoiceKind::None;
        FlagField flag = nullptr;
    };

    struct Requirement {
        QString field; // where it lives, for messages in the log
        bool (*met)(const VZConfig&);
    };

    static inline const QString kIncomplete = QStringLiteral("请将信息填写完整！");
    static inline const QString kSaved = QStringLiteral("保存成功，请到分类列表查看！");
    static inline const QString kBadName = QStringLiteral("源名称无法用作文件名，请更换名称！");
    static inline const QString kPastLimits
        = QStringLiteral("源超出限制（名称或分类名称过长、规则过大），未保存！");
    static inline const QString kWriteFailed = QStringLiteral("保存失败，原有的源未改动！");
    static inline const QString kTextPrompt = QStringLiteral("请输入解析方法");

    // Tags of the main page's name and id fields; the rule pages use 20..25, 30..36, 40..43,
    // 50..52 and 60..61. Tags from 100 up belong to dialogs and edit nothing.
    static constexpr int kNameTag = 10;
    static constexpr int kIdTag = 11;

    static QString pageTitle(Page page);
    // The rows of a rule page (section 0), in order.
    static QList<Row> rows(Page page);
    // The row whose text field has tag; null for a tag that edits nothing.
    static const Row* rowForTag(int tag);
    static Page pageForTag(int tag);

    // Makes the page's column and rule set when the record has none.
    static void prepareColumn(VZConfig& config, Page page);
    // The end of editing of the field with tag: the text goes into its field unchanged (the id is
    // read as a number). False when tag edits nothing on that page.
    static bool takeText(VZConfig& config, Page page, int tag, const QString& text);
    // The current text of a text row's field; a missing text is the empty text.
    static QString textOf(VZConfig& config, const Row& row);
    // "GET"/"POST" or "HTML"/"JSON" for a choice row's flag.
    static QString choiceText(VZConfig& config, const Row& row);
    static QString choiceTitle(ChoiceKind kind); // "请选择请求方式" / "请选择解析方式"
    static QStringList choiceActions(ChoiceKind kind); // first sets the flag, second clears it

    // Leading blanks, an optional sign and the leading digits; 0 when there are none; saturates.
    static qint64 idFromText(const QString& text);
    // At least one character that is not white space (U+3000 and line breaks count as white space).
    static bool isFilled(const QString& text);
    // The nine requirements of a save, and those the record misses.
    static const QList<Requirement>& requirements();
    static QStringList missingRequirements(const VZConfig& config);

    enum class SaveOutcome { Saved, Incomplete, BadName, PastLimits, WriteFailed };
    // Checks the record and writes it enciphered into <documents>/UserCreateJson under its name
    // (through the safe path component), aside first; the old file stays when anything fails.
    // The file the record was read from, when it lies there under another file name and holds
    // the same source name, is removed after the write. On success the store reads its folders
    // again at its next use.
    static SaveOutcome save(
        const VZConfig& config, const QString& documentsPath, QString* writtenPath = nullptr);
    static QString messageFor(SaveOutcome outcome);
};

/*
 * Tests VZYuanEditor's source-editing logic and VZYuanStore's file handling without any screens.
 * The checks cover how field tags map onto a VZConfig record's rule fields, how choice rows set
 * flags, how id text becomes a number, what a save requires, and where and how the file is
 * written. They also cover which file a deletion removes. Results are checked through
 * VZConfigToJson, the files below the documents folder, VZCommon's installed-source list and the
 * VZDefault_GetVzConfigArr value. Records and files come from fixture helpers. An end-to-end test
 * reads pages from a local fixture::Server through the saved rules.
 */
#include "FixtureServer.h"
#include "RequiredTool.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "engine/VZNetWork.h"
#include "library/sources/VZYuanEditor.h"
#include "library/sources/VZYuanStore.h"
#include "records/VZListModel.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <limits>

using Page = VZYuanEditor::Page;
// Declared so Page can be a QTest column type for addColumn<Page> and QFETCH.
Q_DECLARE_METATYPE(VZYuanEditor::Page)

namespace {

// The value at a "/"-separated key path of the record's source-file JSON.
QJsonValue valueAt(const VZConfig& config, const QString& path)
{
    // Each path segment descends one object level. A missing key yields an undefined value, and
    // toObject() of that is empty. A wrong path therefore ends in an undefined value whose
    // toString() is empty, rather than failing. For example, "vzsearch_Column/vzsearch_Url"
    // descends two levels.
    QJsonValue value = VZConfigToJson(config);
    for (const QString& key : path.split(QLatin1Char('/')))
        value = value.toObject().value(key);
    return value;
}

// A record that meets every requirement of a save.
VZConfigPtr completeSource(qint64 id = 7, const QString& name = QStringLiteral("我的源"))
{
    return fixture::sampleSource(id, name);
}

// The folder the editor saves into, below the documents folder. Several tests inspect its contents
// or check that it was never created.
QString userCreate()
{
    return KSFolders::documentsPath() + QStringLiteral("/UserCreateJson");
}

} // namespace

class SourceEditorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Called after the new TestHome is made, so each test starts from freshly reset standard
        // defaults.
        KSUserDefaults::resetStandard();
    }

    void cleanup() { m_home.reset(); }

    // Tags are grouped by page: Main 10, Class 20–25, Search 30–36, Detail 40–43, Chapter 50–52,
    // Content 60–61. Detail and Chapter both write under vzdetailChapter_Colum. Each row is named
    // by its tag number.
    void tagEditsItsField_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        const struct {
            Page page;
            int tag;
            const char* title;
            const char* field;
        } rows[] = {
            { Page::Class, 20, "名称", "vzclass_Column/vzparser/vzname_Str" },
            { Page::Class, 21, "作者", "vzclass_Column/vzparser/vzauthor_Str" },
            { Page::Class, 22, "简介", "vzclass_Column/vzparser/vzintro_Str" },
            { Page::Class, 23, "封面图", "vzclass_Column/vzparser/vzimg_Url" },
            { Page::Class, 24, "详情URL", "vzclass_Column/vzparser/vzcomic_Url" },
            { Page::Class, 25, "分类列表", "vzclass_Column/vzparser/vzlist_Str" },
            { Page::Search, 30, "搜索URL", "vzsearch_Column/vzsearch_Url" },
            { Page::Search, 31, "名称", "vzsearch_Column/vzparser/vzname_Str" },
            { Page::Search, 32, "作者", "vzsearch_Column/vzparser/vzauthor_Str" },
            { Page::Search, 33, "简介", "vzsearch_Column/vzparser/vzintro_Str" },
            { Page::Search, 34, "更新时间", "vzsearch_Column/vzparser/vzupdate_Time" },
            { Page::Search, 35, "封面图", "vzsearch_Column/vzparser/vzimg_Url" },
            { Page::Search, 36, "详情URL", "vzsearch_Column/vzparser/vzcomic_Url" },
            { Page::Detail, 40, "作者", "vzdetailChapter_Colum/vzparser/vzauthor_Str" },
            { Page::Detail, 41, "简介", "vzdetailChapter_Colum/vzparser/vzintro_Str" },
            { Page::Detail, 42, "更新时间", "vzdetailChapter_Colum/vzparser/vzupdate_Time" },
            { Page::Detail, 43, "封面图", "vzdetailChapter_Colum/vzparser/vzcover_Img" },
            { Page::Chapter, 50, "章节列表", "vzdetailChapter_Colum/vzparser/vzlist_Str" },
            { Page::Chapter, 51, "章节名称", "vzdetailChapter_Colum/vzparser/vzchapter_Name" },
            { Page::Chapter, 52, "章节URL", "vzdetailChapter_Colum/vzparser/vzchapter_Url" },
            { Page::Content, 60, "图片列表", "vzcontent_Colum/vzparser/vzlist_Str" },
            { Page::Content, 61, "图片URL", "vzcontent_Colum/vzparser/vzimg_Url" },
            { Page::Main, 10, "名称", "vzconfigName" },
        };
        for (const auto& row : rows)
            QTest::addRow("%d", row.tag)
                << row.page << row.tag << QString::fromUtf8(row.title) << QString::fromUtf8(row.field);
    }

    void tagEditsItsField()
    {
        QFETCH(Page, page);
        QFETCH(int, tag);
        QFETCH(QString, title);
        QFETCH(QString, field);
        VZConfig config;
        // The text mixes XPath, "&", a regular expression and "#", to show it is stored verbatim.
        const QString typed = QStringLiteral("//div[@id='x']&(\\d+)#1");
        // Starting from an empty record, takeText must build the column and parser objects on the
        // way to the field, or valueAt would find nothing.
        QVERIFY(VZYuanEditor::takeText(config, page, tag, typed));
        QCOMPARE(valueAt(config, field).toString(), typed);
        // Every other field of the record stayed empty.
        VZConfig only;
        VZYuanEditor::takeText(only, page, tag, typed);
        QCOMPARE(VZConfigToJson(config), VZConfigToJson(only));
        // pageForTag must map the tag back to the page it was taken on.
        QCOMPARE(VZYuanEditor::pageForTag(tag), page);
        // Only rule pages are checked through rowForTag. The Main row's tag (10) is not looked up
        // there.
        if (page != Page::Main) {
            const VZYuanEditor::Row* row = VZYuanEditor::rowForTag(tag);
            QVERIFY(row);
            QCOMPARE(row->title, title);
            QCOMPARE(VZYuanEditor::textOf(config, *row), typed);
            // An emptied field stores the empty text.
            QVERIFY(VZYuanEditor::takeText(config, page, tag, QString()));
            QCOMPARE(VZYuanEditor::textOf(config, *row), QString());
        }
    }

    // The rows cover a tag from another page, a rule tag on Main, the dialog fields 100 and 101,
    // and 37, which falls just past Search's 30–36. Each must be refused.
    void tagsOfOtherPagesAndDialogsEditNothing_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<int>("tag");
        QTest::newRow("class page, search tag") << Page::Class << 30;
        QTest::newRow("detail page, chapter tag") << Page::Detail << 50;
        QTest::newRow("main page, rule tag") << Page::Main << 24;
        QTest::newRow("dialog field") << Page::Class << 100;
        QTest::newRow("dialog field on the main page") << Page::Main << 101;
        QTest::newRow("gap in a range") << Page::Search << 37;
    }

    void tagsOfOtherPagesAndDialogsEditNothing()
    {
        QFETCH(Page, page);
        QFETCH(int, tag);
        VZConfig config;
        // Refusal must return false and leave the record's JSON unchanged.
        const QJsonObject before = VZConfigToJson(config);
        QVERIFY(!VZYuanEditor::takeText(config, page, tag, QStringLiteral("x")));
        QCOMPARE(VZConfigToJson(config), before);
    }

    // The row column is an index into rows(page), not a tag. The content page's request flag is
    // vzrequest_Yes, while the other pages use vzresponGet_Yes. "first" is the text shown once the
    // flag is true.
    void choiceRowsSetTheirFlags_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("first");
        QTest::newRow("class request") << Page::Class << 6 << "vzclass_Column/vzresponGet_Yes"
                                       << "GET";
        QTest::newRow("class answer") << Page::Class << 7 << "vzclass_Column/vzresponHtml_Yes"
                                      << "HTML";
        QTest::newRow("search request") << Page::Search << 7 << "vzsearch_Column/vzresponGet_Yes"
                                        << "GET";
        QTest::newRow("search answer") << Page::Search << 8 << "vzsearch_Column/vzresponHtml_Yes"
                                       << "HTML";
        QTest::newRow("detail request") << Page::Detail << 4 << "vzdetailChapter_Colum/vzresponGet_Yes"
                                        << "GET";
        QTest::newRow("detail answer") << Page::Detail << 5 << "vzdetailChapter_Colum/vzresponHtml_Yes"
                                       << "HTML";
        QTest::newRow("chapter request") << Page::Chapter << 3 << "vzdetailChapter_Colum/vzresponGet_Yes"
                                         << "GET";
        QTest::newRow("chapter answer") << Page::Chapter << 4 << "vzdetailChapter_Colum/vzresponHtml_Yes"
                                        << "HTML";
        QTest::newRow("content request") << Page::Content << 2 << "vzcontent_Colum/vzrequest_Yes"
                                         << "GET";
        QTest::newRow("content answer") << Page::Content << 3 << "vzcontent_Colum/vzresponHtml_Yes"
                                        << "HTML";
    }

    void choiceRowsSetTheirFlags()
    {
        QFETCH(Page, page);
        QFETCH(int, row);
        QFETCH(QString, flag);
        QFETCH(QString, first);
        const VZYuanEditor::Row choice = VZYuanEditor::rows(page).at(row);
        QCOMPARE(choice.kind, VZYuanEditor::RowKind::Choice);
        VZConfig config;
        // prepareColumn creates the page's column, so the flag has a place to live before it is
        // set.
        VZYuanEditor::prepareColumn(config, page);
        // A new column shows the second action until the user chooses.
        QCOMPARE(VZYuanEditor::choiceText(config, choice), VZYuanEditor::choiceActions(choice.choice).at(1));
        // flag() returns a reference into the record, so assigning through it sets the stored
        // boolean.
        choice.flag(config) = true;
        QCOMPARE(valueAt(config, flag).toBool(), true);
        QCOMPARE(VZYuanEditor::choiceText(config, choice), first);
    }

    // Per the choice table, Detail row 5 and Chapter row 4 both bind vzdetailChapter_Colum's
    // vzresponHtml_Yes. Setting it through one page shows "HTML" on the other.
    void detailAndChapterPagesShareTheirChoices()
    {
        VZConfig config;
        VZYuanEditor::rows(Page::Detail).at(5).flag(config) = true;
        QCOMPARE(VZYuanEditor::choiceText(config, VZYuanEditor::rows(Page::Chapter).at(4)),
            QStringLiteral("HTML"));
    }

    // The expected rule: skip leading blanks, accept one sign immediately followed by ASCII
    // digits, and stop at the first non-digit. The result is 0 when no digit follows. Out-of-range
    // values clamp to the qint64 limits. For example, "12abc" gives 12, and "9223372036854775808",
    // one past the maximum, gives the maximum.
    void idFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("digits") << "123" << qint64(123);
        QTest::newRow("trailing letters") << "12abc" << qint64(12);
        QTest::newRow("no leading digits") << "abc12" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("leading blanks") << "  \t42" << qint64(42);
        QTest::newRow("plus sign") << "+9" << qint64(9);
        QTest::newRow("minus sign") << "-9x" << qint64(-9);
        QTest::newRow("sign alone") << "-" << qint64(0);
        QTest::newRow("blank between sign and digits") << "- 9" << qint64(0);
        QTest::newRow("largest") << "9223372036854775807" << max;
        QTest::newRow("past the largest") << "9223372036854775808" << max;
        QTest::newRow("far past the largest") << "99999999999999999999999" << max;
        QTest::newRow("smallest") << "-9223372036854775808" << min;
        QTest::newRow("past the smallest") << "-9223372036854775809" << min;
        QTest::newRow("full-width digits are not digits") << "１２" << qint64(0);
    }

    void idFromText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        QCOMPARE(VZYuanEditor::idFromText(text), id);
        VZConfig config;
        // The same text typed into the id field on the main page must store the identical number
        // in vzconfigId.
        QVERIFY(VZYuanEditor::takeText(config, Page::Main, VZYuanEditor::kIdTag, text));
        QCOMPARE(config.vzconfigId, id);
    }

    // The table has 8 required text fields times 6 blank variants, which is 48 rows, plus two id
    // rows and one complete row. Whitespace-only text counts as unfilled, including the
    // ideographic space U+3000 and the no-break space U+00A0. Both a null and an empty QString are
    // tried.
    void saveRequirements_data()
    {
        QTest::addColumn<QString>("field"); // the requirement left unmet
        QTest::addColumn<QString>("value");
        const QStringList blanks = { QString(), QStringLiteral(""), QStringLiteral("  "),
            QStringLiteral("\n\t"), QStringLiteral("\u3000"), QStringLiteral("\u00a0") };
        const QStringList texts = { "vzconfigName", "vzclass_Column.vzparser.vzlist_Str",
            "vzclass_Column.vzparser.vzcomic_Url", "vzdetailChapter_Colum.vzparser.vzlist_Str",
            "vzdetailChapter_Colum.vzparser.vzchapter_Url", "vzdetailChapter_Colum.vzparser.vzchapter_Name",
            "vzcontent_Colum.vzparser.vzlist_Str", "vzcontent_Colum.vzparser.vzimg_Url" };
        for (const QString& field : texts) {
            for (int i = 0; i < blanks.size(); ++i)
                QTest::addRow("%s blank %d", qPrintable(field), i) << field << blanks.at(i);
        }
        QTest::newRow("id 0") << "vzconfigId"
                              << "0";
        QTest::newRow("id negative") << "vzconfigId"
                                     << "-3";
        QTest::newRow("everything filled") << ""
                                           << "";
    }

    void saveRequirements()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        VZConfigPtr config = completeSource();
        // Maps each dotted requirement name to the field it names, so a data row can blank exactly
        // one requirement.
        const QHash<QString, QString*> texts = {
            { "vzconfigName", &config->vzconfigName },
            { "vzclass_Column.vzparser.vzlist_Str", &config->vzclass_Column->vzparser->vzlist_Str },
            { "vzclass_Column.vzparser.vzcomic_Url", &config->vzclass_Column->vzparser->vzcomic_Url },
            { "vzdetailChapter_Colum.vzparser.vzlist_Str",
                &config->vzdetailChapter_Colum->vzparser->vzlist_Str },
            { "vzdetailChapter_Colum.vzparser.vzchapter_Url",
                &config->vzdetailChapter_Colum->vzparser->vzchapter_Url },
            { "vzdetailChapter_Colum.vzparser.vzchapter_Name",
                &config->vzdetailChapter_Colum->vzparser->vzchapter_Name },
            { "vzcontent_Colum.vzparser.vzlist_Str", &config->vzcontent_Colum->vzparser->vzlist_Str },
            { "vzcontent_Colum.vzparser.vzimg_Url", &config->vzcontent_Colum->vzparser->vzimg_Url },
        };
        if (texts.contains(field))
            *texts.value(field) = value;
        else if (field == QLatin1String("vzconfigId"))
            config->vzconfigId = value.toLongLong();
        // Search, detail and headers are optional.
        config->vzsearch_Column = std::make_shared<VZColumn>();
        config->vzreqHeader.clear();

        const auto outcome = VZYuanEditor::save(*config, KSFolders::documentsPath());
        if (field.isEmpty()) {
            QCOMPARE(outcome, VZYuanEditor::SaveOutcome::Saved);
            return;
        }
        QCOMPARE(outcome, VZYuanEditor::SaveOutcome::Incomplete);
        // Exactly one requirement is reported, under the same dotted name the data row used.
        QCOMPARE(VZYuanEditor::missingRequirements(*config), QStringList { field });
        QCOMPARE(VZYuanEditor::messageFor(outcome), QStringLiteral("请将信息填写完整！"));
        // An incomplete save must not even create the user folder.
        QVERIFY(!QFileInfo::exists(userCreate()));
    }

    // Dropping the content column removes its list and image rules (2). Dropping the detail parser
    // removes its list, chapter URL and chapter name (3). That gives 5 missing requirements.
    void missingColumnsAreNotFilled()
    {
        VZConfigPtr config = completeSource();
        config->vzcontent_Colum.reset();
        config->vzdetailChapter_Colum->vzparser.reset();
        QCOMPARE(VZYuanEditor::missingRequirements(*config).size(), 5);
    }

    void savedSourceIsReadByTheStoreAndMarked()
    {
        // The value is set to 0 and the installed list must be empty before the save. The value is
        // checked again after the save to show the save left it at 0.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        QVERIFY(VZCommon::getDownJsonArr().isEmpty());
        VZConfigPtr config = completeSource(7, QStringLiteral("我的源"));
        config->vzreqHeader.insert(QStringLiteral("Referer"), QStringLiteral("https://site.example/"));
        QString path;
        QCOMPARE(
            VZYuanEditor::save(*config, KSFolders::documentsPath(), &path), VZYuanEditor::SaveOutcome::Saved);
        QCOMPARE(path, userCreate() + QStringLiteral("/我的源.json"));
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 0);
        const QList<VZConfigPtr> installed = VZCommon::getDownJsonArr();
        QCOMPARE(installed.size(), 1);
        // Reading back marks the source as user-made with 11. Once that one field is copied back,
        // the record must equal what was saved.
        QCOMPARE(installed.first()->vzconfigUserCreate, 11);
        installed.first()->vzconfigUserCreate = config->vzconfigUserCreate;
        QVERIFY(*installed.first() == *config);

        // Saving again under the same name replaces the file; a new name adds one.
        config->vzconfigName = QStringLiteral("新名字");
        QCOMPARE(VZYuanEditor::save(*config, KSFolders::documentsPath()), VZYuanEditor::SaveOutcome::Saved);
        // Sorted by name, both files are present: the rename added a file and left the earlier
        // one.
        QCOMPARE(QDir(userCreate()).entryList(QDir::Files, QDir::Name),
            QStringList({ "我的源.json", "新名字.json" }));
    }

    // The file column is the part of the file name before "-" and its digest. Both "/" and "\\"
    // become "_", so no separator survives. For example, "../x" becomes the plain name ".._x", and
    // ".." alone becomes "__".
    void nameBecomesASafeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // the file name before its digest
        QTest::newRow("parent folder") << "../x"
                                       << ".._x";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        QTest::newRow("backslashes") << "..\\..\\x"
                                     << ".._.._x";
        QTest::newRow("dot dot") << ".."
                                 << "__";
    }

    void nameBecomesASafeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        VZConfigPtr config = completeSource(3, name);
        QString path;
        QCOMPARE(
            VZYuanEditor::save(*config, KSFolders::documentsPath(), &path), VZYuanEditor::SaveOutcome::Saved);
        // Hidden entries are included, so a name starting with a dot would still be listed.
        const QStringList files = QDir(userCreate()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(file + QLatin1Char('-')), qPrintable(files.first()));
        // Nothing was written beside UserCreateJson, so no name escaped the editor's folder.
        QCOMPARE(QDir(KSFolders::documentsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { "UserCreateJson" });
        // The store computes the same path from the name, so the editor and the store agree on
        // where a source lives.
        QCOMPARE(VZYuanStore::userCreatePath(name, KSFolders::documentsPath()), path);
    }

    // What the store would refuse is never saved: the source would vanish once saved.
    void sourcePastTheStoresLimitsIsNotSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("categoryNameLength");
        QTest::addColumn<int>("outcome");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // As the row's name states, the name is 200 characters spread over 201 UTF-16 units. It
        // saves, so the name limit counts characters, not units.
        QTest::newRow("200 characters in 201 units")
            << QString(199, QChar(0x6F2B)) + emoji << 200 << int(VZYuanEditor::SaveOutcome::Saved);
        QTest::newRow("name of 201 characters")
            << QString(201, u'n') << 1 << int(VZYuanEditor::SaveOutcome::BadName);
        QTest::newRow("category name of 201 characters")
            << QStringLiteral("s") << 201 << int(VZYuanEditor::SaveOutcome::PastLimits);
    }
    void sourcePastTheStoresLimitsIsNotSaved()
    {
        QFETCH(QString, name);
        QFETCH(int, categoryNameLength);
        QFETCH(int, outcome);
        VZConfigPtr config = completeSource(3, name);
        auto category = std::make_shared<VZClassItem>();
        category->vzname_Str = QString(categoryNameLength, u'c');
        // The oversized category name is appended to the class column's categories, so the limit
        // applies inside the columns too.
        config->vzclass_Column->vzurl_Arr.append(category);
        QCOMPARE(int(VZYuanEditor::save(*config, KSFolders::documentsPath())), outcome);
        const bool saved = outcome == int(VZYuanEditor::SaveOutcome::Saved);
        QCOMPARE(QDir(userCreate()).entryList(QDir::Files).size(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(fixture::installedIds(), QList<qint64> { 3 });
    }

    // Sources whose names only look alike once made file names both stay installed.
    void namesThatLookAlikeKeepTheirOwnFiles()
    {
        // "a/b" and "a_b" collide once "/" becomes "_". The two long names share their first 80
        // characters. All four must still get separate files and all be installed.
        const QString longName(80, QChar(0x957F));
        const QStringList names { "a/b", "a_b", longName + "甲", longName + "乙" };
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(VZYuanEditor::save(*completeSource(i + 1, names.at(i)), KSFolders::documentsPath()),
                VZYuanEditor::SaveOutcome::Saved);
        QCOMPARE(QDir(userCreate()).entryList(QDir::Files).size(), 4);
        QCOMPARE(VZCommon::getDownJsonArr().size(), 4);
    }

    // Saving an edited source replaces the file it was read from when it keeps its name, and
    // leaves it after a rename (or when it lies outside the editor's folder).
    void saveReplacesTheFileItWasReadFrom_data()
    {
        // For "file of an earlier naming", a file named a_b.json holding "a/b" is replaced by the
        // file that fileNameFor("a/b") gives. Files outside UserCreateJson, as in the imported
        // row, are never removed.
        QTest::addColumn<QString>("readFrom"); // relative to the documents folder
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QStringList>("files"); // afterwards, below the documents folder
        QTest::newRow("same file") << "UserCreateJson/我的源.json"
                                   << "我的源" << QStringList { "UserCreateJson/我的源.json" };
        QTest::newRow("file of an earlier naming")
            << "UserCreateJson/a_b.json"
            << "a/b" << QStringList { "UserCreateJson/" + VZSourceFile::fileNameFor("a/b") };
        QTest::newRow("renamed") << "UserCreateJson/我的源.json"
                                 << "新名字"
                                 << QStringList { "UserCreateJson/我的源.json",
                                        "UserCreateJson/新名字.json" };
        QTest::newRow("read from an imported collection")
            << "DownJson/x.json"
            << "我的源" << QStringList { "DownJson/x.json", "UserCreateJson/我的源.json" };
    }

    void saveReplacesTheFileItWasReadFrom()
    {
        QFETCH(QString, readFrom);
        QFETCH(QString, savedName);
        QFETCH(QStringList, files);
        const QString documents = KSFolders::documentsPath();
        const QString original = documents + QLatin1Char('/') + readFrom;
        // The record written into the starting file carries the name that matches that file.
        const QString originalName
            = readFrom.contains("a_b") ? QStringLiteral("a/b") : QStringLiteral("我的源");
        // writeSourceFile returns the written path, and an empty string means the fixture could
        // not be written.
        QVERIFY(!fixture::writeSourceFile(QFileInfo(original).path(), QFileInfo(original).fileName(),
            VZConfigToJson(*completeSource(7, originalName)))
                     .isEmpty());
        VZConfigPtr edited = VZSourceFile::read(original);
        QVERIFY(edited);
        edited->vzconfigName = savedName;
        QCOMPARE(VZYuanEditor::save(*edited, documents), VZYuanEditor::SaveOutcome::Saved);

        QStringList found;
        // Walks every file below the documents folder, then compares the sorted relative paths
        // with the expected list.
        QDirIterator it(documents, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(documents).relativeFilePath(it.next());
        found.sort();
        files.sort();
        QCOMPARE(found, files);
    }

    void failedWriteSaysSoAndKeepsTheCache()
    {
        // A folder where the file should go makes the write fail.
        QVERIFY(QDir().mkpath(userCreate() + QStringLiteral("/我的源.json")));
        // Set to 1 beforehand, so the test can see that a failed write leaves it unchanged.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 1);
        const auto outcome = VZYuanEditor::save(*completeSource(), KSFolders::documentsPath());
        QCOMPARE(outcome, VZYuanEditor::SaveOutcome::WriteFailed);
        QVERIFY(!VZYuanEditor::messageFor(outcome).isEmpty());
        // The blocking folder is still in place after the failed save.
        QVERIFY(QFileInfo(userCreate() + QStringLiteral("/我的源.json")).isDir());
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 1);
    }

    void savedFileDeciphersWithOpenSsl()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // The test depends on an openssl executable found on the search path.
        KS_REQUIRE_TOOL(!openssl.isEmpty(), "no openssl command on this machine");
        VZConfigPtr config = completeSource(12, QStringLiteral("开放源"));
        QString path;
        QCOMPARE(
            VZYuanEditor::save(*config, KSFolders::documentsPath(), &path), VZYuanEditor::SaveOutcome::Saved);
        // The key is the hex SHA-256 of a passphrase: 64 hex digits, the 32 bytes AES-256 takes.
        // The IV is given as 32 hex digits, which is 16 bytes. "-a -A" reads the file as base64 on
        // a single line.
        const QByteArray key
            = QCryptographicHash::hash(QByteArray("plume_tarn_vx"), QCryptographicHash::Sha256).toHex();
        QProcess process;
        process.start(openssl,
            { "enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(key), "-iv",
                QString(32, QLatin1Char('0')), "-a", "-A", "-in", path });
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QJsonDocument json = QJsonDocument::fromJson(process.readAllStandardOutput());
        QVERIFY(json.isObject());
        // The deciphered text must be the record's full JSON, not merely parseable JSON.
        QCOMPARE(json.object(), VZConfigToJson(*config));
        QCOMPARE(json.object().value("vzconfigName").toString(), QStringLiteral("开放源"));
    }

    void sourceMadeRuleByRuleReadsTheFixtureSite()
    {
        fixture::Server server;
        QVERIFY(server.isListening());
        // As the pages write it: name and id, then the rules, each at the end of its editing.
        VZConfig config;
        // Tag 10 stores the name and tag 11 the id text "321". The Class page takes its list (25),
        // name (20) and URL (24) rules. Chapter and Content rules go in without prepareColumn,
        // relying on takeText building the path. The search column is never touched.
        VZYuanEditor::takeText(config, Page::Main, 10, QStringLiteral("手工源"));
        VZYuanEditor::takeText(config, Page::Main, 11, QStringLiteral("321"));
        VZYuanEditor::prepareColumn(config, Page::Class);
        VZYuanEditor::takeText(config, Page::Class, 25, QStringLiteral("//ul[@class='hot']/li"));
        VZYuanEditor::takeText(config, Page::Class, 20, QStringLiteral(".//a"));
        VZYuanEditor::takeText(config, Page::Class, 24, QStringLiteral(".//a/@href"));
        // Class row 7 is the answer-type choice, and true selects HTML.
        VZYuanEditor::rows(Page::Class).at(7).flag(config) = true; // HTML
        auto item = std::make_shared<VZClassItem>();
        item->vzname_Str = QStringLiteral("热门");
        item->vzurl_Str = server.url(QStringLiteral("/comic/list/@.html"));
        item->vzpageNum = 1;
        config.vzclass_Column->vzurl_Arr = { item };
        VZYuanEditor::takeText(config, Page::Chapter, 50, QStringLiteral("//ul[@class='chapters']/li"));
        VZYuanEditor::takeText(config, Page::Chapter, 51, QStringLiteral("a"));
        VZYuanEditor::takeText(config, Page::Chapter, 52, QStringLiteral("a/@href"));
        VZYuanEditor::takeText(config, Page::Content, 60, QStringLiteral("//img"));
        VZYuanEditor::takeText(config, Page::Content, 61, QStringLiteral("@src"));
        QCOMPARE(VZYuanEditor::save(config, KSFolders::documentsPath()), VZYuanEditor::SaveOutcome::Saved);

        // The source is found by the id typed as text earlier, which shows the id was parsed and
        // the file installed.
        const VZConfigPtr installed = VZCommon::VZ_Class_GetOneServer(321);
        QVERIFY(installed);
        QStringList names;
        bool done = false;
        // Fetches page 1 of the first category through the saved rules. The callback collects each
        // title's name and marks the fetch done.
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetListUrl(
            installed->vzclass_Column->vzurl_Arr.first()->vzurl_Str, 1, installed,
            [&](const VZListModelArr& list, bool, const VZNetErrorPtr&) {
                for (const auto& title : list)
                    names << title->vzcomic_Name;
                done = true;
            });
        // Waits up to 20 seconds for the callback. The fixture site must yield this title through
        // the rules.
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
        QVERIFY(names.contains(QStringLiteral("星之海")));
    }

    // Two sources with the same id, in one folder and across folders: a deletion removes the
    // file its row was read from and nothing else.
    void deleteRemovesOnlyTheFileTheSourceWasReadFrom_data()
    {
        // All four files hold sources with id 5. "other id" rewrites the target with another
        // source after the list was read, and the deletion must then refuse. "gone" removes the
        // target first, and the deletion still succeeds with no error.
        QTest::addColumn<QString>("target"); // the row's file, relative to the documents folder
        QTest::addColumn<QString>("change"); // what happened to the folders since the list was read
        QTest::addColumn<bool>("removed");
        QTest::newRow("twin in a sub-folder") << "DownJson/sub/a.json"
                                              << "" << true;
        QTest::newRow("twin listed second in its folder") << "DownJson/a2.json"
                                                          << "" << true;
        QTest::newRow("same id in another folder") << "UserCreateJson/c.json"
                                                   << "" << true;
        QTest::newRow("file now holds another source") << "DownJson/a2.json"
                                                       << "other id" << false;
        QTest::newRow("file already gone") << "UserImportJson/d.json"
                                           << "gone" << true;
    }

    void deleteRemovesOnlyTheFileTheSourceWasReadFrom()
    {
        QFETCH(QString, target);
        QFETCH(QString, change);
        QFETCH(bool, removed);
        const QString documents = KSFolders::documentsPath();
        const QStringList files { "DownJson/sub/a.json", "DownJson/a2.json", "UserCreateJson/c.json",
            "UserImportJson/d.json" };
        for (const QString& file : files) {
            const QString path = documents + QLatin1Char('/') + file;
            fixture::writeSourceFile(QFileInfo(path).path(), QFileInfo(path).fileName(),
                VZConfigToJson(*completeSource(5, QFileInfo(file).baseName())));
        }
        // Set to 0 before listing, and checked again after a successful deletion to show it is
        // still 0.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        VZConfigPtr row;
        // The row is chosen by the file it was read from, not by id, since every file shares id 5.
        for (const VZConfigPtr& config : VZCommon::getDownJsonArr())
            if (config->sourceFilePath == documents + QLatin1Char('/') + target)
                row = config;
        QVERIFY(row);
        const QString path = row->sourceFilePath;
        if (change == QLatin1String("other id"))
            fixture::writeSourceFile(QFileInfo(path).path(), QFileInfo(path).fileName(),
                VZConfigToJson(*completeSource(9, QStringLiteral("其他"))));
        else if (change == QLatin1String("gone"))
            QVERIFY(QFile::remove(path));

        QString error;
        QCOMPARE(VZYuanStore::deleteSourceFile(*row, documents, &error), removed);
        QCOMPARE(error.isEmpty(), removed);
        for (const QString& file : files) {
            // Only the target may vanish, either because the deletion removed it or because the
            // test deleted it beforehand.
            const bool gone = file == target && (removed || change == QLatin1String("gone"));
            QCOMPARE(QFileInfo::exists(documents + QLatin1Char('/') + file), !gone);
        }
        if (removed)
            QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 0);
    }

    // A readable source file under the Download folder lies outside the source folders and must be
    // refused. A record with an empty sourceFilePath must also be refused. The file must still
    // exist afterwards.
    void deleteRefusesFilesOutsideTheSourceFolders()
    {
        const QString documents = KSFolders::documentsPath();
        const QString outside = fixture::writeSourceFile(documents + QStringLiteral("/Download"),
            QStringLiteral("x.json"), VZConfigToJson(*completeSource(5)));
        VZConfigPtr config = VZSourceFile::read(outside);
        QVERIFY(config);
        QVERIFY(!VZYuanStore::deleteSourceFile(*config, documents));
        config->sourceFilePath.clear(); // a built-in source
        QVERIFY(!VZYuanStore::deleteSourceFile(*config, documents));
        QVERIFY(QFileInfo::exists(outside));
    }
};

QTEST_MAIN(SourceEditorTest)
#include "tst_source_editor.moc"

/*
 * Checks VZConfigFromJson and VZConfigToJson, which read a source configuration from JSON into
 * nested records and write it out again. Each data row reads a text, writes the result back out,
 * and looks up one dotted path in the output. The expected value is therefore the written form
 * after any type coercion. Further tests check list counts, defaults written by the writer, full
 * round trips and deep cloning.
 */
#include "RecordSamples.h"
#include "records/VZConfig.h"
#include "records/VZRecordJson.h"

#include <QJsonDocument>
#include <QTest>

// Registers QJsonValue so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QJsonValue)

namespace {

// JSON written with single quotes, to keep the tables readable.
QByteArray json(const char* text)
{
    // Every single quote becomes a double quote, so tables may not use one as data.
    return QByteArray(text).replace('\'', '"');
}

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(json(text)).object();
}

// The value at a dotted path of an object, Undefined when a step is missing.
QJsonValue valueAt(QJsonValue value, const QString& path)
{
    for (const QString& key : path.split(QLatin1Char('.'))) {
        if (value.isArray())
            value = value.toArray().at(key.toInt());
        else
            value = value.toObject().value(key);
        if (value.isUndefined())
            break;
    }
    return value;
}

} // namespace

class tst_record_json : public QObject {
    Q_OBJECT
private slots:
    // A source file's object read into records and written out again.
    void readField_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("expected");
        // Absent marks a field the writer leaves out, as it does for null text and dictionaries.
        const QJsonValue absent(QJsonValue::Undefined);

        QTest::newRow("integer") << json("{'vzconfigId': 7}") << "vzconfigId" << QJsonValue(7);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must be read as a 64-bit
        // integer.
        QTest::newRow("integer beyond double precision")
            << json("{'vzconfigId': 9007199254740993}") << "vzconfigId"
            << QJsonValue(qint64(9007199254740993LL));
        // The readings below show the integer coercions: a string with a leading space gives 2,
        // junk gives 0, true gives 1, 3.9 is cut to 3 and an object gives 0.
        QTest::newRow("integer as string")
            << json("{'vzconfigType': ' 2'}") << "vzconfigType" << QJsonValue(2);
        QTest::newRow("integer as junk string")
            << json("{'vzconfigId': 'abc'}") << "vzconfigId" << QJsonValue(0);
        QTest::newRow("integer as boolean")
            << json("{'vzconfigType': true}") << "vzconfigType" << QJsonValue(1);
        QTest::newRow("integer with fraction")
            << json("{'vzconfigId': 3.9}") << "vzconfigId" << QJsonValue(3);
        QTest::newRow("integer as object") << json("{'vzconfigId': {}}") << "vzconfigId" << QJsonValue(0);
        QTest::newRow("flag true") << json("{'vzlookWay': true}") << "vzlookWay" << QJsonValue(true);
        // Flags take any non-zero number or the string "1" as true; an array reads as false.
        QTest::newRow("flag non-zero number") << json("{'vzlookWay': 2}") << "vzlookWay" << QJsonValue(true);
        QTest::newRow("flag zero") << json("{'vzlookWay': 0}") << "vzlookWay" << QJsonValue(false);
        QTest::newRow("flag as string 1") << json("{'vzlookWay': '1'}") << "vzlookWay" << QJsonValue(true);
        QTest::newRow("flag as string 0") << json("{'vzlookWay': '0'}") << "vzlookWay" << QJsonValue(false);
        QTest::newRow("flag as array") << json("{'vzlookWay': [1]}") << "vzlookWay" << QJsonValue(false);
        QTest::newRow("text") << json("{'vzconfigName': '漫画'}") << "vzconfigName" << QJsonValue("漫画");
        QTest::newRow("empty text is kept")
            << json("{'vzconfigName': ''}") << "vzconfigName" << QJsonValue("");
        // Text is not coerced: a number or null leaves the field null, which the writer then
        // omits.
        QTest::newRow("text as number") << json("{'vzconfigName': 5}") << "vzconfigName" << absent;
        QTest::newRow("text as null") << json("{'vzconfigName': null}") << "vzconfigName" << absent;
        // A text where a nested record belongs leaves that record at its defaults, and the keys
        // after it are still read.
        QTest::newRow("text where a record is expected")
            << json("{'vzclass_Column': 'x', 'vzconfigName': 'a'}") << "vzclass_Column.vzpageNum"
            << QJsonValue(0);
        QTest::newRow("rest still read after a wrong type")
            << json("{'vzclass_Column': 'x', 'vzconfigName': 'a'}") << "vzconfigName" << QJsonValue("a");
        QTest::newRow("nested rule") << json(
            "{'vzdetailChapter_Colum': {'vzparser': {'vzlist_Str': '//li'}}}")
                                     << "vzdetailChapter_Colum.vzparser.vzlist_Str" << QJsonValue("//li");
        QTest::newRow("nested recommend parser")
            << json("{'vzdetailChapter_Colum': {'vzParserRecommend': {'vzimgType': '1'}}}")
            << "vzdetailChapter_Colum.vzParserRecommend.vzimgType" << QJsonValue(1);
        QTest::newRow("nested content flag")
            << json("{'vzcontent_Colum': {'urlOriginalIsYes': 1, 'vzparser': {'vzIsUnicode': true}}}")
            << "vzcontent_Colum.vzparser.vzIsUnicode" << QJsonValue(true);
        // Dictionary values that are numbers are written back as text, while object values are
        // dropped.
        QTest::newRow("dictionary numbers become text")
            << json("{'vzreqHeader': {'Referer': 'http://a/', 'page': 3, 'bad': {}}}") << "vzreqHeader"
            << QJsonValue(parse("{'Referer': 'http://a/', 'page': '3'}"));
        QTest::newRow("dictionary as text") << json("{'vzreqHeader': 'Referer'}") << "vzreqHeader" << absent;
        QTest::newRow("key path") << json("{'vzsearch_Column': {'vzresponNodeArray': ['data', 'list']}}")
                                  << "vzsearch_Column.vzresponNodeArray"
                                  << QJsonValue(QJsonArray { "data", "list" });
        QTest::newRow("key path as text") << json("{'vzsearch_Column': {'vzresponNodeArray': 'data'}}")
                                          << "vzsearch_Column.vzresponNodeArray" << absent;
        QTest::newRow("text list") << json("{'vzcontent_Colum': {'vzparser': {'vzfifter_Arr': ['a.com']}}}")
                                   << "vzcontent_Colum.vzparser.vzfifter_Arr"
                                   << QJsonValue(QJsonArray { "a.com" });
        QTest::newRow("unknown key ignored") << json("{'vzoldField': 1}") << "vzoldField" << absent;
        QTest::newRow("unknown nested key ignored")
            << json("{'vzclass_Column': {'vzold': 'x', 'vzpageNum': 2}}") << "vzclass_Column.vzold" << absent;
        // Category order is kept, and the third category's page number string becomes the integer
        // 2.
        QTest::newRow("categories in order")
            << json("{'vzclass_Column': {'vzurl_Arr': [{'vzname_Str': 'a'}, {'vzname_Str': 'b'}, "
                    "{'vzname_Str': 'c', 'vzpageNum': '2'}]}}")
            << "vzclass_Column.vzurl_Arr.2" << QJsonValue(parse("{'vzname_Str': 'c', 'vzpageNum': 2}"));
        // The non-object entry is dropped, so the first object moves to index 0.
        QTest::newRow("category that is not an object is skipped")
            << json("{'vzclass_Column': {'vzurl_Arr': ['x', {'vzname_Str': 'b'}]}}")
            << "vzclass_Column.vzurl_Arr.0.vzname_Str" << QJsonValue("b");
        // An empty object still yields a config, whose defaults the writer puts out.
        QTest::newRow("empty object") << json("{}") << "vzconfigId" << QJsonValue(0);
    }
    void readField()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, path);
        QFETCH(QJsonValue, expected);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const VZConfigPtr config = VZConfigFromJson(document.object());
        QVERIFY(config);
        QCOMPARE(valueAt(VZConfigToJson(*config), path), expected);
    }

    void categoriesCount()
    {
        const auto config = VZConfigFromJson(parse("{'vzclass_Column': {'vzurl_Arr': [{}, {}, {}]}, "
                                                   "'vzsearch_Column': {'vzurl_Arr': []}}"));
        QCOMPARE(config->vzclass_Column->vzurl_Arr.size(), 3);
        // A nested column's parser record is created even when the JSON gives none.
        QVERIFY(config->vzsearch_Column->vzurl_Arr.isEmpty());
        QVERIFY(config->vzcontent_Colum->vzparser);
    }

    void writerWritesEveryNumberAndFlagButNoNil()
    {
        VZConfig config;
        const QJsonObject object = VZConfigToJson(config);
        // Numbers and flags are always written, even at their defaults, while null text and an
        // unset dictionary are left out.
        QCOMPARE(object.value("vzconfigId"), QJsonValue(0));
        QCOMPARE(object.value("vzlookWay"), QJsonValue(false));
        QCOMPARE(
            object.value("vzdetailChapter_Colum").toObject().value("vzchapterSort_YES"), QJsonValue(false));
        QVERIFY(!object.contains("vzconfigName"));
        QVERIFY(!object.contains("vzreqHeader"));
        QVERIFY(object.value("vzcontent_Colum").toObject().value("vzparser").isObject());
    }

    void roundTripKeepsEveryField()
    {
        const auto config = fixture::filledRecord<VZConfig>();
        const QByteArray text = QJsonDocument(VZConfigToJson(*config)).toJson(QJsonDocument::Compact);
        const auto back = VZConfigFromJson(QJsonDocument::fromJson(text).object());
        // The whole config must compare equal after a compact text round trip.
        QVERIFY(*back == *config);

        back->vzcontent_Colum->vzparser->vzimgCutIndex += 1;
        // Changing one deep field must break equality, so the comparison reaches nested parsers.
        QVERIFY(!(*back == *config));
    }

    void cloneDoesNotShareNestedRecords()
    {
        const auto config = fixture::filledRecord<VZConfig>();
        // VZRecordClone copies nested records too: editing the copy's categories and parsers
        // leaves the source unchanged.
        const auto copy = VZRecordClone(*config);
        QVERIFY(*copy == *config);
        copy->vzclass_Column->vzurl_Arr.first()->vzname_Str = QStringLiteral("changed");
        copy->vzsearch_Column->vzparser->vzlist_Str = QStringLiteral("changed");
        QVERIFY(config->vzclass_Column->vzurl_Arr.first()->vzname_Str != QStringLiteral("changed"));
        QVERIFY(config->vzsearch_Column->vzparser->vzlist_Str != QStringLiteral("changed"));
    }
};

QTEST_GUILESS_MAIN(tst_record_json)
#include "tst_record_json.moc"

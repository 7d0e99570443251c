/*
 * Checks VZRecordArchive, which writes lists of records under a named key into a keyed JSON
 * archive and reads them back. Round trips must keep every field, including values past 2038 and
 * integers beyond a double's precision. Hand-written archive texts check that decoding sets only
 * keys that are present and well typed, skips records of another class and refuses content it does
 * not know.
 */
#include "RecordSamples.h"
#include "records/VZRecordArchive.h"

#include <QTest>

namespace {

template <class R> bool survivesArchive(const QList<std::shared_ptr<R>>& records)
{
    // Writes the list under the key, reads it back under the same key, and then compares the
    // records one by one with their equality operator.
    const QByteArray data = VZRecordArchive::archivedData(QStringLiteral("saveData"), records);
    QString error;
    const auto back = VZRecordArchive::unarchive<R>(data, QStringLiteral("saveData"), &error);
    // A null result or a changed count fails; the error text is printed to explain the failure.
    if (!back || back->size() != records.size()) {
        qWarning() << "archive lost records:" << error;
        return false;
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!(*back->at(i) == *records.at(i)))
            return false;
    }
    return true;
}

// An archive text written by hand, with single quotes for readability.
QByteArray archive(const char* top)
{
    // Wraps the given top object in the archiver header; every single quote becomes a double
    // quote, so the text must not contain one as data.
    QByteArray text = QByteArray("{'$archiver': 'KSKeyedArchive', '$version': 1, '$top': ") + top + "}";
    return text.replace('\'', '"');
}

} // namespace

class tst_record_archive : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryField()
    {
        auto title = fixture::filledRecord<VZListModel>();
        title->vzlook_Time = 4102444800; // after 2038
        // 2^62 + 1 cannot be held by a double, so it only survives if numbers are kept as 64-bit
        // integers.
        title->ctime = (qint64(1) << 62) + 1; // beyond a double's precision
        auto sparse = std::make_shared<VZListModel>();
        // An explicitly empty name must come back empty, kept apart from a null one.
        sparse->vzcomic_Name = QStringLiteral("");
        QVERIFY(survivesArchive<VZListModel>({ title, sparse, fixture::filledRecord<VZListModel>(2) }));
        QVERIFY(survivesArchive<VZChapterModel>({ fixture::filledRecord<VZChapterModel>() }));

        const auto detail = fixture::filledRecord<VZDetailModel>();
        QCOMPARE(detail->vzcomic_Recommend.size(), 2);
        QVERIFY(survivesArchive<VZDetailModel>({ detail, std::make_shared<VZDetailModel>() }));
    }

    void nilTextStaysNil()
    {
        auto title = fixture::filledRecord<VZListModel>();
        title->vzcomic_Author = QString();
        const auto back = VZRecordArchive::decode<VZListModel>(VZRecordArchive::encode(*title));
        // A null text must stay null through encoding, not turn into an empty string.
        QVERIFY(back->vzcomic_Author.isNull());
        QVERIFY(!back->vzcomic_Name.isEmpty());
    }

    void decodingSetsOnlyWhatIsPresent()
    {
        // An older build's archive without "_vzLookType", with a key that is no field and a
        // number where a text belongs.
        const auto titles = VZRecordArchive::unarchive<VZListModel>(
            archive("{'saveData': [{'$class': 'VZListModel', '_vzcomic_Name': 'n', '_vzpageSelectNum': 4, "
                    "'_vzoldKey': 'x', '_vzcomic_Author': 12, '_vzcomic_Img': null}]}"),
            QStringLiteral("saveData"));
        QVERIFY(titles);
        QCOMPARE(titles->size(), 1);
        const VZListModel& title = *titles->first();
        QCOMPARE(title.vzcomic_Name, QStringLiteral("n"));
        QCOMPARE(title.vzpageSelectNum, 4);
        // The missing key leaves the field at its default of 0, while the unknown key is ignored.
        QCOMPARE(title.vzLookType, 0);
        // A number where a text belongs is dropped rather than converted, and null stays null.
        QVERIFY(title.vzcomic_Author.isNull());
        QVERIFY(title.vzcomic_Img.isNull());
    }

    void otherRecordClassesAreSkipped()
    {
        const QByteArray data = VZRecordArchive::archivedData<VZChapterModel>(
            QStringLiteral("saveDownData"), { fixture::filledRecord<VZChapterModel>() });
        const auto titles = VZRecordArchive::unarchive<VZListModel>(data, QStringLiteral("saveDownData"));
        QVERIFY(titles);
        // Records of another class under the key are skipped, giving an empty list rather than a
        // failure; a missing key also gives an empty list.
        QVERIFY(titles->isEmpty());
        const auto missing = VZRecordArchive::unarchive<VZChapterModel>(data, QStringLiteral("saveData"));
        QVERIFY(missing && missing->isEmpty());
    }

    void refusesForeignContent_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not json") << QByteArray("bplist00\x01\x02");
        QTest::newRow("json but no archive") << QByteArray("{\"saveData\": []}");
        QTest::newRow("foreign class")
            << archive("{'saveData': [{'$class': 'NSURL', 'NS.relative': 'file:///'}]}");
        QTest::newRow("source record class") << archive("{'saveData': [{'$class': 'VZConfig'}]}");
        QTest::newRow("object without class") << archive("{'saveData': [{'_vzcomic_Name': 'n'}]}");
        QTest::newRow("nested foreign class") << archive(
            "{'saveData': [{'$class': 'VZDetailModel', '_vzcomic_Recommend': [{'$class': 'Evil'}]}]}");
        QTest::newRow("boolean value")
            << archive("{'saveData': [{'$class': 'VZListModel', '_collect': true}]}");
    }
    void refusesForeignContent()
    {
        QFETCH(QByteArray, data);
        QString error;
        // Each row must give a null result together with a non-empty error, including a disallowed
        // class nested inside an allowed record, an object with no class and a boolean value.
        QVERIFY(!VZRecordArchive::unarchive<VZListModel>(data, QStringLiteral("saveData"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_record_archive)
#include "tst_record_archive.moc"

/*
 * Checks the encrypted source file format. The tests cover lenient base64 decoding, writing and
 * reading files that the openssl command line tool also reads and writes, file names derived from
 * source names, and the size and length limits enforced while reading. They also cover the
 * stripping of direction controls from shown names, the password read from the user defaults, and
 * writes that fail. The openssl helpers run AES-256-CBC with a key that is the SHA-256 of a
 * password and exchange base64 text through stdin and stdout. init removes the password setting
 * before every test, so the default password is in force unless a test sets another.
 */
#include "RecordSamples.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZSourceFile.h"
#include "store/KSUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ZeroIv(32, QLatin1Char('0'));

// Returns the 64 hex digits of the SHA-256 of the password's UTF-8 bytes, the form that openssl's
// -K option takes.
QString keyHex(const QString& password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Runs the openssl command line tool on input; returns its output, or nothing when it fails.
std::optional<QByteArray> openssl(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // If the tool cannot start, for example because it is not installed, the helper returns
    // nothing, so the caller's QVERIFY fails instead of the test hanging.
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    // Closing stdin marks the end of the input; without it openssl would wait for more and
    // waitForFinished would time out.
    process.closeWriteChannel();
    // A nonzero exit, as after a failed decryption, also yields nothing, so output from a failed
    // run is never compared.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QStringList cipherArguments(bool decrypt, const QString& password)
{
    // -nosalt drops the salt header and -a makes the text base64. Callers add -A when the base64
    // sits on one line, and -d is added here for decryption.
    QStringList arguments { QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
        keyHex(password), QStringLiteral("-iv"), ZeroIv, QStringLiteral("-nosalt"), QStringLiteral("-a") };
    if (decrypt)
        arguments << QStringLiteral("-d");
    return arguments;
}

} // namespace

class tst_source_file : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { KSUserDefaults::standard().removeObjectForKey(QLatin1String(VZSourceFilePasswordKey)); }

    void lenientBase64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Traced by row: characters outside the alphabet and line breaks are skipped, and decoding
        // stops at the first "=". Two trailing characters carry 12 bits, enough for one more byte
        // ("TQ" gives "M"). A single trailing character carries 6 bits, which cannot complete a
        // byte, so it is dropped.
        QTest::newRow("plain") << QByteArray("TWFu") << QByteArray("Man");
        QTest::newRow("line breaks") << QByteArray("TW\r\nFu\n") << QByteArray("Man");
        QTest::newRow("characters outside the alphabet") << QByteArray("T W-F_u.") << QByteArray("Man");
        QTest::newRow("padding") << QByteArray("TWE=") << QByteArray("Ma");
        QTest::newRow("stops at the first =") << QByteArray("TWE=TWFu") << QByteArray("Ma");
        QTest::newRow("two trailing characters") << QByteArray("TWFuTQ") << QByteArray("ManM");
        QTest::newRow("one trailing character") << QByteArray("TWFuT") << QByteArray("Man");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void lenientBase64()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(VZSourceFile::decodeBase64(text), bytes);
    }

    // Files of ours must read with the standard tool, and the standard tool's files with ours.
    void writtenFileDecipheresWithOpenssl()
    {
        QTemporaryDir dir;
        const auto config = fixture::filledRecord<VZConfig>();
        // The slash cannot be in a file name, so the expected file starts with the underscore form
        // followed by the digest's hyphen.
        config->vzconfigName = QStringLiteral("漫画/源");
        QString error;
        const QString path = VZSourceFile::writeNamed(*config, dir.path(), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("漫画_源-")));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The written text has no line breaks, which is why the decryption below needs -A.
        QVERIFY(!text.contains('\n'));
        const auto plain
            = openssl(cipherArguments(true, QStringLiteral("plume_tarn_vx")) << QStringLiteral("-A"), text);
        QVERIFY(plain);
        const QJsonDocument document = QJsonDocument::fromJson(*plain);
        QVERIFY(document.isObject());
        // The same record comes out through openssl plus the JSON parser and through our own
        // reader, which also records the path it read from.
        QVERIFY(*VZConfigFromJson(document.object()) == *config);
        QVERIFY(*VZSourceFile::read(path) == *config);
        QCOMPARE(VZSourceFile::read(path)->sourceFilePath, path);
    }

    // A name that is a file name already keeps it; any other gets a digest of the whole name,
    // so that two names that look alike once made safe or cut never share a file.
    void fileNamesDifferWithTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // a pattern
        QTest::addColumn<QString>("twin"); // a name that must get another file
        // The digest suffix is a hyphen, eight lowercase hex digits and ".json".
        const QString digest = QStringLiteral("-[0-9a-f]{8}\\.json");
        const QString longName(80, QChar(0x957F)); // 80 × 长
        QTest::newRow("ordinary") << "漫画一"
                                  << "漫画一\\.json"
                                  << "漫画二";
        QTest::newRow("slash and underscore") << "a/b"
                                              << "a_b" + digest << "a_b";
        QTest::newRow("backslash and slash") << "a\\b"
                                             << "a_b" + digest << "a/b";
        QTest::newRow("same first 80 characters") << longName + "甲" << longName + digest << longName + "乙";
        // 80 characters are kept whole, while the 81-character names are cut to 80 and told apart
        // by their digests.
        QTest::newRow("exactly 80 characters") << longName << longName + "\\.json" << longName + "乙";
        QTest::newRow("parent folder") << ".."
                                       << "__" + digest << "__";
    }
    void fileNamesDifferWithTheirNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QString, twin);
        const QString made = VZSourceFile::fileNameFor(name);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(file)).match(made).hasMatch(),
            qPrintable(made));
        // 80 Han characters take 240 UTF-8 bytes; with a hyphen, 8 digits and ".json" the longest
        // name is 254 bytes, within the 255 that file systems commonly allow.
        QVERIFY(made.toUtf8().size() <= 255);
        QVERIFY(VZSourceFile::fileNameFor(twin) != made);
        // The same name always gives the same file name, so a rewrite replaces the file instead of
        // adding one.
        QCOMPARE(VZSourceFile::fileNameFor(name), made);
    }

    void opensslFileReads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("oneLine");
        const QByteArray full = QJsonDocument(VZConfigToJson(*fixture::filledRecord<VZConfig>())).toJson();
        QTest::newRow("one line") << full << true;
        // Without -A, openssl wraps base64 into lines, so the reader has to accept both forms.
        // Unknown keys are ignored, and an empty object still reads.
        QTest::newRow("broken into lines") << full << false;
        QTest::newRow("unknown keys") << QByteArray("{\"vzconfigId\": 3, \"vzgone\": {\"a\": 1}}") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
    }
    void opensslFileReads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, oneLine);
        QStringList arguments = cipherArguments(false, QStringLiteral("plume_tarn_vx"));
        if (oneLine)
            arguments << QStringLiteral("-A");
        const auto text = openssl(arguments, json);
        QVERIFY(text);
        // Trimmed first, because the output ends with a newline even in the one-line form.
        QCOMPARE(text->trimmed().contains('\n'), !oneLine);
        QString error;
        const VZConfigPtr config = VZSourceFile::readData(*text, &error);
        QVERIFY2(config, qPrintable(error));
        QVERIFY(*config == *VZConfigFromJson(QJsonDocument::fromJson(json).object()));
    }

    void brokenFilesFailCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QDir broken(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sources/broken"));
        const QStringList names = broken.entryList(QDir::Files, QDir::Name);
        // Every file in the folder of broken fixtures is a row; asking for at least ten keeps an
        // empty or missing folder from passing with no rows.
        QVERIFY(names.size() >= 10);
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << broken.filePath(name);
    }
    void brokenFilesFailCleanly()
    {
        QFETCH(QString, path);
        QString error;
        QVERIFY(!VZSourceFile::read(path, &error));
        // A refused file must come with a reason, never with a silent null.
        QVERIFY(!error.isEmpty());
    }

    void sourcesPastTheLimitsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason"); // empty: the source reads
        // repeated joins count copies of item with commas; headers makes count distinct entries
        // "h0":"v", "h1":"v" and so on.
        const auto repeated = [](const QByteArray& item, int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i)
                out += (i ? "," : "") + item;
            return out;
        };
        const auto headers = [](int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i)
                out += (i ? ",\"h" : "\"h") + QByteArray::number(i) + "\":\"v\"";
            return out;
        };
        const QByteArray categories = "{\"vzconfigId\":1,\"vzclass_Column\":{\"vzurl_Arr\":[";
        // Traced by row: a million empty categories and 200,000 bare values overrun the totals.
        // Two rule texts of 512 KiB are each within the limit for one text but together exceed a
        // source's size. 5001 categories, 501 headers and a text of 512 KiB plus one are each one
        // past their own limit.
        QTest::newRow("a million categories")
            << categories + repeated("{}", 1000000) + "]}}" << QStringLiteral("bytes of rules, more than");
        QTest::newRow("values past the limit in a small text")
            << categories + repeated("0", 200000) + "]}}" << QStringLiteral("values, more than");
        QTest::newRow("rule texts past a source's size")
            << "{\"vzconfigId\":1,\"vzsearch_Column\":{\"vzparser\":{\"vzlist_Str\":\""
                + QByteArray(512 * 1024, 'x') + "\",\"vzname_Str\":\"" + QByteArray(512 * 1024, 'x') + "\"}}}"
            << QStringLiteral("bytes of rules, more than");
        QTest::newRow("categories past the limit") << categories + repeated("{\"vzname_Str\":\"c\"}", 5001)
                + "]}}" << QStringLiteral("\"vzurl_Arr\"");
        QTest::newRow("headers past the limit") << "{\"vzconfigId\":1,\"vzreqHeader\":{" + headers(501) + "}}"
                                                << QStringLiteral("\"vzreqHeader\"");
        QTest::newRow("a text past the limit")
            << "{\"vzconfigId\":1,\"vzsearch_Column\":{\"vzparser\":{\"vzlist_Str\":\""
                + QByteArray(512 * 1024 + 1, 'x') + "\"}}}"
            << QStringLiteral("\"vzlist_Str\"");
        // A name is shown whole in lists: it has a tighter limit than other texts.
        QTest::newRow("a name past its limit") << "{\"vzconfigId\":1,\"vzconfigName\":\""
                + QByteArray(201, 'n') + "\"}" << QStringLiteral("name holds 201 characters");
        // Every limit reached exactly at once (500 headers, 5000 categories, a 512 KiB text and a
        // 200-character name) still reads.
        QTest::newRow("at every limit") << "{\"vzconfigId\":1,\"vzreqHeader\":{" + headers(500)
                + "},\"vzclass_Column\":{\"vzurl_Arr\":[" + repeated("{\"vzname_Str\":\"c\"}", 5000)
                + "]},\"vzsearch_Column\":{\"vzparser\":{\"vzlist_Str\":\"" + QByteArray(512 * 1024, 'x')
                + "\"}},\"vzconfigName\":\"" + QByteArray(200, 'n')
                + "\"}" << QString();
    }
    void sourcesPastTheLimitsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        QString error;
        // The JSON is enciphered first, so the limits are checked on the decrypted text along the
        // same path that files take.
        const VZConfigPtr config = VZSourceFile::readData(VZSourceFile::encipher(json), &error);
        if (reason.isEmpty()) {
            QVERIFY2(config, qPrintable(error));
            QCOMPARE(config->vzclass_Column->vzurl_Arr.size(), 5000);
            QCOMPARE(config->vzreqHeader.size(), 500);
            return;
        }
        QVERIFY(!config);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Names are counted in characters as the user sees them, source and category names alike.
    void namesAreHeldToALength_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("categoryName");
        QTest::addColumn<QString>("reason"); // empty: the source reads
        // 199 Han characters plus one emoji make 200 characters but 201 UTF-16 units, and 200
        // emoji make 400 units; both read, so the count is of characters. Categories are numbered
        // from 1 in the reason, so the second one is "category 2".
        const QString han199 = QString(199, QChar(0x6F2B));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        QTest::newRow("199 Han and an emoji") << han199 + emoji << QString() << QString();
        QTest::newRow("200 emoji") << emoji.repeated(200) << QString() << QString();
        QTest::newRow("201 characters")
            << han199 + emoji + emoji << QString() << QStringLiteral("name holds 201 characters");
        QTest::newRow("category name of 200") << "s" << QString(200, u'c') << QString();
        QTest::newRow("category name of 201")
            << "s" << QString(201, u'c') << QStringLiteral("category 2 holds 201 characters");
    }
    void namesAreHeldToALength()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, categoryName);
        QFETCH(QString, reason);
        const QJsonArray categories { QJsonObject { { "vzname_Str", "first" } },
            QJsonObject { { "vzname_Str", categoryName } } };
        const QJsonObject json { { "vzconfigId", 1 }, { "vzconfigName", sourceName },
            { "vzclass_Column", QJsonObject { { "vzurl_Arr", categories } } } };
        QString error;
        const VZConfigPtr config = VZSourceFile::readData(fixture::sourceFileText(json), &error);
        QCOMPARE(bool(config), reason.isEmpty());
        QVERIFY2(error.contains(reason), qPrintable(error));
        if (config) {
            QCOMPARE(config->vzconfigName, sourceName);
            // A source that read also passes refusal, so reading and refusal agree.
            QVERIFY(VZSourceFile::refusal(*config).isEmpty());
        }
    }

    void namesAreShownWithoutDirectionControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("漫画 Site") << QStringLiteral("漫画 Site");
        // Overrides, embeddings, isolates and direction marks are removed.
        QTest::newRow("override") << QStringLiteral("\u202Eetis\u202C漫画") << QStringLiteral("etis漫画");
        QTest::newRow("embeddings and isolates")
            << QStringLiteral("\u202Aa\u202Bb\u202Dc\u2066d\u2067e\u2068f\u2069") << QStringLiteral("abcdef");
        QTest::newRow("marks") << QStringLiteral("a\u200Eb\u200Fc\u061Cd") << QStringLiteral("abcd");
        // Joiners belong to emoji and scripts: kept.
        QTest::newRow("joiner kept") << QStringLiteral("a\u200Db") << QStringLiteral("a\u200Db");
    }
    void namesAreShownWithoutDirectionControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(VZSourceFile::shownName(name), shown);
    }

    void passwordComesFromTheSetting()
    {
        QTemporaryDir dir;
        VZConfig config;
        config.vzconfigId = 9;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        // Written with the default password, because init removed the setting.
        QVERIFY(VZSourceFile::write(config, path));

        KSUserDefaults::standard().setString(
            QLatin1String(VZSourceFilePasswordKey), QStringLiteral("other_secret1"));
        QString error;
        QVERIFY(!VZSourceFile::read(path, &error));
        // The reason for a failed read must not reveal either password.
        QVERIFY(!error.contains(QStringLiteral("other_secret1")));
        QVERIFY(!error.contains(QStringLiteral("plume_tarn_vx")));

        // The fixture made with that password reads once it is in force.
        const auto other = VZSourceFile::read(
            QStringLiteral(KESTRELLE_FIXTURES_DIR "/sources/broken/wrong-password.json"));
        QVERIFY(other);
        QCOMPARE(other->vzconfigName, QStringLiteral("other"));
    }

    void writeIntoMissingFolderFails()
    {
        QTemporaryDir dir;
        QString error;
        // write does not create missing folders, and it reports why it failed.
        QVERIFY(!VZSourceFile::write(VZConfig(), dir.filePath(QStringLiteral("missing/s.json")), &error));
        QVERIFY(!error.isEmpty());
    }
};

// No windows are needed here, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(tst_source_file)
#include "tst_source_file.moc"

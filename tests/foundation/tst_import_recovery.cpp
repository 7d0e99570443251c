#include "SourceCollection.h"
#include "TestHome.h"
#include "data/VZSourceFile.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

// An import killed at a chosen rename, in a child process, leaves exactly what a kill leaves on
// disk; the next start must find a whole collection and no scratch folders.

namespace {

// The child kills itself when a rename would move something to a path ending in this.
const char* g_killBeforeRenameTo = nullptr;

const char kChildVariable[] = "KESTRELLE_RECOVERY_CHILD";
const char kSaveChildVariable[] = "KESTRELLE_RECOVERY_SAVE_CHILD";

}

// Every rename of this program passes here, those of Qt's libraries included.
extern "C" int rename(const char* from, const char* to) noexcept
{
    if (g_killBeforeRenameTo) {
        const size_t length = std::strlen(to);
        const size_t suffix = std::strlen(g_killBeforeRenameTo);
        if (length >= suffix && std::strcmp(to + length - suffix, g_killBeforeRenameTo) == 0)
            std::raise(SIGKILL);
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

QString downJson()
{
    return KSFolders::documentsPath() + QStringLiteral("/DownJson");
}

void writeSources(const QString& folder, const QList<VZConfigPtr>& sources)
{
    QDir().mkpath(folder);
    for (const VZConfigPtr& source : sources)
        QVERIFY(!VZSourceFile::writeNamed(*source, folder).isEmpty());
}

QStringList scratchFolders(const QString& folder)
{
    return QDir(folder).entryList(
        { VZOpenFileImport::kScratchPrefix + QLatin1Char('*') }, QDir::AllEntries | QDir::Hidden);
}

// The child: swaps the collection at KESTRELLE_RECOVERY_CHILD into the home's documents, or
// saves the source "mysrc" into the folder KESTRELLE_RECOVERY_SAVE_CHILD as the editor does.
int runChild()
{
    const QByteArray killAt = qgetenv("KESTRELLE_RECOVERY_KILL_AT");
    g_killBeforeRenameTo = killAt.constData();
    if (qEnvironmentVariableIsSet(kSaveChildVariable)) {
        const VZConfigPtr edited
            = fixture::sampleSource(1, QStringLiteral("mysrc"), QStringLiteral("edited"));
        const QString path
            = VZSourceFile::writeNamed(*edited, QString::fromLocal8Bit(qgetenv(kSaveChildVariable)));
        std::fprintf(stderr, "the save was not killed: %s\n", qPrintable(path));
        return 3;
    }
    QString error;
    const bool ok = VZOpenFileImport::replaceDownJson(
        QString::fromLocal8Bit(qgetenv(kChildVariable)), KSFolders::documentsPath(), {}, &error);
    std::fprintf(stderr, "the swap was not killed: %s\n", qPrintable(ok ? QStringLiteral("ok") : error));
    return 3;
}

}

class ImportRecoveryTest : public QObject {
    Q_OBJECT
private slots:
    void killedSwapIsRecoveredAtStart_data()
    {
        QTest::addColumn<bool>("hadCollection");
        QTest::addColumn<QByteArray>("killBeforeRenameTo");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> old { 1, 2, 3 };
        const QList<qint64> fresh { 10, 11 };
        QTest::newRow("between the two renames") << true << QByteArray("/DownJson") << old;
        QTest::newRow("before the old one moves out") << true << QByteArray("/previous") << old;
        QTest::newRow("before the copy is marked complete") << true << QByteArray("/ready") << old;
        QTest::newRow("first import, before its rename") << false << QByteArray("/DownJson") << fresh;
        QTest::newRow("first import, copy incomplete") << false << QByteArray("/ready") << QList<qint64> {};
    }
    void killedSwapIsRecoveredAtStart()
    {
        QFETCH(bool, hadCollection);
        QFETCH(QByteArray, killBeforeRenameTo);
        QFETCH(QList<qint64>, expected);
        TestHome home;
        if (hadCollection)
            writeSources(downJson(), fixture::sampleSources(3, 1));
        QTemporaryDir incoming;
        writeSources(incoming.filePath(QStringLiteral("sources")), fixture::sampleSources(2, 10));
        // Scratch folders of earlier killed imports, in both places imports make them.
        QVERIFY(QDir().mkpath(KSFolders::documentsPath() + QStringLiteral("/.VZImport-a1b2c3/incoming")));
        QVERIFY(QDir().mkpath(KSFolders::cachesPath() + QStringLiteral("/.VZImport/d4e5f6/unzip")));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), incoming.filePath(QStringLiteral("sources")));
        environment.insert(
            QStringLiteral("KESTRELLE_RECOVERY_KILL_AT"), QString::fromLatin1(killBeforeRenameTo));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!scratchFolders(KSFolders::documentsPath()).isEmpty());

        VZOpenFileImport::recoverInterruptedImports(KSFolders::documentsPath(), KSFolders::cachesPath());
        QCOMPARE(fixture::installedIds(), expected);
        QCOMPARE(scratchFolders(KSFolders::documentsPath()), QStringList());
        QCOMPARE(
            QDir(KSFolders::cachesPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        // The recovered collection takes the next import as any other does.
        QVERIFY(VZOpenFileImport::replaceDownJson(
            incoming.filePath(QStringLiteral("sources")), KSFolders::documentsPath()));
        QCOMPARE(fixture::installedIds(), (QList<qint64> { 10, 11 }));
    }

    // A source-editor save killed before its rename leaves its temporary file beside the source:
    // it is never read as a second source, and the next start removes it.
    void killedSourceSaveLeavesOneSource()
    {
        TestHome home;
        const QString folder = KSFolders::documentsPath() + QStringLiteral("/UserCreateJson");
        writeSources(folder, { fixture::sampleSource(1, QStringLiteral("mysrc")) });

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSaveChildVariable), folder);
        environment.insert(QStringLiteral("KESTRELLE_RECOVERY_KILL_AT"), QStringLiteral("/mysrc.json"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 2);
        QVERIFY(left.contains(QStringLiteral("mysrc.json")));

        QCOMPARE(fixture::installedIds(), (QList<qint64> { 1 }));
        VZOpenFileImport::recoverInterruptedImports(KSFolders::documentsPath(), KSFolders::cachesPath());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "mysrc.json" });
        QCOMPARE(fixture::installedIds(), (QList<qint64> { 1 }));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable) || qEnvironmentVariableIsSet(kSaveChildVariable))
        return runChild();
    ImportRecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import_recovery.moc"

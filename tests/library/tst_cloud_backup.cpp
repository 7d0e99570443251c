/*
 * Backs up the title and download tables through VZiCloudHandle into a temporary cloud folder
 * named in user defaults, then restores them into the database. Each test starts from a removed
 * database file and a fresh cloud folder. backUp writes ldata.txt under key saveData and ddata.txt
 * under saveDownData. restore calls getNewDocument and then waits for queued work. Status texts go
 * to a presenter that stores them in m_shown, and the tests compare that list with the expected
 * messages, including for a restore run at start-up rather than by hand.
 */
#include "RecordSamples.h"
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "library/VZiCloudHandle.h"
#include "records/VZRecordArchive.h"
#include "store/KSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

VZListModelPtr title(int n)
{
    // Records are compared field by field after a round trip through the database, so every filled
    // field must survive it.
    auto m = fixture::filledRecord<VZListModel>(n);
    m->vzcomic_State = QString(); // not kept in the database
    // Each n gets its own look time: n = 1, 2, 3 give 1700000001 to 1700000003.
    m->vzlook_Time = 1700000000 + n;
    return m;
}

VZChapterModelPtr download(int n, qint64 state)
{
    auto m = std::make_shared<VZChapterModel>();
    m->vzchapter_Url = QStringLiteral("http://site/A/%1").arg(n);
    m->vzchapter_Name = QStringLiteral("第%1话").arg(n);
    m->vz_comicUrl = QStringLiteral("http://site/A");
    m->vz_comicName = QStringLiteral("标题");
    // fillDatabase passes states 0, 1 and 2 for downloads 1 to 3, so each of these states is
    // stored.
    m->vzload_State = state;
    m->vz_filedUrl = QStringLiteral("Download/7/标题/第%1话").arg(n);
    m->vz_loc = n;
    m->vzclassId = 7;
    return m;
}

// Compares by value and in order: rows must match at every index, and lists of different length
// are unequal.
template <class R> bool sameRows(const QList<std::shared_ptr<R>>& a, const QList<std::shared_ptr<R>>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(*a.at(i) == *b.at(i)))
            return false;
    }
    return true;
}

} // namespace

class tst_cloud_backup : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<QTemporaryDir> m_cloud;
    QStringList m_shown;

    QString cloudFile(const QString& name) const { return m_cloud->filePath(name); }

    void writeCloudFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(cloudFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void fillDatabase()
    {
        for (int n = 1; n <= 3; ++n)
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title(n)));
        for (int n = 1; n <= 3; ++n)
            QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*download(n, n - 1)));
    }

    void backUp()
    {
        VZiCloudHandle::createDocumentWithFileName(
            "ldata.txt", VZDataBase::VZ_Class_GetComicSQAllArr(), QStringLiteral("saveData"));
        VZiCloudHandle::createDocumentWithFileName(
            "ddata.txt", VZDataBase::VZ_Class_selectAllDownTableChapterArr(), QStringLiteral("saveDownData"));
    }

    // Runs a restore and waits until it has run.
    void restore(VZiCloudHandle& handle, bool isAppDel)
    {
        bool ran = false;
        handle.getNewDocument(isAppDel);
        // The marker is queued after whatever getNewDocument posted, so once ran is true those
        // queued steps have been processed; QTRY_VERIFY keeps the event loop running until then.
        QMetaObject::invokeMethod(
            this, [&] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
    }

private slots:
    void init()
    {
        // Removing the database file gives each test an empty database.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        m_cloud = std::make_unique<QTemporaryDir>();
        // Points the handle at this test's cloud folder; withoutCloudFolderNothingIsWritten
        // removes the key again.
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, m_cloud->path());
        m_shown.clear();
    }

    void backupRestoresIntoAnEmptyDatabase()
    {
        fillDatabase();
        const auto titles = VZDataBase::VZ_Class_GetComicSQAllArr();
        const auto downloads = VZDataBase::VZ_Class_selectAllDownTableChapterArr();
        QCOMPARE(titles.size(), 3);
        QCOMPARE(downloads.size(), 3);

        // Each backUp writes two documents, so each info message is expected twice: the first
        // backup creates them and the second modifies them.
        QTest::ignoreMessage(QtInfoMsg, "创建文档成功");
        QTest::ignoreMessage(QtInfoMsg, "创建文档成功");
        backUp();
        // A second backup replaces the files.
        QTest::ignoreMessage(QtInfoMsg, "修改文档成功");
        QTest::ignoreMessage(QtInfoMsg, "修改文档成功");
        backUp();
        // entryList sorts by name, which puts ddata.txt before ldata.txt.
        QCOMPARE(QDir(m_cloud->path()).entryList(QDir::Files), QStringList({ "ddata.txt", "ldata.txt" }));

        // With the database file gone the title table is empty, so the restore below fills it from
        // nothing.
        QVERIFY(QFile::remove(VZDataBase::VZ_Class_DocumentDirPath()));
        QVERIFY(VZDataBase::VZ_Class_GetComicSQAllArr().isEmpty());

        VZiCloudHandle handle;
        handle.setStatusPresenter([this](const QString& text, bool) { m_shown << text; });
        restore(handle, false);
        QCOMPARE(m_shown, QStringList({ "阅读数据已恢复！", "阅读数据已恢复！" }));
        QVERIFY(sameRows(VZDataBase::VZ_Class_GetComicSQAllArr(), titles));
        QVERIFY(sameRows(VZDataBase::VZ_Class_selectAllDownTableChapterArr(), downloads));
    }

    void garbageChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = VZRecordArchive::archivedData<VZListModel>("saveData", { title(9) });
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("bplist00\x01\x02garbage", 17);
        // Half of a valid archive of title(9).
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("JSON, not an archive") << QByteArray(R"({"saveData":[{"_vzcomic_Name":"x"}]})");
        // A well-formed archive whose object names a class other than the title record.
        QTest::newRow("object of a foreign class") << QByteArray(
            R"({"$archiver":"KSKeyedArchive","$version":1,"$top":{"saveData":[{"$class":"NSURL","_vzcomic_Detail_Url":"x"}]}})");
    }

    void garbageChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        fillDatabase();
        const auto titles = VZDataBase::VZ_Class_GetComicSQAllArr();
        writeCloudFile("ldata.txt", bytes);
        // The other document is still restored.
        writeCloudFile(
            "ddata.txt", VZRecordArchive::archivedData<VZChapterModel>("saveDownData", { download(9, 2) }));

        VZiCloudHandle handle;
        handle.setStatusPresenter([this](const QString& text, bool) { m_shown << text; });
        restore(handle, false);
        // Gives one success and one failure, in that order, for the two documents.
        QCOMPARE(m_shown, QStringList({ "阅读数据已恢复！", "恢复失败，存储文件异常！" }));
        QVERIFY(sameRows(VZDataBase::VZ_Class_GetComicSQAllArr(), titles));
        // Restored downloads are added to those already there: 3 filled rows plus download 9 make
        // 4, while the title table stays the same.
        QCOMPARE(VZDataBase::VZ_Class_selectAllDownTableChapterArr().size(), 4);
    }

    void restoreMessages_data()
    {
        QTest::addColumn<bool>("isAppDel");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("titles");

        // Each files entry is name or name:kind; titles is how many title rows the restore leaves
        // behind.
        const QStringList both { "ldata.txt", "ddata.txt" };
        const QStringList restored { "阅读数据已恢复！", "阅读数据已恢复！" };
        QTest::newRow("by hand, both files") << false << both << restored << 1;
        // At start-up (isAppDel true) no status is shown in any row, whether the restore succeeds
        // or fails.
        QTest::newRow("start-up, both files") << true << both << QStringList() << 1;
        QTest::newRow("by hand, nothing backed up")
            << false << QStringList() << QStringList { "恢复失败，没有找到备份数据！" } << 0;
        QTest::newRow("start-up, nothing backed up") << true << QStringList() << QStringList() << 0;
        // Only ldata.txt and ddata.txt count, so notes.txt alone is reported as no backup.
        QTest::newRow("by hand, other files only")
            << false << QStringList { "notes.txt" } << QStringList { "恢复失败，没有找到备份数据！" } << 0;
        QTest::newRow("start-up, garbage")
            << true << QStringList { "ldata.txt:garbage" } << QStringList() << 0;
        // A title archive under another key still reports success but adds no title.
        QTest::newRow("by hand, key absent")
            << false << QStringList { "ldata.txt:other key" } << QStringList { "阅读数据已恢复！" } << 0;
    }

    void restoreMessages()
    {
        QFETCH(bool, isAppDel);
        QFETCH(QStringList, files);
        for (const QString& entry : files) {
            // section(':', 1) is everything after the first colon and is empty when there is none,
            // which picks the default saveData key below.
            const QString name = entry.section(':', 0, 0);
            const QString kind = entry.section(':', 1);
            if (kind == "garbage")
                writeCloudFile(name, "garbage");
            else if (name == "ddata.txt")
                writeCloudFile(name, VZRecordArchive::archivedData<VZChapterModel>("saveDownData", {}));
            else
                writeCloudFile(name,
                    VZRecordArchive::archivedData<VZListModel>(
                        kind.isEmpty() ? "saveData" : kind, { title(1) }));
        }

        VZiCloudHandle handle;
        handle.setStatusPresenter([this](const QString& text, bool) { m_shown << text; });
        restore(handle, isAppDel);
        QTEST(m_shown, "shown");
        QTEST(int(VZDataBase::VZ_Class_GetComicSQAllArr().size()), "titles");
    }

    void withoutCloudFolderNothingIsWritten()
    {
        // Without the folder key, each backup logs that the cloud is off and writes nothing,
        // either into the old cloud folder or as ldata.txt in the working directory.
        KSUserDefaults::standard().removeObjectForKey(VZiCloudHandle::CloudFolderKey);
        fillDatabase();
        QTest::ignoreMessage(QtInfoMsg, "尚未开启iCloud功能");
        QTest::ignoreMessage(QtInfoMsg, "尚未开启iCloud功能");
        backUp();
        QVERIFY(QDir(m_cloud->path()).isEmpty());
        QVERIFY(!QFile::exists(QDir::current().filePath("ldata.txt")));

        VZiCloudHandle handle;
        handle.setStatusPresenter([this](const QString& text, bool) { m_shown << text; });
        restore(handle, false);
        // A restore then reports that no backup was found.
        QCOMPARE(m_shown, QStringList { "恢复失败，没有找到备份数据！" });
    }
};

QTEST_GUILESS_MAIN(tst_cloud_backup)
#include "tst_cloud_backup.moc"

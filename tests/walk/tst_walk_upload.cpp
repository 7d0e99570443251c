#include "AppDriver.h"
#include "TestHome.h"
#include "TestZip.h"
#include "library/VZSetVC.h"
#include "net/KSImageLoader.h"
#include "readers/comic/VZReadChapterLoader.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSFolders.h"
#include "ui/KSTabBar.h"
#include "ui/KSTabBarController.h"
#include "ui/KSTabBarItem.h"
#include "ui/KSWindow.h"
#include "upload/VZUploadVC.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHttpMultiPart>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// A person's walk through the local-network upload: the upload list, a zip sent from another
// computer, the list's row, the title it opens and the reader over its pictures.
namespace {

const QColor kP1Left("#e02020");
const QColor kP2Left("#20c040");
const QRect kLeftHalf(40, 300, 100, 200);

QByteArray fixturePicture(const QString& name)
{
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class tst_walk_upload : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

    // Sends a file as the upload page's form does.
    static int send(const QString& address, const QString& fileName, const QByteArray& bytes)
    {
        QNetworkAccessManager network;
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        // A browser sends the name's UTF-8 bytes as they are.
        part.setRawHeader(
            "Content-Disposition", "form-data; name=\"files\"; filename=\"" + fileName.toUtf8() + "\"");
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/zip"));
        part.setBody(bytes);
        form->append(part);
        QNetworkReply* reply
            = network.post(QNetworkRequest(QUrl(address + QStringLiteral("/upload.html"))), form);
        form->setParent(reply);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    static QStringList filesBelow(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    static QStringList unpackedFolders()
    {
        QStringList folders;
        for (const QFileInfo& entry :
            QDir(KSFolders::cachesPath()).entryInfoList({ QStringLiteral("uploadUnZip-*") }, QDir::Dirs))
            folders << entry.absoluteFilePath();
        return folders;
    }

    // Selects a tab; the reader hides the tab bar, so while it is open the tab is chosen as the
    // bar would choose it.
    bool selectTab(const QString& title)
    {
        if (m_app->tapTab(title))
            return true;
        const QList<KSTabBarItem*> items = m_app->tabs()->findChild<KSTabBar*>()->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i)->title() == title) {
                m_app->tabs()->setSelectedIndex(i);
                return true;
            }
        }
        return false;
    }

    // Taps 清理缓存 in the settings tab and waits for its end.
    bool clearCaches()
    {
        if (!selectTab(QStringLiteral("设置")) || !m_app->waitForScreen<VZSetVC>())
            return false;
        return m_app->tapText(QStringLiteral("清理缓存")) && m_app->waitOverlay(QStringLiteral("清理完成！"));
    }

    // Back to the reader left open in the first tab.
    bool showReader() { return selectTab(QStringLiteral("推荐")) && m_app->waitForScreen<VZReadVC>(); }

    // The upload list, its server started when a file is to be sent.
    VZUploadVC* openUploadList()
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("推荐")) || !m_app->tapText(QStringLiteral("wifi上传")))
            return nullptr;
        return m_app->waitForScreen<VZUploadVC>();
    }

    bool uploadAndOpen(const QString& fileName, const QByteArray& zip)
    {
        VZUploadVC* upload = openUploadList();
        if (!upload)
            return false;
        m_app->tapAt(QPoint(m_app->window()->width() - 27, 66));
        if (!m_app->findText(QStringLiteral("关闭")) || send(upload->serverAddress(), fileName, zip) != 200
            || !m_app->tapText(QStringLiteral("关闭")))
            return false;
        return m_app->tapText(fileName) && m_app->tapText(QStringLiteral("目录"))
            && m_app->tapText(QStringLiteral("全一册")) && m_app->waitForScreen<VZReadVC>();
    }

    // A reader that failed shows its reason and its back button, without a network hint.
    bool showsFailure(VZReadVC* reader, const QString& reason)
    {
        return AppDriver::waitFor(
                   [&] {
                       return reader->loadingLab()->isVisible() && reader->loadingLab()->text() == reason;
                   },
                   5000)
            && !reader->loadingBotLab()->isVisible() && m_app->findText(QStringLiteral("〈 返回"), 3000);
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    void uploadedZipIsListedAndRead()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("推荐")));
        QVERIFY(m_app->tapText(QStringLiteral("wifi上传")));
        auto* upload = m_app->waitForScreen<VZUploadVC>();
        QVERIFY(upload);
        QVERIFY(m_app->findText(QStringLiteral("请将图片压缩在文件夹中，\n点击右上角按钮进行上传！")));

        // The top-right button starts the server and shows its address.
        m_app->tapAt(QPoint(m_app->window()->width() - 27, 66));
        QVERIFY(m_app->findText(QStringLiteral("关闭")));
        const QByteArray zip = fixture::zipBytes({ { QStringLiteral("走读/"), {} },
            { QStringLiteral("走读/0001.jpg"), fixturePicture(QStringLiteral("p1.jpg")) },
            { QStringLiteral("走读/0002.png"), fixturePicture(QStringLiteral("p2.png")) } });
        QCOMPARE(send(upload->serverAddress(), QStringLiteral("走读.zip"), zip), 200);
        QVERIFY(m_app->tapText(QStringLiteral("关闭")));

        // The row is drawn; it opens the title and its one chapter opens the reader.
        QVERIFY(m_app->findText(QStringLiteral("走读.zip")));
        m_app->grab(QStringLiteral("upload-list-phone"));
        QVERIFY(m_app->tapText(QStringLiteral("走读.zip")));
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->tapText(QStringLiteral("全一册")));
        QVERIFY(m_app->waitForScreen<VZReadVC>());
        QVERIFY(m_app->waitDrawn([](const QImage& shot) {
            return shareNear(shot, kLeftHalf, kP1Left) > 0.9 || shareNear(shot, kLeftHalf, kP2Left) > 0.9;
        }));
        m_app->grab(QStringLiteral("reader_zip_title"));
    }

    // 清理缓存 passes over the pictures of the title the reader shows; once it is closed, they go.
    void cleaningTheCachesKeepsTheOpenTitle()
    {
        QVERIFY(qobject_cast<VZReadVC*>(m_app->topScreen()));
        const QStringList unpacked = unpackedFolders();
        QCOMPARE(unpacked.size(), 1);
        const QStringList pictures = filesBelow(unpacked.first());
        QVERIFY(!pictures.isEmpty());

        QVERIFY(clearCaches());
        QCOMPARE(unpackedFolders(), unpacked);
        QCOMPARE(filesBelow(unpacked.first()), pictures);
        // Its pages are read again from the folder and drawn.
        KSImageLoader::shared().clearMemory();
        QVERIFY(showReader());
        m_app->drag(QPoint(195, 700), QPoint(195, 200));
        QVERIFY(m_app->waitDrawn([](const QImage& shot) {
            return shareNear(shot, kLeftHalf, kP1Left) > 0.9 || shareNear(shot, kLeftHalf, kP2Left) > 0.9;
        }));

        m_app->reset();
        QVERIFY(AppDriver::waitFor([] { return !KSFolders::isHeld(unpackedFolders().value(0)); }));
        QVERIFY(clearCaches());
        QVERIFY(unpackedFolders().isEmpty());
    }

    // Pictures in a folder not named after the archive: said at once, and the reader left by its
    // back button.
    void aZipWithItsPicturesElsewhereSaysWhere()
    {
        const QByteArray zip = fixture::zipBytes({ { QStringLiteral("别的名字/"), {} },
            { QStringLiteral("别的名字/0001.jpg"), fixturePicture(QStringLiteral("p1.jpg")) } });
        QVERIFY(uploadAndOpen(QStringLiteral("错名.zip"), zip));
        auto* reader = qobject_cast<VZReadVC*>(m_app->topScreen());
        QVERIFY(reader);
        QVERIFY(showsFailure(reader, VZReadChapterLoader::localTitleWithoutPictures(QStringLiteral("错名"))));
        QVERIFY(!m_app->findText(QStringLiteral("加载进度：0%"), 0));
        QVERIFY(m_app->waitStill()); // the bars slide in beside the message
        m_app->grab(QStringLiteral("reader_zip_without_pictures"));
        QVERIFY(m_app->tapText(QStringLiteral("〈 返回")));
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()); }));
    }

    // 走读.zip, read above and then deleted from the upload list, read on from 观看历史: the
    // reader says the title is gone, and every way out leads out.
    void aDeletedTitleSaysSoAndLetsTheReaderOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("a tap, then the back button") << "tap";
        QTest::newRow("an edge swipe") << "swipe";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Alt+Left") << "alt-left";
    }
    void aDeletedTitleSaysSoAndLetsTheReaderOut()
    {
        QFETCH(QString, way);
        const QString archive = KSFolders::documentsPath() + QStringLiteral("/upload/走读.zip");
        if (QFileInfo::exists(archive)) {
            QVERIFY(openUploadList());
            QVERIFY(m_app->findText(QStringLiteral("走读.zip")));
            QVERIFY(m_app->tapText(QStringLiteral("删除")));
            QVERIFY(AppDriver::waitFor([&] { return !QFileInfo::exists(archive); }));
        }
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("观看历史")));
        QVERIFY(m_app->tapText(QStringLiteral("走读")));
        QVERIFY(m_app->tapText(QStringLiteral("继续阅读")));
        auto* reader = m_app->waitForScreen<VZReadVC>();
        QVERIFY(reader);
        // Checked once the way out is: each is a fault of its own.
        const bool said = showsFailure(reader, VZReadChapterLoader::localTitleGone(QStringLiteral("走读")));
        QVERIFY(m_app->waitStill());
        if (way == "tap") {
            m_app->tapAt(m_app->window()->rect().center());
            QVERIFY(m_app->tapText(QStringLiteral("〈 返回"), 3000));
        } else if (way == "swipe") {
            m_app->drag(QPoint(4, 500), QPoint(300, 500));
        } else if (way == "escape") {
            keyThroughFrame(*m_app, Qt::Key_Escape);
        } else {
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        }
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZReadVC*>(m_app->topScreen()); }));
        QVERIFY(m_app->findText(QStringLiteral("继续阅读")));
        QVERIFY(said);
    }
};

QTEST_MAIN(tst_walk_upload)
#include "tst_walk_upload.moc"

/*
 * Tests the upload screen by showing VZUploadVC pushed under a navigation controller in a real
 * window, then acting on it as a user would. Each test builds a TestHome first and writes its
 * files into VZUploadServer::uploadFolder() before open(), so the page's list already holds them
 * when it is shown. The Wi-Fi tests start the page's server, talk to it over HTTP with httplib on
 * the port it reports, then close the address alert and check that the server stops and the list
 * is read again.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"
#include "upload/VZUploadServer.h"
#include "upload/VZUploadTableCell.h"
#include "upload/VZUploadVC.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <httplib.h>

namespace {

// The window owns what is shown; page is a QPointer, so it reads as null once the page object is
// destroyed.
struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    QPointer<VZUploadVC> page;
};

// The upload page is pushed without animation over a plain root controller, so it is the top
// controller as soon as open() returns.
Shown open()
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    s.nav = new KSNavigationController(new KSViewController);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    s.page = new VZUploadVC;
    s.nav->pushViewController(s.page, false);
    return s;
}

// The folder is made first because a fresh home may lack it; a QVERIFY failure here returns only
// from put, not from the calling test.
void put(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(VZUploadServer::uploadFolder());
    QFile file(QDir(VZUploadServer::uploadFolder()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sends one small file ("PK") as the form page does.
httplib::Result sendFile(int port, const std::string& name)
{
    // One multipart part named "files" holding the two bytes "PK"; the boundary b1 must match the
    // one named in the content type below.
    const std::string body = "--b1\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name
        + "\"\r\n\r\nPK\r\n--b1--\r\n";
    return httplib::Client("127.0.0.1", port).Post("/upload.html", body, "multipart/form-data; boundary=b1");
}

}

class TestUploadScreen : public QObject {
    Q_OBJECT
private slots:
    void emptyFolderShowsTheHint()
    {
        TestHome home;
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QCOMPARE(s.page->dataArr, QStringList {});
        QVERIFY(s.page->emptyLabel->isVisible());
        QCOMPARE(
            s.page->emptyLabel->text(), QStringLiteral("请将图片压缩在文件夹中，\n点击右上角按钮进行上传！"));
        grabScreen(s.window.get(), QStringLiteral("upload-empty-phone"));
    }

    void deleteRemovesTheFileAndRereads()
    {
        TestHome home;
        put(QStringLiteral("a.zip"), "a");
        put(QStringLiteral("Vol 1.zip"), "b");
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QCOMPARE(s.page->dataArr.size(), 2);
        QVERIFY(!s.page->emptyLabel->isVisible());
        QTest::qWait(200); // first layout of the rows

        // The row is looked up by name because the test does not rely on the order of dataArr.
        const int row = int(s.page->dataArr.indexOf(QStringLiteral("a.zip")));
        auto* cell
            = qobject_cast<VZUploadTableCell*>(s.page->tableView->cellForRow(KSIndexPath::forRow(row, 0)));
        QVERIFY(cell);
        QCOMPARE(cell->lblTitle->text(), QStringLiteral("a.zip"));
        cell->deleteClick();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("删除成功！"));
        QCOMPARE(s.page->dataArr, QStringList { QStringLiteral("Vol 1.zip") });
        QVERIFY(!QFile::exists(QDir(VZUploadServer::uploadFolder()).filePath(QStringLiteral("a.zip"))));
    }

    void tapOpensTheArchiveAsALocalTitle()
    {
        TestHome home;
        put(QStringLiteral("Vol 1.zip"), "zip");
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Opening "Vol 1.zip" yields the title "Vol 1", without the extension, and the file's full
        // path as its URL.
        s.page->didSelectRow(0);
        auto* detail = qobject_cast<VZNewDetailViewC*>(s.nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->vzlist_Model()->vzcomic_Name, QStringLiteral("Vol 1"));
        QCOMPARE(detail->vzlist_Model()->vzcomic_Detail_Url,
            QDir(VZUploadServer::uploadFolder()).filePath(QStringLiteral("Vol 1.zip")));
        // An index past the end of dataArr must leave the navigation stack as it was.
        s.page->didSelectRow(5); // past the end: nothing
        QCOMPARE(s.nav->topViewController(), detail);
    }

    void wifiButtonServesUntilClosed()
    {
        TestHome home;
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTest::mouseClick(s.page->wifiBtn, Qt::LeftButton);
        QVERIFY(s.page->addressAlert);
        QVERIFY(s.page->httpServer() && s.page->httpServer()->isRunning());
        const QString message = s.page->addressAlert->message();
        QVERIFY(message.startsWith(
            QStringLiteral("上传过程中，请勿关闭或锁屏\n确保您的手机和电脑在同一局域网\n")));
        // The port is the digits after the last colon at the end of the alert text, e.g. "…:8080"
        // gives 8080.
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral(":(\\d+)$")).match(message);
        QVERIFY(port.hasMatch());
        QTest::qWait(400); // the alert's show animation, for the picture
        grabScreen(s.window.get(), QStringLiteral("upload-alert-phone"));

        // The address's port answers on this machine too; an upload while the alert is up.
        auto res = sendFile(port.captured(1).toInt(), "new.zip");
        QVERIFY(res);
        QCOMPARE(res->status, 200);

        // Closing the alert stops the server and reads the folder again, which is why new.zip
        // appears in dataArr; QTRY_VERIFY polls until the server is gone.
        QVERIFY(s.page->addressAlert->triggerAction(QStringLiteral("关闭")));
        QTRY_VERIFY(!s.page->httpServer());
        QCOMPARE(s.page->dataArr, QStringList { QStringLiteral("new.zip") });
        // A falsy httplib result means nothing answered on that port any more.
        QVERIFY(!httplib::Client("127.0.0.1", port.captured(1).toInt()).Get("/"));
    }

    // What the browser sends under a hidden name is stored under one the list shows and the
    // server serves.
    void aFileSentUnderAHiddenNameIsListedAndServed()
    {
        TestHome home;
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Starts the server without a click; it also shows the address alert, which is closed at
        // the end.
        s.page->VZ_Class_UploadBook();
        const quint16 port = s.page->httpServer()->port();
        auto res = sendFile(port, ".hidden.zip");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // The leading dot is replaced, so ".hidden.zip" is stored and linked as "_hidden.zip".
        QVERIFY(res->body.find("/upload/_hidden.zip") != std::string::npos);
        auto got = httplib::Client("127.0.0.1", port).Get("/upload/_hidden.zip");
        QVERIFY(got);
        QCOMPARE(got->status, 200);
        QCOMPARE(got->body, std::string("PK"));
        QVERIFY(s.page->addressAlert->triggerAction(QStringLiteral("关闭")));
        QCOMPARE(s.page->dataArr, QStringList { QStringLiteral("_hidden.zip") });
    }

    void leavingTheScreenStopsTheServer()
    {
        TestHome home;
        Shown s = open();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->VZ_Class_UploadBook();
        const quint16 port = s.page->httpServer()->port();
        QVERIFY(httplib::Client("127.0.0.1", port).Get("/"));
        // Popping the page must stop its server by itself, with no alert closed first.
        s.nav->popViewController(false);
        QVERIFY(!httplib::Client("127.0.0.1", port).Get("/"));
    }
};

// QTEST_MAIN rather than the GUI-less form, because the tests show widgets.
QTEST_MAIN(TestUploadScreen)
#include "tst_upload_screen.moc"

#include "AppDriver.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "browse/VZClassListVC.h"
#include "browse/category/VZChooseListVC.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSCollectionViewCell.h"
#include "ui/KSDevice.h"
#include "ui/KSTabBarController.h"
#include "ui/KSWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

// A new person on the tablet: the categories tab with no source yet, the first source handed over
// by "open with", the categories tab and its source chooser.
class tst_walk_first_source : public QObject {
    Q_OBJECT
    TestHome m_home;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        KSDevice::setKind(KSDevice::Kind::Tablet);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    // With nothing installed the categories tab reminds the user to make or import a source.
    void reminderWithNoSource()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->findText(QStringLiteral("去查看")));
        QVERIFY(qobject_cast<KSAlertController*>(m_app->tabs()->presentedViewController()));
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_app->tabs()->presentedViewController());
        QVERIFY(m_app->tapTab(QStringLiteral("推荐")));
        QTRY_COMPARE(m_app->tabs()->selectedIndex(), 0);
    }

    // The first source handed over and the categories tab opened at once: no reminder, though
    // the sources are read again on a worker meanwhile; the tab names the source, and the chooser
    // draws its add cell's plus.
    void firstSourceInTheCategoriesTab()
    {
        const QString name = QStringLiteral("河岸漫画·手机");
        const QString file = m_files.filePath(QStringLiteral("first.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(VZSourceFile::encode(*fixture::sampleSource(7101, name)));
        out.close();
        m_app->openWith(file);
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->waitOverlay(QStringLiteral("文件导入成功")));

        auto* button = qobject_cast<QAbstractButton*>(m_app->findNamed(QStringLiteral("navLeftBtn")));
        QVERIFY(button);
        QTRY_COMPARE(button->text(), name);
        // Every read has ended and what it decided has been delivered.
        QTRY_VERIFY(VZCommon::sourcesAreRead());
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        QVERIFY(!m_app->tabs()->presentedViewController());
        QVERIFY(!m_app->findText(QStringLiteral("去查看"), 1000));

        QVERIFY(m_app->tapNamed(QStringLiteral("navLeftBtn")));
        auto* chooser = m_app->waitForScreen<VZChooseListVC>();
        QVERIFY(chooser);
        KSCollectionViewCell* add = nullptr;
        QTRY_VERIFY((add = chooser->collectionView->cellForItem({ 0, 1 })));
        const QRect addRect = m_app->windowRect(add);
        // The plus's crossing, in the cell's middle.
        const QRect middle(addRect.center() - QPoint(2, 2), QSize(5, 5));
        QVERIFY(m_app->waitDrawn(
            [&](const QImage& shot) { return shareNear(shot, middle, QColor(0x42, 0x9D, 0xD2)) > 0.5; }));
        m_app->grab(QStringLiteral("walk_source_chooser_tablet"));
    }
};

QTEST_MAIN(tst_walk_first_source)
#include "tst_walk_first_source.moc"

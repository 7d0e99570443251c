#include "AppDriver.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "browse/VZClassListVC.h"
#include "browse/category/VZChooseListVC.h"
#include "data/VZSourceFile.h"
#include "ui/KSCollectionView.h"
#include "ui/KSCollectionViewCell.h"
#include "ui/KSDevice.h"
#include "ui/KSTabBarController.h"
#include "ui/KSWindow.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A new person on the tablet: the first source handed over by "open with", the categories tab and
// its source chooser.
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

    // After the first source is handed over, the categories tab names it, and the chooser draws
    // its add cell's plus.
    void firstSourceInTheCategoriesTab()
    {
        const QString name = QStringLiteral("河岸漫画·手机");
        const QString file = m_files.filePath(QStringLiteral("first.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(VZSourceFile::encode(*fixture::sampleSource(7101, name)));
        out.close();
        m_app->openWith(file);
        QVERIFY(m_app->waitOverlay(QStringLiteral("文件导入成功")));

        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        // The reminder to make or import a source, when it comes, closes with Escape.
        if (m_app->findText(QStringLiteral("取消"), 2000)) {
            QTest::keyClick(m_app->window(), Qt::Key_Escape);
            QTRY_VERIFY(!m_app->tabs()->presentedViewController());
        }
        auto* button = qobject_cast<QAbstractButton*>(m_app->findNamed(QStringLiteral("navLeftBtn")));
        QVERIFY(button);
        QCOMPARE(button->text(), name);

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

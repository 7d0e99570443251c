/*
 * Tests the reader's more-settings screen. Each data row opens one of its two top-level rows,
 * picks an option in the child list and checks three results: the integer stored in user defaults,
 * the tick that moves to the chosen option, and the label the parent row shows after going back.
 * init gives every case a fresh test home and first-run defaults, so each case starts from the
 * first options.
 */
#include "TestHome.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZMoreSetVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

// Finds the widget placed on the row, then the QLabel child with the given object name. Returns an
// empty string when either is missing, so a missing label fails the comparison instead of
// crashing.
QString rightText(QListWidget* list, int row, const char* name)
{
    QWidget* w = list->itemWidget(list->item(row));
    auto* label = w ? w->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

}

class tst_novel_more_settings : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        KSUserDefaults::resetStandard();
        VZWriteFirstRunDefaults();
    }

    void cleanup() { m_home.reset(); }

    void choicesAreStoredAndShown_data()
    {
        QTest::addColumn<int>("row"); // 0 page turn, 1 orientation
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("shown");
        // option is the child row tapped and stored is what gets written under key. For page turn
        // these differ: option 3 stores 4 and option 1 stores 2.
        QTest::newRow("scroll mode") << 0 << 3 << VZDefUesrSaveLookTypeNew << qint64(4) << "上下滑动";
        QTest::newRow("horizontal slide") << 0 << 1 << VZDefUesrSaveLookTypeNew << qint64(2) << "左右平移";
        // For orientation the stored value equals the option row: 1 for landscape, 0 for portrait.
        QTest::newRow("landscape") << 1 << 1 << VZDefUesrSaveDeviceType << qint64(1) << "横屏";
        QTest::newRow("portrait") << 1 << 0 << VZDefUesrSaveDeviceType << qint64(0) << "竖屏";
    }

    void choicesAreStoredAndShown()
    {
        QFETCH(int, row);
        QFETCH(int, option);
        QFETCH(QString, key);
        QFETCH(qint64, stored);
        QFETCH(QString, shown);

        KSWindow window;
        auto* more = new VZMoreSetVC;
        auto* nav = new KSNavigationController(more);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        QCOMPARE(more->title(), QString("更多设置"));
        // A fresh installation shows the first options.
        QCOMPARE(rightText(more->tableView(), 0, "rightLab"), QString("仿真"));
        QCOMPARE(rightText(more->tableView(), 1, "rightLab"), QString("竖屏"));

        more->didSelectRow(row);
        auto* child = qobject_cast<VZMoreSetChildVC*>(nav->topViewController());
        QVERIFY(child);
        QCOMPARE(child->title(), more->dataArr.at(row));
        // Row 0 starts checked because init wrote the first-run defaults.
        QCOMPARE(child->checkedRow(), 0);
        QCOMPARE(rightText(child->tableView(), 0, "selectImg"), QString("✓"));
        child->didSelectRow(option);
        // The choice is written as soon as it is selected, before the child screen is left.
        QCOMPARE(KSUserDefaults::standard().integerForKey(key), stored);
        QCOMPARE(child->checkedRow(), option);
        QCOMPARE(rightText(child->tableView(), option, "selectImg"), QString("✓"));
        QCOMPARE(nav->topViewController(), child); // stays open until the user goes back
        // Going back to the parent screen must refresh its row label from the newly stored value.
        nav->popViewController(false);
        QCOMPARE(rightText(more->tableView(), row, "rightLab"), shown);
    }
};

QTEST_MAIN(tst_novel_more_settings)
#include "tst_novel_more_settings.moc"

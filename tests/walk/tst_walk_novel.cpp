#include "AppDriver.h"
#include "FixtureServer.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZMenu_TabelVC.h"
#include "readers/novel/VZMoreSetVC.h"
#include "readers/novel/VZPage_VC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QScroller>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// A person's walk through the novel road of the running application: a source handed over by
// "open with", a title chosen in the categories tab, a chapter, the reader with its bars, its
// settings, its chapter menu and the reading-mode page.
namespace {
const QColor kCurrentRow(0xDD, 0x53, 0x43);
const QColor kSeventhSwatch("#FFD3E2");

// Mean brightness (0..255) of a rectangle of a grab.
double brightness(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            sum += qGray(image.pixel(x, y));
    return sum / double((r.width() + 1) / 2 * ((r.height() + 1) / 2));
}

}

class tst_walk_novel : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // From the categories tab to the reader of a chapter, by taps.
    VZPage_VC* openChapter(const QString& chapter)
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")) || !m_app->tapText(QStringLiteral("走读小说"))
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapter))
            return nullptr;
        auto* reader = m_app->waitForScreen<VZPage_VC>();
        if (!reader || !m_app->waitDrawn([&](const QImage& shot) { return textDrawn(shot); }))
            return nullptr;
        return reader;
    }

    // Dark text over the middle of the page (a loading spinner is grey and small).
    static bool textDrawn(const QImage& shot)
    {
        const QRect middle(20, shot.height() / 4, shot.width() - 40, shot.height() / 2);
        int dark = 0;
        for (int y = middle.top(); y <= middle.bottom(); y += 2)
            for (int x = middle.left(); x <= middle.right(); x += 2)
                dark += qGray(shot.pixel(x, y)) < 80;
        return dark > middle.width() * middle.height() / 4 / 50;
    }

    // A tap in the middle of the page shows the bars.
    bool showBars()
    {
        m_app->tapAt(m_app->window()->rect().center());
        return m_app->findText(QStringLiteral("设置")) != nullptr;
    }

    // The settings bar, once it has come to rest at the bottom.
    bool showSettingsBar()
    {
        if (!showBars() || !m_app->tapText(QStringLiteral("设置")))
            return false;
        auto* bar = m_app->topScreen()->findChild<VZBottomSetView*>();
        return bar && AppDriver::waitFor([&] {
            return m_app->windowRect(bar).bottom() == m_app->window()->height() - 1;
        });
    }

    // Leaves the reader by its top bar, declining the offer to keep the title.
    bool leaveReader()
    {
        if (!showBars() || !m_app->tapText(QStringLiteral("〈 返回"))
            || !m_app->tapText(QStringLiteral("不了")))
            return false;
        return AppDriver::waitFor([&] { return !qobject_cast<VZPage_VC*>(m_app->topScreen()); });
    }

    // 更多设置 from the reader, then an option of one of its rows.
    bool choose(const QString& row, const QString& option)
    {
        if (!showSettingsBar() || !m_app->tapText(QStringLiteral("更多设置"))
            || !m_app->waitForScreen<VZMoreSetVC>() || !m_app->tapText(row)
            || !m_app->waitForScreen<VZMoreSetChildVC>())
            return false;
        return m_app->tapText(option);
    }

    bool backFromMoreSettings()
    {
        return m_app->tapNamed(QStringLiteral("backBtn")) && m_app->waitForScreen<VZMoreSetVC>()
            && m_app->tapNamed(QStringLiteral("backBtn")) && m_app->waitForScreen<VZPage_VC>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        walk::serveNovel(m_site, QStringLiteral("novel"), QStringLiteral("走读小说"), 40,
            QStringLiteral("第%1章的第%2段，天地玄黄，宇宙洪荒，日月盈昃，辰宿列张。"));
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        QVERIFY(walk::installNovelSource(
            *m_app, m_site, QStringLiteral("novel"), 7002, QStringLiteral("走读书站"), m_files.path()));
        QVERIFY(m_app->findText(QStringLiteral("走读小说")));
    }

    void cleanupTestCase() { m_app.reset(); }

    void brightnessDimsThePage()
    {
        QVERIFY(openChapter(QStringLiteral("第1章")));
        const QRect page(20, 300, 350, 200);
        const double before = brightness(m_app->grab(), page);
        QVERIFY(showSettingsBar());
        auto* slider
            = qobject_cast<QSlider*>(m_app->topScreen()->findChild<VZBottomSetView*>()->lightSlider());
        QVERIFY(slider);
        const QRect s = m_app->windowRect(slider);
        m_app->drag(QPoint(s.right() - 4, s.center().y()), QPoint(s.left() - 20, s.center().y()));
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return brightness(shot, page) < before * 0.5; }));
        m_app->grab(QStringLiteral("walk_novel_dimmed"));
        // Full brightness for the readers opened after this one.
        KSUserDefaults::standard().setFloat(VZDefUesrSaveBgViewAlpha, 1.0);
    }

    void theSeventhSwatchIsReachable_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::newRow("finger drag") << false;
        QTest::newRow("mouse wheel") << true;
    }

    void theSeventhSwatchIsReachable()
    {
        QFETCH(bool, wheel);
        QVERIFY(openChapter(QStringLiteral("第1章")));
        QVERIFY(showSettingsBar());
        auto* bar = m_app->topScreen()->findChild<VZBottomSetView*>();
        QVERIFY(bar);
        QWidget* seventh = bar->swatches().at(6);
        const QRect strip = m_app->windowRect(bar->swatches().first()->parentWidget()->parentWidget());
        QVERIFY(!strip.contains(m_app->windowRect(seventh)));
        if (wheel) {
            // Two notches down over a swatch.
            const QPoint at = strip.center();
            QWidget* under = m_app->window()->childAt(at);
            QVERIFY(under);
            QWheelEvent turn(under->mapFrom(m_app->window(), QPointF(at)),
                QPointF(m_app->window()->mapToGlobal(at)), QPoint(), QPoint(0, -240), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(under, &turn);
        } else {
            m_app->drag(QPoint(strip.right() - 10, strip.center().y()),
                QPoint(strip.left() + 10, strip.center().y()));
        }
        QVERIFY(AppDriver::waitFor([&] { return strip.contains(m_app->windowRect(seventh)); }));
        m_app->tap(seventh);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveBgColorType), 6);
        // The page takes the colour once the bars are away.
        m_app->tapAt(m_app->window()->rect().center());
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) {
            return shareNear(shot, QRect(0, 120, 390, 560), kSeventhSwatch, 6) > 0.5;
        }));
        KSUserDefaults::standard().setInteger(VZDefUesrSaveBgColorType, 1);
    }

    void chapterMenuShowsTheCurrentRowInRed()
    {
        QVERIFY(openChapter(QStringLiteral("第2章")));
        QVERIFY(showBars());
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        auto* menu = m_app->waitForScreen<VZMenu_TabelVC>();
        QVERIFY(menu);
        // The current row's name in red, at the left of its row.
        QListWidget* list = menu->tableView();
        QVERIFY(list);
        QVERIFY(AppDriver::waitFor([&] { return list->visualItemRect(list->item(1)).isValid(); }));
        const QRect row
            = list->visualItemRect(list->item(1)).translated(m_app->windowRect(list->viewport()).topLeft());
        const QRect name(row.left() + 10, row.top() + 10, 70, row.height() - 20);
        QVERIFY2(m_app->waitDrawn(
                     [&](const QImage& shot) { return shareNear(shot, name, kCurrentRow, 60) > 0.05; }),
            "the current chapter is not drawn in red");
        const QRect other = name.translated(0, -row.height());
        QCOMPARE(shareNear(m_app->grab(), other, kCurrentRow, 60), 0.0);
        m_app->grab(QStringLiteral("walk_novel_chapter_menu"));
        // Another row takes the reader there.
        const QString next = list->item(2)->text();
        m_app->tapAt(row.center() + QPoint(0, row.height()));
        auto* reader = m_app->waitForScreen<VZPage_VC>();
        QVERIFY(reader);
        QTRY_COMPARE(reader->tmpTitleStr(), next);
    }

    void moreSettingsChoosesTheScrollMode()
    {
        QVERIFY(openChapter(QStringLiteral("第1章")));
        QVERIFY(showSettingsBar());
        QVERIFY(m_app->tapText(QStringLiteral("更多设置")));
        QVERIFY(m_app->waitForScreen<VZMoreSetVC>());
        // Its rows with the current choices, and a back button that stands out from the bar.
        QVERIFY(m_app->findText(QStringLiteral("翻页模式")));
        QVERIFY(m_app->findText(QStringLiteral("仿真")));
        QVERIFY(m_app->findText(QStringLiteral("竖屏")));
        QWidget* back = m_app->findNamed(QStringLiteral("backBtn"));
        QVERIFY(back);
        const QRect icon(m_app->windowRect(back).center() - QPoint(12, 12), QSize(24, 24));
        QVERIFY(
            m_app->waitDrawn([&](const QImage& shot) { return shareNear(shot, icon, Qt::white) > 0.05; }));
        m_app->grab(QStringLiteral("walk_novel_more_settings"));

        QVERIFY(m_app->tapText(QStringLiteral("翻页模式")));
        QVERIFY(m_app->waitForScreen<VZMoreSetChildVC>());
        QVERIFY(m_app->tapText(QStringLiteral("上下滑动")));
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveLookTypeNew), 4);
        QVERIFY(backFromMoreSettings());

        // Scroll mode: one column of text that a drag moves.
        auto* reader = qobject_cast<VZPage_VC*>(m_app->topScreen());
        QVERIFY(reader);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return reader->tableView() && textDrawn(shot); }));
        const QImage before = m_app->grab();
        m_app->drag(QPoint(195, 600), QPoint(195, 300));
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return textDrawn(shot) && shot != before; }));
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, 1);
    }

    // In the scroll mode a drag moves the text on and hides the bars; the next tap shows them,
    // whether the text still glides slowly or has come to rest.
    void scrollModeTapAfterADragShowsTheBars_data()
    {
        QTest::addColumn<bool>("gliding");
        QTest::newRow("while the text still glides") << true;
        QTest::newRow("once the text is at rest") << false;
    }

    void scrollModeTapAfterADragShowsTheBars()
    {
        QFETCH(bool, gliding);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, 4);
        VZPage_VC* reader = openChapter(QStringLiteral("第1章"));
        QVERIFY(reader);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return reader->tableView() && textDrawn(shot); }));
        QScroller* scroller = reader->tableView()->tableView()->scroller();
        const QImage before = m_app->grab();
        m_app->drag(QPoint(195, 600), QPoint(195, 250));
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return textDrawn(shot) && shot != before; }));
        if (gliding) {
            // Slow near the end of its glide, where a reader takes it for stopped.
            QVERIFY(AppDriver::waitFor([&] {
                return scroller->state() == QScroller::Scrolling && qAbs(scroller->velocity().y()) < 0.15;
            }));
        } else {
            QVERIFY(m_app->waitStill());
            m_app->grab(QStringLiteral("walk_novel_scroll_dragged"));
        }
        QVERIFY(showBars());
        if (!gliding)
            m_app->grab(QStringLiteral("walk_novel_scroll_bars"));
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, 1);
    }

    void leavingInLandscapeGivesPortraitBack()
    {
        QVERIFY(openChapter(QStringLiteral("第1章")));
        QVERIFY(choose(QStringLiteral("屏幕方向"), QStringLiteral("横屏")));
        QVERIFY(backFromMoreSettings());
        QVERIFY(m_app->waitDrawn(
            [&](const QImage& shot) { return shot.width() > shot.height() && textDrawn(shot); }));
        QVERIFY(leaveReader());
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return shot.width() < shot.height(); }));
        KSUserDefaults::standard().setInteger(VZDefUesrSaveDeviceType, 0);
    }
};

QTEST_MAIN(tst_walk_novel)
#include "tst_walk_novel.moc"

/*
 * Drives the kit's screen widgets through their public calls and simulated input. It covers the
 * paged container with its title bar and page scroller, and the appearance calls that
 * view-controller pages get from their owner. It also covers tag wrapping and tap signals, alert
 * text fields and actions, share sheet offers with the clipboard and save work they do, and the
 * empty state view. Each slot builds its own widgets, so no slot depends on another's state. The
 * share sheet's presentation observer and save location chooser are static hooks, and each slot
 * that sets one clears it again at its end.
 */
#include "TestScreens.h"
#include "ui/KSAlertController.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSSegmentTitleBar.h"
#include "ui/KSShareSheet.h"
#include "ui/KSTagView.h"
#include "ui/KSViewController.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_screen_kit : public QObject {
    Q_OBJECT
private slots:
    void pagedContainerSwitchesByTapAndSwipe()
    {
        KSPagedContainer box;
        box.resize(390, 600);
        auto* chapters = new QLabel("chapters");
        auto* intro = new QLabel("intro");
        box.addPage(chapters, "目录");
        box.addPage(intro, "简介");
        box.show();
        QSignalSpy changed(&box, &KSPagedContainer::currentIndexChanged);
        QCOMPARE(box.titleBar()->titles(), QStringList({ "目录", "简介" }));
        // Each page is sized 390x556, 44 pixels short of the 600 given to the container.
        QCOMPARE(chapters->geometry(), QRect(0, 0, 390, 556));

        // A tap on the second title.
        QTest::mouseClick(
            box.titleBar(), Qt::LeftButton, {}, box.titleBar()->titleRect(1).center().toPoint());
        // A tap on a title switches the page directly and emits currentIndexChanged once.
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(changed.count(), 1);
        // Settling the scroll at once lets the page's geometry be read without waiting for the
        // animation.
        box.pageScroller()->finishScrollAnimations();
        QCOMPARE(intro->geometry(), QRect(0, 0, 390, 556));

        // A swipe back past half the page.
        KSScrollView* pages = box.pageScroller();
        pages->beginTestDrag();
        // Dragging content 250 pixels to the right from page 1 passes half of the 390-wide page
        // (195), so the release settles on page 0.
        pages->moveTestDrag({ 250, 0 });
        pages->endTestDrag();
        pages->finishScrollAnimations();
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.titleBar()->selectedIndex(), 0);
        QCOMPARE(changed.count(), 2);
        // The signal's argument is the new index.
        QCOMPARE(changed.last().first().toInt(), 0);
        // A short swipe changes nothing.
        pages->beginTestDrag();
        // A 100-pixel drag to the left from page 0 is under the 195-pixel half, so the scroller
        // springs back and no signal fires.
        pages->moveTestDrag({ -100, 0 });
        pages->endTestDrag();
        pages->finishScrollAnimations();
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(changed.count(), 2);
        // The mark sits under the selected title.
        QVERIFY(box.titleBar()->titleRect(0).contains(box.titleBar()->markRect().center()));
    }

    void pagesThatAreScreensAppearWithTheirOwner()
    {
        QStringList log;
        // Records each appearance call in the shared log, so the order across both pages can be
        // compared.
        struct Page : KSViewController {
            Page(const QString& n, QStringList* l)
                : name(n)
                , log(l)
            {
            }
            void viewWillAppear(bool) override { *log << name + " will appear"; }
            void viewDidDisappear(bool) override { *log << name + " did disappear"; }
            QString name;
            QStringList* log;
        };
        KSViewController owner;
        owner.resize(390, 600);
        auto* box = new KSPagedContainer(&owner);
        box->resize(390, 600);
        box->setOwner(&owner);
        auto* chapters = new Page("chapters", &log);
        auto* intro = new Page("intro", &log);
        box->addPage(chapters, "目录");
        box->addPage(intro, "简介");
        // After setOwner, each added page becomes a child view controller of the owner.
        QCOMPARE(intro->parentViewController(), &owner);
        owner.show();
        // Showing the owner makes only the current page appear; the intro page is not logged.
        QCOMPARE(log, QStringList({ "chapters will appear" }));
        log.clear();
        box->setCurrentIndex(1, true);
        // On a switch, the new page's will-appear comes before the old page's did-disappear.
        QCOMPARE(log, QStringList({ "intro will appear", "chapters did disappear" }));
        log.clear();
        owner.hide();
        // Hiding the owner makes only the current page disappear.
        QCOMPARE(log, QStringList({ "intro did disappear" }));
    }

    void tagsWrapAndTell()
    {
        KSTagView tags;
        // The third tag is too long to fit on a 300-pixel line by itself.
        tags.setTags({ "进击的", "鬼灭", "一人之下的很长很长很长很长很长的名字", "妖神" });
        tags.resize(300, tags.heightForWidth(300));
        const QList<QRectF> rects = tags.tagRects();
        QCOMPARE(rects.size(), 4);
        // Tags start inside a 15-pixel side inset and a 10-pixel top inset; the next check shows a
        // 10-pixel gap between neighbours.
        QCOMPARE(rects.at(0).topLeft(), QPointF(15, 10));
        QCOMPARE(rects.at(1).left(), rects.at(0).right() + 10);
        // The long one does not fit after the others: it starts a line, cut to the room.
        QCOMPARE(rects.at(2).left(), 15.0);
        QVERIFY(rects.at(2).top() > rects.at(0).top());
        // The 270 is 300 minus the 15-pixel inset on each side, so the long tag is cut to the room
        // a line has.
        QVERIFY(rects.at(2).width() <= 270);
        // Because the view was resized with heightForWidth, its height ends 10 pixels below the
        // last tag.
        QCOMPARE(tags.height(), int(rects.last().bottom() + 10));
        QSignalSpy tapped(&tags, &KSTagView::tagTapped);
        tags.show();
        QTest::mouseClick(&tags, Qt::LeftButton, {}, rects.at(1).center().toPoint());
        QCOMPARE(tapped.count(), 1);
        // tagTapped carries the tag's index and its text.
        QCOMPARE(tapped.first().at(0).toInt(), 1);
        QCOMPARE(tapped.first().at(1).toString(), "鬼灭");
    }

    void alertTextFieldIsReadInTheHandler()
    {
        // The message is given as markup; the loop at the end checks that every label shows it as
        // plain text.
        auto* alert = KSAlertController::alertControllerWithTitle(
            "重命名", "<b>x</b>", KSAlertController::Style::Alert);
        QLineEdit* field = alert->addTextField("新名字");
        QString got;
        // The handler reads the field through the alert when it runs, so it sees what was typed
        // after the action was added.
        alert->addAction("确定", KSAlertController::ActionStyle::Default,
            [&] { got = alert->textFields().at(0)->text(); });
        alert->resize(390, 844);
        alert->loadViewIfNeeded();
        QCOMPARE(field->placeholderText(), "新名字");
        field->setText("第一卷");
        // Adding an action rebuilds the panel; what was typed stays.
        alert->addAction("取消", KSAlertController::ActionStyle::Cancel, {});
        QCOMPARE(alert->textFields().at(0)->text(), "第一卷");
        // triggerAction finds the action by its title, must report success and runs the handler.
        QVERIFY(alert->triggerAction("确定"));
        QCOMPARE(got, "第一卷");
        for (QLabel* label : alert->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The alert from the factory has no parent, so the test deletes it.
        delete alert;
    }

    void shareSheetOffersWhatItHas_data()
    {
        // Each row gives the shared text, link, whether an image is shared and the action titles
        // expected. Empty text drops the copy-text action and no image drops the save action;
        // cancel comes last in every row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("everything") << "海贼" << QUrl("http://127.0.0.1/a") << true
                                    << QStringList({ "复制文字", "复制链接", "保存图片", "取消" });
        QTest::newRow("no image") << "海贼" << QUrl("http://127.0.0.1/a") << false
                                  << QStringList({ "复制文字", "复制链接", "取消" });
        QTest::newRow("only a link") << "" << QUrl("http://127.0.0.1/a") << false
                                     << QStringList({ "复制链接", "取消" });
    }

    void shareSheetOffersWhatItHas()
    {
        QFETCH(QString, text);
        QFETCH(QUrl, link);
        QFETCH(bool, image);
        QFETCH(QStringList, offered);
        QImage picture;
        if (image) {
            picture = QImage(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
        }
        int observed = 0;
        // The observer captures locals by reference, so it is cleared at the end of the slot
        // before those locals go out of scope.
        KSShareSheet::setPresentationObserver([&](const KSShareSheet& s) {
            ++observed;
            QCOMPARE(s.text(), text);
        });
        KSShareSheet sheet(text, link, picture);
        // present returns the alert it shows, and the caller owns it.
        KSAlertController* shown = sheet.present(nullptr);
        QCOMPARE(observed, 1);
        QCOMPARE(shown->actionTitles(), offered);
        delete shown;
        KSShareSheet::setPresentationObserver({});
    }

    void shareSheetCopiesAndSaves()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        KSShareSheet sheet("第1话", QUrl("http://127.0.0.1/c/1"), picture);
        // perform reports success and puts the text on the clipboard.
        QVERIFY(sheet.perform(KSShareSheet::Offer::CopyText));
        QCOMPARE(QGuiApplication::clipboard()->text(), "第1话");
        QVERIFY(sheet.perform(KSShareSheet::Offer::CopyLink));
        QCOMPARE(QGuiApplication::clipboard()->text(), "http://127.0.0.1/c/1");

        QTemporaryDir dir;
        // The chooser gets a suggested file name and returns the path to write to; for an image
        // the name is image.png.
        KSShareSheet::setSaveLocationChooser([&](const QString& name) { return dir.filePath(name); });
        QVERIFY(sheet.perform(KSShareSheet::Offer::SaveImage));
        QCOMPARE(QImage(dir.filePath("image.png")).pixelColor(3, 3), QColor(Qt::blue));
        // Cancelled, or a place that cannot be written: nothing saved, and it says so.
        KSShareSheet::setSaveLocationChooser([](const QString&) { return QString(); });
        QVERIFY(!sheet.perform(KSShareSheet::Offer::SaveImage));
        // A path inside a folder that does not exist cannot be written, so perform returns false.
        KSShareSheet::setSaveLocationChooser([&](const QString&) { return dir.filePath("missing/x.png"); });
        QVERIFY(!sheet.perform(KSShareSheet::Offer::SaveImage));
        KSShareSheet::setSaveLocationChooser({});
    }

    // A shared file is offered as a copy saved where the user picks, beside the copy actions.
    void shareSheetSavesACopyOfItsFile()
    {
        QTemporaryDir dir;
        QFile original(dir.filePath("我的源.json"));
        QVERIFY(original.open(QIODevice::WriteOnly));
        original.write("enciphered text");
        original.close();
        // With no image, the offers are the two copy actions, and setFile adds SaveCopy after
        // them.
        KSShareSheet sheet("enciphered text", QUrl::fromLocalFile(original.fileName()));
        sheet.setFile(original.fileName());
        QCOMPARE(sheet.offers(),
            QList<KSShareSheet::Offer>({ KSShareSheet::Offer::CopyText, KSShareSheet::Offer::CopyLink,
                KSShareSheet::Offer::SaveCopy }));
        QCOMPARE(KSShareSheet::offerTitle(KSShareSheet::Offer::SaveCopy), QStringLiteral("保存副本"));

        QString suggested;
        // The chooser records the suggested name, which is the shared file's own name.
        KSShareSheet::setSaveLocationChooser([&](const QString& name) {
            suggested = name;
            return dir.filePath("copy.json");
        });
        QVERIFY(sheet.perform(KSShareSheet::Offer::SaveCopy));
        QCOMPARE(suggested, QStringLiteral("我的源.json"));
        QFile copy(dir.filePath("copy.json"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy is the source file byte for byte.
        QCOMPARE(copy.readAll(), QByteArray("enciphered text"));
        KSShareSheet::setSaveLocationChooser([](const QString&) { return QString(); });
        QVERIFY(!sheet.perform(KSShareSheet::Offer::SaveCopy));
        KSShareSheet::setSaveLocationChooser([&](const QString&) { return dir.filePath("missing/x.json"); });
        QVERIFY(!sheet.perform(KSShareSheet::Offer::SaveCopy));
        KSShareSheet::setSaveLocationChooser({});
    }

    void emptyStateShowsPlainText()
    {
        KSEmptyStateView empty;
        empty.resize(390, 600);
        // The title looks like markup; the label must show it literally as plain text.
        empty.setTitle("<img src=file:///etc/passwd>");
        empty.setDescription("下拉刷新试试");
        QCOMPARE(empty.titleLabel()->textFormat(), Qt::PlainText);
        // The title sits above the description with space between them.
        QVERIFY(empty.titleLabel()->geometry().bottom() < empty.descriptionLabel()->geometry().top());
    }
};

QTEST_MAIN(tst_screen_kit)
#include "tst_screen_kit.moc"

/*
 * Drives CTCustomPopView over a KSWindow whose root screen paints a red and blue edge, and checks
 * its layout arithmetic, its placement over the window, the blurred screen photograph beneath it,
 * closing by button and by background tap, field length limits and the lift when a keyboard
 * appears. Each test builds a fresh window and adds fields and buttons before showPopView. Where
 * geometry or alpha depends on the show animation, it waits with settled before asserting. The
 * dialog is held through QPointer because it deletes itself after closing, so closing tests poll
 * until the pointer is null.
 */
#include "screenbase/CTCustomPopView.h"
#include "screenbase/ScreenBlurry.h"
#include "ui/KSDevice.h"
#include "ui/KSViewController.h"
#include "ui/KSWindow.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

// Registers the list type so it can serve as a QTest data column for the control and line frames.
Q_DECLARE_METATYPE(QList<QRectF>)

namespace {

// A screen whose left half is red and right half blue: a sharp edge that blurs visibly.
class TwoColourScreen : public KSViewController {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
        // The right half starts at width()/2 and spans width() - width()/2, so an odd width leaves
        // no unpainted column.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
    }
};

std::unique_ptr<KSWindow> makeWindow()
{
    // The window is owned by the returned pointer and is destroyed at the end of each test, taking
    // any dialog parented to it along.
    auto window = std::make_unique<KSWindow>();
    window->setRootViewController(new TwoColourScreen);
    window->makeKeyAndVisible();
    return window;
}

// Waits for the show or close animation to end.
bool settled(const QPointer<CTCustomPopView>& pop)
{
    // A deleted dialog also counts as settled, because closing ends with the dialog deleting
    // itself; the wait gives up after 3000 ms and returns false.
    return QTest::qWaitFor([&] { return !pop || !pop->isAnimating(); }, 3000);
}

}

class tst_popup : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so the tablet row of centredOnEveryDevice does not leak into later
    // tests.
    void init() { KSDevice::setKind(KSDevice::Kind::Phone); }

    void layout_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("titleSpace");
        QTest::addColumn<double>("messageSpace");
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<double>("height");
        QTest::addColumn<QList<QRectF>>("controls");
        QTest::addColumn<QList<QRectF>>("lines");

        // Worked rows: with no title the field starts at 17, which is 3 + 4 + 10, and the height
        // is 17 + 33 + 5 = 55. With a title, controls start at 30, the bottom of the title label
        // at 10 + 20. A title space of 6 moves the field to 36.
        QTest::newRow("no texts: fields start below both spaces")
            << QString() << 3.0 << 4.0 << 1 << 0 << 55.0 << QList<QRectF> { { 20, 17, 210, 33 } }
            << QList<QRectF> {};
        // Two fields: 30 + 33 ends at 63, a 0.5 line follows, the second field runs 63.5 to 96.5,
        // and 5 below it gives 101.5.
        QTest::newRow("two fields with a line between")
            << "T" << 0.0 << 0.0 << 2 << 0 << 101.5
            << QList<QRectF> { { 20, 30, 210, 33 }, { 20, 63.5, 210, 33 } }
            << QList<QRectF> { { 20, 63, 210, 0.5 } };
        // Buttons sit under a full-width 0.5 line at 30, so they start at 30.5 and are 50 high;
        // two share the 250 width at 125 each, split by a vertical line.
        QTest::newRow("two buttons side by side")
            << "T" << 0.0 << 0.0 << 0 << 2 << 80.5
            << QList<QRectF> { { 0, 30.5, 125, 50 }, { 125, 30.5, 125, 50 } }
            << QList<QRectF> { { 0, 30, 250, 0.5 }, { 125, 30.5, 0.5, 50 } };
        QTest::newRow("one button") << "T" << 0.0 << 0.0 << 0 << 1 << 80.5
                                    << QList<QRectF> { { 0, 30.5, 250, 50 } }
                                    << QList<QRectF> { { 0, 30, 250, 0.5 } };
        // Three or more buttons stack instead, each preceded by its own 0.5 line: 30.5, 81, 131.5,
        // ending at 181.5.
        QTest::newRow("three buttons stacked")
            << "T" << 0.0 << 0.0 << 0 << 3 << 181.5
            << QList<QRectF> { { 0, 30.5, 250, 50 }, { 0, 81, 250, 50 }, { 0, 131.5, 250, 50 } }
            << QList<QRectF> { { 0, 30, 250, 0.5 }, { 0, 80.5, 250, 0.5 }, { 0, 131, 250, 0.5 } };
        QTest::newRow("field then two buttons, title space")
            << "T" << 6.0 << 0.0 << 1 << 2 << 124.5
            << QList<QRectF> { { 20, 36, 210, 33 }, { 0, 74.5, 125, 50 }, { 125, 74.5, 125, 50 } }
            << QList<QRectF> { { 0, 74, 250, 0.5 }, { 125, 74.5, 0.5, 50 } };
    }
    void layout()
    {
        QFETCH(QString, title);
        QFETCH(double, titleSpace);
        QFETCH(double, messageSpace);
        QFETCH(int, fields);
        QFETCH(int, buttons);
        QFETCH(double, height);
        QFETCH(QList<QRectF>, controls);
        QFETCH(QList<QRectF>, lines);
        auto window = makeWindow();
        // The dialog is parented to the window when shown, so the window's destruction frees it
        // when the test ends.
        QPointer<CTCustomPopView> pop = new CTCustomPopView(title, QString());
        pop->titleSpace = titleSpace;
        pop->messageSpace = messageSpace;
        for (int i = 0; i < fields; ++i)
            pop->addCustomTextFieldForPlaceholder("p", 10, QString(), false);
        for (int i = 0; i < buttons; ++i)
            pop->addCustomButton(QString::number(i), Qt::black, [](QPushButton*) {});
        pop->showPopView();

        // Layout is computed in showPopView, so these values can be read at once, before the
        // animation ends.
        QCOMPARE(pop->contentHeight(), height);
        QCOMPARE(pop->textFieldsArray().size(), fields);
        QCOMPARE(pop->buttonsArray().size(), buttons);
        // Expected controls are listed fields first, then buttons, and compared in that order.
        QList<QWidget*> laidOut;
        for (auto* f : pop->textFieldsArray())
            laidOut.append(f);
        for (auto* b : pop->buttonsArray())
            laidOut.append(b);
        QCOMPARE(laidOut.size(), controls.size());
        for (int i = 0; i < controls.size(); ++i)
            QCOMPARE(laidOut.at(i)->geometry(), controls.at(i).toRect());
        QCOMPARE(pop->lineFrames(), lines);
        if (fields > 0)
            QCOMPARE(pop->fieldBoxView()->geometry().top(), controls.first().toRect().top());
        // The panel is the fixed panel width and the content height, centred on the window.
        QCOMPARE(pop->panelFrame().size(), QSizeF(CTCustomPopView::panelWidth, height));
        QCOMPARE(pop->panelFrame().center(), QRectF(window->rect()).center());
    }

    void centredOnEveryDevice_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void centredOnEveryDevice()
    {
        QFETCH(bool, tablet);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView("Title", "Message");
        pop->addCustomButton("OK", Qt::blue, [](QPushButton*) {});
        pop->showPopView();
        // The dialog attaches itself to the window and covers all of it, at the size of the
        // current device's screen.
        QCOMPARE(pop->parentWidget(), window.get());
        QCOMPARE(pop->geometry(), window->rect());
        QCOMPARE(pop->size(), KSDevice::screenSize());
        QCOMPARE(pop->panelFrame().center(), QRectF(window->rect()).center());
        QVERIFY(settled(pop));
        // The content view takes the panel frame only once the show animation has ended.
        QCOMPARE(pop->contentView()->geometry(), pop->panelFrame().toRect());
    }

    void textsAreShortenedOrCut()
    {
        auto window = makeWindow();
        const QString title = QString("A rather long title that will never fit on its one line");
        const QString message = QString("word ").repeated(400);
        QPointer<CTCustomPopView> pop = new CTCustomPopView(title, message);
        pop->messageSpace = 7;
        pop->showPopView();
        // An overlong title stays on its one line in a 200 wide label and is elided with a
        // trailing ellipsis.
        QCOMPARE(pop->titleLabel()->geometry(), QRect(25, 10, 200, 20));
        QVERIFY(pop->titleLabel()->text() != title);
        QVERIFY(pop->titleLabel()->text().endsWith(QChar(0x2026)));
        // A long message is cut at 250 high, and the content height is its bottom at 30 + 250 plus
        // the message space of 7.
        QCOMPARE(pop->messageLabel()->geometry(), QRect(15, 30, 220, 250));
        QCOMPARE(pop->contentHeight(), 30.0 + 250 + 7);
    }

    void showsOverBlurredPhotograph()
    {
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView("Title", QString());
        pop->addCustomButton("OK", Qt::blue, [](QPushButton*) {});
        pop->showPopView();
        // Showing starts fully transparent and scaled up to 1.2, then settles to alpha 1 and scale
        // 1.
        QCOMPARE(pop->dialogAlpha(), 0.0);
        QCOMPARE(pop->panelScale(), 1.2);
        const QList<QWidget*> photos = ScreenBlurry::blurryImageViews();
        QCOMPARE(photos.size(), 1);
        // The photograph must come earlier among the window's children than the dialog, so it lies
        // beneath it.
        QVERIFY(window->children().indexOf(photos.first()) < window->children().indexOf(pop.data()));
        // The photograph is of the screen, blurred across the red and blue edge.
        const QImage photo = static_cast<QLabel*>(photos.first())->pixmap().toImage();
        const int mid = photo.width() / 2;
        const QRgb edge = photo.pixel(mid, photo.height() / 2);
        // At the middle column both colours are above 60, so the edge has been mixed; ten pixels
        // in from either side the pure colours remain above 200.
        QVERIFY(qRed(edge) > 60 && qBlue(edge) > 60);
        QVERIFY(qRed(photo.pixel(10, photo.height() / 2)) > 200);
        QVERIFY(qBlue(photo.pixel(photo.width() - 10, photo.height() / 2)) > 200);
        QVERIFY(settled(pop));
        QCOMPARE(pop->dialogAlpha(), 1.0);
        QCOMPARE(pop->panelScale(), 1.0);
        QVERIFY(pop->contentView()->isVisible());
    }

    void buttonRunsItsBlockAndClosesOnce_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("tapped");
        QTest::newRow("second of two") << 2 << 1;
        QTest::newRow("first of one") << 1 << 0;
        QTest::newRow("third of three") << 3 << 2;
    }
    void buttonRunsItsBlockAndClosesOnce()
    {
        QFETCH(int, buttons);
        QFETCH(int, tapped);
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView("Header", QString());
        pop->addCustomTextFieldForPlaceholder("name", 20, "Referer", false);
        QList<int> calls;
        QString read;
        for (int i = 0; i < buttons; ++i)
            pop->addCustomButton(QString::number(i), Qt::black, [&, i](QPushButton* b) {
                calls.append(i);
                QCOMPARE(b, pop->buttonsArray().at(i));
                // The field still holds its initial text when the block runs, so the block runs
                // before the fields are torn down.
                read = pop->textFieldsArray().first()->text();
            });
        pop->showPopView();
        QVERIFY(settled(pop));
        QPushButton* button = pop->buttonsArray().at(tapped);
        QTest::mouseClick(button, Qt::LeftButton);
        // The tap while closing must not run the block again, which the single entry in calls
        // confirms.
        QTest::mouseClick(button, Qt::LeftButton); // a second tap while closing
        QCOMPARE(calls, QList<int> { tapped });
        QCOMPARE(read, QString("Referer"));
        QVERIFY(pop->isClosing());
        // The photograph is removed as soon as closing begins, before the dialog itself is
        // deleted.
        QVERIFY(ScreenBlurry::blurryImageViews().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return pop.isNull(); }, 3000));
        // No label stays as a direct child of the window after the dialog is gone.
        QTRY_COMPARE(window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
        QCOMPARE(calls.size(), 1);
    }

    void tapOutsidePanel_data()
    {
        QTest::addColumn<bool>("clickBackgroundHide");
        QTest::addColumn<bool>("insidePanel");
        QTest::addColumn<bool>("closes");
        QTest::newRow("outside, allowed") << true << false << true;
        QTest::newRow("outside, not allowed") << false << false << false;
        QTest::newRow("inside the panel") << true << true << false;
    }
    void tapOutsidePanel()
    {
        QFETCH(bool, clickBackgroundHide);
        QFETCH(bool, insidePanel);
        QFETCH(bool, closes);
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView(QString(), "Only words");
        pop->clickBackgroundHide = clickBackgroundHide;
        pop->addCustomTextFieldForPlaceholder("value", 20, QString(), false);
        pop->showPopView();
        QVERIFY(settled(pop));
        CTCustomTextfield* field = pop->textFieldsArray().first();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Inside the panel: on the message, which is no control.
        const QPoint at
            = insidePanel ? pop->panelFrame().toRect().topLeft() + QPoint(125, 15) : QPoint(20, 800);
        QTest::mouseClick(pop, Qt::LeftButton, {}, at);
        // A tap anywhere outside takes focus from the field even when it does not close the
        // dialog; a tap on the panel keeps it.
        QCOMPARE(field->hasFocus(), insidePanel);
        QCOMPARE(pop->isClosing(), closes);
        if (closes)
            QVERIFY(QTest::qWaitFor([&] { return pop.isNull(); }, 3000));
        else
            QCOMPARE(ScreenBlurry::blurryImageViews().size(), 1);
    }

    void fieldStopsAtItsLength()
    {
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView("T", QString());
        // The name field starts with "a" and allows 3 characters; the second field is a password
        // field of 2.
        pop->addCustomTextFieldForPlaceholder("name", 3, "a", false);
        pop->addCustomTextFieldForPlaceholder("secret", 2, QString(), true);
        pop->showPopView();
        QVERIFY(settled(pop));
        CTCustomTextfield* name = pop->textFieldsArray().at(0);
        CTCustomTextfield* secret = pop->textFieldsArray().at(1);
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
        // Only two of the five typed characters fit after the initial "a".
        QTest::keyClicks(name, "bcdef");
        QCOMPARE(name->text(), QString("abc"));
        // At its length a field takes no edit at all, deletions included.
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(name->text(), QString("abc"));
        QTest::keyClicks(secret, "xyz");
        QCOMPARE(secret->text(), QString("xy"));
        // The clear button still empties it, and typing works again.
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        // The clear button is found as the field's QToolButton child.
        auto* clear = name->findChild<QToolButton*>();
        QVERIFY(clear);
        clear->click();
        QCOMPARE(name->text(), QString());
        QTest::keyClicks(name, "zz");
        QCOMPARE(name->text(), QString("zz"));
        // Return takes focus away from the field.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!name->hasFocus());
    }

    void keyboardLiftsPanel_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<double>("keyboard");
        QTest::addColumn<double>("beginHeight");
        QTest::addColumn<double>("lift");
        // Field and two buttons: 98.5 high, bottom at 471.25 on 844; one row of 50 may be covered.
        QTest::newRow("two buttons, low keyboard") << 2 << 400.0 << 400.0 << 0.0;
        QTest::newRow("two buttons, high keyboard") << 2 << 450.0 << 450.0 << 32.25;
        QTest::newRow("no begin frame") << 2 << 450.0 << 0.0 << 0.0;
        // Field and three buttons: 199.5 high, bottom at 521.75; three rows may be covered.
        QTest::newRow("three buttons") << 3 << 550.0 << 550.0 << 82.75;
    }
    void keyboardLiftsPanel()
    {
        QFETCH(int, buttons);
        QFETCH(double, keyboard);
        QFETCH(double, beginHeight);
        QFETCH(double, lift);
        auto window = makeWindow();
        QPointer<CTCustomPopView> pop = new CTCustomPopView(QString(), QString());
        pop->addCustomTextFieldForPlaceholder("value", 20, QString(), false);
        for (int i = 0; i < buttons; ++i)
            pop->addCustomButton(QString::number(i), Qt::black, [](QPushButton*) {});
        pop->showPopView();
        QVERIFY(settled(pop));
        const QRectF centred = pop->panelFrame();
        pop->keyboardWillShow(0, keyboard, beginHeight);
        QCOMPARE(pop->panelFrame(), centred.translated(0, -lift));
        // The content view moves with the lifted panel frame, not only the frame value.
        QCOMPARE(pop->contentView()->pos(), pop->panelFrame().topLeft().toPoint());
        pop->keyboardWillHide(0);
        // Hiding the keyboard returns the panel exactly to its centred frame.
        QCOMPARE(pop->panelFrame(), centred);
    }

    void secondDialogStacksPhotographs()
    {
        auto window = makeWindow();
        QPointer<CTCustomPopView> first = new CTCustomPopView("One", QString());
        first->addCustomButton("OK", Qt::black, [](QPushButton*) {});
        first->showPopView();
        QPointer<CTCustomPopView> second = new CTCustomPopView("Two", QString());
        second->addCustomButton("OK", Qt::black, [](QPushButton*) {});
        second->showPopView();
        // Each shown dialog adds its own photograph to the list.
        QCOMPARE(ScreenBlurry::blurryImageViews().size(), 2);
        QVERIFY(settled(first) && settled(second));
        QTest::mouseClick(second->buttonsArray().first(), Qt::LeftButton);
        // Closing the second dialog empties the photograph list even though the first is still
        // open.
        QVERIFY(ScreenBlurry::blurryImageViews().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return second.isNull(); }, 3000));
        QVERIFY(first);
        // The first dialog is unaffected and closes on its own through dismissPopView.
        QVERIFY(!first->isClosing());
        first->dismissPopView();
        QVERIFY(QTest::qWaitFor([&] { return first.isNull(); }, 3000));
    }

    void buttonNeedsBlock()
    {
        auto window = makeWindow();
        // The dialog is never shown, so a unique_ptr owns and frees it.
        auto pop = std::make_unique<CTCustomPopView>("T", QString());
        QTest::ignoreMessage(QtWarningMsg, "CTCustomPopView: a button needs a block");
        // An empty callable is refused with the warning, returns false and adds no control.
        QVERIFY(!pop->addCustomButton("OK", Qt::black, {}));
        QVERIFY(pop->controlsArray().isEmpty());
    }
};

// QTEST_MAIN is needed here, unlike the other suites, because the tests create widgets.
QTEST_MAIN(tst_popup)
#include "tst_popup.moc"

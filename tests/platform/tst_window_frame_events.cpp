/*
 * A Qt test that shows a KSWindow inside its desktop frame and sends every click and key to the
 * frame's native window rather than to the widgets. initTestCase builds one shared window holding
 * a root controller and a long-lived survivor button. Each data row then adds a throwaway screen
 * with a button or line edit whose own signal deletes it, deletes its screen or hides it. The test
 * then clicks the survivor and sends a key, so input must still reach what remains.
 */
#include "ui/KSViewController.h"
#include "ui/KSWindow.h"
#include "ui/KSWindowFrame.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Controls shown in the desktop frame that take themselves or their screen away, or hide, from
// their own press, click or key: the frame lives on, and the next tap and key reach what is there.
class tst_window_frame_events : public QObject {
    Q_OBJECT

    std::unique_ptr<KSWindow> m_window;
    QPointer<KSViewController> m_root;
    QPushButton* m_survivor = nullptr;
    int m_survivorClicks = 0;

    // Events are sent to this native window, not to the widgets, so each one travels through the
    // frame's own delivery.
    QWindow* handle() const { return KSWindowFrame::nativeWindowOf(m_window.get()); }
    QPoint onScreen(QWidget* widget) const
    {
        // The widget's centre, for example (99,19) for a 200x40 rect, is mapped into window
        // coordinates and then into the native window's coordinates.
        const QPoint centre = widget->mapTo(m_window.get(), widget->rect().center());
        return KSWindowFrame::mapToNativeWindow(m_window.get(), centre).toPoint();
    }

private slots:
    void initTestCase()
    {
        // The frame flag is switched on before the window is constructed, and cleanupTestCase
        // clears it only after the window is destroyed.
        KSWindow::setShownInFrame(true);
        m_window = std::make_unique<KSWindow>();
        m_root = new KSViewController;
        m_window->setRootViewController(m_root);
        m_survivor = new QPushButton(QStringLiteral("still here"), m_root);
        m_survivor->setGeometry(20, 600, 200, 40);
        connect(m_survivor, &QPushButton::clicked, this, [this] { ++m_survivorClicks; });
        m_window->makeKeyAndVisible();
        QVERIFY(m_window->frame());
        // Clicks sent before the frame is exposed could be lost, so every row starts only after
        // this wait.
        QVERIFY(QTest::qWaitForWindowExposed(m_window->frame()));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        KSWindow::setShownInFrame(false);
    }

    void selfRemovingControls_data()
    {
        QTest::addColumn<QString>("control"); // "button" or "field" (a key: Return)
        QTest::addColumn<QString>("signal"); // what the control does it on
        QTest::addColumn<QString>("removes"); // "itself", "its screen" or "hides itself"
        QTest::newRow("a button deleting itself when clicked") << "button"
                                                               << "clicked"
                                                               << "itself";
        QTest::newRow("a button deleting itself when pressed") << "button"
                                                               << "pressed"
                                                               << "itself";
        QTest::newRow("a button deleting its screen when clicked") << "button"
                                                                   << "clicked"
                                                                   << "its screen";
        QTest::newRow("a button deleting its screen when pressed") << "button"
                                                                   << "pressed"
                                                                   << "its screen";
        QTest::newRow("a button hiding itself when pressed") << "button"
                                                             << "pressed"
                                                             << "hides itself";
        QTest::newRow("a field deleting itself at Return") << "field"
                                                           << "returnPressed"
                                                           << "itself";
        QTest::newRow("a field deleting its screen at Return") << "field"
                                                               << "returnPressed"
                                                               << "its screen";
    }

    void selfRemovingControls()
    {
        QFETCH(QString, control);
        QFETCH(QString, signal);
        QFETCH(QString, removes);
        // The screen is parented to the root, and QPointer reads null once the screen or the
        // target is deleted.
        QPointer<QWidget> screen = new QWidget(m_root);
        screen->setGeometry(0, 100, m_window->width(), 300);
        screen->show();
        QPointer<QWidget> target;
        // The lambda captures target and screen by reference and runs inside the control's own
        // signal emission, so the control is removed while it is still handling that event.
        const auto remove = [&] {
            if (removes == QStringLiteral("hides itself"))
                target->hide();
            else if (removes == QStringLiteral("itself"))
                delete target.data();
            else
                delete screen.data();
        };
        if (control == QStringLiteral("button")) {
            auto* button = new QPushButton(QStringLiteral("go"), screen);
            target = button;
            if (signal == QStringLiteral("pressed"))
                connect(button, &QPushButton::pressed, this, remove);
            else
                connect(button, &QPushButton::clicked, this, remove);
        } else {
            auto* field = new QLineEdit(screen);
            target = field;
            connect(field, &QLineEdit::returnPressed, this, remove);
        }
        target->setGeometry(20, 20, 200, 40);
        target->show();

        QTest::mouseClick(handle(), Qt::LeftButton, {}, onScreen(target));
        if (control == QStringLiteral("field")) {
            // The `!target ||` part lets the wait pass even if the field is already gone.
            QTRY_VERIFY(!target || target->hasFocus());
            QTest::keyClick(handle(), Qt::Key_Return);
        }
        // Deleting the screen also deletes its child, so in the "its screen" rows target becomes
        // null as well.
        QTRY_VERIFY(!target || !target->isVisible());

        // The frame goes on handing taps and keys to what is there.
        const int before = m_survivorClicks;
        QTest::mouseClick(handle(), Qt::LeftButton, {}, onScreen(m_survivor));
        // QTRY_COMPARE keeps polling until the survivor's clicked lambda has counted exactly one
        // more click.
        QTRY_COMPARE(m_survivorClicks, before + 1);
        // The key has no assertion. It only has to be delivered without failure after the focused
        // control is gone.
        QTest::keyClick(handle(), Qt::Key_A);
        // In the "its screen" rows the screen is already null, and deleting a null pointer does
        // nothing.
        delete screen.data();
    }
};

QTEST_MAIN(tst_window_frame_events)
#include "tst_window_frame_events.moc"

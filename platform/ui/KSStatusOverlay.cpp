/*
 * Keeps one overlay for the whole process. A shared OverlayState holds the kind and text that
 * callers query, a lazily created OverlayView paints them, and a single-shot timer calls dismiss.
 * Every show and dismiss goes through onMain, so state and widgets change only on the main thread,
 * while the query functions read the state directly. show records the kind and text and restarts
 * the timer unless the kind is Status; the view then finds a window, sizes itself to the text and
 * centres there. dismiss stops the timer, resets the kind and hides the view, but keeps the text.
 */
#include "KSStatusOverlay.h"

#include "KSWindow.h"
#include "app/KSDispatch.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class OverlayView : public QWidget {
public:
    OverlayView()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty("ksOverlay", true);
        m_spin.setInterval(80);
        // Each 80 ms tick turns the spinner 30 degrees, a full turn every 12 ticks.
        QObject::connect(&m_spin, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    KSStatusOverlay::Kind kind = KSStatusOverlay::Kind::None;
    QString text;

    void present()
    {
        QWidget* host = KSWindow::keyWindow();
        if (!host)
            host = QApplication::activeWindow();
        // The view is reparented only when the host changes, so repeated shows reuse it in place;
        // a null host detaches it.
        if (host != parentWidget())
            setParent(host);
        if (!host)
            return; // no window: state only
        const QFont font = labelFont();
        const QFontMetrics metrics(font);
        // Width is capped at 260 and leaves at least 20 px on each side of the host.
        const int maxWidth = qMin(260, host->width() - 40);
        const QRect textBox = metrics.boundingRect(QRect(0, 0, maxWidth - 32, 10000), Qt::TextWordWrap, text);
        const int w = qMax(100, textBox.width() + 32);
        // Height adds a 28 px top margin, the 36 px icon, the text plus a 12 px gap when there is
        // text, and a 16 px bottom. One 18 px line gives 28 + 36 + 30 + 16 = 110.
        const int h = 28 + 36 + (text.isEmpty() ? 0 : textBox.height() + 12) + 16;
        setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
        // Only the Status kind spins; the other kinds stop a spinner left running from before.
        if (kind == KSStatusOverlay::Kind::Status)
            m_spin.start();
        else
            m_spin.stop();
        show();
        // Raised so the overlay lies above its sibling widgets.
        raise();
        update();
    }

    void conceal()
    {
        m_spin.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 200));
        painter.drawRoundedRect(rect(), 14, 14);

        const QRectF icon(width() / 2.0 - 18, 24, 36, 36);
        QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (kind) {
        case KSStatusOverlay::Kind::Status:
            // Qt arc angles are in sixteenths of a degree. The start angle is -m_angle, so the
            // 270-degree arc turns clockwise as m_angle grows.
            painter.drawArc(icon, -m_angle * 16, 270 * 16);
            break;
        case KSStatusOverlay::Kind::Success:
            painter.drawPolyline(QPolygonF({ icon.topLeft() + QPointF(4, 19),
                icon.topLeft() + QPointF(14, 29), icon.topLeft() + QPointF(33, 8) }));
            break;
        case KSStatusOverlay::Kind::Error:
            painter.drawLine(icon.topLeft() + QPointF(6, 6), icon.bottomRight() - QPointF(6, 6));
            painter.drawLine(icon.topRight() + QPointF(-6, 6), icon.bottomLeft() + QPointF(6, -6));
            break;
        case KSStatusOverlay::Kind::Info:
            painter.drawEllipse(icon.adjusted(2, 2, -2, -2));
            painter.drawLine(
                QPointF(icon.center().x(), icon.top() + 15), QPointF(icon.center().x(), icon.bottom() - 8));
            painter.drawPoint(QPointF(icon.center().x(), icon.top() + 10));
            break;
        case KSStatusOverlay::Kind::None:
            break;
        }
        painter.setFont(labelFont());
        painter.setPen(Qt::white);
        // Text starts at y 72, below the icon that ends at 60, matching the height that present
        // reserves.
        painter.drawText(QRect(16, 72, width() - 32, height() - 80),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }

private:
    static QFont labelFont()
    {
        QFont font;
        font.setPixelSize(15);
        return font;
    }

    QTimer m_spin;
    int m_angle = 0;
};

struct OverlayState {
    // QPointer turns null if the view is destroyed, for example with the window it was parented
    // to; view() then builds a new one.
    QPointer<OverlayView> view;
    QTimer* dismissTimer = nullptr;
    KSStatusOverlay::Kind kind = KSStatusOverlay::Kind::None;
    QString text;
};

OverlayState& state()
{
    static OverlayState s;
    return s;
}

void onMain(std::function<void()> work)
{
    // On the main thread the work runs at once, so the state is updated before the call returns;
    // elsewhere it is queued.
    if (KSDispatch::isMainThread())
        work();
    else
        KSDispatch::mainAsync(std::move(work));
}

OverlayView* view()
{
    OverlayState& s = state();
    if (!s.view)
        s.view = new OverlayView;
    return s.view;
}

QTimer* dismissTimer()
{
    OverlayState& s = state();
    if (!s.dismissTimer) {
        // Parented to the application object, so the timer lives as long as the app.
        s.dismissTimer = new QTimer(qApp);
        s.dismissTimer->setSingleShot(true);
        // The timeout goes through the public dismiss, so it takes the same main-thread path as
        // callers.
        QObject::connect(s.dismissTimer, &QTimer::timeout, [] { KSStatusOverlay::dismiss(); });
    }
    return s.dismissTimer;
}

void show(KSStatusOverlay::Kind kind, const QString& text)
{
    onMain([kind, text] {
        OverlayState& s = state();
        s.kind = kind;
        s.text = text;
        // A new text cancels the pending dismissal of the previous one.
        dismissTimer()->stop();
        // A Status gets no timer and stays until dismissed; the other kinds get
        // autoDismissSeconds, 5000 ms.
        if (kind != KSStatusOverlay::Kind::Status)
            dismissTimer()->start(int(KSStatusOverlay::autoDismissSeconds * 1000));
        OverlayView* v = view();
        v->kind = kind;
        v->text = text;
        v->present();
    });
}

}

void KSStatusOverlay::showStatus(const QString& text)
{
    show(Kind::Status, text);
}
void KSStatusOverlay::showSuccess(const QString& text)
{
    show(Kind::Success, text);
}
void KSStatusOverlay::showError(const QString& text)
{
    show(Kind::Error, text);
}
void KSStatusOverlay::showInfo(const QString& text)
{
    show(Kind::Info, text);
}

void KSStatusOverlay::dismiss()
{
    onMain([] {
        OverlayState& s = state();
        if (s.dismissTimer)
            s.dismissTimer->stop();
        s.kind = Kind::None;
        if (s.view)
            s.view->conceal();
    });
}

void KSStatusOverlay::dismissWithDelay(double seconds)
{
    onMain([seconds] {
        // Nothing is shown, so no timer is started.
        if (state().kind == Kind::None)
            return;
        // Negative delays become 0, and the new delay replaces any running countdown, including a
        // text's own.
        dismissTimer()->start(qMax(0, int(seconds * 1000)));
    });
}

bool KSStatusOverlay::dismissScheduled()
{
    // Reads the timer directly, creating it on the first call.
    return dismissTimer()->isActive();
}

QString KSStatusOverlay::currentText()
{
    // Read directly, not through onMain, so off the main thread a queued show may not have landed
    // yet.
    return state().text;
}
bool KSStatusOverlay::isVisible()
{
    return state().kind != Kind::None;
}
KSStatusOverlay::Kind KSStatusOverlay::kind()
{
    return state().kind;
}

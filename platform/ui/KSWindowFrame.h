#pragma once

#include <QGraphicsView>
#include <QPointer>

class KSWindow;
class QGraphicsProxyWidget;
class QWindow;

// The desktop window around the device's screen. The screen keeps its size in points and is
// drawn scaled to the frame, keeping its proportions: it fits a screen smaller than the device
// and grows or shrinks as the user resizes the frame. The scaling is the view's own because
// Qt 6.4 paints child widgets out of place below a device pixel ratio of 1 (QT_SCALE_FACTOR).
class KSWindowFrame : public QGraphicsView {
    Q_OBJECT
public:
    explicit KSWindowFrame(KSWindow* device);
    ~KSWindowFrame() override;

    KSWindow* device() const;
    // Points of the device per pixel of the frame.
    qreal scale() const { return m_scale; }

    // Shows the frame; the first time at the size that fits the screen.
    void present();
    // Sizes the frame to fit its screen's available area (its own border included), at most at
    // the device's size, and places it inside that area.
    void fitToScreen();
    // Hands the device back as a window of its own (before the device goes).
    void releaseDevice();
    // The device changed its size (it turned between portrait and landscape).
    void deviceResized();

    // The scale at which a device of this size fills an area, keeping its proportions.
    static qreal scaleToFit(const QSizeF& device, const QSizeF& area);
    // The native window that shows a widget: its window's own, or its frame's.
    static QWindow* nativeWindowOf(QWidget* widget);
    // A point in the coordinates of widget's window, in those of nativeWindowOf(widget).
    static QPointF mapToNativeWindow(QWidget* widget, const QPointF& pos);
    // The other way: a point of nativeWindowOf(widget), in the coordinates of widget's window.
    static QPointF mapFromNativeWindow(QWidget* widget, const QPointF& pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyScale();
    // A turned device's frame moves back inside the screen's available area.
    void keepOnScreen();
    QSize frameMargins() const;

    QPointer<KSWindow> m_device;
    QPointer<QGraphicsProxyWidget> m_proxy;
    qreal m_scale = 1;
    bool m_presented = false;
    // The border the window manager draws, as last fitted.
    QSize m_fittedMargins;
    bool m_fitting = false;
};

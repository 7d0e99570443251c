/*
 * Draws twelve strokes in a ring, and an endless one-second animation advances which stroke is
 * darkest. Each value the animation produces sets the current step and repaints. `paintEvent`
 * fades each stroke by how many steps it lies behind the current one. When the wheel is stopped,
 * every stroke is drawn at one even alpha, and the widget is hidden or shown according to
 * `m_hidesWhenStopped`.
 */
#include "KSActivityIndicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
const int kStrokes = 12;
}

KSActivityIndicator::KSActivityIndicator(QWidget* parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
{
    resize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Integer start and end values make the animation produce whole steps 0 to 12, that is, one
    // step per twelfth of a second.
    m_spin->setStartValue(0);
    m_spin->setEndValue(kStrokes);
    m_spin->setDuration(1000);
    // -1 loops forever; only `stopAnimating` ends the animation.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The end value 12 would name no stroke, so it wraps to 0.
        m_step = v.toInt() % kStrokes;
        update();
    });
    // Starts hidden, matching the default of `m_hidesWhenStopped`.
    hide();
}

void KSActivityIndicator::startAnimating()
{
    show();
    // A second start while running would restart from step 0; the check leaves the animation
    // running where it is.
    if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
}

void KSActivityIndicator::stopAnimating()
{
    m_spin->stop();
    setVisible(!m_hidesWhenStopped);
    update();
}

bool KSActivityIndicator::isAnimating() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

void KSActivityIndicator::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While running, the wheel stays visible; the new setting applies at the next stop.
    if (!isAnimating())
        setVisible(!hides);
}

void KSActivityIndicator::setColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

void KSActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // For the default 20 by 20 size, r is 10, so each stroke runs from 4.5 to 9 from the centre
    // and is 2 wide.
    const qreal r = qMin(width(), height()) / 2.0;
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kStrokes; ++i) {
        QColor c = m_colour;
        // The stroke at the current step is darkest; the others fade behind it.
        const int age = (m_step - i + kStrokes) % kStrokes;
        c.setAlphaF(isAnimating() ? 1.0 - age * 0.07 : 0.6);
        p.setPen(QPen(c, r * 0.2, Qt::SolidLine, Qt::RoundCap));
        // The first stroke points straight up; each rotation of 30 degrees turns the next stroke
        // clockwise around the ring.
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.rotate(360.0 / kStrokes);
    }
}

/*
 * Tests KSBlur's image helpers. boxSize turns a radius and a scale into a box width, and boxBlur
 * spreads light and extends edge pixels instead of darkening the borders. saturated moves colours
 * towards grey or away from it, and effect combines blur, tint, saturation, an optional mask and
 * an output scale. Every test builds a premultiplied ARGB image with filled and then checks chosen
 * pixels.
 */
#include "ui/KSBlur.h"

#include <QPainter>
#include <QTest>

class tst_blur : public QObject {
    Q_OBJECT
private:
    // The format is premultiplied ARGB32, which matches what the tests paint with QPainter.
    static QImage filled(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }

private slots:
    void boxSize_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("box");
        // Each expected box is odd: radius 5 gives 9 at scale 1 and 19 at scale 2, so the radius
        // is measured in device pixels.
        QTest::newRow("no radius is one pixel") << 0.0 << 1.0 << 1;
        QTest::newRow("even size goes up") << 1.0 << 1.0 << 3;
        QTest::newRow("backdrop radius") << 5.0 << 1.0 << 9;
        QTest::newRow("scale counts") << 5.0 << 2.0 << 19;
    }
    void boxSize()
    {
        QFETCH(double, radius);
        QFETCH(double, scale);
        QFETCH(int, box);
        QCOMPARE(KSBlur::boxSize(radius, scale), box);
    }

    void edgesAreExtended()
    {
        // A plain picture stays plain up to its borders: nothing dark bleeds in from outside.
        const QImage out = KSBlur::boxBlur(filled({ 12, 7 }, QColor(200, 100, 50)), 9);
        // These points are two corners, the centre and the top-right corner, so every edge is
        // covered.
        for (QPoint p : { QPoint(0, 0), QPoint(11, 6), QPoint(6, 3), QPoint(11, 0) })
            QCOMPARE(out.pixel(p), qRgb(200, 100, 50));
    }

    void lightSpreadsEvenly()
    {
        QImage image = filled({ 31, 31 }, Qt::black);
        image.setPixel(15, 15, qRgb(255, 255, 255));
        const QImage out = KSBlur::boxBlur(image, 3);
        // The one white pixel is spread out, so the centre drops below 255 but stays brighter than
        // its neighbours.
        QVERIFY(qRed(out.pixel(15, 15)) < 255);
        QVERIFY(qRed(out.pixel(15, 15)) > qRed(out.pixel(15, 18)));
        // Pixels at equal distances left and right, up and down, and along the diagonal must
        // match, which shows the spread is symmetric.
        QCOMPARE(out.pixel(12, 15), out.pixel(18, 15));
        QCOMPARE(out.pixel(15, 12), out.pixel(15, 18));
        QCOMPARE(out.pixel(12, 12), out.pixel(18, 18));
        // Three passes of 3 reach 3 pixels out, not 4.
        QVERIFY(qRed(out.pixel(15, 18)) > 0);
        // A box of 3 reaches one pixel each pass, so after three passes (15, 18) has light and
        // (15, 19) does not.
        QCOMPARE(qRed(out.pixel(15, 19)), 0);
    }

    void saturation_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QRgb>("in");
        QTest::addColumn<QRgb>("out");
        QTest::newRow("unchanged") << 1.0 << qRgb(255, 0, 0) << qRgb(255, 0, 0);
        // With factor 0 every channel becomes one grey value; green gives 182 and red gives 54, so
        // green weighs far more.
        QTest::newRow("red to grey") << 0.0 << qRgb(255, 0, 0) << qRgb(54, 54, 54);
        QTest::newRow("green to grey") << 0.0 << qRgb(0, 255, 0) << qRgb(182, 182, 182);
        QTest::newRow("grey stays") << 2.0 << qRgb(90, 90, 90) << qRgb(90, 90, 90);
        // Factor 2 pushes red past the range, and the result is clamped back to 255 and 0.
        QTest::newRow("more saturation clamps") << 2.0 << qRgb(255, 0, 0) << qRgb(255, 0, 0);
    }
    void saturation()
    {
        QFETCH(double, factor);
        QFETCH(QRgb, in);
        QFETCH(QRgb, out);
        const QImage result = KSBlur::saturated(filled({ 2, 2 }, QColor(in)), factor);
        QCOMPARE(QColor(result.pixel(1, 1)), QColor(out));
    }

    void effectTintsAndKeepsPoints()
    {
        QImage image = filled({ 20, 10 }, Qt::black);
        image.setDevicePixelRatio(2.0); // 10 x 5 points
        // The input is 10x5 points at ratio 2, and the output at scale 3 keeps those points as
        // 30x15 pixels. White at alpha 26 drawn over black gives red 26 with full alpha.
        const QImage out = KSBlur::effect(image, 5, QColor(255, 255, 255, 26), 1.0, QImage(), 3.0);
        QCOMPARE(out.size(), QSize(30, 15));
        QCOMPARE(out.devicePixelRatio(), 3.0);
        QCOMPARE(out.deviceIndependentSize(), QSizeF(10, 5));
        QCOMPARE(qRed(out.pixel(15, 7)), 26);
        QCOMPARE(qAlpha(out.pixel(15, 7)), 255);
    }

    void maskLimitsTheBlur()
    {
        QImage image = filled({ 40, 10 }, Qt::black);
        {
            QPainter p(&image);
            p.fillRect(QRect(20, 0, 20, 10), Qt::white);
        }
        // The mask is opaque on the left half and transparent on the right, so only x 0 to 19
        // takes the blurred result.
        QImage mask(40, 10, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.fillRect(QRect(0, 0, 20, 10), Qt::black); // only the left half blurs
        }
        const QImage blurredAll = KSBlur::effect(image, 3, QColor(), 1.0, QImage(), 1.0);
        const QImage masked = KSBlur::effect(image, 3, QColor(), 1.0, mask, 1.0);
        // Without a mask, light crosses the black-white edge at x 19/20 both ways. With the mask,
        // x 19 still gets light but x 20 keeps its original white.
        QVERIFY(qRed(blurredAll.pixel(19, 5)) > 0);
        QVERIFY(qRed(blurredAll.pixel(20, 5)) < 255);
        QVERIFY(qRed(masked.pixel(19, 5)) > 0);
        QCOMPARE(qRed(masked.pixel(20, 5)), 255);
    }

    void nothingToDoGivesTheImage()
    {
        QImage image = filled({ 8, 8 }, QColor(10, 20, 30));
        // Radius 0, no tint and a factor of almost exactly 1 must give the same picture back. Both
        // sides are converted to RGB32 so that only the colours are compared, not the format.
        const QImage out = KSBlur::effect(image, 0, QColor(), 1.0 + 1e-9, QImage(), 1.0);
        QCOMPARE(out.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
    }
};

// GUILESS is enough because only QImage and QPainter are used.
QTEST_GUILESS_MAIN(tst_blur)
#include "tst_blur.moc"

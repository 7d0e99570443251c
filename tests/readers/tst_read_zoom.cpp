/*
 * Data-driven Qt tests of VZReadZoom check three things: the scale range that fitted derives for
 * an image in a cell, the toggle of doubleClickScale, and where origin places the scaled image;
 * each case compares exact values from fixed sizes.
 */
#include "readers/comic/VZReadZoom.h"

#include <QTest>

class tst_read_zoom : public QObject {
    Q_OBJECT

private slots:
    void fitted_data()
    {
        QTest::addColumn<QSizeF>("cell");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        // The minimum is the smaller fit ratio: 375/1000 = 0.375 beats 667/1500 ≈ 0.445.
        QTest::newRow("phone page") << QSizeF(375, 667) << QSizeF(1000, 1500) << false << 0.375 << 3.0;
        QTest::newRow("tablet floor")
            << QSizeF(820, 1180) << QSizeF(1000, 1500) << true << 0.7866666666666666 << 4.0;
        // Here the image is smaller than the cell, so both bounds exceed 1: 667/100 = 6.67 and
        // 375/50 = 7.5.
        QTest::newRow("tiny image") << QSizeF(375, 667) << QSizeF(50, 100) << false << 6.67 << 7.5;
        // An empty image falls back to scale 1 for both bounds.
        QTest::newRow("no image") << QSizeF(375, 667) << QSizeF(0, 0) << false << 1.0 << 1.0;
    }
    void fitted()
    {
        QFETCH(QSizeF, cell);
        QFETCH(QSizeF, image);
        QFETCH(bool, tablet);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        const VZReadZoom zoom = VZReadZoom::fitted(cell, image, tablet);
        QCOMPARE(zoom.minimum, minimum);
        QCOMPARE(zoom.maximum, maximum);
        // A freshly fitted zoom starts at its minimum.
        QCOMPARE(zoom.current, minimum);
    }

    void doubleClick()
    {
        VZReadZoom zoom = VZReadZoom::fitted(QSizeF(375, 667), QSizeF(1000, 1500), false);
        QCOMPARE(zoom.doubleClickScale(), 1.6875);
        zoom.current = 1.6875;
        // At the zoomed scale, a double click returns to the fitted minimum of 0.375.
        QCOMPARE(zoom.doubleClickScale(), 0.375);
    }

    void origin_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("origin");
        // A 1000 x 1500 image in a 375 x 667 cell.
        QTest::newRow("narrower than the cell: centred at the floor")
            << 0.25 << QPointF() << QPointF() << QPointF(62, 146);
        // Anchor times scale lands on the point: 100 − 500 = −400 and 200 − 750 = −550.
        QTest::newRow("zoomed: clicked point stays")
            << 1.0 << QPointF(500, 750) << QPointF(100, 200) << QPointF(-400, -550);
        // The raw origin (300, 300) would leave a gap beside an image larger than the cell, so it
        // is held at (0, 0).
        QTest::newRow("zoomed at a corner: kept inside")
            << 1.0 << QPointF(0, 0) << QPointF(300, 300) << QPointF(0, 0);
    }
    void origin()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, anchor);
        QFETCH(QPointF, point);
        QFETCH(QPointF, origin);
        QCOMPARE(VZReadZoom::origin(QSizeF(375, 667), QSizeF(1000, 1500), scale, anchor, point), origin);
    }
};

QTEST_GUILESS_MAIN(tst_read_zoom)
#include "tst_read_zoom.moc"

#include "AppDriver.h"
#include "TestHome.h"
#include "ui/KSDevice.h"
#include "ui/KSTabBar.h"
#include "ui/KSTabBarController.h"
#include "ui/KSWindow.h"
#include "ui/KSWindowFrame.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

// The tablet (820×1180 points) on a desktop whose screen is 1280×1024: the window fits the
// screen's available area with the whole device drawn in it, tab bar included, and taps land on
// what the user sees; resizing the window scales the device with it, keeping its proportions.
namespace {

const QSize kDevice(820, 1180);

// Mean difference per channel of two pictures of the same size (0: the same).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                + qAbs(qBlue(p[col]) - qBlue(q[col]));
    }
    return double(sum) / (3.0 * x.width() * x.height());
}

}

class tst_walk_window : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

    KSWindowFrame* frame() const { return m_app->window() ? m_app->window()->frame() : nullptr; }

    // The tab bar where it is on the desktop.
    QRect tabBarOnScreen() const
    {
        auto* bar = m_app->tabs()->findChild<KSTabBar*>();
        if (!bar)
            return {};
        return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->mapToGlobal(QPoint(bar->width(), bar->height())))
            .adjusted(0, 0, -1, -1);
    }

    // The frame shows the whole device, scaled: its picture is the device's picture made smaller.
    bool drawsDevice() const
    {
        KSWindowFrame* f = frame();
        const QRect where = f->viewportTransform()
                                .mapRect(QRectF(QPointF(0, 0), QSizeF(kDevice)))
                                .toRect()
                                .intersected(f->rect());
        return AppDriver::waitFor([&] {
            QApplication::processEvents();
            const QImage onScreen = f->grab().toImage().copy(where);
            const QImage device
                = m_app->grab().scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return meanDifference(onScreen, device) < 16;
        });
    }

    // Taps tabs where the user sees them; each one's screen comes up.
    void tapEveryTab()
    {
        // (With no source installed "分类" asks for one first.)
        const QList<QPair<QString, int>> tabs = { { "设置", 3 }, { "收藏", 1 }, { "推荐", 0 } };
        for (const auto& [title, index] : tabs) {
            QVERIFY(m_app->tapTab(title));
            QTRY_COMPARE(m_app->tabs()->selectedIndex(), index);
            QVERIFY(AppDriver::isAppeared(m_app->tabs()->selectedViewController()));
        }
    }

private slots:
    void initTestCase()
    {
        KSDevice::setKind(KSDevice::Kind::Tablet);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }
    void cleanupTestCase() { m_app.reset(); }

    void fitsTheScreen()
    {
        KSWindowFrame* f = frame();
        QVERIFY(f && f->isVisible());
        const QRect available = f->screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 1024));
        // The device keeps its size in points; the window around it is smaller.
        QCOMPARE(m_app->window()->size(), kDevice);
        QTRY_VERIFY(available.contains(f->frameGeometry()));
        QVERIFY(f->scale() < 1);
        QVERIFY(f->height() > available.height() * 0.9);
        QVERIFY(qAbs(f->scale() - qreal(f->width()) / kDevice.width()) < 0.01);
        QVERIFY(available.contains(tabBarOnScreen()));
        QVERIFY(drawsDevice());
        tapEveryTab();
    }

    // The user resizes the window: the device fills it as far as its proportions allow.
    void resized_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider") << QSize(1000, 900);
        QTest::newRow("narrower") << QSize(400, 900);
        QTest::newRow("half the device") << QSize(410, 590);
    }
    void resized()
    {
        QFETCH(QSize, size);
        KSWindowFrame* f = frame();
        f->resize(size);
        QTRY_COMPARE(f->size(), size);
        const qreal scale
            = qMin(qreal(size.width()) / kDevice.width(), qreal(size.height()) / kDevice.height());
        QVERIFY(qAbs(f->scale() - scale) < 0.001);
        QCOMPARE(m_app->window()->size(), kDevice);
        const QRect inside(f->mapToGlobal(QPoint(0, 0)), f->size());
        QVERIFY(inside.contains(tabBarOnScreen()));
        QVERIFY(drawsDevice());
        tapEveryTab();
    }
};

// The desktop's screen is set before the application starts, as a real one would be.
int main(int argc, char* argv[])
{
    qputenv(
        "QT_QPA_PLATFORM", "offscreen:configfile=" KESTRELLE_FIXTURES_DIR "/screens/desktop-1280x1024.json");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_walk_window test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_walk_window.moc"

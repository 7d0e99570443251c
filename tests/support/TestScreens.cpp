/*
 * Helps UI tests show screens and take pictures of them. It grabs a widget, optionally saved as a
 * PNG, and shows a view controller under a navigation controller in a new window. It also checks
 * that every fully visible cover cell in a grid has finished loading.
 */
#include "TestScreens.h"

#include "browse/category/VZImgListCollectionCell.h"
#include "net/KSImageView.h"
#include "ui/KSCollectionView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

QImage grabScreen(QWidget* widget, const QString& name)
{
    // Lets pending layout and paint events run, so the grab shows the current state.
    QApplication::processEvents();
    QImage picture = widget->grab().toImage();
    const QByteArray dir = qgetenv("KESTRELLE_SCREENS_DIR");
    if (!dir.isEmpty() && !picture.isNull()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    }
    return picture;
}

ShownScreen showInWindow(KSViewController* root)
{
    ShownScreen s;
    s.window = std::make_unique<KSWindow>();
    s.nav = new KSNavigationController(root);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // Processes events briefly so the window is shown before the caller inspects it.
    QTest::qWait(20);
    return s;
}

bool shownCoversLoaded(KSCollectionView* grid)
{
    int shown = 0;
    for (KSCollectionViewCell* cell : grid->visibleCells()) {
        auto* title = qobject_cast<VZImgListCollectionCell*>(cell);
        // Cells of other types, and cells only partly inside the viewport, are not counted.
        if (!title || !grid->viewport()->rect().contains(cell->geometry()))
            continue;
        ++shown;
        if (title->coverImg->state() != KSImageView::State::Loaded)
            return false;
    }
    // A grid with no such cell gives false.
    return shown > 0;
}

#pragma once

#include <QImage>
#include <QString>

#include <memory>

class KSCollectionView;
class KSNavigationController;
class KSViewController;
class KSWindow;
class QWidget;

// Grabs a widget as a person would see it. When KESTRELLE_SCREENS_DIR is set (scripts/screens sets it
// to docs/screens), the picture is also saved there as <name>.png.
QImage grabScreen(QWidget* widget, const QString& name);

// A screen shown as the root of a navigation controller in its own window.
struct ShownScreen {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
};
ShownScreen showInWindow(KSViewController* root);

// Every title cell wholly on screen in the grid shows its cover (and at least one is shown).
bool shownCoversLoaded(KSCollectionView* grid);

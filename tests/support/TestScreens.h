#pragma once

#include <QImage>
#include <QString>

class QWidget;

// Grabs a widget as a person would see it. When KESTRELLE_SCREENS_DIR is set (scripts/screens sets it
// to docs/screens), the picture is also saved there as <name>.png.
QImage grabScreen(QWidget* widget, const QString& name);

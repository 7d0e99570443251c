#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label for text from sites: plain text (never rich), a pixel font size, a colour, no background.
QLabel* VZPlainLabel(QWidget* parent, int pixelSize, const QString& colour, bool bold = false);

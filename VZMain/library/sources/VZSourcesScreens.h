#pragma once

#include <QColor>
#include <QString>

#include <functional>

class KSTableView;
class KSViewController;
class QPushButton;
class QWidget;
class VZBaseViewController;

// What the source screens share: the grouped look of their lists and pushing
// with the tab bar hidden.
namespace VZSourcesScreens {

inline const QColor kGroupedGrey = QColor(242, 242, 242);

// A table filling its screen: grey background, rows of rowHeight, no section
// headers to speak of.
KSTableView* makeTable(QWidget* parent, qreal rowHeight);
// Lays the table over the whole view below nothing else.
void fill(QWidget* view, QWidget* child);

void push(KSViewController* from, KSViewController* screen);

// The look of a text button in a screen's own bar, with its title colour.
QString barButtonStyle(const QString& colour);

// A text button in the screen's own bar, kept `rightInset` points from the bar's right edge.
QPushButton* addBarButton(VZBaseViewController* screen, const QString& title, std::function<void()> action,
    int width = 60, int rightInset = 5, int height = 44);

} // namespace VZSourcesScreens

#pragma once

#include "records/VZListModel.h"

#include <QList>
#include <QString>

#include <functional>

class KSCollectionView;
class KSEmptyStateView;
class QPushButton;
class QWidget;

// The grid of covers the download list and the history share: insets and spacing 5, three
// titles a row on a phone and four on a tablet, the cover loaded from the title's image address.
class VZTitleGrid {
public:
    using Titles = std::function<const QList<VZListModelPtr>&()>;
    static KSCollectionView* make(QWidget* parent, Titles titles, std::function<void(qint64 index)> tapped);
    // What an empty grid shows: the text in bold 16-pt grey, ignoring the mouse.
    static KSEmptyStateView* makeEmptyView(QWidget* parent, const QString& text);
    // The trash button of a library screen's bar.
    static QPushButton* makeTrashButton(QWidget* bar);
};

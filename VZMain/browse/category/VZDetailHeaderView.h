#pragma once

#include "records/VZConfig.h"

#include <QWidget>

#include <functional>

class KSCollectionView;

// The categories bar above the title grid: the source's category names, seven a row on a phone
// (eight on a tablet), the selected one in red. Only the names in the part of the bar on screen
// are laid out; the holder calls showMovedPart when the bar moves.
class VZDetailHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit VZDetailHeaderView(QWidget* parent = nullptr);

    // Height of a bar with n categories: 40 a row of seven, plus 10.
    static qreal heightFor(qsizetype categories);

    VZConfigPtr vzSconfig() const { return m_config; }
    void setVzSconfig(const VZConfigPtr& config);
    qint64 selectIndex = 0;
    std::function<void(qint64 index, const QString& name)> clickBlock;

    KSCollectionView* collectionVIew = nullptr;

    // What a tap on category k does.
    void tapItem(qint64 k);
    // Lays out the names of the part of the bar now on screen.
    void showMovedPart();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The bar lives in a header view that the grid moves: its moves show another part.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VZConfigPtr m_config;
};

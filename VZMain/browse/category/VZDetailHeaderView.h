#pragma once

#include "records/VZConfig.h"

#include <QWidget>

#include <functional>

class KSCollectionView;

// The categories bar above the title grid: the source's category names, seven a row on a phone
// (eight on a tablet), the selected one in red.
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VZConfigPtr m_config;
};

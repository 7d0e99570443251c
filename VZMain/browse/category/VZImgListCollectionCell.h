#pragma once

#include "engine/VZHTTPSession.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "ui/KSCollectionViewCell.h"

#include <functional>

class QLabel;
class KSImageView;
class KSCollectionView;

// A title in a grid: cover, name, introduction and the source tag. The cell never loads the
// cover and never fills the update line itself: the grid's owner does (the favourites show an
// update text, the categories tab does not).
class VZImgListCollectionCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    explicit VZImgListCollectionCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZImgListCollectionCell"); }
    // Item size of a title grid: three a row on a phone, four on a tablet.
    static QSizeF itemSize(qreal screenWidth, bool pad);
    // Makes grid a title grid of a category (insets 0 above, 5 elsewhere; spacing 5): one cell a
    // title with its cover, asked for as the titles' source says (when there is one); a tap
    // deselects and reports the index.
    using Titles = std::function<const QList<VZListModelPtr>&()>;
    using Source = std::function<VZConfigPtr()>;
    static void configureCategoryGrid(
        KSCollectionView* grid, Titles titles, std::function<void(qint64)> tapped, Source source = {});

    KSImageView* coverImg = nullptr;
    QLabel* nameLab = nullptr;
    QLabel* updateLab = nullptr;
    QLabel* introLab = nullptr;
    QLabel* lblType = nullptr;

    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model);
    // Loads an address into coverImg (what owners call before setVzlist_Model).
    void loadCover(const QString& address, const VZRequestHeaders& headers = {});

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    VZListModelPtr m_model;
};

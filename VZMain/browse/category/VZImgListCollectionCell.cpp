/*
 * Builds the title cell of the category grids. Each cell has a cover on a grey background, name
 * and introduction lines beneath it, and update and source-tag labels laid over the cover.
 * configureCategoryGrid wires a KSCollectionView to callables that return the titles and the
 * source, so the grid reads the current list on every count and cell request. For each cell the
 * grid's closure loads the cover first, with the source's image headers when there is a source,
 * and setVzlist_Model then fills the text. layoutParts places every part from the cell's size, and
 * runs after construction, on each resize and for each new model.
 */
#include "browse/category/VZImgListCollectionCell.h"

#include "engine/VZImageRequest.h"
#include "net/KSImageView.h"
#include "screenbase/VZPlainLabel.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"

#include <QLabel>
#include <QUrl>

VZImgListCollectionCell::VZImgListCollectionCell(QWidget* parent)
    : KSCollectionViewCell(parent)
{
    QWidget* content = contentView();
    coverImg = new KSImageView(content);
    coverImg->setContentMode(KSImageView::ContentMode::AspectFill);
    // With empty placeholder, failure and progress texts, only the grey background shows while a
    // cover loads or when it fails.
    coverImg->setPlaceholderText(QString());
    coverImg->setFailedText(QString());
    coverImg->setProgressFormat(QString());
    coverImg->setAutoFillBackground(true);
    QPalette pal = coverImg->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    coverImg->setPalette(pal);
    nameLab = VZPlainLabel(content, 14, QStringLiteral("#222222"), true);
    introLab = VZPlainLabel(content, 12, QStringLiteral("#888888"));
    updateLab = VZPlainLabel(coverImg, 11, QStringLiteral("white"));
    updateLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblType = VZPlainLabel(coverImg, 11, QStringLiteral("white"));
    layoutParts();
}

QSizeF VZImgListCollectionCell::itemSize(qreal screenWidth, bool pad)
{
    // On a 390-wide phone a cell is (390 - 20) / 3 ≈ 123.3 wide and (123.3 + 25) × 1.5 ≈ 222.5
    // tall. On a 1024-wide tablet it is (1024 - 25) / 4 = 249.75 wide.
    const qreal w = pad ? (screenWidth - 25) / 4 : (screenWidth - 20) / 3;
    return QSizeF(w, (w + 25) * 1.5);
}

void VZImgListCollectionCell::configureCategoryGrid(
    KSCollectionView* grid, Titles titles, std::function<void(qint64)> tapped, Source source)
{
    grid->setBackgroundColor(Qt::white);
    grid->setAlwaysBounceVertical(true);
    grid->setSectionInset(QMarginsF(5, 0, 5, 5));
    grid->setMinimumInteritemSpacing(5);
    grid->setMinimumLineSpacing(5);
    grid->registerCell(identifier(), [] { return new VZImgListCollectionCell; });
    // The count and the cells both call titles afresh, so the grid shows whatever list it returns
    // at that moment; path.item indexes that list unchecked.
    grid->dataSource().numberOfItems = [titles](int) { return int(titles().size()); };
    grid->dataSource().cellForItem = [titles, source](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZImgListCollectionCell*>(view->dequeueReusableCell(identifier(), path));
        const VZListModelPtr& title = titles().at(path.item);
        // Without a source callable, or when it returns null, the cover is requested with empty
        // headers.
        const VZConfigPtr config = source ? source() : nullptr;
        cell->loadCover(
            title->vzcomic_Img, config ? VZImageRequest::imageHeaders(*config, nullptr) : VZRequestHeaders());
        cell->setVzlist_Model(title);
        return cell;
    };
    grid->delegate().sizeForItem
        = [grid](const KSIndexPath&) { return itemSize(grid->viewport()->width(), KSDevice::isPad()); };
    grid->delegate().didSelectItem = [grid, tapped = std::move(tapped)](const KSIndexPath& path) {
        // Deselects before reporting, so the tapped cell does not stay selected.
        grid->deselectItem(path);
        if (tapped)
            tapped(path.item);
    };
}

void VZImgListCollectionCell::setVzlist_Model(const VZListModelPtr& model)
{
    m_model = model;
    nameLab->setText(model ? model->vzcomic_Name : QString());
    introLab->setText(model ? model->vzcomic_Intro : QString());
    // The spaces around the source name pad the tag, whose width layoutParts takes from sizeHint.
    lblType->setText(model ? QStringLiteral(" %1 ").arg(model->vzconfigName) : QString());
    // Video titles carry a red tag, the others a blue one.
    lblType->setStyleSheet(
        QStringLiteral("color: white; background: %1;")
            .arg(model && model->type == 1 ? QStringLiteral("#DD5343") : QStringLiteral("#429DD2")));
    // The tag is hidden when there is no model or the source name is empty, although its text and
    // colour are still set.
    lblType->setVisible(model && !model->vzconfigName.isEmpty());
    layoutParts();
}

void VZImgListCollectionCell::loadCover(const QString& address, const VZRequestHeaders& headers)
{
    // An empty address clears the cover instead of making a request. Otherwise the address is read
    // as an already encoded URL in tolerant mode.
    if (address.isEmpty())
        coverImg->clear();
    else
        coverImg->setImageUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode), headers);
}

void VZImgListCollectionCell::prepareForReuse()
{
    KSCollectionViewCell::prepareForReuse();
    // Reuse drops the cover, the update text and the model, so a recycled cell shows nothing of
    // its former title until its owner fills it.
    coverImg->clear();
    updateLab->clear();
    m_model.reset();
}

void VZImgListCollectionCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    layoutParts();
}

void VZImgListCollectionCell::layoutParts()
{
    // Until the content view has a size, the cell's own size is used.
    const int w = contentView()->width() > 0 ? contentView()->width() : width();
    const int h = contentView()->height() > 0 ? contentView()->height() : height();
    const int textHeight = 40;
    // The lower 40 pixels hold the two text lines. A 222-tall cell gets a 182-tall cover, the name
    // at 185 and the introduction at 204. qMax keeps the cover at zero height in a cell shorter
    // than 40.
    const int coverHeight = qMax(0, h - textHeight);
    coverImg->setGeometry(0, 0, w, coverHeight);
    nameLab->setGeometry(2, coverHeight + 3, w - 4, 18);
    introLab->setGeometry(2, coverHeight + 22, w - 4, 16);
    // The update line lies across the bottom 20 pixels of the cover, and the tag sits at the
    // cover's top-left corner, never wider than the cell.
    updateLab->setGeometry(4, coverHeight - 20, w - 8, 18);
    const int typeWidth = qMin(w, lblType->sizeHint().width());
    lblType->setGeometry(0, 0, typeWidth, 18);
}

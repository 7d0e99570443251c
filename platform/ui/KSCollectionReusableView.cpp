/*
 * A plain widget base; KSCollectionView alone sets its identifier and position.
 */
#include "KSCollectionReusableView.h"

KSCollectionReusableView::KSCollectionReusableView(QWidget* parent)
    : QWidget(parent)
{
}

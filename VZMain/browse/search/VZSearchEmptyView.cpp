#include "browse/search/VZSearchEmptyView.h"

#include "ui/KSEmptyStateView.h"

#include <QLabel>

KSEmptyStateView* makeSearchEmptyView(QWidget* page)
{
    auto* view = new KSEmptyStateView(page);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->titleLabel()->setTextFormat(Qt::PlainText);
    view->titleLabel()->setStyleSheet(QStringLiteral("color: grey; font-size: 15px;"));
    view->hide();
    return view;
}

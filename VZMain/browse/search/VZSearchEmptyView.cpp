/*
 * Builds the empty state that lies over a search list's viewport and switches it between hidden, a
 * failure shown through VZLoadFailure, and a nothing-found title. makeSearchEmptyView comes first,
 * and showSearchEnd is then called after each answer.
 */
#include "browse/search/VZSearchEmptyView.h"

#include "screenbase/VZLoadFailure.h"
#include "ui/KSEmptyStateView.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

namespace {

// Keeps the empty state as large as the list's visible area.
class FollowsViewport : public QObject {
public:
    // Parented to the view, so the filter is deleted along with it.
    explicit FollowsViewport(KSEmptyStateView* view)
        : QObject(view)
        , m_view(view)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the viewport's resizes move the view; every other event is left alone.
        if (event->type() == QEvent::Resize && watched == m_view->parentWidget())
            m_view->setGeometry(m_view->parentWidget()->rect());
        // Returning false lets the viewport handle its own resize as well.
        return false;
    }

private:
    KSEmptyStateView* m_view;
};

}

KSEmptyStateView* makeSearchEmptyView(QAbstractScrollArea* list)
{
    auto* view = new KSEmptyStateView(list->viewport());
    // Sized once here, because the filter reacts only to later resizes.
    view->setGeometry(list->viewport()->rect());
    list->viewport()->installEventFilter(new FollowsViewport(view));
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Plain text, so a title is never read as rich text.
    view->titleLabel()->setTextFormat(Qt::PlainText);
    view->titleLabel()->setStyleSheet(QStringLiteral("color: grey; font-size: 15px;"));
    view->descriptionLabel()->setStyleSheet(QStringLiteral("color: #999999; font-size: 13px;"));
    view->hide();
    return view;
}

void showSearchEnd(KSEmptyStateView* view, bool ended, const VZNetErrorPtr& failure)
{
    if (!ended) {
        view->hide();
        return;
    }
    if (failure) {
        VZLoadFailure::show(view, failure);
        return;
    }
    view->setTitle(QStringLiteral("没有找到相关结果"));
    view->setDescription(QString());
    view->show();
    view->raise();
}

#pragma once

#include "KSPullState.h"
#include "KSScrollView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class KSActivityIndicator;
class QLabel;

// A control on one edge of a scroll view that loads when the content is pulled past that edge
// and let go. It watches the view's offset (directly, so isDragging is read at that moment),
// moves through KSPullState, and while refreshing widens the view's inset on its edge so it
// stays in sight. Only its own edge of the inset is touched, so a header and a footer can load
// at the same time.
class KSPullControl : public QWidget {
    Q_OBJECT
public:
    using State = KSPullState::State;

    KSPullControl(KSEdge edge, qreal depth, QWidget* parent = nullptr);
    ~KSPullControl() override;

    // Puts the control on the view (as a child of its viewport); a control lives on one view.
    void attach(KSScrollView* view);
    void detach();
    KSScrollView* scrollView() const { return m_view; }

    KSEdge edge() const { return m_edge; }
    qreal depth() const { return m_depth; }
    State state() const { return m_state; }
    State previousState() const { return m_previous; }
    bool isRefreshing() const { return m_state == KSPullState::Refreshing; }
    KSPullState::Rules rules() const { return m_rules; }
    void setRules(const KSPullState::Rules& rules) { m_rules = rules; }
    // The view's inset when the control was attached or last began refreshing.
    QMarginsF savedInset() const { return m_saved; }

    // Runs on every entry into refreshing (again when begun twice).
    void setRefreshingAction(std::function<void()> action) { m_action = std::move(action); }
    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

    void setTitle(const QString& title, State state);
    QString title(State state) const;
    // The text shown now.
    QString currentTitle() const;
    QLabel* stateLabel() const { return m_label; }
    KSActivityIndicator* indicator() const { return m_indicator; }

signals:
    void stateChanged(int state);

protected:
    // Side controls turn paging off while loading and hold the offset at their edge when the
    // view pages, until the content changes (the load arrived).
    bool m_holdsOffsetWhilePaging = false;

    virtual void layoutParts();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void setState(State state, bool fromUser = true);
    void placeSelf();

private:
    void offsetChanged();
    void dragEnded();
    qreal edgeInset(const QMarginsF& m) const;
    QMarginsF withEdgeInset(const QMarginsF& m, qreal value) const;

    KSEdge m_edge;
    qreal m_depth;
    KSPullState::Rules m_rules;
    State m_state = KSPullState::Idle;
    State m_previous = KSPullState::Idle;
    QPointer<KSScrollView> m_view;
    QMarginsF m_saved;
    bool m_savedPaging = false;
    // The content when refreshing began; the offset is held at the edge only while it stays.
    QSizeF m_refreshingContentSize;
    std::function<void()> m_action;
    QHash<int, QString> m_titles;
    QLabel* m_label = nullptr;
    KSActivityIndicator* m_indicator = nullptr;
    QList<QMetaObject::Connection> m_connections;
};

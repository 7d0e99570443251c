/*
 * Sets up the base pull control for a 50-point edge pull and lays out its label and spinner for
 * either orientation. The constructor sets the threshold, the three state titles, the label font
 * and the action to run. layoutParts runs the label across a top band for vertical edges and down
 * a one-character column for side edges. In both cases it places the spinner from the largest of
 * the three titles, so the spinner keeps its place when the text changes.
 */
#include "KSSidePullControl.h"

#include "KSActivityIndicator.h"
#include "KSScrollView.h"

#include <QLabel>

KSSidePullControl::KSSidePullControl(KSEdge edge, std::function<void()> action, QWidget* parent)
    : KSPullControl(edge, depth, parent)
{
    KSPullState::Rules r;
    r.threshold = depth;
    r.dragBackCancels = true;
    setRules(r);
    m_holdsOffsetWhilePaging = true;
    const bool leading = KSPullState::isLeading(edge);
    setTitle(leading ? QStringLiteral("右拉刷新...") : QStringLiteral("左拉加载更多..."), KSPullState::Idle);
    setTitle(
        leading ? QStringLiteral("松开刷新...") : QStringLiteral("松开加载..."), KSPullState::WillRefresh);
    setTitle(leading ? QStringLiteral("刷新中...") : QStringLiteral("加载中..."), KSPullState::Refreshing);
    QFont f = stateLabel()->font();
    f.setPixelSize(15);
    stateLabel()->setFont(f);
    stateLabel()->setWordWrap(true);
    // The wheel stays in sight when stopped.
    indicator()->setHidesWhenStopped(false);
    setRefreshingAction(std::move(action));
}

void KSSidePullControl::layoutParts()
{
    QLabel* label = stateLabel();
    const QFontMetrics fm(label->font());
    const QStringList texts
        = { title(KSPullState::Idle), title(KSPullState::WillRefresh), title(KSPullState::Refreshing) };
    // Sizes come from the scroll view's viewport when there is one, otherwise from the control
    // itself.
    const QSize viewSize = scrollView() ? scrollView()->viewport()->size() : size();
    if (KSPullState::isVertical(edge())) {
        int textWidth = 0;
        for (const QString& t : texts)
            textWidth = qMax(textWidth, fm.horizontalAdvance(t));
        label->setGeometry(0, 15, viewSize.width(), 15);
        // The spinner sits 40 px before where the centred widest text begins. Example: a viewport
        // 390 wide and text 100 wide give x = 145 - 40 = 105.
        indicator()->setGeometry((viewSize.width() - textWidth) / 2 - 40, 12, 20, 20);
    } else {
        // A column one character wide: the longest text measured at width 15.
        int textHeight = 0;
        for (const QString& t : texts)
            textHeight
                = qMax(textHeight, fm.boundingRect(QRect(0, 0, 15, 10000), Qt::TextWrapAnywhere, t).height());
        label->setGeometry(15, 0, 15, viewSize.height());
        // The same rule applies downwards: a viewport 600 tall and text 120 tall give y = 240 - 40
        // = 200.
        indicator()->setGeometry(12, (viewSize.height() - textHeight) / 2 - 40, 20, 20);
    }
}

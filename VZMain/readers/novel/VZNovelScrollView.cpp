#include "readers/novel/VZNovelScrollView.h"

#include "app/KSDispatch.h"
#include "readers/novel/VZPageReadModel.h"
#include "readers/novel/VZPage_TabelCell.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScroller>

#include <algorithm>

namespace {
const QString kCell = QStringLiteral("VZPage_TabelCell");
}

VZNovelScrollView::VZNovelScrollView(QWidget* parent)
    : QWidget(parent)
{
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] { pressWaitingKeys(); });
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("color: #93908B; background: transparent;"));
    QFont font;
    font.setPixelSize(13);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_table = new KSTableView(this);
    m_table->setShowsSeparators(false);
    m_table->setBackgroundColor(Qt::transparent);
    // A tap on the page shows or hides the bars, even while the text still glides.
    m_table->setTapsWhileGliding(true);
    m_table->registerCell(kCell, [] { return new VZPage_TabelCell; });
    auto& source = m_table->tableDataSource();
    source.numberOfSections = [] { return 1; };
    source.numberOfRows = [this](int) { return int(m_rows.rows().size()); };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& path) -> KSTableViewCell* {
        auto* cell = static_cast<VZPage_TabelCell*>(table->dequeueReusableCell(kCell, path));
        if (path.row() >= 0 && path.row() < m_rows.rows().size())
            cell->setContent(&m_rows.rows()[path.row()]);
        return cell;
    };
    auto& delegate = m_table->tableDelegate();
    delegate.heightForRow = [this](const KSIndexPath& path) -> qreal {
        if (path.row() < 0 || path.row() >= m_rows.rows().size())
            return 0;
        const VZPageTableModel& row = m_rows.rows().at(path.row());
        requestLayout(row);
        return shownHeight(row);
    };
    delegate.didSelectRow = [this](const KSIndexPath& path) {
        m_table->deselectRow(path);
        if (tapped)
            tapped();
    };
    m_header = new KSRefreshHeader([this] { pullDown(); });
    // The chapter before comes with a pull as short as the one that brings the next: one wheel
    // notch at a chapter's top.
    KSPullState::Rules rules = m_header->rules();
    rules.threshold = KSLoadMoreFooter::height;
    m_header->setRules(rules);
    m_header->attach(m_table);
    m_footer = new KSLoadMoreFooter([this] { pullUp(); });
    m_footer->attach(m_table);
    m_table->installEventFilter(this);
    connect(m_table, &KSScrollView::didScroll, this, [this] {
        updateChapterName();
        if (scrolled)
            scrolled();
    });
    connect(m_table, &KSScrollView::tappedWhileGliding, this, [this] {
        if (tapped)
            tapped();
    });
    connect(m_table, &KSScrollView::willBeginDragging, this, [this] {
        if (dragStarted)
            dragStarted();
    });
}

VZNovelScrollView::~VZNovelScrollView()
{
    cancelLayouts(true);
}

void VZNovelScrollView::layoutFor(const QSizeF& screen, qreal top, qreal pad, bool notchedLandscape)
{
    setGeometry(0, 0, int(screen.width()), int(screen.height()));
    const qreal w = screen.width();
    const qreal h = screen.height();
    const qreal labelY = top > 50 ? 46 : 22;
    m_label->setGeometry(QRectF(20, labelY, (w - 40) * 0.75, 20).toRect());
    if (notchedLandscape)
        m_table->setGeometry(QRectF(40, top, w - 80, h - top - pad).toRect());
    else
        m_table->setGeometry(QRectF(0, top, w, h - top - pad - 10).toRect());
    m_label->lower();
}

void VZNovelScrollView::addRow(const VZPageTableModel& row, bool isBefore)
{
    // Rows that fall off the top take their height with them: the text in view stays where it is.
    const Anchor anchor = anchorAtTop();
    m_rows.add(row, isBefore);
    cancelLayouts(false);
    m_table->reloadData();
    keepAnchor(anchor);
    if (isLaidOut())
        endPulls();
    updateChapterName();
}

void VZNovelScrollView::replaceRow(const VZPageTableModel& row, bool isBefore)
{
    const Anchor anchor = anchorAtTop();
    m_rows.replace(row, isBefore);
    cancelLayouts(false);
    m_table->reloadData();
    keepAnchor(anchor);
    if (isLaidOut())
        endPulls();
    updateChapterName();
}

void VZNovelScrollView::keepOnly(const VZPageTableModel& row, int index)
{
    m_rows.keepOnly(row, index);
    m_target.reset();
    m_keysWaiting.clear();
    cancelLayouts(false);
    if (isLaidOut())
        endPulls();
    m_footer->resetNoMoreData();
    m_table->reloadData();
    m_table->setContentOffset(m_table->minimumContentOffset());
    updateChapterName();
}

void VZNovelScrollView::setTextColor(const QColor& color)
{
    for (auto& row : m_rows.rows())
        row.bodyAttribute.color = color;
    m_table->reloadData();
}

void VZNovelScrollView::endPulls()
{
    if (m_header->isRefreshing())
        m_header->endRefreshing();
    if (m_footer->isRefreshing())
        m_footer->endRefreshing();
    if (!m_keysWaiting.isEmpty())
        m_pressTimer.start(0);
}

void VZNovelScrollView::pressWaitingKeys()
{
    // Once the ended pull has let its band go; a key that reaches the next end waits there again.
    if (m_keysWaiting.isEmpty() || isPulling())
        return;
    QKeyEvent press(QEvent::KeyPress, m_keysWaiting.takeFirst(), Qt::NoModifier);
    QCoreApplication::sendEvent(m_table, &press);
    // The next once this move has gone a little way, as a held key repeats.
    if (!m_keysWaiting.isEmpty() && !isPulling())
        m_pressTimer.start(150);
}

void VZNovelScrollView::pullDown()
{
    const int chapter = m_rows.pullDown();
    if (chapter < 0) {
        m_keysWaiting.clear();
        m_header->endRefreshing();
        return;
    }
    if (loadChapter)
        loadChapter(chapter, true);
}

void VZNovelScrollView::pullUp()
{
    const int chapter = m_rows.pullUp(m_chapterCount);
    if (chapter < 0) {
        m_keysWaiting.clear();
        m_footer->endRefreshingWithNoMoreData();
        return;
    }
    if (loadChapter)
        loadChapter(chapter, false);
}

void VZNovelScrollView::updateChapterName()
{
    const qreal y = m_table->contentOffset().y();
    for (int i = 0; i < m_rows.rows().size(); ++i) {
        const QRectF r = m_table->rectForRow(KSIndexPath::forRow(i, 0));
        if (y >= r.top() && y < r.bottom()) {
            m_label->setText(m_rows.rows().at(i).name);
            return;
        }
    }
}

int VZNovelScrollView::rowAtTop()
{
    // A row still waiting for its layout shows nothing: the text in view is in another.
    const int count = int(m_rows.rows().size());
    const qreal y = m_table->contentOffset().y();
    int last = count - 1;
    for (int i = 0; i < count; ++i) {
        const QRectF r = m_table->rectForRow(KSIndexPath::forRow(i, 0));
        if (r.height() <= 0)
            continue;
        if (y < r.bottom())
            return i;
        last = i;
    }
    return last;
}

VZNovelScrollView::Anchor VZNovelScrollView::anchorAtTop()
{
    const int index = rowAtTop();
    if (index < 0)
        return {};
    const qreal top = m_table->rectForRow(KSIndexPath::forRow(index, 0)).top();
    return { m_rows.rows().at(index).serial, m_table->contentOffset().y() - top };
}

void VZNovelScrollView::keepAnchor(const Anchor& anchor)
{
    const auto& rows = m_rows.rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).serial != anchor.serial)
            continue;
        const qreal y = m_table->rectForRow(KSIndexPath::forRow(i, 0)).top() + anchor.into;
        m_table->moveWithContent(QPointF(0, y - m_table->contentOffset().y()));
        return;
    }
}

const VZPageTableModel* VZNovelScrollView::rowOf(int chapter) const
{
    for (const auto& row : m_rows.rows()) {
        if (row.chapter == chapter)
            return &row;
    }
    return nullptr;
}

VZNovelScrollView::Place VZNovelScrollView::placeAtTop()
{
    if (m_target)
        return *m_target;
    const int index = rowAtTop();
    if (index < 0)
        return {};
    const VZPageTableModel& row = m_rows.rows().at(index);
    Place place;
    place.chapter = row.chapter;
    place.offset = 0;
    const qreal y = m_table->contentOffset().y() - m_table->rectForRow(KSIndexPath::forRow(index, 0)).top();
    if (row.blocks.isEmpty() || y <= 0)
        return place;
    const int head = row.bodyAttribute.headLength + 1;
    place.offset = qBound(0, VZTextFlow::offsetAt(row.bodyAttribute, row.blocks, row.measuredWidth, y) - head,
        int(row.content.size()));
    const auto after = std::upper_bound(row.pages.cbegin(), row.pages.cend(), place.offset);
    place.page = qMax(0, int(after - row.pages.cbegin()) - 1);
    return place;
}

void VZNovelScrollView::showPlace(const Place& place)
{
    m_target = place;
    applyTarget();
    pullForTarget();
}

bool VZNovelScrollView::applyTarget()
{
    if (!m_target)
        return false;
    const auto& rows = m_rows.rows();
    const auto found = std::find_if(rows.cbegin(), rows.cend(),
        [&](const VZPageTableModel& r) { return r.chapter == m_target->chapter; });
    if (found == rows.cend() || !VZPage_TabelCell::isMeasured(*found, m_table->width()))
        return false;
    const VZPageTableModel& row = *found;
    int offset = m_target->offset;
    if (offset < 0) {
        if (row.pagedFor != m_pageFrame || row.pages.isEmpty())
            return false;
        offset = row.pages.at(qBound(0, m_target->page, int(row.pages.size()) - 1));
    }
    qreal top = m_table->rectForRow(KSIndexPath::forRow(int(found - rows.cbegin()), 0)).top();
    // The start of a chapter shows its name too.
    if (offset > 0)
        top += VZTextFlow::topOf(
            row.bodyAttribute, row.blocks, row.measuredWidth, offset + row.bodyAttribute.headLength + 1);
    const qreal y = qBound(m_table->minimumContentOffset().y(), top, m_table->maximumContentOffset().y());
    m_table->setContentOffset(QPointF(m_table->contentOffset().x(), y));
    updateChapterName();
    // A line of a chapter's last screen reaches the top only with the chapter after it below: the
    // place waits for that one, shown as near as the rows allow meanwhile.
    if (y < top - 0.5 && found + 1 == rows.cend() && row.chapter + 1 < m_chapterCount) {
        m_targetNeedsNext = true;
        return false;
    }
    m_target.reset();
    return true;
}

void VZNovelScrollView::pullForTarget()
{
    if (!m_targetNeedsNext)
        return;
    m_targetNeedsNext = false;
    if (m_target && m_footer->state() == KSPullState::Idle)
        m_footer->beginRefreshing();
}

bool VZNovelScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_table || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool on
        = key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Down || key->key() == Qt::Key_Space;
    const bool back = key->key() == Qt::Key_PageUp || key->key() == Qt::Key_Up;
    if ((!on && !back) || key->modifiers() != Qt::NoModifier || !m_table->isScrollEnabled())
        return false;
    // At an end the keys that read on pull in the next chapter, as the wheel does there. A wheel
    // pull short of loading, still held, is let go first: the key decides at the end it left.
    m_table->endWheelPull();
    m_table->finishScrollAnimations();
    KSPullControl* control = on ? static_cast<KSPullControl*>(m_footer) : m_header;
    const qreal y = m_table->contentOffset().y();
    const bool atEnd = on ? y >= m_table->maximumContentOffset().y() - 0.5
                          : y <= m_table->minimumContentOffset().y() + 0.5;
    // A press the other way moves in the text at once, and those waiting for the chapter beyond
    // are dropped.
    const int waiting = m_keysWaiting.value(0);
    const bool waitingOn = waiting == Qt::Key_PageDown || waiting == Qt::Key_Down || waiting == Qt::Key_Space;
    if (waiting && waitingOn != on)
        m_keysWaiting.clear();
    if (!atEnd || m_table->isDragging())
        return false;
    // There the press brings the chapter beyond, and acts once it shows, as does every press made
    // meanwhile. The one that begins the pull goes before those still waiting.
    if (control->state() == KSPullState::Idle) {
        control->beginRefreshing();
        m_keysWaiting.prepend(key->key());
    } else if (control->state() == KSPullState::Refreshing) {
        m_keysWaiting.append(key->key());
    } else {
        return false;
    }
    return true;
}

bool VZNovelScrollView::showsText() const
{
    return std::any_of(m_rows.rows().cbegin(), m_rows.rows().cend(),
        [&](const VZPageTableModel& row) { return VZPage_TabelCell::isMeasured(row, m_table->width()); });
}

bool VZNovelScrollView::isPulling() const
{
    return m_header->isRefreshing() || m_footer->isRefreshing();
}

bool VZNovelScrollView::isLaidOut() const
{
    for (const auto& row : m_rows.rows()) {
        if (!VZPage_TabelCell::isMeasured(row, m_table->width()))
            return false;
    }
    return true;
}

qreal VZNovelScrollView::shownHeight(const VZPageTableModel& row)
{
    return row.cellHeight.value_or(0);
}

void VZNovelScrollView::requestLayout(const VZPageTableModel& row)
{
    const qreal width = m_table->width();
    if (VZPage_TabelCell::isMeasured(row, width))
        return;
    const auto it = m_layouts.constFind(row.serial);
    if (it != m_layouts.cend()) {
        if (it->width == width)
            return;
        it->cancelled->store(true);
    }
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_layouts.insert(row.serial, Layout { width, cancelled });
    VZPageTableModel measured = row;
    QPointer<VZNovelScrollView> self(this);
    const QSizeF frame = m_pageFrame;
    KSDispatch::globalAsync([self, measured, width, frame, cancelled]() mutable {
        measured.joinText();
        VZPage_TabelCell::heightWithModel(measured, width, cancelled.get());
        if (cancelled->load())
            return;
        if (!frame.isEmpty() && measured.pagedFor != frame) {
            // Cut as the paged modes cut it, so a place here is a page there.
            VZPageReadModel paged;
            paged.tmpContentStr = measured.content;
            paged.fontNum = measured.bodyAttribute.fontNum;
            paged.lineSpaceNum = measured.bodyAttribute.lineSpaceNum;
            paged.fontFamily = measured.bodyAttribute.family;
            measured.pages = VZPageReadModel::paginate(paged.styledText(), frame);
            measured.pagedFor = frame;
            if (cancelled->load())
                return;
        }
        KSDispatch::mainAsync([self, measured = std::move(measured), width] {
            if (self)
                self->takeLayout(measured, width);
        });
    });
}

void VZNovelScrollView::takeLayout(const VZPageTableModel& measured, qreal width)
{
    const auto it = m_layouts.find(measured.serial);
    if (it == m_layouts.end() || it->width != width)
        return; // one for another width is on its way
    m_layouts.erase(it);
    auto& rows = m_rows.rows();
    const auto found = std::find_if(
        rows.begin(), rows.end(), [&](const VZPageTableModel& r) { return r.serial == measured.serial; });
    if (found == rows.end())
        return;
    VZPageTableModel& row = *found;
    // A row above the text in view (the chapter before, joined on top) grows upwards: what is in
    // sight stays where it is. One below it, or a last row the view has passed (pulled on beyond
    // its end), grows downwards under it.
    const Anchor anchor = anchorAtTop();
    if (row.bodyAttribute.text.isNull())
        row.bodyAttribute.text = measured.bodyAttribute.text;
    row.blocks = measured.blocks;
    row.cellHeight = measured.cellHeight;
    row.measuredWidth = measured.measuredWidth;
    row.pages = measured.pages;
    row.pagedFor = measured.pagedFor;
    m_table->reloadData();
    keepAnchor(anchor);
    const bool all = isLaidOut();
    if (all)
        endPulls();
    applyTarget();
    updateChapterName();
    if (all && laidOut)
        laidOut();
    // Once the pulls that ended are done with: the chapter a place waits for comes as a pull would.
    pullForTarget();
}

void VZNovelScrollView::cancelLayouts(bool all)
{
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        const bool shown = !all
            && std::any_of(m_rows.rows().cbegin(), m_rows.rows().cend(),
                [&](const VZPageTableModel& r) { return r.serial == it.key(); });
        if (shown) {
            ++it;
            continue;
        }
        it->cancelled->store(true);
        it = m_layouts.erase(it);
    }
}

/*
 * Builds the novel reader's settings bar and routes each control to an optional std::function
 * member, which is called only when it is set. A swatch tap is handled here: it stores the index
 * in KSUserDefaults, re-rings the swatches from the stored value, then calls bgColorBlock.
 * resizeEvent places every control by hand, in four rows or in two columns of two. An event filter
 * turns drags and wheel turns on the swatches, the strip and the viewport into sideways scrolling
 * of the strip.
 */
#include "readers/novel/VZBottomSetView.h"

#include "data/VZDefaults.h"
#include "readers/novel/VZNovelSettings.h"
#include "store/KSUserDefaults.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

VZBgImgCollectionCell::VZBgImgCollectionCell(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(50, 50);
    setCursor(Qt::PointingHandCursor);
}

void VZBgImgCollectionCell::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VZBgImgCollectionCell::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

void VZBgImgCollectionCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_color);
    p.setPen(m_chosen ? QPen(Qt::red, 1) : Qt::NoPen);
    // The ellipse is inset by half a pixel so the antialiased 1-pixel ring stays inside the
    // widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void VZBgImgCollectionCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the cell counts, so sliding off before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()) && clicked)
        clicked();
}

VZBottomSetView::VZBottomSetView(QWidget* parent)
    : QWidget(parent)
{
    // This is read once: the swatches are built from it below, so later changes to bgColorArr
    // neither add nor recolour swatches.
    bgColorArr = VZNovelSettings::bgColorArr();
    m_lightSlider = new QSlider(Qt::Horizontal, this);
    m_lightSlider->setRange(0, 100);
    m_zitiLab = new QLabel(this);
    m_zitiLab->setAlignment(Qt::AlignCenter);
    m_zitiLab->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    m_smallBtn = button(QStringLiteral("A-"));
    m_bigBtn = button(QStringLiteral("A+"));
    m_fantiBtn = button(QStringLiteral("繁体"));
    m_xiaojuBtn = button(QStringLiteral("小"));
    m_zhongJuBtn = button(QStringLiteral("中"));
    m_daJuBtn = button(QStringLiteral("大"));
    m_moreBtn = button(QStringLiteral("更多设置"));
    for (const QString& t :
        { QStringLiteral("亮度"), QStringLiteral("字号"), QStringLiteral("间距"), QStringLiteral("背景") })
        m_rowLabels << rowLabel(t);

    connect(m_lightSlider, &QSlider::valueChanged, this, [this](int v) {
        if (changedSlideBlock)
            changedSlideBlock(float(v) / 100.0f);
    });
    // A pointer to member makes each click read its block when it happens, so blocks assigned
    // after construction still run.
    const auto wire = [this](QPushButton* b, std::function<void()> VZBottomSetView::*block) {
        connect(b, &QPushButton::clicked, this, [this, block] {
            if (this->*block)
                (this->*block)();
        });
    };
    wire(m_smallBtn, &VZBottomSetView::smallClickBlock);
    wire(m_bigBtn, &VZBottomSetView::bigClickBlock);
    wire(m_fantiBtn, &VZBottomSetView::fantiClickBlock);
    wire(m_xiaojuBtn, &VZBottomSetView::xiaoJuBlock);
    wire(m_zhongJuBtn, &VZBottomSetView::zhongJuBlock);
    wire(m_daJuBtn, &VZBottomSetView::daJuBlock);
    wire(m_moreBtn, &VZBottomSetView::moreBlock);

    m_colorRow = new QScrollArea(this);
    m_colorRow->setFrameShape(QFrame::NoFrame);
    m_colorRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorRow->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* strip = new QWidget;
    // Swatches are 50 wide and 60 apart, so n of them need n*60 - 10 points; for 8 colours that is
    // 470.
    strip->setFixedSize(int(bgColorArr.size()) * 60 - 10, 50);
    for (int i = 0; i < bgColorArr.size(); ++i) {
        auto* cell = new VZBgImgCollectionCell(strip);
        cell->move(i * 60, 0);
        cell->setColor(QColor(bgColorArr.at(i)));
        // The index is captured by value; a tap takes the same path, with the same checks, as an
        // outside call to chooseColor.
        cell->clicked = [this, i] { chooseColor(i); };
        // Filtering each swatch lets a press, move or release on a disc also drive the strip's
        // drag scrolling.
        cell->installEventFilter(this);
        m_swatches << cell;
    }
    strip->installEventFilter(this);
    m_colorRow->setWidget(strip);
    m_colorRow->viewport()->installEventFilter(this);
    reloadColors();
}

QPushButton* VZBottomSetView::button(const QString& text)
{
    auto* b = new QPushButton(text, this);
    b->setCursor(Qt::PointingHandCursor);
    setBorderColor(b, QColor(242, 242, 242));
    return b;
}

QLabel* VZBottomSetView::rowLabel(const QString& text)
{
    auto* l = new QLabel(text, this);
    l->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    return l;
}

void VZBottomSetView::setBorderColor(QPushButton* b, const QColor& color)
{
    b->setProperty("borderColor", color);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid %1;"
                       " border-radius: 5px; font-size: 14px; }")
            .arg(color.name()));
}

QColor VZBottomSetView::borderColor(QPushButton* b)
{
    return b->property("borderColor").value<QColor>();
}

void VZBottomSetView::setSliderValue(float value)
{
    // The blocker keeps this programmatic set from calling changedSlideBlock. The value is clamped
    // to 0..1 and rounded, so 0.456 becomes 46.
    const QSignalBlocker quiet(m_lightSlider);
    m_lightSlider->setValue(qRound(qBound(0.0f, value, 1.0f) * 100));
}

void VZBottomSetView::reloadColors()
{
    // An absent key reads as 0 here: the bar shows what is stored.
    const qint64 chosen = KSUserDefaults::standard().integerForKey(VZDefUesrSaveBgColorType);
    // A stored index outside the swatch range rings none of them.
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->setChosen(i == chosen);
}

void VZBottomSetView::chooseColor(int i)
{
    // Without bgColorBlock, a tap stores and re-rings nothing.
    if (!bgColorBlock || i < 0 || i >= m_swatches.size())
        return;
    KSUserDefaults::standard().setInteger(VZDefUesrSaveBgColorType, i);
    // The index is stored and synchronized before the callback runs, so a callback that reads the
    // stored index sees i.
    KSUserDefaults::standard().synchronize();
    reloadColors();
    bgColorBlock();
}

void VZBottomSetView::setTwoColumns(bool two)
{
    if (two == m_twoColumns)
        return;
    m_twoColumns = two;
    // Lays the controls out again at the current size; resizeEvent never reads its argument, so
    // null is accepted.
    resizeEvent(nullptr);
}

void VZBottomSetView::resizeEvent(QResizeEvent*)
{
    const int columnW = m_twoColumns ? width() / 2 : width();
    const int labelW = 50;
    const int rowH = 40;
    // Rows brightness, font, spacing, background: one under the other, or two to a column.
    const auto origin = [&](int row) {
        // In two columns, rows 0 and 1 sit at y 16 and 68 on the left, and rows 2 and 3 at the
        // same heights from x columnW. In one column the rows sit at y 16, 68, 120 and 172.
        return m_twoColumns ? QPoint(row / 2 * columnW, 16 + row % 2 * 52) : QPoint(0, 16 + row * 52);
    };
    for (int r = 0; r < m_rowLabels.size(); ++r)
        m_rowLabels[r]->setGeometry(origin(r).x() + 20, origin(r).y(), labelW, rowH);
    const auto x = [&](int row) { return origin(row).x() + 20 + labelW; };
    const auto right = [&](int row) { return origin(row).x() + columnW; };
    // Example: one column of width 400 gives the slider x 70 and width 310.
    m_lightSlider->setGeometry(x(0), origin(0).y(), right(0) - x(0) - 20, rowH);
    const int row2 = origin(1).y();
    m_smallBtn->setGeometry(x(1), row2 + 4, 64, 32);
    // The size label fills the 50-point gap between A- (64 wide) and A+ at +114.
    m_zitiLab->setGeometry(x(1) + 64, row2 + 4, 50, 32);
    m_bigBtn->setGeometry(x(1) + 114, row2 + 4, 64, 32);
    m_fantiBtn->setGeometry(right(1) - 20 - 80, row2 + 4, 80, 32);
    const int row3 = origin(2).y();
    m_xiaojuBtn->setGeometry(x(2), row3 + 4, 52, 32);
    m_zhongJuBtn->setGeometry(x(2) + 62, row3 + 4, 52, 32);
    m_daJuBtn->setGeometry(x(2) + 124, row3 + 4, 52, 32);
    m_moreBtn->setGeometry(right(2) - 20 - 80, row3 + 4, 80, 32);
    // The strip starts 5 above the row, so the 50-point discs centre against the 40-point label.
    m_colorRow->setGeometry(x(3), origin(3).y() - 5, right(3) - x(3) - 10, 50);
}

bool VZBottomSetView::eventFilter(QObject* watched, QEvent* event)
{
    QScrollBar* bar = m_colorRow->horizontalScrollBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // In points, so the row follows the finger also in a window shown scaled.
        m_dragStartX = qRound(mapFromGlobal(e->globalPosition()).x());
        m_dragStartValue = bar->value();
        m_pressed = true;
        m_dragging = false;
        break;
    }
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressed)
            break;
        const int dx = qRound(mapFromGlobal(e->globalPosition()).x()) - m_dragStartX;
        // Past a 6-point dead zone the strip follows the finger: dx 20 from value 100 sets 80.
        if (qAbs(dx) > 6)
            m_dragging = true;
        if (m_dragging) {
            bar->setValue(m_dragStartValue - dx);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        if (m_dragging) {
            // A drag is not a tap on the swatch it ends on.
            m_dragging = false;
            return true;
        }
        break;
    case QEvent::Wheel: {
        // Either wheel direction moves the strip, which only scrolls sideways.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // The larger axis is used, halved: a delta of +120 lowers the value by 60. Consuming the
        // event keeps the scroll area from scrolling it again.
        bar->setValue(bar->value() - (qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y()) / 2);
        return true;
    }
    default:
        break;
    }
    // Presses and unconsumed events go on to their target.
    return QWidget::eventFilter(watched, event);
}

void VZBottomSetView::paintEvent(QPaintEvent*)
{
    // A dark fill sits behind the transparent buttons, labels and strip.
    QPainter(this).fillRect(rect(), QColor(30, 30, 32));
}

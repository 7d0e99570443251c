/*
 * Paints the bar for one navigation item: a filled background, the centred title, and buttons
 * built from the item's bar button items. Setting an item, or any change that item signals, calls
 * rebuild. Rebuild discards the old buttons, makes new ones, decides whether the back button shows
 * and then calls relayout. Setters that only affect painting just call update. The back button
 * lives as long as the bar and is only restyled, shown or hidden.
 */
#include "KSNavigationBar.h"

#include <QPainter>
#include <QToolButton>

KSNavigationBar::KSNavigationBar(QWidget* parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
{
    m_titleFont.setPixelSize(17);
    m_titleFont.setWeight(QFont::DemiBold);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("<"));
    m_back->hide();
    styleButton(m_back, m_tint);
    connect(m_back, &QToolButton::clicked, this, &KSNavigationBar::backTapped);
}

void KSNavigationBar::setBarColor(const QColor& colour)
{
    m_barColor = colour;
    update();
}

void KSNavigationBar::setTintColor(const QColor& colour)
{
    m_tint = colour;
    // Buttons carry the tint in their style sheets, so they are rebuilt rather than just
    // repainted.
    rebuild();
}

void KSNavigationBar::setTitleColor(const QColor& colour)
{
    m_titleColor = colour;
    update();
}

void KSNavigationBar::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    update();
}

void KSNavigationBar::setBackIndicatorImage(const QIcon& image)
{
    m_backIndicator = image;
    rebuild();
}

void KSNavigationBar::setTopInset(int inset)
{
    m_topInset = inset;
    relayout();
}

void KSNavigationBar::setItem(KSNavigationItem* item, bool canGoBack)
{
    // Stops listening to the previous item, so its later changes no longer rebuild this bar.
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    m_canGoBack = canGoBack;
    if (m_item)
        connect(m_item, &KSNavigationItem::changed, this, &KSNavigationBar::rebuild);
    rebuild();
}

QString KSNavigationBar::titleText() const
{
    return m_item ? m_item->title() : QString();
}

bool KSNavigationBar::isBackButtonShown() const
{
    return !m_back->isHidden();
}

void KSNavigationBar::styleButton(QToolButton* button, const QColor& tint)
{
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                         " font-size: 17px; padding: 0 8px; }")
                              .arg(tint.name()));
}

QWidget* KSNavigationBar::makeButton(KSBarButtonItem* item)
{
    // A custom view is reparented into the bar and used as it is; the title, image, tint and
    // enabled state apply only to buttons made here.
    if (QWidget* custom = item->customView()) {
        custom->setParent(this);
        custom->show();
        return custom;
    }
    auto* button = new QToolButton(this);
    button->setText(item->title());
    button->setIcon(item->image());
    styleButton(button, item->tintColor().isValid() ? item->tintColor() : m_tint);
    if (item->title().isEmpty())
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setEnabled(item->isEnabled());
    // The click handler holds only a guarded pointer, so a click after the item is destroyed does
    // nothing.
    QPointer<KSBarButtonItem> guard(item);
    connect(button, &QToolButton::clicked, this, [guard] {
        if (guard)
            guard->trigger();
    });
    button->show();
    return button;
}

void KSNavigationBar::rebuild()
{
    // Custom views belong to their items: hand them back instead of deleting them.
    auto drop = [this](QPointer<QWidget>& w) {
        if (!w)
            return;
        bool custom = false;
        if (m_item) {
            QList<KSBarButtonItem*> items = m_item->rightBarButtons();
            if (m_item->leftBarButton())
                items.append(m_item->leftBarButton());
            for (KSBarButtonItem* i : items)
                custom = custom || i->customView() == w;
        }
        // The property also covers a custom view whose item is no longer listed by the navigation
        // item.
        if (custom || w->property("ksCustomView").toBool()) {
            w->hide();
        } else {
            w->deleteLater();
        }
        w = nullptr;
    };
    drop(m_left);
    for (auto& r : m_rights)
        drop(r);
    m_rights.clear();

    styleButton(m_back, m_tint);
    if (!m_backIndicator.isNull()) {
        m_back->setIcon(m_backIndicator);
        m_back->setText(QString());
        m_back->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        m_back->setIcon(QIcon());
        m_back->setText(QStringLiteral("<"));
    }
    if (m_item) {
        if (KSBarButtonItem* left = m_item->leftBarButton()) {
            m_left = makeButton(left);
            if (left->customView())
                m_left->setProperty("ksCustomView", true);
        }
        for (KSBarButtonItem* right : m_item->rightBarButtons()) {
            QWidget* w = makeButton(right);
            if (right->customView())
                w->setProperty("ksCustomView", true);
            m_rights.append(w);
        }
    }
    // The back button shows only when a screen lies below this one, this screen has no left item,
    // and its item does not hide the back button.
    const bool showBack = m_canGoBack && !m_left && !(m_item && m_item->hidesBackButton());
    m_back->setVisible(showBack);
    relayout();
    update();
}

void KSNavigationBar::relayout()
{
    const int y = m_topInset;
    const int h = contentHeight;
    int x = 4;
    if (!m_back->isHidden()) {
        // The back and left buttons stack from 4 points in, each at least 44 wide. The right
        // buttons stack inwards from 4 points off the right edge, the first one outermost. For
        // example, at width 390 with rights hinting 30 and 60, the first spans 342 to 386 and the
        // second spans 282 to 342.
        m_back->setGeometry(x, y, 44, h);
        x += 44;
    }
    if (m_left) {
        const int w = qMax(44, m_left->sizeHint().width());
        m_left->setGeometry(x, y, w, h);
    }
    int right = width() - 4;
    for (const auto& r : m_rights) {
        // A custom view destroyed elsewhere leaves a null entry behind.
        if (!r)
            continue;
        const int w = qMax(44, r->sizeHint().width());
        right -= w;
        r->setGeometry(right, y, w, h);
    }
}

void KSNavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KSNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_barColor);
    const QString text = titleText();
    if (text.isEmpty())
        return;
    painter.setFont(m_titleFont);
    painter.setPen(m_titleColor);
    // The title keeps 75 points clear on each side and is centred over the whole bar, not between
    // the buttons. At width 390 the band is 240 wide, and longer titles end in an ellipsis.
    const QRect band(75, m_topInset, qMax(0, width() - 150), contentHeight);
    painter.drawText(
        band, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, band.width()));
}

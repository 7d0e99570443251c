/*
 * A modal overlay that dims the screen and shows a panel with a title, a message, text fields and
 * action buttons, in the alert style or the other style. Actions and fields may be added before
 * the view loads, and `viewDidLoad` builds the panel. They may also be added after, in which case
 * `buildPanel` rebuilds the whole panel. A button click, `triggerAction` or Escape all lead to
 * `choose`, which lets exactly one action run. `placePanel` sizes the panel to the window on every
 * rebuild and resize.
 */
#include "KSAlertController.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Also fixes the side-by-side test: each button gets half of this width, 135.
const int kAlertWidth = 270;
const QColor kActionBlue(0x00, 0x7A, 0xFF);
const QColor kDestructiveRed(0xFF, 0x3B, 0x30);
}

KSAlertController* KSAlertController::alertControllerWithTitle(
    const QString& title, const QString& message, Style style)
{
    return new KSAlertController(title, message, style);
}

// No widgets are made here; the panel waits for `viewDidLoad`. The translucent, unfilled
// background lets `paintEvent` dim the screen beneath.
KSAlertController::KSAlertController(const QString& title, const QString& message, Style style)
    : m_message(message)
    , m_style(style)
{
    setTitle(title);
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Keys go to the alert, not to the screen under it.
    setFocusPolicy(Qt::StrongFocus);
}

void KSAlertController::addAction(const QString& title, ActionStyle style, std::function<void()> handler)
{
    // With duplicate titles, `actionStyle` and `triggerAction` find only the first action.
    m_actions.append({ title, style, std::move(handler) });
    // `m_panel` exists only after the view has loaded, so an action added later rebuilds the panel
    // to get its button.
    if (m_panel)
        buildPanel();
}

QLineEdit* KSAlertController::addTextField(const QString& placeholder)
{
    // Made hidden and parented to the controller; it appears only once `buildPanel` moves it into
    // the panel.
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(30);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid #C8C7CC;"
                       " border-radius: 5px; padding: 0 6px; font-size: 14px; }"));
    field->hide();
    m_textFields.append(field);
    if (m_panel)
        buildPanel();
    return field;
}

QStringList KSAlertController::actionTitles() const
{
    QStringList titles;
    for (const Action& a : m_actions)
        titles.append(a.title);
    return titles;
}

KSAlertController::ActionStyle KSAlertController::actionStyle(const QString& title) const
{
    for (const Action& a : m_actions)
        if (a.title == title)
            return a.style;
    // An unknown title reads as `Default`.
    return ActionStyle::Default;
}

bool KSAlertController::triggerAction(const QString& title)
{
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i).title == title) {
            // Reports false once any action has run, so a second trigger neither runs a handler
            // nor dismisses again.
            if (m_chosen)
                return false;
            choose(i);
            return true;
        }
    return false;
}

bool KSAlertController::dismissWithEscape()
{
    if (m_chosen)
        return false;
    // Picks the first cancel-style action in the order added, and runs its handler like a click
    // would.
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i).style == ActionStyle::Cancel) {
            choose(i);
            return true;
        }
    // With no cancel action, the alert closes without running any handler; later clicks do
    // nothing, because `m_chosen` is set.
    m_chosen = true;
    if (presentingViewController())
        dismissViewController(true);
    return true;
}

void KSAlertController::choose(int index)
{
    if (m_chosen)
        return;
    m_chosen = true;
    // Copied before dismissing, and handed to `dismissViewController` to run once the alert is
    // gone.
    std::function<void()> handler = m_actions.at(index).handler;
    // The handler runs once the alert is gone, so it may present the next one.
    if (presentingViewController())
        dismissViewController(true, handler);
    else if (handler)
        handler();
}

void KSAlertController::viewDidLoad()
{
    buildPanel();
}

void KSAlertController::buildPanel()
{
    // The fields outlive a rebuild of the panel, with what was typed in them.
    for (QLineEdit* field : std::as_const(m_textFields)) {
        // The fields are moved back to the controller before the old panel is deleted, because
        // deleting a panel deletes its children.
        field->hide();
        field->setParent(this);
    }
    // Null on the first build. Deleting the old panel also deletes its buttons and their click
    // connections.
    delete m_panel;
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("alertPanel"));
    m_panel->setStyleSheet(QStringLiteral("#alertPanel { background: #F2F2F2; border-radius: 13px; }"
                                          "QLabel { color: black; background: transparent; }"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Title and message scroll when they do not fit, so the buttons always stay in view.
    auto* scroller = new QScrollArea(m_panel);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The Ignored vertical policy keeps the scroll area from demanding its content's height;
    // `placePanel` decides how much room the text gets.
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Made without a parent; `setWidget` gives it to the scroll area.
    m_text = new QWidget;
    auto* texts = new QVBoxLayout(m_text);
    texts->setContentsMargins(16, 18, 16, 14);
    texts->setSpacing(4);
    scroller->setWidget(m_text);
    column->addWidget(scroller, 1);
    int fieldsHeight = 0;
    if (!m_textFields.isEmpty()) {
        auto* fields = new QVBoxLayout;
        fields->setContentsMargins(16, 0, 16, 14);
        fields->setSpacing(6);
        for (QLineEdit* field : std::as_const(m_textFields)) {
            field->setParent(m_panel);
            fields->addWidget(field);
            field->show();
        }
        column->addLayout(fields);
        // Each field is 30 high plus 6 spacing, plus the 14 bottom margin less the last spacing.
        // So two fields give 80.
        fieldsHeight = int(m_textFields.size()) * 36 + 8;
    }
    if (!title().isEmpty()) {
        auto* titleLabel = new QLabel(m_text);
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setText(title());
        QFont font = titleLabel->font();
        // The title is 17 pixels in the alert style and 13 in the other, always bold.
        font.setPixelSize(m_style == Style::Alert ? 17 : 13);
        font.setBold(true);
        titleLabel->setFont(font);
        titleLabel->setWordWrap(true);
        titleLabel->setAlignment(Qt::AlignCenter);
        texts->addWidget(titleLabel);
    }
    if (!m_message.isEmpty()) {
        auto* messageLabel = new QLabel(m_text);
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setText(m_message);
        QFont font = messageLabel->font();
        font.setPixelSize(13);
        messageLabel->setFont(font);
        messageLabel->setWordWrap(true);
        messageLabel->setAlignment(Qt::AlignCenter);
        texts->addWidget(messageLabel);
    }

    // Captures the index, not a reference into `m_actions`, which a later `addAction` may grow.
    auto makeButton = [this](int index) {
        const Action& action = m_actions.at(index);
        auto* button = new QPushButton(action.title, m_panel);
        button->setObjectName(QStringLiteral("alertAction"));
        button->setFlat(true);
        button->setFixedHeight(m_style == Style::Alert ? 44 : 57);
        button->setCursor(Qt::PointingHandCursor);
        const QColor colour = action.style == ActionStyle::Destructive ? kDestructiveRed : kActionBlue;
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-top: 1px solid #D0D0D0;"
                           " color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                .arg(colour.name())
                .arg(m_style == Style::Alert ? 17 : 20)
                .arg(action.style == ActionStyle::Cancel ? 600 : 400));
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        return button;
    };

    // Two actions of an alert sit side by side, cancel on the left; otherwise one per row, cancel last.
    QList<int> order;
    // Non-cancel actions keep their added order and cancel actions follow. For example, [Cancel,
    // OK] gives the order [1, 0].
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i).style != ActionStyle::Cancel)
            order.append(i);
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i).style == ActionStyle::Cancel)
            order.append(i);
    // Side by side only while both titles fit their half of the alert; long titles stack.
    auto fitsHalf = [this](int index) {
        QFont font = this->font();
        font.setPixelSize(17);
        // The title plus 16 pixels of padding must fit 135, so a title wider than 119 pixels at 17
        // pixels forces stacking.
        return QFontMetrics(font).horizontalAdvance(m_actions.at(index).title) + 16 <= kAlertWidth / 2;
    };
    if (m_style == Style::Alert && order.size() == 2 && fitsHalf(order.at(0)) && fitsHalf(order.at(1))) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // The order puts any cancel action last, so swapping moves it to the left. [Cancel, OK]
        // becomes [0, 1], with Cancel on the left.
        if (m_actions.at(order.last()).style == ActionStyle::Cancel)
            std::swap(order[0], order[1]);
        row->addWidget(makeButton(order.at(0)));
        row->addWidget(makeButton(order.at(1)));
        column->addLayout(row);
        // One row of 44 for both buttons, plus the fields.
        m_buttonsHeight = 44 + fieldsHeight;
    } else {
        for (int index : order)
            column->addWidget(makeButton(index));
        // For example, three alert-style actions and one field give 3 × 44 + 44 = 176.
        m_buttonsHeight = int(order.size()) * (m_style == Style::Alert ? 44 : 57) + fieldsHeight;
    }
    m_panel->show();
    placePanel();
}

void KSAlertController::placePanel()
{
    if (!m_panel)
        return;
    const bool alert = m_style == Style::Alert;
    const int w = alert ? kAlertWidth : width() - 16;
    // The height of the wrapped title and message at the panel's width, so longer text asks for
    // more height.
    const int textHeight = m_text->layout()->hasHeightForWidth() ? m_text->layout()->heightForWidth(w)
                                                                 : m_text->sizeHint().height();
    // The alert keeps 80 pixels clear and the other style keeps 74, but never less than the
    // buttons need. If the text does not fit, it scrolls.
    const int room = qMax(m_buttonsHeight, height() - (alert ? 80 : 34 + 40));
    // For example, a 600-high window, 700 of text and 88 of buttons gives room = max(88, 520) =
    // 520. The panel is 520 high and placed at y = 40.
    const int h = qMin(textHeight + m_buttonsHeight, room);
    if (alert)
        m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    else
        m_panel->setGeometry(8, height() - h - 34, w, h);
}

void KSAlertController::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    placePanel();
}

void KSAlertController::showEvent(QShowEvent* event)
{
    KSViewController::showEvent(event);
    // Keys go to the first field when there is one; otherwise to the alert itself, so Escape
    // reaches `keyPressEvent`.
    if (!m_textFields.isEmpty())
        m_textFields.first()->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void KSAlertController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismissWithEscape();
        return;
    }
    KSViewController::keyPressEvent(event);
}

void KSAlertController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at alpha 102 of 255 dims whatever lies under the alert; the panel paints its own
    // background through its style sheet.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

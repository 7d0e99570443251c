/*
 * A modal dialog covers the key window, dims it, and shows a white rounded panel with an optional
 * title, a message, text fields and buttons. Callers construct it, add buttons and fields, set
 * fonts and colours, then call showPopView. That call lays the panel out once and animates it in.
 * A button click runs its block and then dismisses the dialog. Dismissal animates out, emits
 * closed and deletes the widget. During either animation the real panel is hidden and a snapshot
 * of it is painted scaled. An event filter holds each text field to its maximum length. The panel
 * is raised while an input-method keyboard would cover it.
 */
#include "screenbase/CTCustomPopView.h"

#include "screenbase/ScreenBlurry.h"
#include "screenbase/VZScreenLog.h"
#include "ui/KSDevice.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

// The length of both the show and the hide animation. Keyboard moves use the duration given by the
// keyboard handler instead.
constexpr int animationMs = 250;
constexpr double buttonHeight = 50;
constexpr double fieldHeight = 33;
// One field height plus one separator line: field i starts at y + 33.5 * i.
constexpr double fieldPitch = 33.5;
constexpr double lineWidth = 0.5;

QFont systemFont(int size)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    return font;
}

// True for standard edit shortcuts, Backspace, Delete or any key that types printable text.
// Navigation and copy keys pass even when a field is full.
bool keyWouldEdit(const QKeyEvent* key)
{
    static const QKeySequence::StandardKey edits[] = { QKeySequence::Paste, QKeySequence::Cut,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine };
    for (auto edit : edits)
        if (key->matches(edit))
            return true;
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return true;
    const QString text = key->text();
    // Control characters produced by Ctrl combinations are not printable, so they do not count as
    // edits.
    return !text.isEmpty() && text.at(0).isPrint();
}

}

// The white panel; it draws the separator lines it is given.
class CTCustomPopView::Panel : public QWidget {
public:
    using QWidget::QWidget;
    // In panel coordinates. They are filled after clipping to the rounded shape, so a line at an
    // edge stays inside the corners.
    QList<QRectF> lines;
    QColor lineColor;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, Qt::white);
        p.setClipPath(shape);
        for (const QRectF& line : lines)
            p.fillRect(line, lineColor);
    }
};

namespace {

// The rounded, bordered box behind the text fields.
class FieldBox : public QWidget {
public:
    FieldBox(QColor border, QWidget* parent)
        : QWidget(parent)
        , m_border(border)
    {
        // Mouse events pass through to the text fields, which layoutControls stacks above the box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, lineWidth));
        // The 0.5-wide pen is inset by half its width, so the whole stroke stays inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    }

private:
    QColor m_border;
};

}

CTCustomPopView::CTCustomPopView(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_titleStr(title)
    , m_messageStr(message)
    , m_contentView(new Panel(this))
    , m_titleLabel(new QLabel(m_contentView))
    , m_messageLabel(new QLabel(m_contentView))
{
    // Whatever frame the caller has in mind, the dialog covers the screen.
    KSWindow* key = KSWindow::keyWindow();
    // Without a key window the dialog takes the screen size; showPopView resizes it again to the
    // window it is shown on.
    resize(key ? key->size() : KSDevice::screenSize());

    titleFont = systemFont(18);
    messageFont = systemFont(15);
    buttonFont = systemFont(15);
    textFieldFont = systemFont(15);

    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAttribute(Qt::WA_TranslucentBackground);
    // Both labels stay hidden unless layoutPopView finds a title or a message to show.
    m_titleLabel->hide();
    m_messageLabel->hide();
}

CTCustomPopView::~CTCustomPopView()
{
    stopKeyboardObservation();
}

bool CTCustomPopView::addCustomButton(
    const QString& title, const QColor& buttonTextColor, ClickBlock clickBlock)
{
    // A button without a block is refused and nothing is added.
    if (!clickBlock) {
        qCWarning(lcVZBaseScreen, "CTCustomPopView: a button needs a block");
        return false;
    }
    auto* button = new QPushButton(title, m_contentView);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                         "QPushButton:pressed { background: rgba(0, 0, 0, 20); }")
                              .arg(buttonTextColor.name(QColor::HexArgb)));
    connect(button, &QPushButton::clicked, this, [this, button] { buttonClick(button); });
    // Blocks are stored in the order buttons are added. layoutControls tags the i-th button with
    // buttonTagBase + i, so the i-th block belongs to it even when fields are mixed in.
    m_clickBlocks.append(std::move(clickBlock));
    m_controls.append(button);
    return true;
}

void CTCustomPopView::addCustomTextFieldForPlaceholder(
    const QString& placeholder, qint32 maxInputCharacter, const QString& text, bool secureEntry)
{
    auto* field = new CTCustomTextfield(text, m_contentView);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setEchoMode(secureEntry ? QLineEdit::Password : QLineEdit::Normal);
    // Every edit goes through the length rule: keys are filtered, and there is no menu or drop
    // that could paste past it.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAcceptDrops(false);
    // The filter enforces maxInputCharacter and toggles the clear button; returnPressed only ends
    // editing.
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    m_controls.append(field);
    // In step with m_textFields: the i-th field gets fieldTagBase + i, and that index selects its
    // limit here.
    m_textFieldMaxValues.append(maxInputCharacter);
}

// Runs once per dialog, from showPopView. It adds to m_contentHeight, m_lines and the field and
// button lists without clearing them. It builds the panel downward from m_contentHeight.
void CTCustomPopView::layoutPopView()
{
    // Title.
    if (m_titleStr.isEmpty()) {
        // An absent title still leaves titleSpace at the top.
        m_contentHeight += titleSpace;
    } else {
        m_titleLabel->setFont(titleFont);
        m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(titleColor.name(QColor::HexArgb)));
        const QRectF frame(25, m_contentHeight, 200, 20);
        // One line, shortened at its end when too wide.
        m_titleLabel->setText(QFontMetricsF(titleFont).elidedText(m_titleStr, Qt::ElideRight, frame.width()));
        m_titleLabel->setGeometry(frame.toRect());
        m_titleLabel->show();
        m_contentHeight += titleSpace + 20;
    }

    // Message.
    if (m_messageStr.isEmpty()) {
        m_contentHeight += messageSpace;
    } else {
        m_messageLabel->setText(m_messageStr);
        m_messageLabel->setFont(messageFont);
        m_messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(messageColor.name(QColor::HexArgb)));
        const QRectF box(0, 0, 220, 250);
        // The wrapped height is capped at 250. A short message yields only the height of its
        // lines, while a longer text is cut off at 250.
        const double height = qMin(box.height(),
            QFontMetricsF(messageFont)
                .boundingRect(box, Qt::TextWordWrap | Qt::AlignHCenter, m_messageStr)
                .height());
        const QRectF frame(15, m_contentHeight, 220, height);
        m_messageLabel->setGeometry(frame.toAlignedRect());
        m_messageLabel->show();
        // frame.bottom() is the top plus the measured height, so the next section starts below the
        // text.
        m_contentHeight = frame.bottom() + messageSpace;
    }

    if (!m_controls.isEmpty())
        layoutControls();

    m_contentView->lines = m_lines;
    m_contentView->lineColor = lineColor;
    QRectF panel(0, 0, panelWidth, m_contentHeight);
    // The panel is centred in the dialog, which has already been sized to the window.
    panel.moveCenter(QRectF(rect()).center());
    setPanelFrame(panel);
}

void CTCustomPopView::layoutControls()
{
    // Splits the controls by type while keeping the order they were added in, which the tags
    // depend on.
    for (QWidget* control : std::as_const(m_controls)) {
        if (auto* field = qobject_cast<CTCustomTextfield*>(control))
            m_textFields.append(field);
        else if (auto* button = qobject_cast<QPushButton*>(control))
            m_buttons.append(button);
    }

    if (!m_textFields.isEmpty()) {
        startKeyboardObservation();
        m_boxView = new FieldBox(lineColor, m_contentView);
        m_boxView->lower();
        const double y = m_contentHeight;
        double bottom = y;
        // With y = 100 and two fields: field 0 spans 100 to 133, a line sits at 133, field 1 spans
        // 133.5 to 166.5, and the box is 66.5 tall, so the content grows by 71.5.
        for (int i = 0; i < m_textFields.size(); ++i) {
            CTCustomTextfield* field = m_textFields.at(i);
            field->setProperty("tag", fieldTagBase + i);
            field->setFont(textFieldFont);
            field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                     .arg(textFieldColor.name(QColor::HexArgb)));
            const QRectF frame(20, y + fieldPitch * i, 210, fieldHeight);
            field->setGeometry(frame.toRect());
            bottom = frame.bottom();
            if (i + 1 < m_textFields.size())
                m_lines.append(QRectF(20, y + fieldHeight + fieldPitch * i, 210, lineWidth));
        }
        const QRectF box(20, y, 210, bottom - y);
        m_boxView->setGeometry(box.toRect());
        m_contentHeight += box.height() + 5;
    }

    if (!m_buttons.isEmpty()) {
        const double y = m_contentHeight;
        // Exactly two buttons sit side by side under one line, split by a vertical divider at x =
        // 125. Any other count stacks full-width buttons, each with a line above it.
        if (m_buttons.size() == 2) {
            m_lines.append(QRectF(0, y, panelWidth, lineWidth));
            m_lines.append(QRectF(125, y + lineWidth, lineWidth, buttonHeight));
            for (int i = 0; i < 2; ++i) {
                QPushButton* button = m_buttons.at(i);
                button->setProperty("tag", buttonTagBase + i);
                button->setFont(buttonFont);
                button->setGeometry(QRectF(125 * i, y + lineWidth, 125, buttonHeight).toRect());
            }
            // One button row plus its top line, 50.5 in all.
            m_contentHeight = y + buttonHeight + lineWidth;
        } else {
            for (int i = 0; i < m_buttons.size(); ++i) {
                const double top = y + (buttonHeight + lineWidth) * i;
                m_lines.append(QRectF(0, top, panelWidth, lineWidth));
                QPushButton* button = m_buttons.at(i);
                button->setProperty("tag", buttonTagBase + i);
                button->setFont(buttonFont);
                button->setGeometry(QRectF(0, top + lineWidth, panelWidth, buttonHeight).toRect());
                m_contentHeight += buttonHeight + lineWidth;
            }
        }
    }
}

void CTCustomPopView::setPanelFrame(const QRectF& frame)
{
    // m_panelFrame is the logical frame used for hit tests, snapshot painting and keyboard
    // placement. It can differ for a moment from where the widget is during a move.
    m_panelFrame = frame;
    m_contentView->setGeometry(frame.toRect());
}

void CTCustomPopView::showPopView()
{
    KSWindow* key = KSWindow::keyWindow();
    if (!key) {
        qCWarning(lcVZBaseScreen, "CTCustomPopView: no window to show on");
        return;
    }
    // Resized to the window it will join before layout, so the panel is centred on that window.
    resize(key->size());
    layoutPopView();
    // This takes the snapshot and hides the real panel, so the first frames show the scaled
    // pixmap.
    runAnimation(true);
    // The photograph is taken before the dialog is on the window.
    ScreenBlurry::addBlurryScreenImageRadius(5);
    setParent(key);
    setGeometry(QRect(QPoint(0, 0), size()));
    show();
    // Raised and focused so it sits above the window's other children and receives key presses.
    raise();
    setFocus();
}

bool CTCustomPopView::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// Piecewise linear through a at t = 0, b at 0.5 and c at 1. For example, keyframe(0.25, 1.2, 1.1,
// 1.0) gives 1.15.
double CTCustomPopView::keyframe(double t, double a, double b, double c)
{
    return t < 0.5 ? a + (b - a) * (t / 0.5) : b + (c - b) * ((t - 0.5) / 0.5);
}

void CTCustomPopView::runAnimation(bool showing)
{
    if (m_animation)
        m_animation->stop();
    else
        m_animation = new QVariantAnimation(this);
    // One animation object is reused. Disconnecting the old handlers stops a show's finished
    // handler from firing after a hide has started.
    m_animation->disconnect(this);
    // The animation scales this pixmap rather than the live widgets; the panel stays hidden until
    // a show finishes.
    m_panelSnapshot = m_contentView->grab();
    m_contentView->hide();
    m_animation->setDuration(animationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    const QEasingCurve fade(QEasingCurve::InOutQuad);
    auto step = [this, showing, fade](double t) {
        if (showing) {
            m_panelScale = keyframe(t, 1.2, 1.1, 1.0);
            m_alpha = fade.valueForProgress(t);
        } else {
            m_panelScale = keyframe(t, 1.0, 0.8, 0.7);
            m_alpha = 1.0 - fade.valueForProgress(t);
        }
        update();
    };
    // Sets the starting scale and alpha at once, so nothing is painted at full size before the
    // first animation tick.
    step(0.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [step](const QVariant& value) { step(value.toDouble()); });
    // Showing brings the real panel back and drops the snapshot. Hiding emits closed before
    // deleteLater, so listeners can still reach the object.
    connect(m_animation, &QVariantAnimation::finished, this, [this, showing] {
        m_panelSnapshot = QPixmap();
        if (showing) {
            m_panelScale = 1.0;
            m_alpha = 1.0;
            m_contentView->show();
            update();
        } else {
            hide();
            emit closed();
            deleteLater();
        }
    });
    m_animation->start();
}

void CTCustomPopView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    // The dim is 102 of 255 black, about 40%, scaled further by the fade alpha.
    p.fillRect(rect(), QColor(0, 0, 0, 102));
    // With no snapshot, the real panel widget paints itself above this.
    if (m_panelSnapshot.isNull())
        return;
    // The panel's own alpha follows the dialog's while closing, so it fades twice as it shrinks.
    if (m_closing)
        p.setOpacity(m_alpha * m_alpha);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = m_panelFrame.center();
    // Scales about the panel centre, so it grows from 1.2 down to 1.0 on show and shrinks to 0.7
    // on hide without drifting.
    p.translate(centre);
    p.scale(m_panelScale, m_panelScale);
    p.translate(-centre);
    p.drawPixmap(m_panelFrame.topLeft(), m_panelSnapshot);
}

void CTCustomPopView::dismissPopView()
{
    // A second dismissal, whether from a click, a tap or a caller, is ignored once closing has
    // begun.
    if (m_closing)
        return;
    m_closing = true;
    ScreenBlurry::removeBlurryScreenImage();
    // Keyboard observation stops first, so a keyboard hiding as focus leaves cannot move the panel
    // during the exit animation.
    stopKeyboardObservation();
    endEditing();
    runAnimation(false);
}

void CTCustomPopView::buttonClick(QPushButton* button)
{
    if (m_closing)
        return;
    // The tag set in layoutControls gives the button's index into m_clickBlocks.
    const int index = button->property("tag").toInt() - buttonTagBase;
    if (index >= 0 && index < m_clickBlocks.size()) {
        // The block may drop the caller's last reference; the dialog stays until it closes.
        const ClickBlock block = m_clickBlocks.at(index);
        block(button);
    }
    // The dialog closes after every click, whatever the block did.
    dismissPopView();
}

void CTCustomPopView::tapAt(const QPointF& pos)
{
    // Taps inside the panel and taps during closing do nothing. Outside taps end editing and close
    // only when clickBackgroundHide is set.
    if (m_closing || m_panelFrame.contains(pos))
        return;
    endEditing();
    if (clickBackgroundHide)
        dismissPopView();
}

void CTCustomPopView::endEditing()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_contentView->isAncestorOf(focus))
        focus->clearFocus();
    for (CTCustomTextfield* field : std::as_const(m_textFields))
        field->clearFocus();
}

void CTCustomPopView::mousePressEvent(QMouseEvent* event)
{
    // A tap counts only when both the press and the release fall outside the panel, so a drag that
    // starts inside does not dismiss.
    m_pressOutside = !m_panelFrame.contains(event->position());
    event->accept();
}

void CTCustomPopView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool outside = m_pressOutside && !m_panelFrame.contains(event->position());
    m_pressOutside = false;
    if (outside)
        tapAt(event->position());
}

bool CTCustomPopView::shouldChangeText(const CTCustomTextfield* field) const
{
    const int index = field->property("tag").toInt() - fieldTagBase;
    // A field without a valid tag has no limit.
    if (index < 0 || index >= m_textFieldMaxValues.size())
        return true;
    // The check runs before the edit takes place. With a limit of 6 and six characters present,
    // any edit key or input-method text is swallowed.
    return field->text().size() < m_textFieldMaxValues.at(index);
}

bool CTCustomPopView::textFieldShouldReturn(CTCustomTextfield* field)
{
    field->clearFocus();
    return true;
}

bool CTCustomPopView::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<CTCustomTextfield*>(watched);
    if (!field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (keyWouldEdit(static_cast<QKeyEvent*>(event)) && !shouldChangeText(field))
            return true;
        break;
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        // Input-method composition and commit text go through the same limit as typed keys.
        if ((!im->commitString().isEmpty() || !im->preeditString().isEmpty()) && !shouldChangeText(field))
            return true;
        break;
    }
    case QEvent::FocusIn:
        // The clear button shows while the field is being edited.
        field->setClearButtonEnabled(true);
        break;
    case QEvent::FocusOut:
        field->setClearButtonEnabled(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CTCustomPopView::startKeyboardObservation()
{
    // The flag is set even when there is no input method, so the keyboard handlers and
    // stopKeyboardObservation see a consistent state.
    if (m_observingKeyboard)
        return;
    m_observingKeyboard = true;
    QInputMethod* input = QGuiApplication::inputMethod();
    if (!input)
        return;
    m_keyboardConnections.append(connect(input, &QInputMethod::visibleChanged, this, [this, input] {
        // Keyboard changes carry a fixed 0.25 s duration, and the keyboard height is passed as
        // both the height and the begin height.
        const double duration = 0.25;
        if (input->isVisible()) {
            const double height = input->keyboardRectangle().height();
            keyboardWillShow(duration, height, height);
        } else {
            keyboardWillHide(duration);
        }
    }));
}

void CTCustomPopView::stopKeyboardObservation()
{
    m_observingKeyboard = false;
    for (const auto& c : std::as_const(m_keyboardConnections))
        disconnect(c);
    m_keyboardConnections.clear();
}

void CTCustomPopView::keyboardWillShow(double duration, double keyboardHeight, double beginFrameHeight)
{
    // A zero keyboard height is ignored.
    if (!m_observingKeyboard || beginFrameHeight <= 0)
        return;
    const double keyboardTop = height() - keyboardHeight;
    const double buttonRows = m_buttons.size() == 2 ? buttonHeight : buttonHeight * m_buttons.size();
    // The button rows are subtracted, so only the fields and a 5-point margin must clear the
    // keyboard. For example, with a window of 800, a keyboard of 300, a panel bottom of 560 and
    // two buttons, lowest is 515, so the panel moves up 15.
    const double lowest = m_panelFrame.bottom() + 5 - buttonRows;
    if (lowest > keyboardTop)
        movePanel(m_panelFrame.translated(0, keyboardTop - lowest), duration);
}

void CTCustomPopView::keyboardWillHide(double duration)
{
    if (!m_observingKeyboard)
        return;
    QRectF frame = m_panelFrame;
    // On hide the panel returns to the window centre, whatever moves came before.
    frame.moveCenter(QRectF(rect()).center());
    movePanel(frame, duration);
}

void CTCustomPopView::movePanel(const QRectF& frame, double duration)
{
    // The start point is read before setPanelFrame overwrites m_panelFrame.
    const QRectF from = m_panelFrame;
    if (m_panelMove)
        m_panelMove->stop();
    setPanelFrame(frame);
    if (duration <= 0)
        return;
    // The logical frame is the target at once; the widget follows over the keyboard's duration.
    if (!m_panelMove)
        m_panelMove = new QVariantAnimation(this);
    m_panelMove->disconnect(this);
    m_panelMove->setDuration(int(duration * 1000));
    m_panelMove->setStartValue(from.topLeft());
    m_panelMove->setEndValue(frame.topLeft());
    connect(m_panelMove, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { m_contentView->move(v.toPointF().toPoint()); });
    // setPanelFrame has already placed the widget at the target, so it is put back at the old spot
    // before the move animation starts.
    m_contentView->move(from.topLeft().toPoint());
    m_panelMove->start();
}

QWidget* CTCustomPopView::contentView() const
{
    // The panel widget, for callers that add their own children to it.
    return m_contentView;
}

#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPushButton;
class QLabel;
class QVariantAnimation;

// The dialog's single-line text field.
class CTCustomTextfield : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// The application's own modal dialog: a white rounded panel, 250 points wide, centred over a
// dimmed layer and a blurred photograph of the screen, with an optional title and message,
// text fields with a maximum length and buttons with blocks. Create it, set the appearance, add
// buttons and fields, then showPopView: the key window keeps it and it deletes itself once closed.
class CTCustomPopView : public QWidget {
    Q_OBJECT
public:
    using ClickBlock = std::function<void(QPushButton* button)>;

    static constexpr double panelWidth = 250;
    static constexpr int fieldTagBase = 100;
    static constexpr int buttonTagBase = 1000;

    // An empty title or message counts as none.
    CTCustomPopView(const QString& title, const QString& message, QWidget* parent = nullptr);
    ~CTCustomPopView() override;

    // Appearance, read when the dialog is laid out.
    QFont titleFont;
    QColor titleColor = Qt::black;
    double titleSpace = 0;
    QFont messageFont;
    QColor messageColor = Qt::black;
    double messageSpace = 0;
    QFont buttonFont;
    QFont textFieldFont;
    QColor textFieldColor = Qt::black;
    QColor lineColor = QColor(170, 170, 170);
    bool clickBackgroundHide = false;

    // A button without a block is refused (false).
    bool addCustomButton(const QString& title, const QColor& buttonTextColor, ClickBlock clickBlock);
    void addCustomTextFieldForPlaceholder(
        const QString& placeholder, qint32 maxInputCharacter, const QString& text, bool secureEntry);
    // Lays the dialog out and shows it on the key window over a blurred photograph of the screen.
    void showPopView();

    QList<CTCustomTextfield*> textFieldsArray() const { return m_textFields; }
    QList<QPushButton*> buttonsArray() const { return m_buttons; }
    QList<QWidget*> controlsArray() const { return m_controls; }
    QWidget* contentView() const;
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }
    // The box behind the fields, once laid out with fields.
    QWidget* fieldBoxView() const { return m_boxView; }
    double contentHeight() const { return m_contentHeight; }
    // The panel's frame in the dialog and the separator lines in the panel, as laid out.
    QRectF panelFrame() const { return m_panelFrame; }
    QList<QRectF> lineFrames() const { return m_lines; }
    // The running show or close animation's scale of the panel and alpha of the dialog.
    double panelScale() const { return m_panelScale; }
    double dialogAlpha() const { return m_alpha; }
    bool isAnimating() const;
    bool isClosing() const { return m_closing; }

    // Rules behind the widgets.
    // An edit of a field is accepted while its text is shorter than its maximum length.
    bool shouldChangeText(const CTCustomTextfield* field) const;
    // The return key ends editing.
    bool textFieldShouldReturn(CTCustomTextfield* field);
    // Runs the button's block, then closes the dialog.
    void buttonClick(QPushButton* button);
    // A tap at pos (in the dialog): outside the panel it ends editing and, when
    // clickBackgroundHide is set, closes the dialog. Inside the panel it does nothing.
    void tapAt(const QPointF& pos);
    // The keyboard is coming up (heights in points) / going away.
    void keyboardWillShow(double duration, double keyboardHeight, double beginFrameHeight);
    void keyboardWillHide(double duration);
    // Removes the photographs, stops observing the keyboard and shrinks and fades the dialog
    // away; it is deleted afterwards. Only the first call does anything.
    void dismissPopView();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Panel;
    void layoutPopView();
    void layoutControls();
    void setPanelFrame(const QRectF& frame);
    void movePanel(const QRectF& frame, double duration);
    void startKeyboardObservation();
    void stopKeyboardObservation();
    // Animates 0..1 over 0.25 s; the panel is drawn from a snapshot meanwhile.
    void runAnimation(bool showing);
    void endEditing();
    static double keyframe(double t, double a, double b, double c);

    QString m_titleStr;
    QString m_messageStr;
    double m_contentHeight = 10;
    Panel* m_contentView;
    QLabel* m_titleLabel;
    QLabel* m_messageLabel;
    QWidget* m_boxView = nullptr;
    QList<QWidget*> m_controls;
    QList<ClickBlock> m_clickBlocks;
    QList<qint32> m_textFieldMaxValues;
    QList<QPushButton*> m_buttons;
    QList<CTCustomTextfield*> m_textFields;
    QList<QRectF> m_lines;
    QRectF m_panelFrame;

    QVariantAnimation* m_animation = nullptr;
    QVariantAnimation* m_panelMove = nullptr;
    QPixmap m_panelSnapshot;
    double m_panelScale = 1.0;
    double m_alpha = 0.0;
    bool m_closing = false;
    bool m_observingKeyboard = false;
    bool m_pressOutside = false;
    QList<QMetaObject::Connection> m_keyboardConnections;
};

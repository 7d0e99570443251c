#pragma once

#include "KSViewController.h"

#include <functional>

class QVBoxLayout;
class QFrame;
class QLineEdit;

// A question with buttons, presented over the window (centred alert or bottom action sheet).
// Choosing an action dismisses the alert, then runs the action's handler; later choices are
// ignored.
class KSAlertController : public KSViewController {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };
    enum class ActionStyle { Default, Cancel, Destructive };

    static KSAlertController* alertControllerWithTitle(
        const QString& title, const QString& message, Style style);

    void addAction(const QString& title, ActionStyle style, std::function<void()> handler);

    // A text field under the message (alerts only); read its text in an action's handler.
    QLineEdit* addTextField(const QString& placeholder = {});
    QList<QLineEdit*> textFields() const { return m_textFields; }

    QString message() const { return m_message; }
    Style preferredStyle() const { return m_style; }
    QStringList actionTitles() const;
    ActionStyle actionStyle(const QString& title) const;
    // What a tap on the button with that title does; false when there is no such action or an
    // action was chosen already.
    bool triggerAction(const QString& title);
    // Escape: the cancel action when there is one, otherwise the alert just closes. False when
    // an action was chosen already.
    bool dismissWithEscape() override;

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Action {
        QString title;
        ActionStyle style;
        std::function<void()> handler;
    };

    KSAlertController(const QString& title, const QString& message, Style style);
    void choose(int index);
    void buildPanel();
    void placePanel();

    QString m_message;
    Style m_style;
    QList<Action> m_actions;
    QList<QLineEdit*> m_textFields;
    bool m_chosen = false;
    QFrame* m_panel = nullptr;
    QWidget* m_text = nullptr;
    int m_buttonsHeight = 0;
};

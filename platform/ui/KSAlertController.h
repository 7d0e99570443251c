#pragma once

#include "KSViewController.h"

#include <functional>

class QVBoxLayout;
class QFrame;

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

    QString message() const { return m_message; }
    Style preferredStyle() const { return m_style; }
    QStringList actionTitles() const;
    ActionStyle actionStyle(const QString& title) const;
    // What a tap on the button with that title does; false when there is no such action or an
    // action was chosen already.
    bool triggerAction(const QString& title);

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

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
    bool m_chosen = false;
    QFrame* m_panel = nullptr;
    QWidget* m_text = nullptr;
    int m_buttonsHeight = 0;
};

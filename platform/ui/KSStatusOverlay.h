#pragma once

#include <QString>

// The transient status overlay shown in the middle of the key window: a status with a spinner
// stays until dismissed; success, error and information texts go by themselves after a while
// unless the caller dismisses them sooner. Callable from any thread (work moves to the main queue).
class KSStatusOverlay {
public:
    enum class Kind { None, Status, Success, Error, Info };

    static void showStatus(const QString& text);
    static void showSuccess(const QString& text);
    static void showError(const QString& text);
    static void showInfo(const QString& text);
    static void dismiss();
    static void dismissWithDelay(double seconds);

    // The text shown last (kept after dismissal), whether the overlay is up, and its kind
    // (None once dismissed).
    static QString currentText();
    static bool isVisible();
    static Kind kind();
    // Whether the overlay is set to go by itself (a delayed dismissal or a text's own time).
    static bool dismissScheduled();

    // How long success, error and information texts stay when nobody dismisses them.
    static constexpr double autoDismissSeconds = 5.0;
};

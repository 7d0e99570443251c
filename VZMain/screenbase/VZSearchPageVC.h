#pragma once

#include "ui/KSViewController.h"

#include <QStringList>

#include <functional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

// The search entry: a search field with a scope button beside it, hot words as rectangular tags
// and the kept search history as bordered tags. A search (return key, or a tap on a word) goes
// to searchBlock and into the history; the scope button only hides the keyboard and tells the
// opener through cancelClicked.
class VZSearchPageVC : public KSViewController {
    Q_OBJECT
public:
    VZSearchPageVC(const QStringList& hotSearches, const QString& placeholder, QWidget* parent = nullptr);

    std::function<void(VZSearchPageVC* page, const QString& text)> searchBlock;
    std::function<void(VZSearchPageVC* page)> cancelClicked;

    QStringList hotSearches() const { return m_hot; }
    void setCancelTitle(const QString& title);
    QString cancelTitle() const;
    QLineEdit* searchBar() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Searches text as the return key does (blank text does nothing).
    void search(const QString& text);
    void clickCancel();

    // The kept history, latest first, at most HistoryLimit words.
    static QStringList searchHistories();
    static void clearSearchHistories();
    static constexpr int HistoryLimit = 20;
    static inline const QString HistoryKey = QStringLiteral("KestrelleSearchHistory");

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTags();
    void layoutPage();
    int layoutTags(QWidget* holder, const QList<QPushButton*>& tags, int top, int width);
    QPushButton* makeTag(QWidget* holder, const QString& text, bool bordered);

    QStringList m_hot;
    QString m_placeholder;
    QWidget* m_bar = nullptr;
    QPushButton* m_back = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QList<QPushButton*> m_hotTags;
    QList<QPushButton*> m_historyTags;
    QWidget* m_hotTitle = nullptr;
    QWidget* m_historyTitle = nullptr;
    QPushButton* m_clearHistory = nullptr;
};

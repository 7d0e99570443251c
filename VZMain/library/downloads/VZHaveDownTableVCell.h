#pragma once

#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// A downloaded chapter: its name and a "删除" button. An unfinished chapter's row also says so
// (following its download's progress while it runs again) and offers "重新下载".
class VZHaveDownTableVCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZHaveDownTableVCell(QWidget* parent = nullptr);
    static QString identifier() { return QStringLiteral("VZHaveDownTableVCell"); }

    QLabel* nameLab = nullptr;
    QPushButton* delBtn = nullptr;
    QLabel* stateLab = nullptr;
    QPushButton* retryBtn = nullptr;
    // What the delete and retry buttons run.
    std::function<void()> delClick;
    std::function<void()> retryClick;

    // The name, in the current-chapter colour when `current`.
    void setChapter(const QString& name, bool current);
    // An unfinished chapter's state text (empty for a finished chapter) and whether it can be
    // started again; progress of the chapter at chapterUrl replaces the text while it runs.
    void setState(const QString& chapterUrl, const QString& text, bool canRetry);
    void delBtnClick();
    void prepareForReuse() override;

protected:
    void layoutParts() override;

private:
    QString m_chapterUrl;
};

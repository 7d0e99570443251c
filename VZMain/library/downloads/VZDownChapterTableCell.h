#pragma once

#include "records/VZChapterModel.h"
#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;

// A chapter on the download chooser: its name and its download status, which follows the
// chapter's download progress live. A tap on the status runs clickBlcok.
class VZDownChapterTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZDownChapterTableCell(QWidget* parent = nullptr);
    static QString identifier() { return QStringLiteral("VZDownChapterTableCell"); }

    QLabel* chapterTitleLab = nullptr;
    QLabel* downProgressLab = nullptr;
    VZChapterModelPtr vzChapter_moel;
    std::function<void()> clickBlcok;

    void setChosen(bool chosen);
    // A progress report: shown when it is about this row's chapter.
    void takeProgress(const QString& text, const VZChapterModelPtr& chapter);
    void prepareForReuse() override;

protected:
    void layoutParts() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_chosen = false;
};

#pragma once

#include "records/VZListModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace Ui {
class VZPlayVideoHeadView;
}

// The header of the video page's episode grid: the introduction and the share, favourite and line
// buttons. Each button only calls its block; the page sets the titles and whether the line button
// shows.
class VZPlayVideoHeadView : public QWidget {
    Q_OBJECT
public:
    explicit VZPlayVideoHeadView(QWidget* parent = nullptr);

    VZListModelPtr vzlist_Model() const { return m_model; }
    // Shows the title's introduction (as plain text).
    void setVzlist_Model(const VZListModelPtr& model);

    QPlainTextEdit* introTextView = nullptr;
    QPushButton* collectBtn = nullptr;
    QPushButton* lookBtn = nullptr;
    QPushButton* xianluBtn = nullptr;
    QLabel* xianlujiaoImg = nullptr;

    std::function<void()> collectClickBlock;
    std::function<void()> lookClickBlock;
    std::function<void()> xianluClickBlock;

    void collectClick();
    void lookClick();
    void xianluBtnClick();

private:
    Ui::VZPlayVideoHeadView* ui = nullptr;
    VZListModelPtr m_model;
};

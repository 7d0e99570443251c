#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QStringList>

class QListWidget;

// "更多设置": the page-turn mode and the screen orientation of the text reader, each opening its
// option list.
class VZMoreSetVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZMoreSetVC(QWidget* parent = nullptr);

    QStringList dataArr { QStringLiteral("翻页模式"), QStringLiteral("屏幕方向") };
    QStringList sourceArr;
    QStringList fanyeArr { QStringLiteral("仿真"), QStringLiteral("左右平移"), QStringLiteral("上下平移"),
        QStringLiteral("上下滑动") };
    QStringList pingmuArr { QStringLiteral("竖屏"), QStringLiteral("横屏") };

    QListWidget* tableView() const { return m_tableView; }
    // Reads the current choices from the settings and shows them.
    void getData();
    // A tap on a row: its option list.
    void didSelectRow(int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* m_tableView = nullptr;
};

// One option list of "更多设置": the choice is stored the moment it is tapped.
class VZMoreSetChildVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZMoreSetChildVC(QWidget* parent = nullptr);

    QStringList dataArr;
    int joinType = 1; // 1 page-turn mode, 2 orientation

    QListWidget* tableView() const { return m_tableView; }
    // The row that carries the check mark.
    int checkedRow() const;
    void didSelectRow(int row);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    QListWidget* m_tableView = nullptr;
};

#pragma once

#include "records/VZChapterModel.h"
#include "ui/KSViewController.h"

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

// The reader's chapter menu, presented full screen: one row per chapter, the current one in red
// and centred; a row chosen goes back to the reader through selectBlock.
class VZMenu_TabelVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZMenu_TabelVC(QWidget* parent = nullptr);

    QList<std::shared_ptr<VZChapterModel>> bookChptserArr;
    int lookBookIndex = 0;
    std::function<void(int)> selectBlock;

    QListWidget* tableView() const { return m_tableView; }
    QPushButton* bottomBtn() const { return m_bottomBtn; }
    // A tap on row i, on the "到底" button, on the back control.
    void didSelectRow(int row);
    void bottomClick();
    void backClick();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_bar = nullptr;
    QLabel* m_titleLab = nullptr;
    QPushButton* m_backBtn = nullptr;
    QListWidget* m_tableView = nullptr;
    QPushButton* m_bottomBtn = nullptr;
};

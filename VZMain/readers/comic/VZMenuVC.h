#pragma once

#include "records/VZChapterModel.h"
#include "ui/KSViewController.h"

#include <QList>

#include <functional>

class KSTableView;
class QLabel;
class QPushButton;

// The comic reader's chapter directory: every chapter of the title, the one being read in red, a
// round "到底" button to the end of the list; a chosen row goes back to the reader.
class VZMenuVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZMenuVC(QWidget* parent = nullptr);

    QList<VZChapterModelPtr> vzchapter_Arr;
    qint64 vzlook_Index = -1;
    std::function<void(qint64 row)> selectBlock;

    KSTableView* tableView() const { return m_table; }
    QPushButton* downButton() const { return m_down; }
    // A tap on a row: hands it to the reader and closes.
    void didSelectRow(qint64 row);
    void downBtnClick();
    void backClick();
    // Seconds before the row being read is scrolled into the middle.
    static inline double selectDelay = 0.5;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollToRow(qint64 row);

    QWidget* m_bar = nullptr;
    QLabel* m_titleLab = nullptr;
    QPushButton* m_back = nullptr;
    KSTableView* m_table = nullptr;
    QPushButton* m_down = nullptr;
};

#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QStringList>

class KSTableView;
class QPlainTextEdit;
class QPushButton;

// The import page ("导入自定义源"): an address to import a source collection
// from, and the addresses imported before.
class VZImportYViewController : public VZBaseViewController {
    Q_OBJECT
public:
    static inline const QString kPlaceholder = QStringLiteral("请输入源网络地址");

    explicit VZImportYViewController(QWidget* parent = nullptr);

    QPlainTextEdit* filed() const { return m_filed; }
    // "导入": greyed while any import runs (the silent one at start-up too); a tap then says so.
    QPushButton* importBtn() const { return m_importBtn; }
    KSTableView* tableView() const { return m_table; }
    QStringList yuanList;

    void loadData();
    void importBtnClick();
    // Placeholder handling: editing = true when editing begins, false when it
    // ends.
    void configFiled(bool editing);
    void configFiledText(const QString& text);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void showImporting(bool importing);

    QPlainTextEdit* m_filed = nullptr;
    QWidget* m_header = nullptr;
    KSTableView* m_table = nullptr;
    QPushButton* m_importBtn = nullptr;
};

#pragma once

#include "library/sources/VZYuanEditor.h"
#include "records/VZConfig.h"
#include "screenbase/VZBaseViewController.h"

#include <QStringList>

class KSTableView;
class VZSetYuanTableCell;

// A rule page of the source editor: the text and choice rows of one column of
// the record being edited (the shared userCreateConfig). Every change goes into
// the record at once.
class VZYRuleVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZYRuleVC(VZYuanEditor::Page page, QWidget* parent = nullptr);

    VZYuanEditor::Page page() const { return m_page; }
    QStringList titleArr;
    QStringList subTitleArr;
    QStringList configWriteArr;
    KSTableView* tableView() const { return m_table; }
    VZConfigPtr record() const { return m_record; }

    void getData();
    // The end of editing of a text field; acts only on this page's tags.
    void endEditTextFiled(int tag, const QString& text);
    // A tap on a row of section 0: choice rows ask, the category page's last row
    // adds.
    virtual void didSelectRow(int section, int row);
    // The choice of a choice row's alert: first = "GET" / "HTML".
    void choose(int row, bool first);

protected:
    void viewDidLoad() override;
    virtual int numberOfSections() const { return 1; }
    virtual int numberOfRows(int section) const;
    virtual void fillCell(VZSetYuanTableCell* cell, int section, int row);

    KSTableView* m_table = nullptr;
    VZConfigPtr m_record;

private:
    VZYuanEditor::Page m_page;
    QList<VZYuanEditor::Row> m_rows;
};

// The dialog of the editor pages that asks for two texts ("取消" / "添加").
void VZShowEditorDialog(const QString& title, const QString& keyPlaceholder, const QString& valuePlaceholder,
    QObject* owner, std::function<void(const QString& key, const QString& value)> added);

#pragma once

#include "records/VZConfig.h"
#include "screenbase/VZBaseViewController.h"

#include <QMap>
#include <QStringList>

class KSTableView;

// The source editor's main page ("配置自定义源"): name, id, the five rule
// pages, the request headers and "保存".
class VZSetYuanVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZSetYuanVC(QWidget* parent = nullptr);

    // Before the page loads: the installed source to edit; unset starts a new
    // source.
    void setTmpConfig(const VZConfigPtr& config) { tmpConfig = config; }
    VZConfigPtr tmpConfig;

    QStringList titleArr;
    QStringList subTitleArr;
    QStringList configWriteArr;
    QMap<QString, QString> headerDic;
    KSTableView* tableView() const { return m_table; }

    // The record being edited (the shared userCreateConfig): a copy of tmpConfig, or a new one.
    VZConfigPtr record() const { return m_record; }

    void getData();
    // What the end of editing of the text field with tag does.
    void endEditTextFiled(int tag, const QString& text);
    // A tap on a row of section 0 or 1.
    void didSelectRow(int section, int row);
    void addHttpHeader();
    void addHeader(const QString& name, const QString& value);
    void deleteHeader(int row);
    void VZ_Class_SaveBook();

protected:
    void viewDidLoad() override;

private:
    KSTableView* m_table = nullptr;
    VZConfigPtr m_record;
};

#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QStringList>

#include <functional>

class KSTableView;

// Root screen of the tab "推荐": the import menu, the ways to bring content in.
class VZUploadMainHomeVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZUploadMainHomeVC(QWidget* parent = nullptr);

    QStringList uploadArr;
    KSTableView* tableView() const { return m_table; }

    void configSubView();
    // What a tap on a row does.
    void didSelectRow(int row);
    void VZ_Class_UploadBook();

    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

protected:
    void viewDidLoad() override;

private:
    KSTableView* m_table = nullptr;
};

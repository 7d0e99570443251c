#pragma once

#include "library/sources/VZYRuleVC.h"

// The editor page 搜索列表配置: the search column.
class VZYSearchVC : public VZYRuleVC {
    Q_OBJECT
public:
    explicit VZYSearchVC(QWidget* parent = nullptr)
        : VZYRuleVC(VZYuanEditor::Page::Search, parent)
    {
    }
};

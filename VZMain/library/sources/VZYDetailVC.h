#pragma once

#include "library/sources/VZYRuleVC.h"

// The editor page 书籍详情配置: the detail rules of the detail-and-chapters
// column.
class VZYDetailVC : public VZYRuleVC {
    Q_OBJECT
public:
    explicit VZYDetailVC(QWidget* parent = nullptr)
        : VZYRuleVC(VZYuanEditor::Page::Detail, parent)
    {
    }
};

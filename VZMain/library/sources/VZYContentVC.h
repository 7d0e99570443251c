#pragma once

#include "library/sources/VZYRuleVC.h"

// The editor page 书籍内容配置: the content column.
class VZYContentVC : public VZYRuleVC {
    Q_OBJECT
public:
    explicit VZYContentVC(QWidget* parent = nullptr)
        : VZYRuleVC(VZYuanEditor::Page::Content, parent)
    {
    }
};

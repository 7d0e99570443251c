#pragma once

#include "library/sources/VZYRuleVC.h"

// The editor page 章节列表配置: the chapter rules of the detail-and-chapters
// column.
class VZYChapterVC : public VZYRuleVC {
    Q_OBJECT
public:
    explicit VZYChapterVC(QWidget* parent = nullptr)
        : VZYRuleVC(VZYuanEditor::Page::Chapter, parent)
    {
    }
};

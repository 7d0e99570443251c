/*
 * Declares the page text view. After clearContent, content() is an empty text, and hasContent
 * tells that state apart from an empty page that was set.
 */
#pragma once

#include "readers/novel/VZAttributedText.h"

#include <QWidget>

// Draws one page's styled text from its top-left corner.
class VZPageReadView : public QWidget {
    Q_OBJECT
public:
    explicit VZPageReadView(QWidget* parent = nullptr);

    void setContent(const VZAttributedText& content);
    void clearContent();
    const VZAttributedText& content() const { return m_content; }
    bool hasContent() const { return m_hasContent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VZAttributedText m_content;
    bool m_hasContent = false;
};

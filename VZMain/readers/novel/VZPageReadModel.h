#pragma once

#include "readers/novel/VZAttributedText.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// One chapter cut into pages. Only the start offset of each page is kept; a page's text is cut
// from the whole styled text when it is shown. The reader owns one and reuses it for every chapter.
class VZPageReadModel {
public:
    // Font sizes the pagination accepts; anything outside is brought inside.
    static constexpr int kMinFont = 10;
    static constexpr int kMaxFont = 60;
    static int clampFont(qint64 fontNum)
    {
        return int(qBound<qint64>(qint64(kMinFont), fontNum, qint64(kMaxFont)));
    }

    QString tmpContentStr; // a null text counts as empty
    QString tmpTitleStr;
    int fontNum = 20;
    int lineSpaceNum = 10;
    QColor contentColor = Qt::black;
    QColor backColor = Qt::white;
    QString fontFamily; // empty: the application font
    // A failed chapter's help text shows with the bars: it is laid out clear of them.
    bool clearOfBars = false;

    // Paginates into the reader's text frame (VZCommon::appFrame); GUI thread.
    void setContentPage();
    // Paginates into a frame of that size; any thread.
    void setPageBound(const QSizeF& size);
    // Takes pages made elsewhere (a worker) for the same text and styles, with how the paragraphs
    // at their ends are laid out when known (see paginate).
    void setPages(const QList<int>& pageArray, const QSizeF& size, const QList<quint8>& pageEnds = {});

    int pageCount() const { return int(m_pageArray.size()); }
    const QList<int>& pageArray() const { return m_pageArray; }
    const VZAttributedText& attributedString() const { return m_attributedString; }
    QSizeF pageSize() const { return m_pageSize; }
    // The text of page k, or nothing outside 0..pageCount-1.
    std::optional<VZAttributedText> getContentAtt(int k) const;

    // The styled text the fields describe.
    VZAttributedText styledText() const;
    // Page start offsets of text laid out in frames of size: ascending, the first 0, at least one
    // line (and so at least one character) per page however large the font.
    static QList<int> paginate(const VZAttributedText& text, const QSizeF& size);
    // The same, telling for each page whether the paragraph of its first line (kPlainFirst) and
    // of its last line (kPlainLast) is laid out plain, so that cutting a page out of a paragraph of
    // millions of characters never looks at the whole paragraph again.
    static constexpr quint8 kPlainFirst = 1;
    static constexpr quint8 kPlainLast = 2;
    static QList<int> paginate(const VZAttributedText& text, const QSizeF& size, QList<quint8>* pageEnds);

private:
    QList<int> m_pageArray { 0 };
    QList<quint8> m_pageEnds; // one per page when known
    VZAttributedText m_attributedString;
    QSizeF m_pageSize;
};

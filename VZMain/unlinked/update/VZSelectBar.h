#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class VZSelectBar;

class VZSelectBarDelegate {
public:
    virtual ~VZSelectBarDelegate() = default;
    virtual qint64 numberInSelectBar(VZSelectBar* bar) = 0;
    virtual QString selectBar_itemsAtIndex(VZSelectBar* bar, qint64 index) = 0;
    // A tab was tapped.
    virtual void selectBar_didSelectItem(VZSelectBar*, qint64) { }
};

// A strip of equal-width tab titles with a mark under one of them. A tap selects a tab and tells
// the delegate; a swipe of the pages moves the mark (moveMark) without changing the selection,
// so a later layout puts the mark back under the tab last tapped.
class VZSelectBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal markHeight = 2;
    static const QColor selectedColour; // 0x429DD2

    explicit VZSelectBar(QWidget* parent = nullptr);

    VZSelectBarDelegate* delegate() const { return m_delegate; }
    // Keeps the delegate and builds the tabs from its answers.
    void setDelegate(VZSelectBarDelegate* delegate);

    qint64 selectIndex() const { return m_selectIndex; }
    // Stores the index; it moves nothing by itself.
    void setSelectIndex(qint64 index);

    const QList<QWidget*>& itemContainers() const { return m_itemContainers; }
    QLabel* titleLabel(qint64 index) const;
    QWidget* markView();

    // Mark width: twice the title's width, but at most a tab's share of the screen less 15.
    static qreal markWidthFor(qreal labelWidth, qreal screenWidth, qint64 count);
    // Mark x: centred under the title, but never closer than 7.5 to the strip's left edge.
    static qreal markXFor(qreal labelX, qreal labelWidth, qreal markWidth);

    // The tab cell of a title: a plain view tagged with its index holding the title's label.
    QWidget* labelWithTitle(const QString& title, qint64 tag);
    // Tap on a cell: selects its tab and tells the delegate.
    void clickTap(QWidget* cell);
    // Puts the mark under the tab selectIndex and colours the titles.
    void updateMarkFrame();
    // Moves the mark's left edge to x (its width and y stay).
    void moveMark(qreal x);
    // Every title black, the title of index (if any) blue.
    void colourTitles(qint64 index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void config();
    void layoutCells();

    VZSelectBarDelegate* m_delegate = nullptr;
    qint64 m_selectIndex = 0;
    QList<QWidget*> m_itemContainers;
    QPointer<QWidget> m_markView;
};

/*
 * Builds a search page: a coloured bar with a back button, a text field and a scope button, over a
 * scroll area that lists the hot words and the stored history as tappable tags. search() is the
 * one path for the return key and for every tag. It trims the word, moves it to the front of the
 * history kept in KSUserDefaults under HistoryKey (capped at HistoryLimit), rebuilds the tags and
 * passes the word to searchBlock. The bar's widgets exist from construction, but the scroll area
 * and its content exist only after viewDidLoad, so rebuildTags and layoutPage check for them. Tags
 * are placed by hand in rows that wrap at the page width.
 */
#include "screenbase/VZSearchPageVC.h"

#include "store/KSUserDefaults.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Fill colour of the top bar behind the back button, the field and the scope button.
const QColor kBarColour(0x42, 0x9D, 0xD2);

// Section heading in bold 15-pixel dark grey, set as plain text.
QLabel* sectionTitle(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #333333;"));
    return label;
}

}

// Only the bar's widgets are made here, so searchBar(), cancelButton() and setCancelTitle already
// work before viewDidLoad; their styling and signals are set up there.
VZSearchPageVC::VZSearchPageVC(const QStringList& hotSearches, const QString& placeholder, QWidget* parent)
    : KSViewController(parent)
    , m_hot(hotSearches)
    , m_placeholder(placeholder)
{
    m_bar = new QWidget(this);
    m_back = new QPushButton(m_bar);
    m_field = new QLineEdit(m_bar);
    m_cancel = new QPushButton(QStringLiteral("搜全部"), m_bar);
}

// Static and keyed only by HistoryKey, so every search page shares one history.
QStringList VZSearchPageVC::searchHistories()
{
    return KSUserDefaults::standard().objectForKey(HistoryKey).toStringList();
}

void VZSearchPageVC::clearSearchHistories()
{
    KSUserDefaults::standard().removeObjectForKey(HistoryKey);
}

void VZSearchPageVC::viewDidLoad()
{
    KSViewController::viewDidLoad();
    // The page draws its own bar, so the navigation bar is hidden.
    setPrefersNavigationBarHidden(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_bar->setAutoFillBackground(true);
    QPalette barPal = m_bar->palette();
    barPal.setColor(QPalette::Window, kBarColour);
    m_bar->setPalette(barPal);
    m_back->setFlat(true);
    m_back->setIcon(KSImage::named(QStringLiteral("backImage")));
    m_back->setIconSize(QSize(24, 24));
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Back pops this page only when it sits in a navigation controller; otherwise the tap does
    // nothing.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (KSNavigationController* nav = navigationController())
            nav->popViewController(true);
    });
    setBackButton(m_back);
    m_field->setPlaceholderText(m_placeholder);
    m_field->setClearButtonEnabled(true);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; border-radius: 15px; "
                                          "padding: 0 12px; font-size: 14px; }"));
    // Return searches the field's text, and search() ignores it if it is blank after trimming.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(m_field->text()); });
    m_cancel->setFlat(true);
    m_cancel->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: white; font-size: 15px; }"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { clickCancel(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not resizable: layoutPage sizes m_content itself to the height of its rows, and that is what
    // lets the area scroll vertically.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    m_content->setPalette(pal);
    m_scroll->setWidget(m_content);
    m_hotTitle = sectionTitle(m_content, QStringLiteral("热门搜索"));
    m_historyTitle = sectionTitle(m_content, QStringLiteral("搜索历史"));
    m_clearHistory = new QPushButton(QStringLiteral("清空"), m_content);
    m_clearHistory->setFlat(true);
    m_clearHistory->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: #999999; font-size: 13px; }"));
    // Clearing removes the stored key, and the rebuild then hides the history heading and this
    // button.
    connect(m_clearHistory, &QPushButton::clicked, this, [this] {
        clearSearchHistories();
        rebuildTags();
    });
    // First build of the tags, now that the content widget exists.
    rebuildTags();
}

void VZSearchPageVC::viewWillAppear(bool animated)
{
    KSViewController::viewWillAppear(animated);
    // Rebuilt on each appearance, so history saved by another search page shows here too.
    rebuildTags();
}

void VZSearchPageVC::setCancelTitle(const QString& title)
{
    m_cancel->setText(title);
    // The scope button's width follows its text, so the field's width changes with it.
    layoutPage();
}

QString VZSearchPageVC::cancelTitle() const
{
    return m_cancel->text();
}

void VZSearchPageVC::search(const QString& text)
{
    // For example, "  abc " becomes "abc"; all-blank text stops here and searchBlock is not
    // called.
    const QString word = text.trimmed();
    if (word.isEmpty())
        return;
    m_field->setText(word);
    m_field->clearFocus();
    // With history [b, a, c] and the word a, removeAll gives [b, c] and prepend gives [a, b, c].
    // Each word is kept once, the latest first, and past HistoryLimit the oldest words are
    // dropped.
    QStringList history = searchHistories();
    history.removeAll(word);
    history.prepend(word);
    while (history.size() > HistoryLimit)
        history.removeLast();
    KSUserDefaults::standard().setObject(HistoryKey, history);
    // The tags, including one that may have just been tapped, are rebuilt before searchBlock runs.
    rebuildTags();
    if (searchBlock)
        searchBlock(this, word);
}

void VZSearchPageVC::clickCancel()
{
    m_field->clearFocus();
    // The scope button never searches; without cancelClicked it only drops focus.
    if (cancelClicked)
        cancelClicked(this);
}

QPushButton* VZSearchPageVC::makeTag(QWidget* holder, const QString& text, bool bordered)
{
    // bordered picks the history style (white, grey border, rounded corners); otherwise the flat
    // grey hot-word style is used.
    auto* tag = new QPushButton(text, holder);
    tag->setCursor(Qt::PointingHandCursor);
    tag->setStyleSheet(bordered
            ? QStringLiteral("QPushButton { background: white; color: #555555; border: 1px solid #cccccc;"
                             " border-radius: 4px; padding: 4px 10px; font-size: 13px; }")
            : QStringLiteral("QPushButton { background: #f0f0f0; color: #333333; border: none;"
                             " border-radius: 0px; padding: 4px 10px; font-size: 13px; }"));
    // The word is captured by value, so the tap still searches it after the tag lists are rebuilt.
    connect(tag, &QPushButton::clicked, this, [this, text] { search(text); });
    // Shown explicitly, since a child added to an already visible holder stays hidden otherwise.
    tag->show();
    return tag;
}

void VZSearchPageVC::rebuildTags()
{
    // Nothing to build before viewDidLoad creates m_content.
    if (!m_content)
        return;
    // A tapped word rebuilds the words from its own click: they go once the click is over.
    for (QPushButton* tag : m_hotTags + m_historyTags) {
        // Hidden at once, so old and new tags never show together while the deletion waits.
        tag->hide();
        tag->deleteLater();
    }
    m_hotTags.clear();
    m_historyTags.clear();
    // Hot words come from the constructor and never change; the history is read afresh on every
    // rebuild.
    for (const QString& word : m_hot)
        m_hotTags << makeTag(m_content, word, false);
    for (const QString& word : searchHistories())
        m_historyTags << makeTag(m_content, word, true);
    layoutPage();
}

// Places tags left to right from x = 15 in 30-pixel rows 10 apart, wrapping when a tag would pass
// width - 15. It returns the bottom of the last row, or top when there are no tags. With width
// 375, tags 100 and 120 wide sit at x 15 and x 125; a third tag 150 wide would end at 405, past
// 360, so it goes to x 15 on the row 40 pixels lower.
int VZSearchPageVC::layoutTags(QWidget*, const QList<QPushButton*>& tags, int top, int width)
{
    int x = 15;
    int y = top;
    for (QPushButton* tag : tags) {
        const QSize hint = tag->sizeHint();
        // A tag wider than the page is narrowed to width - 30, so it fits between the side
        // margins.
        const int w = qMin(hint.width(), width - 30);
        // x > 15 keeps the first tag of each row on that row, however wide it is.
        if (x > 15 && x + w > width - 15) {
            x = 15;
            y += 30 + 10;
        }
        tag->setGeometry(x, y, w, 30);
        x += w + 10;
    }
    return tags.isEmpty() ? top : y + 30;
}

void VZSearchPageVC::layoutPage()
{
    // Before the page is given a size, the screen's size is used.
    const int w = width() > 0 ? width() : KSDevice::screenSize().width();
    const int h = height() > 0 ? height() : KSDevice::screenSize().height();
    // navigationBar() gives the bar's height and the top at which the bar's controls start.
    const auto [barHeight, top] = KSDevice::navigationBar();
    m_bar->setGeometry(0, 0, w, barHeight);
    m_back->setGeometry(5, top, 44, 44);
    // The scope button is its text width plus 20, never under 60, and the field takes the rest
    // after the back button. With w 375 and a 60-wide scope button, the field is 375 - 54 - 60 -
    // 10 = 251 wide.
    const int cancelWidth = qMax(60, m_cancel->fontMetrics().horizontalAdvance(m_cancel->text()) + 20);
    m_cancel->setGeometry(w - cancelWidth - 5, top, cancelWidth, 44);
    m_field->setGeometry(54, top + 7, w - 54 - cancelWidth - 10, 30);
    // Before viewDidLoad, only the bar is laid out.
    if (!m_scroll)
        return;
    m_scroll->setGeometry(0, barHeight, w, h - barHeight);
    int y = 15;
    m_hotTitle->setGeometry(15, y, w - 30, 24);
    // Hot tags start 34 pixels below their heading, and 25 pixels separate one section from the
    // next.
    y = layoutTags(m_content, m_hotTags, y + 34, w) + 25;
    // The history heading and the clear button show only when there is history.
    const bool hasHistory = !m_historyTags.isEmpty();
    m_historyTitle->setVisible(hasHistory);
    m_clearHistory->setVisible(hasHistory);
    if (hasHistory) {
        m_historyTitle->setGeometry(15, y, w - 100, 24);
        m_clearHistory->setGeometry(w - 75, y, 60, 24);
        y = layoutTags(m_content, m_historyTags, y + 34, w) + 25;
    }
    // The content is at least as tall as the visible area, so its white background fills the page
    // even with few tags.
    m_content->resize(w, qMax(y, h - barHeight));
}

void VZSearchPageVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    layoutPage();
}

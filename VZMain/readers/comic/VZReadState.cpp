/*
 * Keeps the comic reader's window of loaded chapters and maps it to what the collection view
 * shows. startLoad stamps each load with this reader's id and a new generation, and attach and
 * fail accept only the pending token. attach then stores the chapter's entries and heights as a
 * fresh window, in front of it or after it. rebuildShown derives the shown sections from those
 * reading-order sections and the mode and cut settings in user defaults. Locating, heights,
 * positions and jumps translate between shown rows and stored images, writing the chapter and page
 * read back into the title model.
 */
#include "readers/comic/VZReadState.h"

#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Each VZReadState gets its own id, counting up from 1, so the tokens of two readers never match.
// The counter is atomic, so readers made on different threads still get distinct ids.
std::atomic<quint64> g_nextReader { 1 };

// An offset that lands on a page boundary may carry float noise.
constexpr double kEdgeSlack = 0.5;

// The page number is one-based: page 0 of 12 reads " name  1/12 ".
QString pageLabel(const QString& name, qint64 page, qint64 count)
{
    return QStringLiteral(" %1  %2/%3 ").arg(name).arg(page + 1).arg(count);
}

}

VZReadState::VZReadState()
    : m_readerId(g_nextReader.fetch_add(1))
{
}

// Setting the screen also fixes m_loadWidth, the width that stored heights are measured at, and
// tmpImgH, the placeholder height: e.g. height 844 with a 50-pixel band gives 794.
void VZReadState::setScreen(double width, double height, double bottomBand)
{
    m_width = width;
    m_loadWidth = width;
    m_height = height;
    m_bottomBand = bottomBand;
    tmpImgH = std::trunc(height - bottomBand);
}

// Only the bounds change here. m_loadWidth keeps the width the heights were stored at, so
// shownHeightOf scales them by m_width / m_loadWidth.
void VZReadState::setBounds(double width, double height)
{
    m_width = width;
    m_height = height;
}

qint64 VZReadState::readingMode()
{
    return KSUserDefaults::standard().integerForKey(VZDefault_Save_VerOrHor_Look);
}

qint64 VZReadState::cutMode()
{
    return KSUserDefaults::standard().integerForKey(VZDefault_CutImageType);
}

bool VZReadState::lookAheadOn()
{
    // Only a stored value of exactly 1 turns either setting on.
    return KSUserDefaults::standard().integerForKey(VZDefault_loadAfterChapter) == 1;
}

bool VZReadState::fastLoadOn()
{
    return KSUserDefaults::standard().integerForKey(VZDefault_fastLoadComicNew) == 1;
}

QString VZReadState::chapterName(qint64 index) const
{
    // An index out of range or a null chapter model gives an empty name.
    if (index < 0 || index >= vzchapterNoSort_Arr.size() || !vzchapterNoSort_Arr.at(index))
        return QString();
    return vzchapterNoSort_Arr.at(index)->vzchapter_Name;
}

// ---- loads ---------------------------------------------------------------------------------------

VZReadState::Load VZReadState::startLoad(qint64 index, bool up, bool fresh)
{
    // Each load gets the next generation, so isCurrent refuses the answer of any earlier load once
    // a new one starts. vzloadFished_Yes stays false until attach or fail.
    ++m_generation;
    m_pending = Load { { m_readerId, m_generation }, index, up, fresh };
    m_hasPending = true;
    vzloadFished_Yes = false;
    vzloadUp_Yes = up;
    return m_pending;
}

VZReadState::Load VZReadState::VZ_Class_config()
{
    // Empties the window and the shown lists, sets both window ends to the chapter being read and
    // starts a fresh load of it.
    m_sections.clear();
    rebuildShown();
    vzlookUp_Index = vzlook_Index;
    vzlookNext_Index = vzlook_Index;
    return startLoad(vzlook_Index, false, true);
}

VZReadState::PullResult VZReadState::pullPrevious(Load* load)
{
    vzpreLoad_Yes = false;
    // While a load is pending, a pull reports Busy instead of starting a second load.
    if (!vzloadFished_Yes)
        return PullResult::Busy;
    if (m_sections.isEmpty()) {
        // The window's own chapter never arrived: a pull tries it again.
        *load = startLoad(vzlook_Index, false, true);
        return PullResult::Started;
    }
    // vzlookUp_Index is the first chapter in the window; at 0 there is no chapter before it.
    if (vzlookUp_Index <= 0)
        return PullResult::NoChapter;
    *load = startLoad(vzlookUp_Index - 1, true, false);
    return PullResult::Started;
}

VZReadState::PullResult VZReadState::pullNext(Load* load)
{
    vzpreLoad_Yes = false;
    if (!vzloadFished_Yes)
        return PullResult::Busy;
    if (m_sections.isEmpty()) {
        *load = startLoad(vzlook_Index, false, true);
        return PullResult::Started;
    }
    if (vzlookNext_Index >= chapterCount() - 1)
        return PullResult::NoChapter;
    *load = startLoad(vzlookNext_Index + 1, false, false);
    return PullResult::Started;
}

std::optional<VZReadState::Load> VZReadState::chooseChapter(qint64 index)
{
    if (index < 0 || index >= chapterCount())
        return std::nullopt;
    // Choosing the chapter already being read does nothing while its window holds pages; with an
    // empty window it is loaded again.
    if (index == readingChapter() && !m_sections.isEmpty())
        return std::nullopt;
    // vzlookpage_Num is the window section being read; a fresh window has only section 0.
    vzlookpage_Num = 0;
    vzlook_Index = index;
    Load load = VZ_Class_config();
    vzchapter_Info = QStringLiteral(" %1  ").arg(chapterName(index));
    return load;
}

std::optional<VZReadState::Item> VZReadState::chapterStart(qint64 index)
{
    // Applies only to the chapter being read once its window is loaded; it resets the saved page
    // to 0 and returns that page's item through currentItem.
    if (index < 0 || index != readingChapter() || m_sections.isEmpty())
        return std::nullopt;
    if (vzlist_Model) {
        vzlist_Model->vzchapterSelectName = chapterName(index);
        vzlist_Model->vzpageSelectNum = 0;
    }
    return currentItem();
}

bool VZReadState::isCurrent(const VZReadLoadToken& token) const
{
    // The pending flag and the exact token must both match. Once attach or fail clears the flag, a
    // repeated answer with the same token is refused.
    return m_hasPending && token == m_pending.token;
}

bool VZReadState::isPastEnd(qint64 index) const
{
    return index < 0 || index >= chapterCount();
}

bool VZReadState::attach(const Load& load, const QStringList& entries, const QList<double>& heights)
{
    if (!isCurrent(load.token))
        return false;
    Section section;
    section.entries = entries;
    section.heights = heights;
    // An empty chapter still gets one placeholder row, so its section is never empty.
    if (section.entries.isEmpty())
        section.entries = QStringList { VZReadPlaceholderAddress };
    // Pads or cuts the heights to one per entry. Missing, zero, negative and NaN heights become
    // tmpImgH, the mark of a height not yet measured.
    section.heights.resize(section.entries.size());
    for (double& h : section.heights) {
        if (!(h > 0))
            h = tmpImgH;
    }
    // A fresh load replaces the window. An up load goes in front and moves vzlookUp_Index; any
    // other load goes after and moves vzlookNext_Index.
    if (load.fresh) {
        m_sections = { section };
        vzlookUp_Index = load.index;
        vzlookNext_Index = load.index;
    } else if (load.up) {
        m_sections.prepend(section);
        vzlookUp_Index = load.index;
        // The chapter being read keeps its place in the window.
        if (m_sections.size() > 1)
            ++vzlookpage_Num;
    } else {
        m_sections.append(section);
        vzlookNext_Index = load.index;
    }
    m_hasPending = false;
    vzloadFished_Yes = true;
    // A chapter that failed before has now arrived, so lookAhead may ask for the chapter after the
    // window again.
    if (load.index == m_failedIndex)
        m_failedIndex = -1;
    m_lastAttached = load;
    rebuildShown();
    return true;
}

bool VZReadState::fail(const VZReadLoadToken& token)
{
    if (!isCurrent(token))
        return false;
    m_hasPending = false;
    vzloadFished_Yes = true;
    // Remembering the failed chapter keeps lookAhead from requesting it again until it attaches.
    m_failedIndex = m_pending.index;
    return true;
}

// ---- what is shown -------------------------------------------------------------------------------

void VZReadState::rebuildShown()
{
    m_shownMode = readingMode();
    m_shownCut = cutMode();
    // Mode 2 reverses both the order of the sections and the rows in each; any cut mode other than
    // 0 lists every entry twice, one row per half. Example: window [a1 a2], [b1] in mode 2 with
    // cut shows [b1 b1], [a2 a2 a1 a1].
    const bool reversed = m_shownMode == 2;
    const bool cut = m_shownCut != 0;
    m_shownEntries.clear();
    m_shownCounts.clear();
    for (qsizetype k = 0; k < m_sections.size(); ++k) {
        const Section& section = m_sections.at(reversed ? m_sections.size() - 1 - k : k);
        QStringList shown;
        shown.reserve(section.entries.size() * (cut ? 2 : 1));
        for (const QString& entry : section.entries) {
            shown << entry;
            if (cut)
                shown << entry;
        }
        if (reversed)
            std::reverse(shown.begin(), shown.end());
        m_shownCounts << shown.size();
        m_shownEntries << shown;
    }
}

qint64 VZReadState::itemCount(qint64 section) const
{
    return section >= 0 && section < m_shownCounts.size() ? m_shownCounts.at(section) : 0;
}

QString VZReadState::item(qint64 section, qint64 row) const
{
    if (section < 0 || section >= m_shownEntries.size())
        return QString();
    const QStringList& list = m_shownEntries.at(section);
    return row >= 0 && row < list.size() ? list.at(row) : QString();
}

bool VZReadState::locate(qint64 section, qint64 row, qint64* windowSection, qint64* image) const
{
    const qint64 n = m_shownCounts.size();
    if (section < 0 || section >= n || n != m_sections.size())
        return false;
    // A shown row maps back by mirroring both indices in mode 2 and halving in cut mode: e.g. mode
    // 2 with cut, 3 sections, section 0, row 1 of 6 gives window section 2, reading row 4, image
    // 2.
    const qint64 count = m_shownCounts.at(section);
    if (row < 0 || row >= count)
        return false;
    *windowSection = m_shownMode == 2 ? n - 1 - section : section;
    const qint64 readingRow = m_shownMode == 2 ? count - 1 - row : row;
    *image = m_shownCut != 0 ? readingRow / 2 : readingRow;
    // False when the image index lies past the stored heights.
    return *image < m_sections.at(*windowSection).heights.size();
}

double VZReadState::shownHeightOf(const Section& section, qint64 image) const
{
    // Stored heights are measured at m_loadWidth and scaled to the current width: e.g. 1200 stored
    // at load width 390 and shown at width 780 becomes 2400, or 4800 for a half. Unmeasured
    // heights stay at tmpImgH, unscaled and not doubled.
    const double h = section.heights.at(image);
    if (!(h > 0) || h == tmpImgH)
        return tmpImgH;
    // A half shown at the screen width is twice as tall as the whole image.
    const double atWidth = m_loadWidth > 0 ? h * (m_width / m_loadWidth) : h;
    return m_shownCut != 0 ? 2 * atWidth : atWidth;
}

double VZReadState::itemHeight(qint64 section, qint64 row) const
{
    qint64 ws = 0;
    qint64 image = 0;
    // A row that maps to no stored image gets the placeholder height.
    if (!locate(section, row, &ws, &image))
        return tmpImgH;
    return shownHeightOf(m_sections.at(ws), image);
}

double VZReadState::totalHeight() const
{
    double total = 0;
    for (qint64 s = 0; s < m_shownCounts.size(); ++s) {
        for (qint64 r = 0; r < m_shownCounts.at(s); ++r)
            total += itemHeight(s, r);
    }
    return total;
}

VZReadState::Half VZReadState::halfForRow(qint64 row) const
{
    // Cut mode 1 shows the left half on even rows, and any other nonzero cut mode shows the right
    // half there. Because rebuildShown lists each entry twice, rows 2k and 2k+1 are the two halves
    // of one image.
    if (m_shownCut == 0)
        return Half::Whole;
    const bool even = row % 2 == 0;
    if (m_shownCut == 1)
        return even ? Half::Left : Half::Right;
    return even ? Half::Right : Half::Left;
}

bool VZReadState::updateHeight(
    qint64 section, qint64 row, const QString& entry, double imageWidth, double imageHeight)
{
    qint64 ws = 0;
    qint64 image = 0;
    // The row must still show the same entry, so a measurement that arrives after the window
    // changed is dropped.
    if (!locate(section, row, &ws, &image) || item(section, row) != entry)
        return false;
    if (!(imageWidth > 0) || !(imageHeight > 0))
        return false;
    double& stored = m_sections[ws].heights[image];
    if (stored != tmpImgH)
        return false; // measured once, never replaced
    // Converts to the height at the load width: e.g. an 800x1200 image at load width 390 stores
    // 585.
    const float h = float(imageHeight) * (float(m_loadWidth) / float(imageWidth));
    if (!(h > 0))
        return false;
    stored = h;
    return true;
}

qint64 VZReadState::chapterOfSection(qint64 section) const
{
    const qint64 n = m_shownCounts.size();
    // Converts a shown section to a chapter index: the window starts at vzlookUp_Index and is
    // mirrored in mode 2.
    return vzlookUp_Index + (m_shownMode == 2 ? n - 1 - section : section);
}

// These accessors expose the stored reading-order sections either as whole images or with each
// image listed twice for halves.
QList<QStringList> VZReadState::vzimgNoCutArr() const
{
    QList<QStringList> out;
    for (const Section& s : m_sections)
        out << s.entries;
    return out;
}

QList<QList<double>> VZReadState::vzimgNoCutHArr() const
{
    QList<QList<double>> out;
    for (const Section& s : m_sections) {
        QList<double> hs;
        for (double h : s.heights)
            hs << h;
        out << hs;
    }
    return out;
}

QList<qint64> VZReadState::vzimgNoCutCountArr() const
{
    QList<qint64> out;
    for (const Section& s : m_sections)
        out << s.entries.size();
    return out;
}

QList<QStringList> VZReadState::vzimgCutArr() const
{
    QList<QStringList> out;
    for (const Section& s : m_sections) {
        QStringList twice;
        for (const QString& e : s.entries)
            twice << e << e;
        out << twice;
    }
    return out;
}

QList<QList<double>> VZReadState::vzimgCutHArr() const
{
    QList<QList<double>> out;
    for (const Section& s : m_sections) {
        QList<double> hs;
        for (double h : s.heights) {
            // Placeholder heights stay as they are and measured ones double. These are raw stored
            // heights, without the width scaling of shownHeightOf.
            const double shown = h == tmpImgH ? h : 2 * h;
            hs << shown << shown;
        }
        out << hs;
    }
    return out;
}

QList<qint64> VZReadState::vzimgCutCountArr() const
{
    QList<qint64> out;
    for (const Section& s : m_sections)
        out << 2 * s.entries.size();
    return out;
}

QList<QList<double>> VZReadState::vzimgHeight_Arr() const
{
    // Heights stay in reading order whatever the mode.
    QList<QList<double>> out;
    for (const Section& s : m_sections) {
        QList<double> hs;
        for (qint64 i = 0; i < s.heights.size(); ++i) {
            // Unlike the cut accessors above, these heights go through shownHeightOf, so they
            // carry both the width scaling and the cut doubling.
            const double h = shownHeightOf(s, i);
            hs << h;
            if (m_shownCut != 0)
                hs << h;
        }
        out << hs;
    }
    return out;
}

// ---- position ------------------------------------------------------------------------------------

std::optional<VZReadState::Position> VZReadState::positionVertical(double offsetY) const
{
    // The middle of the visible band, in the unzoomed heights.
    double probe = (offsetY + (m_height - m_bottomBand) / 2) / m_verticalZoom;
    // Subtracts row heights in shown order until the probe falls inside a row: e.g. offset 0,
    // height 844, band 50 and zoom 1 give a probe of 397, so a first row 794 tall is the one
    // found.
    for (qint64 k = 0; k < m_shownCounts.size(); ++k) {
        const qint64 count = m_shownCounts.at(k);
        for (qint64 l = 0; l < count; ++l) {
            probe -= itemHeight(k, l);
            if (probe <= 0) {
                const qint64 chapter = chapterOfSection(k);
                // A section past the last chapter ends the search with no position.
                if (chapter >= chapterCount())
                    break;
                // The page is counted in reading order, and the window section is the chapter
                // minus vzlookUp_Index.
                const qint64 page = m_shownMode == 2 ? count - 1 - l : l;
                return Position { chapter, page, count, chapter - vzlookUp_Index };
            }
        }
    }
    return std::nullopt;
}

std::optional<VZReadState::Position> VZReadState::positionPaging(double offsetX) const
{
    // Each row is one screen width. The probe starts one width ahead and loses a width per row, so
    // offset 2 * width lands on the third row overall. The half pixel of slack accepts an offset a
    // hair short of a row boundary.
    double probe = offsetX + m_width;
    const qint64 n = m_shownCounts.size();
    for (qint64 j = 0; j < n; ++j) {
        const qint64 count = m_shownCounts.at(j);
        if (count < 1)
            continue;
        for (qint64 i = 0; i < count; ++i) {
            probe -= m_width;
            if (probe <= kEdgeSlack) {
                const qint64 ws = m_shownMode == 2 ? n - 1 - j : j;
                const qint64 page = m_shownMode == 2 ? count - 1 - i : i;
                const qint64 chapter = vzlookUp_Index + ws;
                if (chapter >= chapterCount())
                    return std::nullopt;
                return Position { chapter, page, count, ws };
            }
        }
    }
    return std::nullopt;
}

std::optional<VZReadState::Position> VZReadState::positionAt(double offset) const
{
    // Mode 0 scrolls vertically; every other mode pages sideways.
    return m_shownMode == 0 ? positionVertical(offset) : positionPaging(offset);
}

QString VZReadState::applyPosition(const Position& position)
{
    // The position's window section becomes the one being read, which later jumps and currentItem
    // rely on.
    vzlookpage_Num = position.windowSection;
    const QString name = chapterName(position.chapter);
    vzchapter_Info = pageLabel(name, position.page, position.count);
    if (vzlist_Model) {
        vzlist_Model->vzchapterSelectName = name;
        vzlist_Model->vzpageSelectNum = position.page;
    }
    return vzchapter_Info;
}

std::optional<VZReadState::Load> VZReadState::lookAhead(const Position& position)
{
    // Look-ahead requires the setting on, no load pending and a loaded window. The page read must
    // also lie in the window's last chapter, and the next chapter must exist and must not have
    // been the last to fail.
    if (!lookAheadOn() || !vzloadFished_Yes || m_sections.isEmpty())
        return std::nullopt;
    if (position.chapter != vzlookNext_Index || vzlookNext_Index + 1 >= chapterCount()
        || vzlookNext_Index + 1 == m_failedIndex)
        return std::nullopt;
    const qint64 n = position.count;
    bool due = false;
    if (m_shownMode == 2) {
        due = position.page >= n - 4; // the last four pages, at the section's left end
    } else {
        // A chapter over 14 pages is due in its last fifth, a shorter one in its last three pages:
        // e.g. 30 pages start loading at zero-based page 24, 10 pages at page 7, and 3 or fewer
        // pages at once.
        const qint64 t = n > 14 ? n - n / 5 : n - 3;
        due = position.page >= t;
    }
    if (!due)
        return std::nullopt;
    // Marks the load as a look-ahead; a manual pull clears the mark.
    vzpreLoad_Yes = true;
    return startLoad(vzlookNext_Index + 1, false, false);
}

// ---- jumps ---------------------------------------------------------------------------------------

qint64 VZReadState::clampPage(qint64 page, qint64 count) const
{
    // An empty section yields 0, since clamping to the inverted range [0, -1] is not allowed.
    if (count <= 0)
        return 0;
    return std::clamp<qint64>(page, 0, count - 1);
}

std::optional<VZReadState::Item> VZReadState::VZ_Class_jump_Chapter_Index()
{
    const qint64 mode = m_shownMode;
    const qint64 n = m_shownCounts.size();
    // The first call while vzjumpPage_Yes is false places the reader on the saved page; each later
    // call follows the load just attached.
    if (!vzjumpPage_Yes) {
        vzjumpPage_Yes = true;
        if (vzlook_Index < 0 || vzlook_Index >= chapterCount())
            return std::nullopt;
        const QString name = chapterName(vzlook_Index);
        // The saved page applies only when the model's saved chapter name is this chapter's name.
        const bool saved = vzlist_Model && vzlist_Model->vzchapterSelectName == name;
        if (n == 0) {
            if (vzlist_Model)
                vzlist_Model->vzchapterSelectName = name;
            return std::nullopt;
        }
        const qint64 ws = vzlook_Index - vzlookUp_Index;
        if (ws < 0 || ws >= n)
            return std::nullopt;
        const qint64 section = mode == 2 ? n - 1 - ws : ws;
        const qint64 count = m_shownCounts.at(section);
        // Vertical mode with fast loading jumps too: the pages above stand at the placeholder
        // height until measured, and the reader keeps the page read in place as they are.
        const qint64 page = saved && vzlist_Model ? clampPage(vzlist_Model->vzpageSelectNum, count) : 0;
        if (vzlist_Model) {
            vzlist_Model->vzpageSelectNum = page;
            vzlist_Model->vzchapterSelectName = name;
        }
        vzchapter_Info = pageLabel(name, page, count);
        // Mode 2 always returns a jump, because reversed rows put page 0 at the section's end;
        // other modes jump only to a saved page.
        if (mode == 2)
            return Item { section, count - 1 - page };
        if (saved)
            return Item { section, page };
        return std::nullopt;
    }
    if (n == 0)
        return std::nullopt;
    if (m_lastAttached.fresh) {
        // A chapter chosen in the directory starts on its first page, and the label says so.
        const QString name = chapterName(m_lastAttached.index);
        if (vzlist_Model) {
            vzlist_Model->vzchapterSelectName = name;
            vzlist_Model->vzpageSelectNum = 0;
        }
        vzchapter_Info = pageLabel(name, 0, m_shownCounts.at(0));
        if (mode == 2)
            return Item { 0, m_shownCounts.at(0) - 1 };
        return std::nullopt;
    }
    if (vzlookpage_Num < 0 || vzlookpage_Num >= n)
        return std::nullopt;
    // A chapter before goes in front of left-to-right pages: stay on the page being read, so the
    // next turn back shows that chapter's last page. (The vertical strip keeps its picture itself.)
    if (mode == 1 && vzloadUp_Yes) {
        const qint64 count = m_shownCounts.at(vzlookpage_Num);
        return Item { vzlookpage_Num, vzlist_Model ? clampPage(vzlist_Model->vzpageSelectNum, count) : 0 };
    }
    // A following chapter goes in front of reversed content: stay on the page being read.
    if (mode != 2 || vzloadUp_Yes)
        return std::nullopt;
    const qint64 section = n - 1 - vzlookpage_Num;
    const qint64 count = m_shownCounts.at(section);
    const qint64 page = vzlist_Model ? clampPage(vzlist_Model->vzpageSelectNum, count) : 0;
    // With look-ahead on, this returns the saved page's reversed row; with it off, row 0.
    return Item { section, lookAheadOn() ? count - 1 - page : 0 };
}

std::optional<VZReadState::Item> VZReadState::currentItem()
{
    const qint64 n = m_shownCounts.size();
    if (vzlookpage_Num < 0 || vzlookpage_Num >= n || readingChapter() >= chapterCount())
        return std::nullopt;
    const qint64 section = m_shownMode == 2 ? n - 1 - vzlookpage_Num : vzlookpage_Num;
    const qint64 count = m_shownCounts.at(section);
    const qint64 page = vzlist_Model ? clampPage(vzlist_Model->vzpageSelectNum, count) : 0;
    // The clamped page is written back, so the model never keeps a page past the section's end.
    if (vzlist_Model)
        vzlist_Model->vzpageSelectNum = page;
    vzchapter_Info = pageLabel(chapterName(readingChapter()), page, count);
    return Item { section, m_shownMode == 2 ? count - 1 - page : page };
}

bool VZReadState::setReadingMode(qint64 mode)
{
    // An unchanged mode writes nothing and returns false; a change is stored, synchronized and the
    // shown lists are rebuilt.
    if (mode == readingMode())
        return false;
    KSUserDefaults::standard().setInteger(VZDefault_Save_VerOrHor_Look, mode);
    KSUserDefaults::standard().synchronize();
    rebuildShown();
    return true;
}

bool VZReadState::setCutMode(qint64 cut)
{
    // Only a switch between off and on converts the saved page, and a switch between the two cut
    // modes keeps it: e.g. half row 7 becomes image 3 when cut is turned off, and image 3 becomes
    // half row 6 when it is turned on.
    const qint64 before = cutMode();
    if (cut == before)
        return false;
    KSUserDefaults::standard().setInteger(VZDefault_CutImageType, cut);
    KSUserDefaults::standard().synchronize();
    // The page being read stays the same image: halves count twice.
    if (vzlist_Model && (before == 0) != (cut == 0))
        vzlist_Model->vzpageSelectNum
            = cut == 0 ? vzlist_Model->vzpageSelectNum / 2 : vzlist_Model->vzpageSelectNum * 2;
    rebuildShown();
    return true;
}

// ---- save ----------------------------------------------------------------------------------------

bool VZReadState::VZ_Class_TerminateSaveData(qint64 now)
{
    if (!vzlist_Model)
        return false;
    // Before saving, the look type and update count are set to 0 and the time to now; the result
    // is whatever VZDataBase reports.
    vzlist_Model->vzLookType = 0;
    vzlist_Model->vzchapterUpdateCount = 0;
    vzlist_Model->vzlook_Time = now;
    return VZDataBase::VZ_Class_UpdateComicDbPosition(*vzlist_Model);
}

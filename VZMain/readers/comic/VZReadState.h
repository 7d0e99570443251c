#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Identifies one chapter load of one reader. Posted with VZNoti_ReadError so a reader reacts only
// to the failure of its own, current load.
struct VZReadLoadToken {
    quint64 reader = 0;
    quint64 generation = 0;
    bool operator==(const VZReadLoadToken&) const = default;
};
Q_DECLARE_METATYPE(VZReadLoadToken)

// The comic reader's state without widgets: the chapter window, the loaded sections in their
// whole-image and halved arrangements, what the collection view shows in the current reading and
// cut mode, the position, look-ahead, jumps and the save. The reading settings are read afresh from
// the user defaults each time, as the screens write them.
//
// Sections are kept in reading order; the shown lists put them (and their items) in display order,
// which in right-to-left paging is reversed. Heights are points at the screen width; tmpImgH marks an
// image not measured yet.
class VZReadState {
public:
    enum class Half { Whole, Left, Right };

    struct Load {
        VZReadLoadToken token;
        qint64 index = 0; // chapter index
        bool up = false; // the chapter before the window: its section goes in front
        bool fresh = false; // the first load of a window (opening, directory)
    };

    // A cell of the collection view: section and item in display order.
    struct Item {
        qint64 section = 0;
        qint64 row = 0;
        bool operator==(const Item&) const = default;
    };

    struct Position {
        qint64 chapter = 0; // index in the chapter list
        qint64 page = 0; // in reading order, halves counted separately
        qint64 count = 0; // pages of that chapter
        qint64 windowSection = 0; // chapter - vzlookUp_Index
    };

    enum class PullResult { Started, Busy, NoChapter };

    VZReadState();

    // ---- opening -------------------------------------------------------------------------------
    // Screen width and height and the bottom band B (50 phone, 70 tablet).
    void setScreen(double width, double height, double bottomBand);
    // The screen turned: positions and sizes follow the new bounds; heights measured at the
    // first width scale with it, and the placeholder height stays what it was.
    void setBounds(double width, double height);
    double width() const { return m_width; }
    double height() const { return m_height; }
    // The width heights are kept at, whatever the screen turned to since: a load measures its
    // pages at this width.
    double heightsWidth() const { return m_loadWidth; }
    void setChapters(const QList<VZChapterModelPtr>& chapters) { vzchapterNoSort_Arr = chapters; }
    void setListModel(const VZListModelPtr& model) { vzlist_Model = model; }
    // Resets to chapter vzlook_Index: empties the lists, the window is that one chapter, any load
    // under way becomes stale. Returns the load of that chapter.
    Load VZ_Class_config();

    // ---- loads ---------------------------------------------------------------------------------
    PullResult pullPrevious(Load* load);
    PullResult pullNext(Load* load);
    // The directory's choice; nullopt when it is the chapter being read (or out of range).
    std::optional<Load> chooseChapter(qint64 index);
    // The directory's choice of the chapter being read: its first page, which becomes the page
    // read (and the label in vzchapter_Info); nullopt for any other chapter or none shown.
    std::optional<Item> chapterStart(qint64 index);
    bool isCurrent(const VZReadLoadToken& token) const;
    VZReadLoadToken currentToken() const { return { m_readerId, m_generation }; }
    // Attaches the section of a load (entries and heights in reading order; an empty list becomes
    // one page with a placeholder address). Moves the window; false for a stale load.
    bool attach(const Load& load, const QStringList& entries, const QList<double>& heights);
    // A load that ended without a section: nothing moves, the reader is free to load again.
    bool fail(const VZReadLoadToken& token);
    // A load of an index past the list ends at once.
    bool isPastEnd(qint64 index) const;

    // ---- what is shown -------------------------------------------------------------------------
    qint64 sectionCount() const { return m_shownCounts.size(); }
    qint64 itemCount(qint64 section) const;
    QString item(qint64 section, qint64 row) const; // empty when out of range
    double itemHeight(qint64 section, qint64 row) const; // vertical layout; tmpImgH when unknown
    double totalHeight() const;
    Half halfForRow(qint64 row) const;
    // A measured image (pixel size) of the shown item, vertical mode; false when nothing changed.
    bool updateHeight(
        qint64 section, qint64 row, const QString& entry, double imageWidth, double imageHeight);
    // The chapter index of a shown section.
    qint64 chapterOfSection(qint64 section) const;

    // The six stored lists and the three shown ones, as the screen's data source reads them.
    QList<QStringList> vzimgNoCutArr() const;
    QList<QList<double>> vzimgNoCutHArr() const;
    QList<qint64> vzimgNoCutCountArr() const;
    QList<QStringList> vzimgCutArr() const;
    QList<QList<double>> vzimgCutHArr() const;
    QList<qint64> vzimgCutCountArr() const;
    const QList<QStringList>& vzimg_Arr() const { return m_shownEntries; }
    const QList<qint64>& vzimgCount_Arr() const { return m_shownCounts; }
    QList<QList<double>> vzimgHeight_Arr() const;

    // ---- position ------------------------------------------------------------------------------
    // offsetY is in the zoomed content's points (see setVerticalZoom).
    std::optional<Position> positionVertical(double offsetY) const;
    std::optional<Position> positionPaging(double offsetX) const;
    std::optional<Position> positionAt(double offset) const; // by the current mode
    // Records a position (title record, label, vzlookpage_Num); returns the label text.
    QString applyPosition(const Position& position);
    // The vertical strip shown larger by this factor (1 fits the width); heights stay unzoomed.
    void setVerticalZoom(double zoom) { m_verticalZoom = zoom > 0 ? zoom : 1; }
    double verticalZoom() const { return m_verticalZoom; }
    // Look-ahead after a position: the load of the next chapter, when one is due.
    std::optional<Load> lookAhead(const Position& position);

    // ---- jumps ---------------------------------------------------------------------------------
    // After a load has attached: the item to select, if any (and the label in vzchapter_Info).
    std::optional<Item> VZ_Class_jump_Chapter_Index();
    // The item of the page being read, in the current mode (mode switch, rotation); clamps the page.
    std::optional<Item> currentItem();
    // Mode and cut switches: write the setting and rebuild the shown lists. False when unchanged.
    bool setReadingMode(qint64 mode);
    bool setCutMode(qint64 cut);

    // ---- save ----------------------------------------------------------------------------------
    // Writes the position into the title record and updates only the position columns of its row.
    bool VZ_Class_TerminateSaveData(qint64 now);

    // Current settings.
    static qint64 readingMode();
    static qint64 cutMode();
    static bool lookAheadOn();
    static bool fastLoadOn();

    QString chapterName(qint64 index) const;
    qint64 chapterCount() const { return vzchapterNoSort_Arr.size(); }
    // The chapter being read (window start + vzlookpage_Num).
    qint64 readingChapter() const { return vzlookUp_Index + vzlookpage_Num; }

    // ---- fields --------------------------------------------------------------------------------
    QList<VZChapterModelPtr> vzchapterNoSort_Arr;
    VZListModelPtr vzlist_Model;
    qint64 vzlook_Index = 0;
    qint64 vzlookUp_Index = 0;
    qint64 vzlookNext_Index = 0;
    bool vzloadUp_Yes = false;
    bool vzloadFished_Yes = false;
    bool vzpreLoad_Yes = false;
    bool vzjumpPage_Yes = false;
    qint64 vzlookpage_Num = 0;
    double tmpImgH = 0;
    QString vzchapter_Info; // the page label

private:
    struct Section {
        QStringList entries;
        QList<double> heights; // one per image, uncut
    };

    Load startLoad(qint64 index, bool up, bool fresh);
    void rebuildShown();
    // Window section and image of a shown item; false when out of range.
    bool locate(qint64 section, qint64 row, qint64* windowSection, qint64* image) const;
    double shownHeightOf(const Section& section, qint64 image) const;
    qint64 clampPage(qint64 page, qint64 count) const;

    double m_width = 390;
    double m_loadWidth = 390;
    double m_height = 844;
    double m_bottomBand = 50;
    double m_verticalZoom = 1;
    quint64 m_readerId = 0;
    quint64 m_generation = 0;
    Load m_pending;
    bool m_hasPending = false;
    Load m_lastAttached;
    // The chapter whose last load failed: read ahead no more, so a scroll does not ask the site
    // again and again; a pull still does.
    qint64 m_failedIndex = -1;
    QList<Section> m_sections; // window order = reading order
    QList<QStringList> m_shownEntries;
    QList<qint64> m_shownCounts;
    qint64 m_shownMode = 0;
    qint64 m_shownCut = 0;
};

// The entry that stands for a chapter without images: neither an address nor a file, so the cell
// shows its failure text without asking anyone.
inline const QString VZReadPlaceholderAddress = QStringLiteral("about:blank");

#pragma once

#include "records/VZHomeList.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>
#include <QStringList>

class QPushButton;
class KSRefreshHeader;
class KSTableView;
class HomeCollectionView;
class VZHomeBanner;

// The earlier home page: a banner of up to five covers from the built-in schedule source and two
// sections of recommended titles from the source the built-in home record names, each a fixed
// grid with "查看更多". Every title opens the search across sources for its name.
class VZHomeVC : public VZBaseViewController {
    Q_OBJECT
public:
    static constexpr qint64 BannerSourceId = 1000000;
    // The banner takes the titles after the first six whose cover is usable, at most five.
    static constexpr int BannerSkip = 6;
    static constexpr int BannerCount = 5;
    // A tag of a section's "查看更多" is the section number plus this.
    static constexpr int LookAllTagBase = 11;

    explicit VZHomeVC(QWidget* parent = nullptr);
    ~VZHomeVC() override;

    static QList<VZListModelPtr> bannerTitles(const QList<VZListModelPtr>& answer);
    // A cover address worth showing: not empty, not "null" and not "(null)".
    static bool isUsableCover(const QString& address);
    // Places of a section's grid, whatever the section holds.
    static int gridCellCount(bool pad) { return pad ? 8 : 6; }
    static qreal rowHeight(qreal screenWidth, bool pad);

    KSTableView* tableView = nullptr;
    QPushButton* searchBtn = nullptr;
    VZHomeBanner* headView();
    KSRefreshHeader* refreshHeader() const { return m_header; }

    VZHomeListPtr homeConfig;
    VZConfigPtr vzconfig;
    QList<VZListModelPtr> dataArr; // behind the banner's covers, in its order
    QList<VZListModelPtr> fstSectionArr;
    QList<VZListModelPtr> secSectionArr;
    QStringList titleArr;
    const QList<VZListModelPtr>& sectionArr(int section) const;

    void VZ_Class_getData();
    void VZ_Class_configTable();
    void lookAll(int tag);
    void searchClick();
    // Taps: a place of a section's grid, a banner cover.
    void didSelectGridItem(int section, int item);
    void bannerTapped(int index);

    // The answers of a refresh (the engine's completions come here).
    void takeBanner(quint64 generation, const QList<VZListModelPtr>& answer);
    void takeSection(quint64 generation, int section, const QList<VZListModelPtr>& answer);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void configureGrid(HomeCollectionView* view);
    void answered(quint64 generation);
    void pushSearch(const QString& keyword);
    void layoutPage();

    QPointer<VZHomeBanner> m_headView;
    KSRefreshHeader* m_header = nullptr;
    quint64 m_generation = 0;
    int m_pending = 0;
};

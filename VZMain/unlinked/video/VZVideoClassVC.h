#pragma once

#include "browse/category/VZClassListPager.h"
#include "screenbase/VZBaseViewController.h"

class QPushButton;
class KSCollectionView;
class KSRefreshHeader;

// The first category of the video source with id 2 as a grid with pull-to-refresh: no category
// bar, no choice of source, no paging by pull-up. A GET category shows its first page; a POST
// category keeps asking until it shows 20 titles or a page comes back empty.
class VZVideoClassVC : public VZBaseViewController {
    Q_OBJECT
public:
    static constexpr qint64 SourceId = 2;

    explicit VZVideoClassVC(QWidget* parent = nullptr);

    VZConfigPtr vzSconfig() const { return m_pager.vzSconfig; }
    const QList<VZListModelPtr>& vzcomic_Arr() const { return m_pager.vzcomic_Arr; }
    qint64 tmpClick_Num() const { return m_pager.tmpClickNum; }
    qint64 tmpvzpage_Num() const { return m_pager.tmpvzpageNum; }
    VZClassListPager& pager() { return m_pager; }

    KSCollectionView* collection_V = nullptr;
    QPushButton* searchBtn = nullptr;
    KSRefreshHeader* refreshHeader() const { return m_header; }

    void VZ_Class_getData(qint64 index);
    void getNextData();
    // A tap on title k: the video page for a video source, the detail page for any other.
    void didSelectItem(qint64 k);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void configureGrid();
    void layoutPage();

    VZClassListPager m_pager;
    KSRefreshHeader* m_header = nullptr;
};

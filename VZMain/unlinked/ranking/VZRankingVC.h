#pragma once

#include "records/VZConfig.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>
#include <QStringList>

#include "ui/KSTableView.h"
class VZRankDataSource;

// The rankings page of the update screen: the ranking names of the provider's ranking source on
// the left, the titles of the selected ranking on the right.
class VZRankingVC : public VZBaseViewController {
    Q_OBJECT
public:
    static constexpr qreal nameRowHeight = 55;
    static constexpr int nameListWidth = 100;

    explicit VZRankingVC(QWidget* parent = nullptr);

    // Ranking source id of a provider (VZDefault_ChooseRankType): 1 → 1000001, others 1100001.
    static qint64 rankingSourceId(qint64 provider);

    KSTableView* tableView() const { return m_tableView; }
    KSTableView* contentTableView() const { return m_contentTableView; }
    VZConfigPtr vzconfig;
    QStringList titleArr;
    qint64 selectIndex = 0;
    VZRankDataSource* rankSource() const { return m_rankSource; }

    // The ranking source of the stored provider and its ranking names.
    void configServer();
    // After a provider change: the new source's ranking at the same position reloads.
    void reloadServerConfig();
    // Tap on a ranking name (only one that exists).
    void didSelectRanking(qint64 row);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    QPointer<KSTableView> m_tableView;
    QPointer<KSTableView> m_contentTableView;
    VZRankDataSource* m_rankSource = nullptr;
};

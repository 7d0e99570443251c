#pragma once

#include "engine/VZHTTPSession.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>

class QLabel;
class KSCollectionView;
class KSEmptyStateView;

// The tab "详情" of the detail page: the introduction, then a grid of the titles the source's
// page recommends; a recommended title opens in a page of its own on the same source.
class VZDetailIntroViewC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZDetailIntroViewC(QWidget* parent = nullptr);

    VZConfigPtr vzSconfig;
    void setVzSconfig(const VZConfigPtr& config) { vzSconfig = config; }
    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model);
    QList<VZListModelPtr> recommendArr() const { return m_recommend; }
    void setRecommendArr(const QList<VZListModelPtr>& list);
    // The detail page, whose navigation stack the recommended titles are pushed on.
    QPointer<KSViewController> hostScreen;

    QLabel* introLab();
    KSCollectionView* collectionView();
    // Why the page did not load (null once it does): said under the introduction, as the chapter
    // tab says it, so the tab the page opens on does not look like a title without a word to say.
    void setLoadFailure(const VZNetErrorPtr& error);
    KSEmptyStateView* failureView() const { return m_failure; }

    void didSelectItem(qint64 k);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
    VZListModelPtr m_model;
    QList<VZListModelPtr> m_recommend;
    QLabel* m_intro = nullptr;
    KSCollectionView* m_grid = nullptr;
    KSEmptyStateView* m_failure = nullptr;
};

#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QPointer>

#include "unlinked/update/VZSelectContainerView.h"
class VZUpdateChildDataSource;

// The schedule page of the update screen: seven day tabs over their title lists.
class VZWeekVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZWeekVC(QWidget* parent = nullptr);

    VZSelectContainerView* containerView() const { return m_containerView; }
    // The day page model, made on first use with this screen as its owner.
    VZUpdateChildDataSource* dataSource();

    // Builds the day tabs and pages; the seven day lists start loading.
    void config();
    // The provider changed: the day lists reload with its schedule source.
    void reloadSource();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<VZSelectContainerView> m_containerView;
    VZUpdateChildDataSource* m_dataSource = nullptr;
};

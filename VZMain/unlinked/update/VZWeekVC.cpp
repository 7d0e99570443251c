/*
 * Hosts the schedule page: a container that fills the screen and is driven by a day-page model
 * owned by this screen. viewDidLoad builds the container before config hands it the model, and
 * reloadSource forwards a provider change to that same model.
 */
#include "unlinked/update/VZWeekVC.h"

#include "unlinked/update/VZSelectContainerView.h"
#include "unlinked/update/VZUpdateChildDataSource.h"

VZWeekVC::VZWeekVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

VZUpdateChildDataSource* VZWeekVC::dataSource()
{
    // The model is made on the first call, so config and reloadSource share one instance.
    if (!m_dataSource)
        m_dataSource = new VZUpdateChildDataSource(this, this);
    return m_dataSource;
}

void VZWeekVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    // A page of the update screen, whose bar is the screen's own.
    navCustomView()->hide();
    m_containerView = new VZSelectContainerView(this);
    m_containerView->setGeometry(rect());
    config();
}

void VZWeekVC::config()
{
    m_containerView->setDelegate(dataSource());
}

void VZWeekVC::reloadSource()
{
    dataSource()->reloadServerConfig();
}

void VZWeekVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    // Resize events can arrive before viewDidLoad has built the container.
    if (m_containerView)
        m_containerView->setGeometry(rect());
}

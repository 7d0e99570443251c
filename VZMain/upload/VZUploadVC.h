#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class KSAlertController;
class KSTableView;
class QLabel;
class QPushButton;
class VZUploadServer;

// "WiFi上传": receives zip archives from a browser on the local network and lists them; a tap
// opens one as a local title.
class VZUploadVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZUploadVC(QWidget* parent = nullptr);
    ~VZUploadVC() override;

    VZUploadServer* httpServer() const { return m_server.get(); }
    QStringList dataArr;
    KSTableView* tableView = nullptr;
    QPushButton* wifiBtn = nullptr;
    QLabel* emptyLabel = nullptr;
    // The address alert while the server runs.
    QPointer<KSAlertController> addressAlert;

    // Starts the server (replacing a running one) and shows the address.
    void VZ_Class_UploadBook();
    void stopServer();
    // Re-reads the upload folder.
    void readLocalData();
    void VZ_Class_SetNav();
    // The address a browser opens: "http://<address>:<port>".
    QString serverAddress() const;
    // The same on the machine's other local addresses, each served while the alert is up.
    QStringList otherServerAddresses() const { return m_otherAddresses; }
    // A tap on a row: the archive as a local title in its detail page.
    void didSelectRow(int row);

    // The alert's text: the address, and under it the machine's other addresses when it has any.
    static QString addressMessage(const QString& address, const QStringList& otherAddresses = {});

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    std::unique_ptr<VZUploadServer> m_server;
    // One server per other local address: each answers the peers of its own network.
    std::vector<std::unique_ptr<VZUploadServer>> m_otherServers;
    QStringList m_otherAddresses;
};

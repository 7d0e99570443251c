/*
 * Drives the upload screen: it lists the visible entries of the upload folder and, on the bar
 * button, starts one VZUploadServer for the device's main address plus one for each other address
 * that binds, then shows their addresses in an alert. Closing that alert, leaving the screen or
 * destroying it stops every server; closing it or deleting a row reads the folder again, and
 * selecting a row opens the entry in the detail screen.
 */
#include "upload/VZUploadVC.h"

#include "browse/detail/VZNewDetailViewC.h"
#include "records/VZListModel.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSTableView.h"
#include "upload/DHIPAdress.h"
#include "upload/VZUploadLog.h"
#include "upload/VZUploadServer.h"
#include "upload/VZUploadTableCell.h"

#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>

namespace {

const QString kCellId = QStringLiteral("VZUploadTableCell");

// The Wi-Fi mark of the bar button: three arcs over a dot, in white.
QIcon wifiIcon()
{
    // Drawn on an 88-pixel square and scaled down to the 30-pixel icon size set on the button.
    QPixmap pixmap(88, 88);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre(44, 66);
    for (int i = 1; i <= 3; ++i) {
        // Radii 14, 26 and 38 around a centre low in the square; each arc runs 90 degrees from 45,
        // in Qt's sixteenths of a degree.
        const qreal r = 12.0 * i + 2;
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 5, 5);
    return QIcon(pixmap);
}

}

VZUploadVC::VZUploadVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

VZUploadVC::~VZUploadVC()
{
    stopServer();
}

QString VZUploadVC::addressMessage(const QString& address, const QStringList& otherAddresses)
{
    QString message = QStringLiteral(
        "上传过程中，请勿关闭或锁屏\n确保您的手机和电脑在同一局域网\n在电脑浏览器中输入以下地址：\n%1")
                          .arg(address);
    // The other addresses form a second block only when there are any.
    if (!otherAddresses.isEmpty())
        message += QStringLiteral("\n\n本机的其他地址：\n") + otherAddresses.join(QLatin1Char('\n'));
    return message;
}

void VZUploadVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("WiFi上传"));
    titleLab()->setText(QStringLiteral("WiFi上传"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(242, 242, 242));
    setPalette(palette);

    tableView = new KSTableView(this);
    tableView->setRowHeight(50);
    tableView->setSectionHeaderHeight(0);
    tableView->setTableFooterView(new QWidget);
    tableView->setStyleSheet(QStringLiteral("background: rgb(242, 242, 242);"));
    tableView->registerCell(kCellId, [] { return new VZUploadTableCell; });
    tableView->tableDataSource().numberOfSections = [] { return 1; };
    // Rows come straight from dataArr, so every change to it must be followed by reloadData.
    tableView->tableDataSource().numberOfRows = [this](int) { return int(dataArr.size()); };
    tableView->tableDataSource().canEditRow = [](const KSIndexPath&) { return false; };
    tableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) {
        auto* cell = static_cast<VZUploadTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        cell->lblTitle->setText(dataArr.value(indexPath.row()));
        // The cell's callback holds a guarded pointer, so a delete after this screen is gone reads
        // nothing; each reuse of the cell replaces the callback.
        QPointer<VZUploadVC> self(this);
        cell->deleteBlock = [self] {
            if (self)
                self->readLocalData();
        };
        return cell;
    };
    tableView->tableDelegate().didSelectRow = [this](const KSIndexPath& indexPath) {
        tableView->deselectRow(indexPath, true);
        didSelectRow(indexPath.row());
    };

    emptyLabel = new QLabel(QStringLiteral("请将图片压缩在文件夹中，\n点击右上角按钮进行上传！"), this);
    emptyLabel->setTextFormat(Qt::PlainText);
    emptyLabel->setAlignment(Qt::AlignCenter);
    QFont font = emptyLabel->font();
    font.setPixelSize(16);
    font.setBold(true);
    emptyLabel->setFont(font);
    emptyLabel->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));

    // The nav button comes before layoutPage places it, and readLocalData last, once the table and
    // label exist.
    VZ_Class_SetNav();
    layoutPage();
    readLocalData();
}

void VZUploadVC::VZ_Class_SetNav()
{
    wifiBtn = new QPushButton(navCustomView());
    wifiBtn->setIcon(wifiIcon());
    wifiBtn->setIconSize(QSize(30, 30));
    wifiBtn->setFlat(true);
    wifiBtn->setCursor(Qt::PointingHandCursor);
    wifiBtn->setToolTip(QStringLiteral("WiFi上传"));
    wifiBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(wifiBtn, &QPushButton::clicked, this, &VZUploadVC::VZ_Class_UploadBook);
}

void VZUploadVC::layoutPage()
{
    // A resize may come before viewDidLoad has built the views.
    if (!tableView)
        return;
    const int top = navBarHeight();
    tableView->setGeometry(0, top, width(), qMax(0, height() - top));
    emptyLabel->setGeometry(0, top, width(), qMax(0, height() - top));
    if (wifiBtn)
        wifiBtn->setGeometry(width() - 5 - 44, KSDevice::navigationBar().top, 44, 44);
}

void VZUploadVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZUploadVC::viewDidDisappear(bool animated)
{
    VZBaseViewController::viewDidDisappear(animated);
    // The server lives only while its screen is open.
    if (isMovingFromParentViewController())
        stopServer();
}

void VZUploadVC::readLocalData()
{
    // A missing folder gives an empty list and so the empty label.
    QDir folder(VZUploadServer::uploadFolder());
    // Hidden entries are parts still being received.
    dataArr = folder.exists()
        ? folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)
        : QStringList();
    qCInfo(lcUpload).noquote() << "fileList ==" << dataArr;
    if (tableView)
        tableView->reloadData();
    if (emptyLabel)
        emptyLabel->setVisible(dataArr.isEmpty());
}

QString VZUploadVC::serverAddress() const
{
    // Port 0 shows when no server exists or its start failed, since a failed server reports 0.
    const quint16 port = m_server ? m_server->port() : 0;
    return QStringLiteral("http://%1:%2").arg(DHIPAdress::deviceIPAdress()).arg(port);
}

void VZUploadVC::VZ_Class_UploadBook()
{
    // Servers from an earlier press are stopped first, so pressing again restarts them on new
    // ports instead of adding more.
    stopServer();
    m_server = std::make_unique<VZUploadServer>();
    const QNetworkAddressEntry entry = DHIPAdress::deviceAddressEntry();
    // A start failure is not reported; the alert still shows the address.
    m_server->start(entry.ip(), entry.prefixLength() > 0 ? entry.prefixLength() : 24);
    for (const QNetworkAddressEntry& other : DHIPAdress::otherAddressEntries()) {
        auto server = std::make_unique<VZUploadServer>();
        // A server that cannot bind is dropped and its address left out of the alert.
        if (!server->start(other.ip(), other.prefixLength() > 0 ? other.prefixLength() : 24))
            continue;
        m_otherAddresses << QStringLiteral("http://%1:%2").arg(other.ip().toString()).arg(server->port());
        m_otherServers.push_back(std::move(server));
    }

    auto* alert = KSAlertController::alertControllerWithTitle(QStringLiteral("提示"),
        addressMessage(serverAddress(), otherServerAddresses()), KSAlertController::Style::Alert);
    QPointer<VZUploadVC> self(this);
    // Closing the alert stops the servers and reads the folder again; after the screen is gone it
    // does nothing.
    alert->addAction(QStringLiteral("关闭"), KSAlertController::ActionStyle::Cancel, [self] {
        if (!self)
            return;
        self->stopServer();
        self->readLocalData();
    });
    addressAlert = alert;
    presentViewController(alert, true);
}

void VZUploadVC::stopServer()
{
    if (m_server)
        m_server->stop();
    m_server.reset();
    // Each stop closes that server's connections, transfers under way included, and withdraws its
    // announcement.
    for (auto& server : m_otherServers)
        server->stop();
    m_otherServers.clear();
    m_otherAddresses.clear();
}

void VZUploadVC::didSelectRow(int row)
{
    // Rows outside dataArr are ignored.
    if (row < 0 || row >= dataArr.size())
        return;
    const QString name = dataArr.at(row);
    auto title = std::make_shared<VZListModel>();
    // remove drops every '.zip' in the name, so 'book.zip' is titled 'book'.
    title->vzcomic_Name = QString(name).remove(QStringLiteral(".zip"));
    // The detail screen gets the entry's full path in the upload folder as its URL.
    title->vzcomic_Detail_Url = QDir(VZUploadServer::uploadFolder()).filePath(name);
    VZNewDetailViewC::open(navigationController(), title, nullptr);
}

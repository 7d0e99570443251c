/*
 * Runs the settings screen: a four-section table whose row titles come from settingArr and whose
 * rows are keyed as section * 10 + row, both for right-hand texts and for taps. Two rows carry
 * switches that write integer settings to the user defaults. Other rows push screens, open pages
 * or the messenger card, start a restore of cloud data, or clear the caches folder. The cache size
 * is measured off the GUI thread, and a generation counter drops the result of any measurement
 * that a newer one has overtaken.
 */
#include "library/VZSetVC.h"
#include "screenbase/VZPrompts.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "library/VZLibraryLog.h"
#include "library/VZSetTableCell.h"
#include "library/VZiCloudHandle.h"
#include "library/downloads/VZDownloadVC.h"
#include "library/history/VZHistoryVC.h"
#include "library/sources/VZSourcesScreens.h"
#include "library/sources/VZYuanVC.h"
#include "screenbase/VZYinSiWebVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

#include <algorithm>

const QString VZSetVC::kGroupNumberKey = QStringLiteral("KestrelleGroupNumber");
const QString VZSetVC::kGroupKeyKey = QStringLiteral("KestrelleGroupKey");
const QString VZSetVC::kPrivacyUrlKey = QStringLiteral("KestrellePrivacyPolicyUrl");
const QString VZSetVC::kDisclaimerUrlKey = QStringLiteral("KestrelleDisclaimerUrl");

namespace {

const QString kCellId = QStringLiteral("VZSetTableCell");
constexpr int kPreloadTag = 11;
constexpr int kFastLoadTag = 12;

// A stored empty text counts as unset, so the fallback is returned.
QString setting(const QString& key, const QString& fallback)
{
    const QString value = KSUserDefaults::standard().stringForKey(key);
    return value.isEmpty() ? fallback : value;
}

// Every path below the folder, a folder before its contents. Links are listed as themselves and
// never entered, so nothing outside the folder is reached.
QStringList pathsBelow(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

void emptyFolder(const QString& folder)
{
    // The folder itself must be a real folder, not a link to one, or nothing is touched.
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return;
    QStringList paths = pathsBelow(folder);
    // Contents before their folder; a link is unlinked, never followed. Failures stay.
    std::reverse(paths.begin(), paths.end());
    for (const QString& path : std::as_const(paths)) {
        // Work in progress (a running import) keeps its files.
        if (KSFolders::isHeld(path))
            continue;
        const QFileInfo info(path);
        // rmdir removes a real folder only once it is empty, so a folder that still holds a held
        // or undeletable file stays.
        if (info.isDir() && !info.isSymLink())
            QDir().rmdir(path);
        else
            QFile::remove(path);
    }
}

} // namespace

VZSetVC::VZSetVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

qint64 VZSetVC::VZ_Class_FileSizeAtPath(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

double VZSetVC::VZ_Class_FiledCache()
{
    const QString folder = KSFolders::cachesPath();
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    for (const QString& path : pathsBelow(folder))
        total += VZ_Class_FileSizeAtPath(path);
    // Bytes become megabytes by dividing by 1048576, so 3,145,728 bytes give 3.0.
    return double(total) / 1048576.0;
}

void VZSetVC::swtchChange(int tag, bool on)
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(
        tag == kPreloadTag ? VZDefault_loadAfterChapter : VZDefault_fastLoadComicNew, on ? 1 : 0);
    defaults.synchronize();
}

QUrl VZSetVC::groupCardUrl()
{
    const QString number = KSUserDefaults::standard().stringForKey(kGroupNumberKey).trimmed();
    const QString key = KSUserDefaults::standard().stringForKey(kGroupKeyKey).trimmed();
    // Both values are trimmed first, so a setting made only of spaces counts as missing and the
    // returned default QUrl is invalid.
    if (number.isEmpty() || key.isEmpty())
        return {};
    // Each value is percent-encoded, so characters such as & or = inside it cannot add or break
    // query fields.
    return QUrl(QStringLiteral("mqqapi://card/show_pslcard?src_type=internal&version=1&uin=%1&key=%2"
                               "&card_type=group&source=external")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(number)),
                        QString::fromLatin1(QUrl::toPercentEncoding(key))));
}

QString VZSetVC::privacyPolicyUrl()
{
    return setting(kPrivacyUrlKey, QStringLiteral("qrc:/web/privacy.html"));
}

QString VZSetVC::disclaimerUrl()
{
    return setting(kDisclaimerUrlKey, QStringLiteral("qrc:/web/disclaimer.html"));
}

void VZSetVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    titleLab()->setText(title());
    backBtn()->hide();
    VZ_Class_SetBackBtn();

    // The data-source lambdas read settingArr on every call, so they stay correct after
    // VZ_Class_getData replaces it.
    tableView = VZSourcesScreens::makeTable(this, 50);
    VZSourcesScreens::fill(this, tableView);
    tableView->setTableFooterView(new QWidget);
    tableView->registerCell(kCellId, [] { return new VZSetTableCell; });
    KSTableViewDataSource& source = tableView->tableDataSource();
    source.numberOfSections = [this] { return int(settingArr.size()); };
    source.numberOfRows = [this](int section) { return int(settingArr.value(section).size()); };
    source.canEditRow = [](const KSIndexPath&) { return false; };
    source.cellForRow = [this](KSTableView* table, const KSIndexPath& indexPath) -> KSTableViewCell* {
        auto* cell = static_cast<VZSetTableCell*>(table->dequeueReusableCell(kCellId, indexPath));
        configure(cell, indexPath.section, indexPath.row());
        return cell;
    };
    KSTableViewDelegate& delegate = tableView->tableDelegate();
    delegate.heightForHeader = [](int) { return 10.0; };
    delegate.heightForFooter = [](int) { return 0.001; };
    delegate.didSelectRow = [this](const KSIndexPath& indexPath) {
        tableView->deselectRow(indexPath, true);
        didSelectRow(indexPath.section, indexPath.row());
    };
    // measureCache only posts work, so the rows below are filled before its result reloads the
    // table.
    measureCache();
    VZ_Class_getData();
}

void VZSetVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // The switches show what is stored now.
    if (tableView)
        tableView->reloadData();
}

void VZSetVC::VZ_Class_getData()
{
    // The order of rows here fixes the section * 10 + row codes that rightText, configure and
    // didSelectRow rely on.
    settingArr = {
        { QStringLiteral("预加载下一章"), QStringLiteral("优化加载速度"), QStringLiteral("阅读数据丢失") },
        { QStringLiteral("下载列表"), QStringLiteral("观看历史"), QStringLiteral("源管理") },
        { QStringLiteral("QQ交流群"), QStringLiteral("应用评分") },
        { QStringLiteral("清理缓存"), QStringLiteral("隐私政策"), QStringLiteral("免责声明"),
            QStringLiteral("版本信息") },
    };
    if (tableView)
        tableView->reloadData();
}

QString VZSetVC::rightText(int section, int row) const
{
    // The key stays unique only while no section has ten rows; for example, section 3 row 0 gives
    // 30.
    switch (section * 10 + row) {
    case 2:
        return QStringLiteral("请点击修复");
    case 20:
        return QStringLiteral("进群反馈问题");
    case 30:
        // With filedSize 1.5 this shows "1.50M"; before the first measurement it shows "0.00M".
        return QString::asprintf("%.2fM", filedSize);
    case 33:
        return QCoreApplication::applicationVersion();
    default:
        return {};
    }
}

void VZSetVC::configure(VZSetTableCell* cell, int section, int row) const
{
    cell->lblTitle()->setText(settingArr.value(section).value(row));
    const bool isSwitch = section == 0 && row < 2;
    cell->swtch()->setVisible(isSwitch);
    // The callback is cleared before setChecked, so loading the stored state does not fire toggled
    // into a write; the new callback is attached afterwards.
    cell->swtchChange = nullptr;
    if (isSwitch) {
        const int tag = row == 0 ? kPreloadTag : kFastLoadTag;
        cell->setSwitchTag(tag);
        const QString key = tag == kPreloadTag ? VZDefault_loadAfterChapter : VZDefault_fastLoadComicNew;
        // Only a stored value of 1 turns the switch on.
        cell->swtch()->setChecked(KSUserDefaults::standard().integerForKey(key) == 1);
        cell->swtchChange = [tag](QCheckBox* swtch) { swtchChange(tag, swtch->isChecked()); };
    }
    const QString right = rightText(section, row);
    cell->lblRight()->setText(right);
    cell->lblRight()->setVisible(!right.isEmpty());
    // Disclosure marks go on every row of section 1 and on the two web-page rows of section 3.
    const bool indicator = section == 1 || (section == 3 && (row == 1 || row == 2));
    cell->setAccessoryType(
        indicator ? KSTableViewCell::Accessory::DisclosureIndicator : KSTableViewCell::Accessory::None);
}

void VZSetVC::measureCache()
{
    // Each measurement takes a new generation number. Its result is applied only if no later
    // measurement or clearing has started since, and only while the screen still exists, which the
    // QPointer checks.
    const quint64 generation = ++m_measureGeneration;
    KSDispatch::globalAsync([self = QPointer<VZSetVC>(this), generation] {
        const double size = VZ_Class_FiledCache();
        KSDispatch::mainAsync([self, generation, size] {
            // Example: a measurement holding generation 1 is still running when a clearing takes
            // generation 2. It finishes with 1 != 2 and is dropped, so the size from before the
            // clearing never overwrites the new one.
            if (!self || generation != self->m_measureGeneration)
                return;
            self->filedSize = size;
            if (self->tableView)
                self->tableView->reloadData();
        });
    });
}

void VZSetVC::VZ_ClearFiledCache()
{
    // The empty-text status covers the clearing until the success message replaces it.
    KSStatusOverlay::showStatus(QString());
    const quint64 generation = ++m_measureGeneration;
    KSDispatch::globalAsync([self = QPointer<VZSetVC>(this), generation] {
        emptyFolder(KSFolders::cachesPath());
        const double size = VZ_Class_FiledCache();
        KSDispatch::mainAsync([self, generation, size] {
            // The success status is shown even when the screen has gone or has been overtaken;
            // only the size update is skipped.
            KSStatusOverlay::showSuccess(QStringLiteral("清理完成！"));
            KSStatusOverlay::dismissWithDelay(1.0);
            if (!self || generation != self->m_measureGeneration)
                return;
            self->filedSize = size;
            if (self->tableView)
                self->tableView->reloadData();
        });
    });
}

void VZSetVC::didSelectRow(int section, int row)
{
    auto openPage = [this](const QString& address) {
        auto* page = new VZYinSiWebVC;
        page->urlStr = address;
        VZSourcesScreens::push(this, page);
    };
    switch (section * 10 + row) {
    case 2:
        // Passing false means the caller is not start-up, so the restore's status messages are
        // shown.
        VZiCloudHandle::DefaultVZiCloudHandle()->getNewDocument(false);
        break;
    case 10:
        VZSourcesScreens::push(this, new VZDownloadVC);
        break;
    case 11:
        VZSourcesScreens::push(this, new VZHistoryVC);
        break;
    case 12:
        VZSourcesScreens::push(this, new VZYuanVC);
        break;
    case 20: {
        const QUrl url = groupCardUrl();
        // An invalid URL means the group number or the key is missing or blank.
        if (url.isValid())
            VZPrompts::openAddress(url);
        else
            qCInfo(lcVZLibrary) << "no group number or key in the settings - nothing opened";
        break;
    }
    case 21:
        VZPrompts::VZ_Class_HadComments();
        break;
    case 30:
        VZ_ClearFiledCache();
        break;
    case 31:
        openPage(privacyPolicyUrl());
        break;
    case 32:
        openPage(disclaimerUrl());
        break;
    default:
        break; // the switches write themselves; the version does nothing
    }
}

/*
 * Raises the application-wide alerts: the no-source reminder, the left-out source notice, the app
 * and collection update offers, and the rating request. Most are presented by present() from the
 * key window's top screen, and the alert is deleted when there is no screen. Prompts that depend
 * on source state wait on VZCommon::whenSourcesRead, tied to the asking screen, so they run only
 * after the source folders were read and only while that screen lives. Store pages, re-import and
 * refresh go through settings and router routes; a missing setting or route logs and does nothing.
 */
#include "screenbase/VZPrompts.h"
#include "data/VZCommon.h"
#include "screenbase/VZRouter.h"
#include "screenbase/VZScreenLog.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "engine/VZNetWork.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

// Prompts that several screens raise the same way, presented from the screen on top.

namespace {

// The application's own store identifier and its store addresses ("%1" = identifier). No store
// is set by default: with no address the update and review actions open nothing.
const QString kStoreIdKey = QStringLiteral("KestrelleStoreId");
const QString kStorePageUrlKey = QStringLiteral("KestrelleStorePageUrl");
const QString kStoreReviewUrlKey = QStringLiteral("KestrelleStoreReviewUrl");

// 259200 seconds is 3 × 86400, the three days after which checkImportTimeIsUpdate re-imports.
constexpr qint64 kReimportAfterSeconds = 259200;

// The left-out source files already told of, one "<path>\n<reason>" a line.
const QString kLeftOutToldKey = QStringLiteral("KestrelleLeftOutSourcesTold");
// How many sources leftOutMessage names before it ends the list with "……".
constexpr int kLeftOutNamed = 5;

// Path and reason together, so the same file left out for a new reason counts as untold again.
QString leftOutKey(const VZLeftOutSource& source)
{
    return source.path + QLatin1Char('\n') + source.reason;
}

QString setting(const QString& key, const QString& fallback)
{
    const QString value = KSUserDefaults::standard().stringForKey(key);
    // An empty stored string counts as unset and gives fallback.
    return value.isEmpty() ? fallback : value;
}

QUrl fillStoreAddress(const QString& pattern, const QString& storeId)
{
    // With no pattern there is nothing to open. A pattern without "%1" is used as it stands; one
    // with it needs an identifier, percent-encoded before filling, so id "a b" in "x/%1" gives
    // "x/a%20b".
    if (pattern.isEmpty())
        return QUrl();
    if (!pattern.contains(QLatin1String("%1")))
        return QUrl(pattern);
    if (storeId.isEmpty())
        return QUrl();
    return QUrl(pattern.arg(QString::fromLatin1(QUrl::toPercentEncoding(storeId))));
}

void openStoreAddress(const QUrl& url, const QString& settingKey)
{
    // An invalid address, from an empty setting or a missing identifier, is only logged at info
    // level.
    if (!url.isValid()) {
        qCInfo(lcVZBaseScreen).noquote() << "no store address in setting" << settingKey << "- nothing opened";
        return;
    }
    VZPrompts::openAddress(url);
}

bool isUsableText(const QString& text)
{
    // The literal texts "null" and "(null)" are treated like empty text.
    return !text.isEmpty() && text != QLatin1String("null") && text != QLatin1String("(null)");
}

void present(KSAlertController* alert)
{
    KSViewController* top = VZPrompts::currentTopViewController();
    if (top)
        top->presentViewController(alert, true);
    else
        delete alert;
}

void remindOfNoSource()
{
    auto* alert = KSAlertController::alertControllerWithTitle(QStringLiteral("提示"),
        QStringLiteral("\n您还没有制作或导入源无法正常使用，\n\n请到『源管理』查看如何制作或导入！"),
        KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("去查看"), KSAlertController::ActionStyle::Destructive, [] {
        KSViewController* top = VZPrompts::currentTopViewController();
        KSNavigationController* nav = top ? top->navigationController() : nullptr;
        // Nothing happens when the top screen sits in no navigation stack.
        if (!nav)
            return;
        KSViewController* sources = VZRouter::make(&VZRoutes::sourceManagement, "source management");
        if (!sources)
            return;
        nav->pushViewController(sources, true);
        // Back from source management skips the screen that raised the reminder.
        QList<KSViewController*> stack = nav->viewControllers();
        // After the push the stack ends with the raiser and then source management, so removing
        // the second-to-last entry turns [root, A, sources] into [root, sources]; a stack of two
        // keeps its root.
        if (stack.size() > 2) {
            stack.removeAt(stack.size() - 2);
            nav->setViewControllers(stack, false);
        }
    });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, nullptr);
    // A source that lands while the reminder is up (an import handed over meanwhile) ends it.
    const QPointer<KSAlertController> shown(alert);
    // The QPointer lets both the wait and the dismissal check that the alert still exists; it is
    // dismissed only when the fresh read shows the import flag at 1.
    KSNotificationCenter::defaultCenter().addObserver(
        alert, VZNoti_SourcesInstalled, [shown](const KSNotification&) {
            VZCommon::whenSourcesRead(shown, [shown] {
                if (shown && KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess) == 1)
                    shown->dismissViewController(true);
            });
        });
    present(alert);
}

}

void VZPrompts::openAddress(const QUrl& url)
{
    VZRouter::run(&VZRoutes::openAddress, "opening an address", url);
}

KSViewController* VZPrompts::currentTopViewController()
{
    KSWindow* window = KSWindow::keyWindow();
    KSViewController* root = window ? window->rootViewController() : nullptr;
    return root ? topmostViewControllerOf(root) : nullptr;
}

KSViewController* VZPrompts::topmostViewControllerOf(KSViewController* controller)
{
    return KSWindow::topmostViewControllerOf(controller);
}

void VZPrompts::showRefusal(const QString& title, const QString& reason)
{
    auto* alert = KSAlertController::alertControllerWithTitle(title, reason, KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Cancel, nullptr);
    present(alert);
}

void VZPrompts::configRemind()
{
    // The flag is only as fresh as the last read of the source folders, and that read may still
    // be running on a worker (at start-up, or after an import): the reminder waits for it, and
    // is dropped when the screen on top that asked for it has gone meanwhile.
    const QPointer<QObject> asker(currentTopViewController());
    // Without a top screen there is nothing to tie the wait to, so there is no reminder.
    if (!asker)
        return;
    VZCommon::whenSourcesRead(asker, [] {
        // An import flag of 1 means sources are installed; any other value raises the reminder.
        if (KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess) == 1)
            return;
        remindOfNoSource();
    });
}

QString VZPrompts::leftOutMessage(const QList<VZLeftOutSource>& leftOut)
{
    if (leftOut.isEmpty())
        return QString();
    QStringList lines;
    // Names at most kLeftOutNamed sources, each name cut to VZSourceFile::MaximumNameLength before
    // shownName formats it.
    for (const VZLeftOutSource& source : leftOut.first(std::min<qsizetype>(leftOut.size(), kLeftOutNamed)))
        lines.append(QStringLiteral("『%1』：%2")
                         .arg(VZSourceFile::shownName(source.name.left(VZSourceFile::MaximumNameLength)),
                             source.reason));
    // At or above VZCommon::MostLeftOutNamed the count reads "N 个以上"; with 7 sources, five are
    // named and "……" follows.
    const QString count = leftOut.size() >= VZCommon::MostLeftOutNamed
        ? QStringLiteral("%1 个以上").arg(leftOut.size())
        : QStringLiteral("%1 个").arg(leftOut.size());
    if (leftOut.size() > kLeftOutNamed)
        lines.append(QStringLiteral("……"));
    return QStringLiteral("已安装的源中有 %1未能加载：\n\n%2\n\n源文件仍在原处，可到『源管理』查看或删除。")
        .arg(count, lines.join(QLatin1Char('\n')));
}

void VZPrompts::tellLeftOutSources()
{
    const QPointer<QObject> asker(currentTopViewController());
    if (!asker)
        return;
    VZCommon::whenSourcesRead(asker, [] {
        KSUserDefaults& defaults = KSUserDefaults::standard();
        const QStringList told
            = defaults.stringForKey(kLeftOutToldKey).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        const QList<VZLeftOutSource> leftOut = VZCommon::leftOutSources();
        QList<VZLeftOutSource> untold;
        QStringList keys;
        for (const VZLeftOutSource& source : leftOut) {
            keys.append(leftOutKey(source));
            if (!told.contains(keys.last()))
                untold.append(source);
        }
        // Only what is still left out is remembered: a source read again and later left out
        // once more is told again.
        defaults.setString(kLeftOutToldKey, keys.join(QLatin1Char('\r')));
        defaults.synchronize();
        // When every left-out source was told before, untold is empty and nothing is shown.
        if (!untold.isEmpty())
            showRefusal(kLeftOutTitle, leftOutMessage(untold));
    });
}

void VZPrompts::checkImportTimeIsUpdate()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Within three days of the last recorded import nothing is done.
    if (now - defaults.integerForKey(VZDefault_SaveImportSuccTime) < kReimportAfterSeconds)
        return;
    const QString url = defaults.stringForKey(VZDefault_DownImportUrl);
    // Without a stored collection address there is nothing to re-import.
    if (url.trimmed().isEmpty())
        return;
    // Passes isShow as false and ignores the result.
    VZRouter::run(&VZRoutes::importByAddress, "the re-import", url, false, [](bool, const QString&) {});
}

void VZPrompts::updateApp()
{
    // The running version as a number with its dots removed, so "2.1.3" becomes 213; at or above
    // the remote UpadteVer nothing is offered.
    const qint64 running = QCoreApplication::applicationVersion().remove(QLatin1Char('.')).toLongLong();
    const VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    if (running >= engine->UpadteVer)
        return;
    const QString remoteId = engine->aId;
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("发现新版本"), QStringLiteral("是否更新到最新版？"), KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, nullptr);
    alert->addAction(QStringLiteral("去更新"), KSAlertController::ActionStyle::Destructive, [remoteId] {
        // A remote identifier that isUsableText rejects becomes empty, so storePageUrl falls back
        // to the stored identifier.
        openStoreAddress(storePageUrl(isUsableText(remoteId) ? remoteId : QString()), kStorePageUrlKey);
    });
    present(alert);
}

void VZPrompts::updateImportYuan()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    const qint64 announced = defaults.integerForKey(VZDefault_SaveShowImportYuanUpdate);
    // On the first run the announced number is recorded as already seen, so an earlier
    // announcement never prompts.
    if (!defaults.contains(VZDefault_SaveHadImportYuanUpdate)) {
        defaults.setInteger(VZDefault_SaveHadImportYuanUpdate, announced);
        return;
    }
    // Only a number above the one last seen counts as new.
    if (announced <= defaults.integerForKey(VZDefault_SaveHadImportYuanUpdate))
        return;
    // Without an installed collection there is nothing to refresh, and the announcement is marked
    // as seen.
    if (defaults.integerForKey(VZDefault_ImportFileSuccess) != 1) {
        defaults.setInteger(VZDefault_SaveHadImportYuanUpdate, announced);
        return;
    }
    const QString url = defaults.stringForKey(VZDefault_DownImportUrl);
    // With no address the announcement stays unseen and is checked again on the next call.
    if (url.trimmed().isEmpty())
        return;
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("发现新的源，是否更新？"), QString(), KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, nullptr);
    alert->addAction(QStringLiteral("更新"), KSAlertController::ActionStyle::Destructive, [url] {
        VZRouter::run(&VZRoutes::importByAddress, "the collection refresh", url, true,
            [](bool, const QString&) { KSStatusOverlay::dismissWithDelay(3.0); });
    });
    present(alert);
}

void VZPrompts::VZ_Class_SetComments()
{
    // Marked before anything is shown, so the request is made at most once.
    KSUserDefaults::standard().setBool(VZ_Commonts_Alert, true);
    KSUserDefaults::standard().synchronize();
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("尊敬的用户，如果您喜欢KestrelleAPP的话，请给个好评吧!"), QString(),
        KSAlertController::Style::Alert);
    alert->addAction(
        QStringLiteral("我要吐槽"), KSAlertController::ActionStyle::Default, [] { VZ_Class_HadComments(); });
    alert->addAction(QStringLiteral("用用再说"), KSAlertController::ActionStyle::Default, nullptr);
    // There is no in-app rating request on this platform, so "五星好评" is not offered.
    QPointer<KSAlertController> pending(alert);
    // Presented on a later main-loop turn from the key window's root screen, unlike present(); it
    // is skipped if the alert was destroyed meanwhile and deleted when there is no root.
    KSDispatch::mainAsync([pending] {
        if (!pending)
            return;
        KSWindow* window = KSWindow::keyWindow();
        KSViewController* root = window ? window->rootViewController() : nullptr;
        if (root)
            root->presentViewController(pending, true);
        else
            delete pending.data();
    });
}

void VZPrompts::VZ_Class_HadComments()
{
    openStoreAddress(storeReviewUrl(), kStoreReviewUrlKey);
}

QUrl VZPrompts::storePageUrl(const QString& storeId)
{
    // An empty storeId falls back to the stored kStoreIdKey identifier.
    const QString id = storeId.isEmpty() ? KSUserDefaults::standard().stringForKey(kStoreIdKey) : storeId;
    // The page setting has no fallback, so with none stored the address is empty and nothing
    // opens.
    return fillStoreAddress(setting(kStorePageUrlKey, QString()), id);
}

QUrl VZPrompts::storeReviewUrl()
{
    return fillStoreAddress(
        setting(kStoreReviewUrlKey, QString()), KSUserDefaults::standard().stringForKey(kStoreIdKey));
}

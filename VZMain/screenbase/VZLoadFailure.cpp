/*
 * Sorts a network error into one Cause, and from that Cause builds the empty state's title and
 * hint, their joined text, the site-answer text, and a log line. cause() is the single classifier
 * that every text method goes through, so a new error kind or status must be handled there first.
 * makeEmptyView builds the hidden view, and show fills it in and raises it.
 */
#include "screenbase/VZLoadFailure.h"

#include "net/KSProxyFailure.h"
#include "ui/KSEmptyStateView.h"

#include <QLabel>
#include <QNetworkReply>

VZLoadFailure::Cause VZLoadFailure::cause(const VZNetErrorPtr& error)
{
    // A null error means the load worked and found nothing; it is not a failure.
    if (!error)
        return Cause::Nothing;
    switch (error->kind) {
    case VZNetError::Transport:
        // Proxy failures are checked first because they also arrive as transport errors; after
        // that only a timeout is told apart from the other transport codes.
        if (KSProxyFailure::isProxyError(QNetworkReply::NetworkError(error->code), error->url))
            return Cause::Proxy;
        return error->code == QNetworkReply::TimeoutError ? Cause::TimedOut : Cause::NoNetwork;
    case VZNetError::Status:
        switch (error->httpStatus) {
        // Statuses that deny or throttle access become Refused; any other status, such as 404 or
        // 500, is SiteError.
        case 401:
        case 403:
        case 407:
        case 429:
        case 451:
            return Cause::Refused;
        default:
            return Cause::SiteError;
        }
    case VZNetError::ContentType:
    case VZNetError::TooLarge:
        return Cause::Unreadable;
    case VZNetError::BadAddress:
        return Cause::BadAddress;
    }
    // Reached only for a kind value outside the enum.
    return Cause::NoNetwork;
}

QString VZLoadFailure::title(const VZNetErrorPtr& error)
{
    switch (cause(error)) {
    case Cause::Nothing:
        return QStringLiteral("没有找到相关内容");
    case Cause::NoNetwork:
        return QStringLiteral("网络连接失败");
    case Cause::TimedOut:
        return QStringLiteral("网络连接超时");
    case Cause::Proxy:
        return KSProxyFailure::title();
    case Cause::Refused:
        // Refused and SiteError come only from Status errors, so error is non-null here and its
        // status fills the title, e.g. "网站出错了（HTTP 500）".
        return QStringLiteral("网站拒绝了访问（HTTP %1）").arg(error->httpStatus);
    case Cause::SiteError:
        return QStringLiteral("网站出错了（HTTP %1）").arg(error->httpStatus);
    case Cause::Unreadable:
        return QStringLiteral("网站返回的内容无法识别");
    case Cause::BadAddress:
        return QStringLiteral("源的网址有误");
    }
    return QString();
}

QString VZLoadFailure::hint(const VZNetErrorPtr& error)
{
    switch (cause(error)) {
    case Cause::Nothing:
        return QString();
    case Cause::NoNetwork:
    case Cause::TimedOut:
        return QStringLiteral("请检查网络是否正常后重试");
    case Cause::Proxy:
        return KSProxyFailure::hint();
    case Cause::BadAddress:
        return QStringLiteral("请检查源的设置，或更换其他源");
    default:
        return QStringLiteral("请稍后重试，或更换其他源");
    }
}

QString VZLoadFailure::text(const VZNetErrorPtr& error)
{
    const QString what = hint(error);
    // Only Nothing has an empty hint, so its text is the title alone.
    return what.isEmpty() ? title(error) : title(error) + QLatin1Char('\n') + what;
}

QString VZLoadFailure::siteAnswer(const VZNetErrorPtr& error)
{
    switch (cause(error)) {
    case Cause::Nothing:
    case Cause::NoNetwork:
    case Cause::TimedOut:
        return QString();
    default:
        return text(error);
    }
}

KSEmptyStateView* VZLoadFailure::makeEmptyView(QWidget* parent)
{
    auto* view = new KSEmptyStateView(parent);
    view->setObjectName(QStringLiteral("loadFailureView"));
    QFont bold = view->titleLabel()->font();
    bold.setBold(true);
    bold.setPointSize(16);
    view->titleLabel()->setFont(bold);
    view->titleLabel()->setStyleSheet(QStringLiteral("color: grey;"));
    view->descriptionLabel()->setStyleSheet(QStringLiteral("color: #999999;"));
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->hide();
    return view;
}

void VZLoadFailure::show(KSEmptyStateView* view, const VZNetErrorPtr& error)
{
    view->setTitle(title(error));
    view->setDescription(hint(error));
    view->show();
    // Raised above its sibling widgets so the list does not cover it.
    view->raise();
}

QString VZLoadFailure::describe(const VZNetError& error)
{
    QString detail;
    switch (error.kind) {
    case VZNetError::Transport:
        detail = QStringLiteral("transport %1 (%2)").arg(QString::number(error.code), error.message);
        break;
    case VZNetError::Status:
        detail = QStringLiteral("status %1").arg(error.httpStatus);
        break;
    case VZNetError::ContentType:
        detail = QStringLiteral("content-type (%1)").arg(error.message);
        break;
    case VZNetError::BadAddress:
        detail = QStringLiteral("bad-address");
        break;
    case VZNetError::TooLarge:
        detail = QStringLiteral("too-large (%1 bytes)").arg(error.received);
        break;
    }
    // An address may carry a login; the log never does.
    return detail + QLatin1Char(' ') + error.url.toDisplayString(QUrl::RemoveUserInfo);
}

void VZLoadFailure::log(LogCategory category, const char* what, const VZNetErrorPtr& error)
{
    if (error)
        qCWarning(category).noquote() << what << "failed:" << describe(*error);
}

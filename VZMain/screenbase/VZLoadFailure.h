#pragma once

#include "engine/VZHTTPSession.h"

#include <QLoggingCategory>
#include <QString>

class KSEmptyStateView;
class QWidget;

// Why a list came back empty, told apart for the person (an empty state) and for the log: the
// network failed, the site refused or failed, or there was simply nothing.
class VZLoadFailure {
public:
    // What Q_LOGGING_CATEGORY defines: the subsystem's category.
    using LogCategory = const QLoggingCategory& (*)();
    enum class Cause { Nothing, NoNetwork, TimedOut, Proxy, Refused, SiteError, Unreadable, BadAddress };
    static Cause cause(const VZNetErrorPtr& error);
    // What the empty state says: a title and a line on what to do (empty when there is nothing to do).
    static QString title(const VZNetErrorPtr& error);
    static QString hint(const VZNetErrorPtr& error);
    // Both, on two lines (the title alone when there is nothing to do).
    static QString text(const VZNetErrorPtr& error);
    // The text when the site itself answered (an error status, an unreadable page, a bad address);
    // empty when nothing answered (no network, timed out), which the readers' own help covers.
    static QString siteAnswer(const VZNetErrorPtr& error);

    // An empty state for a list, hidden until shown; it lets taps and pulls through.
    static KSEmptyStateView* makeEmptyView(QWidget* parent);
    static void show(KSEmptyStateView* view, const VZNetErrorPtr& error);

    // One warning in the subsystem's category: what failed, the error's kind and detail, and its
    // address. Nothing for a null error.
    static void log(LogCategory category, const char* what, const VZNetErrorPtr& error);
    // "status 403 http://…", as the log writes it.
    static QString describe(const VZNetError& error);
};

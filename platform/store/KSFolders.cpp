/*
 * Resolves the application's home folder once under a mutex, and keeps a list of held folders
 * under a second mutex. The resolution lock covers resolving and copying the paths, so readers on
 * other threads always get a complete set. The hold list is separate, so holding a folder never
 * waits on resolution.
 */
#include "KSFolders.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

namespace {

struct Resolved {
    bool done = false;
    QString home;
    QString documents;
    QString caches;
};

QMutex g_mutex;
Resolved g_resolved;

QMutex g_holdMutex;
// A list rather than a set: each Hold adds one entry and its destructor removes one, so two holds
// on one folder keep it held until both end.
QStringList g_held; // one entry per hold; a folder may be held twice

QString made(const QString& path)
{
    // The result of `mkpath` is not checked; the path is returned either way.
    QDir().mkpath(path);
    return path;
}

// Returns a copy taken under the lock, so callers never read `g_resolved` while `reset` is
// replacing it.
Resolved resolved()
{
    QMutexLocker lock(&g_mutex);
    if (!g_resolved.done) {
        const QString env = qEnvironmentVariable("KESTRELLE_HOME");
        QString home
            = env.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : env;
        // Reached only when the variable is unset and Qt reports no data location.
        if (home.isEmpty())
            home = QDir::homePath() + QStringLiteral("/.local/share/kestrelle");
        // Made before `absolutePath`, so a relative `KESTRELLE_HOME` is turned into an absolute
        // path against the current directory.
        home = QDir(made(home)).absolutePath();
        g_resolved.home = home;
        g_resolved.documents = made(home + QStringLiteral("/Documents"));
        g_resolved.caches = made(home + QStringLiteral("/Caches"));
        g_resolved.done = true;
    }
    return g_resolved;
}

}

namespace KSFolders {

QString homePath()
{
    return resolved().home;
}

QString documentsPath()
{
    return resolved().documents;
}

QString cachesPath()
{
    return resolved().caches;
}

void reset()
{
    QMutexLocker lock(&g_mutex);
    // Folders already made on disk are left in place; only the remembered paths are forgotten.
    g_resolved = Resolved();
}

// The path is made absolute and cleaned, so "a/b/../c" and "a/c" register as the same folder.
Hold::Hold(const QString& folder)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
    QMutexLocker lock(&g_holdMutex);
    g_held << m_folder;
}

Hold::~Hold()
{
    QMutexLocker lock(&g_holdMutex);
    g_held.removeOne(m_folder);
}

bool isHeld(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QMutexLocker lock(&g_holdMutex);
    for (const QString& folder : std::as_const(g_held)) {
        // The folder plus a slash is compared, so holding "/x/Cache" covers "/x/Cache/f" but not
        // "/x/CacheOld".
        if (clean == folder || clean.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

}

#include "KSFolders.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {

struct Resolved {
    bool done = false;
    QString home;
    QString documents;
    QString caches;
};

QMutex g_mutex;
Resolved g_resolved;

QString made(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

Resolved resolved()
{
    QMutexLocker lock(&g_mutex);
    if (!g_resolved.done) {
        const QString env = qEnvironmentVariable("KESTRELLE_HOME");
        QString home
            = env.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : env;
        if (home.isEmpty())
            home = QDir::homePath() + QStringLiteral("/.local/share/kestrelle");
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
    g_resolved = Resolved();
}

}

#include "KSFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace KSFolders {

QString homePath()
{
    const QString env = qEnvironmentVariable("KESTRELLE_HOME");
    QString home = env.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : env;
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share/kestrelle");
    QDir().mkpath(home);
    return QDir(home).absolutePath();
}

static QString sub(const char* name)
{
    const QString path = homePath() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(path);
    return path;
}

QString documentsPath()
{
    return sub("Documents");
}
QString cachesPath()
{
    return sub("Caches");
}

}

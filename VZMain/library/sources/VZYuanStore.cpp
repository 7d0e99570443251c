#include "library/sources/VZYuanStore.h"

#include "foundation/data/VZCommon.h"
#include "foundation/data/VZDefaults.h"
#include "foundation/data/VZSafePath.h"
#include "foundation/data/VZSourceFile.h"
#include "library/sources/VZSourcesLog.h"
#include "store/KSUserDefaults.h"

#include <QDirIterator>
#include <QFile>

void VZYuanStore::walkSources(const QString& folder,
    const std::function<bool(const QString& path, const std::shared_ptr<VZConfig>& config)>& visit)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files that really lie in the folder are read.
        if (info.isSymLink() || !info.isFile() || !VZPathIsInside(path, folder))
            continue;
        const VZConfigPtr config = VZSourceFile::read(path);
        if (config && !visit(path, config))
            return;
    }
}

QStringList VZYuanStore::deleteConfigWithId(qint64 configId, const QString& documentsPath)
{
    QStringList removed;
    for (const QString& name : { VZDownJsonFolder, VZUserCreateJsonFolder, VZUserImportJsonFolder }) {
        walkSources(
            documentsPath + QLatin1Char('/') + name, [&](const QString& path, const VZConfigPtr& config) {
                if (config->vzconfigId != configId)
                    return true;
                if (QFile::remove(path))
                    removed << path;
                else
                    qCInfo(lcVZSources) << "cannot remove a source file of id" << configId;
                return false;
            });
    }
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_GetVzConfigArr, 0);
    defaults.synchronize();
    return removed;
}

QString VZYuanStore::userCreatePath(const QString& sourceName, const QString& documentsPath)
{
    return documentsPath + QLatin1Char('/') + VZUserCreateJsonFolder + QLatin1Char('/')
        + VZSourceFile::fileNameFor(sourceName);
}

/*
 * Reads and removes installed source files in the three source folders under the documents path.
 * walkSources parses each candidate file and passes each parsed source to a callback. Before
 * removing a file, the delete functions check that its path lies inside a source folder. For a
 * listed source they also check that the file still holds a source of the same id. A successful
 * delete zeroes a stored setting so the source list is read again.
 */
#include "library/sources/VZYuanStore.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSafePath.h"
#include "data/VZSourceFile.h"
#include "library/VZLibraryLog.h"
#include "store/KSUserDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void VZYuanStore::walkSources(const QString& folder,
    const std::function<bool(const QString& path, const std::shared_ptr<VZConfig>& config)>& visit)
{
    // Lists files, hidden and system ones included, in every subfolder; directories themselves are
    // not listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files that really lie in the folder are read.
        if (info.isSymLink() || !info.isFile() || !VZPathIsInside(path, folder)
            || VZSourceFile::isTemporaryName(info.fileName()))
            continue;
        // A file that does not read as a source is skipped without a call; visit returning false
        // ends the walk at once.
        const VZConfigPtr config = VZSourceFile::read(path, nullptr, nullptr, VZSourceFile::Installed);
        if (config && !visit(path, config))
            return;
    }
}

bool VZYuanStore::isInSourceFolder(const QString& path, const QString& documentsPath, QString* folder)
{
    // The first folder that contains the path wins; folder gets only that folder's name, not its
    // full path.
    for (const QString& name : { VZDownJsonFolder, VZUserCreateJsonFolder, VZUserImportJsonFolder }) {
        if (VZPathIsInside(path, documentsPath + QLatin1Char('/') + name)) {
            if (folder)
                *folder = name;
            return true;
        }
    }
    return false;
}

bool VZYuanStore::deleteSourceFile(const VZConfig& config, const QString& documentsPath, QString* error)
{
    const QString path = config.sourceFilePath;
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        qCInfo(lcVZLibrary) << "source file not removed:" << reason;
        return false;
    };
    if (path.isEmpty() || !isInSourceFolder(path, documentsPath))
        return refuse(QStringLiteral("the source was not read from a source folder"));
    const QFileInfo info(path);
    // exists does not see a dangling link, but isSymLink does, so such a link still goes through
    // the check below instead of being taken as already gone.
    if (info.exists() || info.isSymLink()) {
        // The folders may have changed since the list was read (an import replaces "DownJson").
        const VZConfigPtr current = VZSourceFile::read(path, nullptr, nullptr, VZSourceFile::Installed);
        // The id comparison catches a different source now at this path; nothing is removed on a
        // mismatch.
        if (!current || current->vzconfigId != config.vzconfigId)
            return refuse(QStringLiteral("the file no longer holds this source"));
        if (!QFile::remove(path))
            return refuse(QStringLiteral("the file cannot be removed"));
    }
    // The copies the row stood for go too: left behind, the next reading would list the source again.
    for (const QString& twin : config.twinFilePaths) {
        // Copies outside the folders, and copies that are links, are passed over. A copy is
        // removed only when it reads as a source with the same id; a failed removal is logged but
        // does not fail the delete.
        if (!isInSourceFolder(twin, documentsPath) || QFileInfo(twin).isSymLink())
            continue;
        const VZConfigPtr current = VZSourceFile::read(twin, nullptr, nullptr, VZSourceFile::Installed);
        if (current && current->vzconfigId == config.vzconfigId && !QFile::remove(twin))
            qCInfo(lcVZLibrary) << "a copy of the deleted source cannot be removed";
    }
    // A file already gone leaves the source gone as well.
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_GetVzConfigArr, 0);
    defaults.synchronize();
    return true;
}

bool VZYuanStore::deleteLeftOutFile(const QString& path, const QString& documentsPath)
{
    if (!isInSourceFolder(path, documentsPath) || QFileInfo(path).isSymLink()) {
        qCInfo(lcVZLibrary) << "source file not removed: it lies outside the source folders";
        return false;
    }
    // A file that is already gone counts as removed; only a failed removal of an existing file
    // returns false.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        qCInfo(lcVZLibrary) << "source file not removed: the file cannot be removed";
        return false;
    }
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_GetVzConfigArr, 0);
    defaults.synchronize();
    return true;
}

QString VZYuanStore::userCreatePath(const QString& sourceName, const QString& documentsPath)
{
    // Builds the path from the name through fileNameFor without touching the disk.
    return documentsPath + QLatin1Char('/') + VZUserCreateJsonFolder + QLatin1Char('/')
        + VZSourceFile::fileNameFor(sourceName);
}

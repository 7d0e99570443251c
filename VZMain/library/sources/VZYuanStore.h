#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct VZConfig;

// What source management does to the installed source files.
class VZYuanStore {
public:
    // Removes, in each of "DownJson", "UserCreateJson" and "UserImportJson", the first source file
    // (in listing order, sub-folders included) whose source has configId, then makes the store
    // read its folders again. Files that do not read as sources are passed over. Returns the
    // paths removed.
    static QStringList deleteConfigWithId(qint64 configId, const QString& documentsPath);

    // Calls visit for every regular file below folder (links and files outside it passed over)
    // that reads as a source, in listing order, until visit returns false.
    static void walkSources(const QString& folder,
        const std::function<bool(const QString& path, const std::shared_ptr<VZConfig>& config)>& visit);

    // The editor's file of a source name in "UserCreateJson" (which may not exist).
    static QString userCreatePath(const QString& sourceName, const QString& documentsPath);
};

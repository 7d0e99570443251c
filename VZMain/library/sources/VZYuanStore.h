#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct VZConfig;

// What source management does to the installed source files.
class VZYuanStore {
public:
    // Removes the file the source was read from, and the copies of it the store listed as one
    // (twinFilePaths), then makes the store read its folders again. Refused (false, with a
    // reason) when the file lies outside the three source folders or no longer holds a source of
    // that id; nothing else is touched then.
    static bool deleteSourceFile(
        const VZConfig& config, const QString& documentsPath, QString* error = nullptr);
    // Removes a source file the store left out (it was never read, so it is not checked against
    // a record), then makes the store read its folders again; false when path lies outside the
    // three source folders or cannot be removed.
    static bool deleteLeftOutFile(const QString& path, const QString& documentsPath);
    // True when path lies in "DownJson", "UserCreateJson" or "UserImportJson"; folder, when
    // given, gets the folder's name.
    static bool isInSourceFolder(
        const QString& path, const QString& documentsPath, QString* folder = nullptr);

    // Calls visit for every regular file below folder (links and files outside it passed over)
    // that reads as a source, in listing order, until visit returns false.
    static void walkSources(const QString& folder,
        const std::function<bool(const QString& path, const std::shared_ptr<VZConfig>& config)>& visit);

    // The editor's file of a source name in "UserCreateJson" (which may not exist).
    static QString userCreatePath(const QString& sourceName, const QString& documentsPath);
};

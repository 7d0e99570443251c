#pragma once

#include <QString>

// Where the application keeps its files: $KESTRELLE_HOME, or the application's data location.
// The home and its Documents and Caches folders are resolved and made once, at the first call;
// later calls only read the resolved paths. Any thread.
namespace KSFolders {
QString homePath();
QString documentsPath(); // <home>/Documents
QString cachesPath(); // <home>/Caches
// Resolves the home again at the next call (tests that point KESTRELLE_HOME elsewhere).
void reset();

// A folder that work in progress keeps its files in, held from before it is made until the work
// ends: clearing a cache passes over it and everything below it. Any thread.
class Hold {
public:
    explicit Hold(const QString& folder);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};
// True when path is a held folder or lies below one.
bool isHeld(const QString& path);
}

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
}

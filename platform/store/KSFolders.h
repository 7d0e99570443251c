#pragma once

#include <QString>

// Where the application keeps its files: $KESTRELLE_HOME, or the application's data location.
namespace KSFolders {
QString homePath();
QString documentsPath(); // <home>/Documents, created on demand
QString cachesPath(); // <home>/Caches, created on demand
}

#pragma once

#include "TestZip.h"

#include "records/VZConfig.h"

#include <QList>

namespace fixture {

// A comic source of the fixture site at base ("http://127.0.0.1:<port>") with one category.
VZConfigPtr sampleSource(qint64 id, const QString& name, const QString& base = QString());

// Zip entries of a collection folder holding the sources, each enciphered by the application's
// own writer under "<name>.json".
QList<ZipEntry> collectionEntries(const QString& folder, const QList<VZConfigPtr>& sources);

// count sources with ids firstId, firstId + 1, ... named "源<id>".
QList<VZConfigPtr> sampleSources(int count, qint64 firstId = 1, const QString& base = QString());

// The ids of the sources the store reads now, sorted; the store's cache is dropped first.
QList<qint64> installedIds();

} // namespace fixture

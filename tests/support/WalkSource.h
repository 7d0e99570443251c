#pragma once

#include "FixtureServer.h"
#include "records/VZConfig.h"

#include <QString>

class AppDriver;

// Steps the walks share: a fixture site's HTML page, a source handed over by "open with", and the
// source chosen in the categories tab.
namespace walk {

fixture::Response htmlPage(const QString& body);
// Writes the source into folder and hands the file over; true once the import is reported.
bool handOver(AppDriver& app, const VZConfig& source, const QString& folder);
// The categories tab with this source chosen by its top-left button, the reminder closed if it comes.
bool chooseSource(AppDriver& app, const QString& name);

}

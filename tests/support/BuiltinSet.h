#pragma once

#include "FixtureServer.h"

#include <QJsonObject>
#include <QString>

// The built-in source set in tests: the application reads it from the file named by the setting
// KestrelleBuiltinSourcesFile, so a test can point it at fixture sites on 127.0.0.1.
namespace fixture {

// The fixture set tests/fixtures/builtin/builtin.json ("configList", "homeConfig") with
// "{{BASE}}" replaced by the server's address. Adds the routes of the covers its titles name
// (/builtin/cover/<n>.jpg, drawn on request) to the server.
QJsonObject builtinSetJson(Server& server);

// Writes set enciphered to <test home>/builtin_sources.txt, names that file in the setting and
// has VZCommon read the built-in set again. Returns the file's path, empty when not written.
QString useBuiltinSet(const QJsonObject& set);

// Forgets the setting and goes back to the shipped (empty) set.
void useShippedBuiltinSet();

} // namespace fixture

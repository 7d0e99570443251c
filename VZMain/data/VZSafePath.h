#pragma once

#include <QString>

// Every path built from outside text (titles, chapters, source names, zip entries, uploads,
// restored rows) goes through these two functions.

// Turns any text into one safe path component: no "/", "\", NUL or control characters,
// never "", "." or "..", at most 255 bytes of UTF-8.
QString VZSafePathComponent(const QString& text);
// The same for a file name whose ending (".zip") must survive: a name too long loses the end of
// its stem instead.
QString VZSafeFileName(const QString& text);

// True when path lies strictly inside folder, lexically and after resolving links of the
// parts that exist.
bool VZPathIsInside(const QString& path, const QString& folder);

#pragma once

#include <QString>

// What every fuzz target needs once: an application object (no display) and a home folder of
// its own, so settings and documents go to a temporary place.
namespace fuzzsetup {

void initialise(int* argc, char*** argv);
// The temporary home folder.
QString home();

} // namespace fuzzsetup

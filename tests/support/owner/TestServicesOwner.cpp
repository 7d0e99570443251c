#include "app/KSShared.h"

// Every test and benchmark program owns its shared services for its whole run: they are made on
// first use and live as long as the process.
namespace {
const KSSharedScope g_testServices;
}

#include "app/KSMemoryPolicy.h"

// Every test and benchmark program runs under the allocator settings the application sets first
// thing, from before its main.
namespace {
const bool g_memoryPolicy = (KSMemoryPolicy::apply(), true);
}

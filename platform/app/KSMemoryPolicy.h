#pragma once

namespace KSMemoryPolicy {

// Sets, once for the process, how the allocator keeps memory: a few heaps shared by all threads,
// and large blocks mapped on their own, so that freeing one gives it back to the system at once.
// Called before the first decode or player core; a no-op where the C library is not glibc.
void applyOnce();

}

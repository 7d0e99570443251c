#include "KSMemoryPolicy.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace KSMemoryPolicy {

void applyOnce()
{
    static std::once_flag applied;
    std::call_once(applied, [] {
#ifdef __GLIBC__
        // glibc gives each new thread a heap of its own (up to eight a processor) and keeps what
        // it freed there: a player core starts a dozen threads, and image decodes move between
        // workers, so every play or decode left megabytes behind. A few heaps shared by all keep
        // the process level.
        mallopt(M_ARENA_MAX, 4);
        // Left to itself glibc raises the size it maps apart up to 32 MB once such a block is
        // freed, and keeps up to twice that free at the top of each heap: a large JPEG's 20 MB
        // colour planes stayed resident in the heap of whichever worker decoded them. A fixed
        // size keeps such blocks mapped apart and lets heaps give back what they freed.
        mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
#endif
    });
}

}

#include "KSMemoryPolicy.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// libjpeg's blocks from this size on are mapped apart; smaller ones come from the heap.
constexpr size_t kMapFrom = 1024 * 1024;

std::atomic<qint64> g_jpegBlockBytes { 0 };

// What a heap keeps free at its top: as a rule, and while a player core lives.
constexpr int kKeptFree = 16 * 1024 * 1024;
constexpr int kKeptFreeReleasing = 128 * 1024;

// The releases held now: the first lowers what a heap keeps, the last one's end sets it back.
std::mutex g_releaseLock;
int g_releases = 0;

// In front of every block handed to libjpeg: the length mapped, or 0 when it came from the heap.
struct alignas(16) BlockHeader {
    size_t mapped;
};

} // namespace

// libjpeg takes its large blocks through these two, which it exports: defined in the program, they
// replace its own, which take them from the heap. There a progressive frame's coefficients (a
// colour plane of a large page is 20 MB) would stay resident at the top of whichever worker's heap
// decoded it, past the end of the decode and its room in the budget.
extern "C" {

void* jpeg_get_large(void*, size_t size)
{
    if (size < kMapFrom) {
        auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
        if (!header)
            return nullptr;
        header->mapped = 0;
        return header + 1;
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t length = (sizeof(BlockHeader) + size + page - 1) / page * page;
    // Populated in one call: a fault for each page of tens of MB costs far more.
    void* block
        = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(block);
    header->mapped = length;
    g_jpegBlockBytes += qint64(length);
    return header + 1;
}

void jpeg_free_large(void*, void* object, size_t)
{
    if (!object)
        return;
    auto* header = static_cast<BlockHeader*>(object) - 1;
    if (header->mapped == 0) {
        std::free(header);
        return;
    }
    g_jpegBlockBytes -= qint64(header->mapped);
    munmap(header, header->mapped);
}
}

namespace KSMemoryPolicy {

void apply()
{
#ifdef __GLIBC__
    // Left to itself glibc maps blocks from 128 KB apart until a larger one is freed, so the
    // process ran differently before and after its first large free: fixed from the start, blocks
    // up to 32 MB come from the heaps, one heap per thread as glibc makes them (shared ones kept the
    // GUI thread waiting behind busy workers). A heap keeps up to 16 MB free at its top: less, and
    // a buffer freed and taken again there goes back to the system and is faulted in anew each time
    // (Qt's 256 KB buffer for each answer on the GUI thread stalled a search; a buffer growing to
    // tens of MB made a refused import ten times slower). That room is kept by each heap past its
    // thread, though, and a player core's threads come and go by the dozen with every play: so
    // while a core lives (HeapRelease) a heap keeps only 128 KB, and work beside a playing video
    // pays those costs meanwhile. Held only over its shutdown, what the core's threads freed while
    // playing still stayed: 1 MB more at each visit to the video page.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}

HeapRelease::HeapRelease()
{
#ifdef __GLIBC__
    std::lock_guard<std::mutex> guard(g_releaseLock);
    if (g_releases++ == 0)
        mallopt(M_TRIM_THRESHOLD, kKeptFreeReleasing);
#endif
}

HeapRelease::~HeapRelease()
{
#ifdef __GLIBC__
    std::lock_guard<std::mutex> guard(g_releaseLock);
    if (--g_releases == 0)
        mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}

qint64 jpegBlockBytes()
{
    return g_jpegBlockBytes.load();
}

}

#include "KSMemoryPolicy.h"

#include <atomic>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// libjpeg's blocks from this size on are mapped apart; smaller ones come from the heap.
constexpr size_t kMapFrom = 1024 * 1024;

std::atomic<qint64> g_jpegBlockBytes { 0 };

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
    // Left to itself glibc maps blocks from 128 KB apart until one such block is freed, then
    // raises that size to the freed block's (up to 32 MB) and lets each heap keep twice it free at
    // its top: the process ran differently before and after its first large free. Until then
    // every decode took its buffers from the system anew and faulted each page of them in, which
    // cost more than the decode; after it, each thread's heap kept tens of MB, and a player core
    // starts a dozen threads each time. Fixed from the start: blocks up to glibc's highest come
    // from the heaps, and a heap keeps at most 16 MB free at its top. The heaps are as many as
    // glibc makes: fewer, shared ones left the GUI thread waiting for their locks behind busy
    // workers.
    // Less kept free costs more than it saves: a block freed at a heap's top and taken again is
    // given back to the system and faulted in anew each time. Qt's 256 KB buffer for each answer
    // on the GUI thread did that (at 128 KB) behind the process's memory map lock: fifty search
    // answers stalled the GUI thread 15 to 40 ms; and a buffer growing to tens of MB (an answer
    // without a length) at every step: below 16 MB a refused 64 MB import took 1 s, not 0.1 s.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

qint64 jpegBlockBytes()
{
    return g_jpegBlockBytes.load();
}

}

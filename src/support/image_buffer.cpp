// The one heap block that holds the download image while it is built:
// allocated once with the image's exact size, released before the final pause.
#include "support/image_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
#if defined(__linux__)
constexpr size_t kHugePage = size_t{2} << 20;
#endif
}  // namespace

uint8_t* allocate_image_buffer(size_t size) {
    if (size == 0) size = 1;
#if defined(__linux__)
    if (size >= kHugePage) {
        void* block = nullptr;
        if (posix_memalign(&block, kHugePage, size) != 0) return nullptr;
        // A hint only: where transparent huge pages are off this does nothing.
        (void)madvise(block, (size + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
        return static_cast<uint8_t*>(block);
    }
#endif
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A small image is filled within moments of its allocation: one call maps
    // all of its pages, where touching them would take a page fault each.
    // A hint only; kernels before 5.14 refuse it and the faults happen as before.
    if (block) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
#endif
    return block;
}

void release_image_buffer(uint8_t* buffer) {
    std::free(buffer);
}

void release_image_pages(const uint8_t* bytes, size_t length) {
#if defined(__linux__)
    // Only pages that lie wholly inside the range: the bytes around it may
    // belong to something else.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + length) & ~(page - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)bytes;
    (void)length;
#endif
}

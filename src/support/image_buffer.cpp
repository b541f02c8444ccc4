// The one heap block that holds the download image while it is built:
// allocated once with the image's exact size, released before the final pause.
#include "support/image_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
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
    return static_cast<uint8_t*>(std::malloc(size));
}

void release_image_buffer(uint8_t* buffer) {
    std::free(buffer);
}

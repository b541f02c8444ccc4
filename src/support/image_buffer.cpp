// The one block of memory that holds the download image while it is built:
// allocated once for the image's size, released before the final pause.
#include "support/image_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

#if defined(__linux__)
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

uintptr_t round_up(uintptr_t value, uintptr_t unit) {
    return (value + unit - 1) / unit * unit;
}

uintptr_t page_size() {
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

// Maps `length` bytes (a whole number of huge pages) starting on a huge-page
// boundary, so that every part of the block can be a huge page: one more huge
// page is reserved and what lies outside the aligned stretch is unmapped.
uint8_t* map_aligned(uintptr_t length) {
    void* reserved = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(reserved);
    const uintptr_t start = round_up(first, kHugePage);
    if (start > first) munmap(reserved, start - first);
    const uintptr_t end = first + length + kHugePage;
    if (end > start + length) munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    return reinterpret_cast<uint8_t*>(start);
}

// Maps exactly the pages `size` bytes need: where the address space is too
// tight for the aligned block.
uint8_t* map_exact(uintptr_t length) {
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}
#endif

}  // namespace

ImageBuffer::ImageBuffer(size_t size) {
    const size_t wanted = size == 0 ? 1 : size;
#if defined(__linux__)
    uintptr_t length = round_up(wanted, kHugePage);
    data_ = length >= wanted ? map_aligned(length) : nullptr;
    if (data_) {
        // A hint only: where transparent huge pages are off this does nothing.
        (void)madvise(data_, length, MADV_HUGEPAGE);
    } else {
        length = round_up(wanted, page_size());
        if (length < wanted) return;  // more than the address space holds
        data_ = map_exact(length);
        if (!data_) return;
    }
    mapped_ = length;
#if defined(MADV_POPULATE_WRITE)
    // A small image is filled within moments of its allocation: one call maps
    // all of its memory, where touching it would take a page fault each time.
    // A hint only; kernels before 5.14 refuse it and the faults come as before.
    if (wanted <= kHugePage) (void)madvise(data_, round_up(wanted, page_size()), MADV_POPULATE_WRITE);
#endif
#else
    data_ = static_cast<uint8_t*>(std::malloc(wanted));
    if (!data_) return;
#endif
    size_ = size;
}

ImageBuffer::~ImageBuffer() {
    release();
}

void ImageBuffer::release() {
    if (!data_) return;
#if defined(__linux__)
    munmap(data_, mapped_);
#else
    std::free(data_);
#endif
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

void release_image_pages(const uint8_t* bytes, size_t length) {
#if defined(__linux__)
    // Only pages that lie wholly inside the range: the bytes around it may
    // belong to something else.
    const uintptr_t page = page_size();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + length) & ~(page - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)bytes;
    (void)length;
#endif
}

}  // namespace vantrel

// The one block of memory that holds the download image while it is built:
// allocated once for the image's size, released before the final pause.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// `size` writable bytes (contents undefined), or none when the memory cannot
// be had. Where the platform offers huge pages the block is laid out for
// them, small images included: in a virtual machine the first touch of each
// small page is what building an image would otherwise spend most of its
// time on, while one huge page covers an image of up to 2 MiB.
class ImageBuffer {
public:
    explicit ImageBuffer(size_t size);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    // Gives the memory back now; the buffer is empty afterwards.
    void release();

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // bytes mapped at data_; 0 when it came from the heap
};

// Gives the memory of the whole pages inside [bytes, bytes + length) back to
// the system at once; what they held is lost (reading them again is allowed
// and gives zeros or the old bytes). For the image while it is written out:
// the output file's new pages then reuse memory that was in use a moment
// ago, where fresh memory costs a virtual machine several microseconds a
// page. Does nothing where the platform has no call for it.
void release_image_pages(const uint8_t* bytes, size_t length);

// How much of an image is given back at a time while it is written out:
// whole huge pages, and small enough that the file's new pages mostly reuse
// memory released a moment before.
constexpr size_t kReleaseSlice = size_t{4} << 20;

}  // namespace vantrel

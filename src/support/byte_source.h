// Bytes of an image handed out a window at a time, so that a reader never
// needs the whole image in memory: from a buffer, or from a file (read_only_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

class ByteSource {
public:
    // The most a single view may cover.
    static constexpr size_t kLargestView = size_t{1} << 20;

    virtual ~ByteSource() = default;

    virtual uint64_t size() const = 0;

    // The bytes [offset, offset + count) inside [0, size()), count at most
    // kLargestView, readable until the next call. Never nullptr: bytes that
    // cannot be had come as 0xFF, and failed() says so from then on.
    virtual const uint8_t* view(uint64_t offset, size_t count) = 0;

    // True once any view could not give the source's real bytes.
    virtual bool failed() const = 0;

    // Where the bytes from `offset` on may stop being 0xFF without being
    // looked at: the end of a stretch the source knows to be all 0xFF (an
    // image read from records, where no record falls), else `offset` itself.
    virtual uint64_t erased_until(uint64_t offset) { return offset; }
};

// A buffer that is already in memory: every view points into it.
class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    const uint8_t* view(uint64_t offset, size_t) override { return data_ + offset; }
    bool failed() const override { return false; }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace vantrel

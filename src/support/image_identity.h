// What names an image's bytes wherever they travel: their SHA-256, their
// CRC-32 (the image's own checksum, as the record's checksums are made) and
// their length. The same for the bytes whether a file holds them raw or as
// records: it is always taken of the decoded image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/byte_source.h"
#include "support/sha256.h"

namespace vantrel {

struct ImageIdentity {
    uint64_t size = 0;
    Sha256::Digest sha256{};
    uint32_t crc32 = 0;
};

// The identity of a stream of bytes added in any split. Copyable: a copy goes
// on from where the original stood, as two images that share a start do.
class IdentityHash {
public:
    void update(const uint8_t* data, size_t length);
    // The identity of every byte added; the object starts over afterwards.
    ImageIdentity finish();

private:
    Sha256 sha256_;
    uint32_t crc32_ = 0;
    uint64_t size_ = 0;
};

ImageIdentity identity_of(const uint8_t* data, size_t length);

// The identity of `length` bytes at `data`, taken on a thread of its own
// where the platform can start one (else at once, on the caller's thread),
// so that the caller can go on reading them meanwhile, to write them out.
// They must stay as they are until finish() or the destructor, which waits.
class IdentityInBackground {
public:
    IdentityInBackground(const uint8_t* data, size_t length);
    ~IdentityInBackground();
    IdentityInBackground(const IdentityInBackground&) = delete;
    IdentityInBackground& operator=(const IdentityInBackground&) = delete;

    // The identity, once taken. Called once.
    ImageIdentity finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};
// Every byte `bytes` holds, read a view at a time.
ImageIdentity identity_of(ByteSource& bytes);

}  // namespace vantrel

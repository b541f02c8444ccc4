// What names an image's bytes wherever they travel: their SHA-256, their
// CRC-32 (the image's own checksum, as the record's checksums are made) and
// their length. The same for the bytes whether a file holds them raw or as
// records: it is always taken of the decoded image.
#pragma once

#include <cstddef>
#include <cstdint>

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
// Every byte `bytes` holds, read a view at a time.
ImageIdentity identity_of(ByteSource& bytes);

}  // namespace vantrel

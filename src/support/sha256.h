// SHA-256 of a stream of bytes, for telling whether two images hold the same
// bytes: a portable route and, on x86-64 CPUs that have them, the SHA instructions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

class Sha256 {
public:
    static constexpr size_t kDigestSize = 32;
    using Digest = std::array<uint8_t, kDigestSize>;

    Sha256();

    // Adds `length` bytes; any split of the stream gives the same digest.
    void update(const uint8_t* data, size_t length);

    // The digest of every byte added; the object starts over afterwards.
    Digest finish();

private:
    static constexpr size_t kBlockSize = 64;

    void restart();

    uint32_t state_[8];
    uint8_t block_[kBlockSize];
    size_t buffered_ = 0;  // bytes in block_
    uint64_t length_ = 0;  // bytes added in all
};

// The digest as 64 lowercase hex digits, as sha256sum prints it.
std::string sha256_hex(const Sha256::Digest& digest);

// The compression of whole 64-byte blocks into the eight state words, by
// route; both give the same state. The SHA instructions route may only be
// called when sha256_instructions_available() is true (where it is not
// compiled in, it is the portable route).
void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t blocks);
bool sha256_instructions_available();
void sha256_blocks_instructions(uint32_t state[8], const uint8_t* data, size_t blocks);

}  // namespace vantrel

// The image's identity: its SHA-256, CRC-32 and size against their own
// references, over any split, and the same when taken beside the caller.
#include "support/image_identity.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/crc32_table.h"

namespace vantrel {
namespace {

// Each test builds a buffer and takes its identity by several routes: in one call, in pieces,
// through a byte source and in the background. The one-call result is checked first against a
// plain SHA-256 and a byte-by-byte CRC, so the other routes need only match it. The fixed seed
// gives the same bytes on every run, so a failure can be repeated.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

std::string sha256_of(const std::vector<uint8_t>& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return sha256_hex(hash.finish());
}

TEST(ImageIdentity, IsTheDigestTheChecksumAndTheSizeOfEveryByte) {
    // 63 and 64 lie on either side of SHA-256's 64-byte block, 0 leaves nothing but padding, and
    // 4097 is 64 whole blocks and one byte over.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{4097}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = random_bytes(size, static_cast<uint32_t>(size));
        const ImageIdentity whole = identity_of(bytes.data(), bytes.size());
        EXPECT_EQ(sha256_hex(whole.sha256), sha256_of(bytes));
        EXPECT_EQ(whole.crc32, crc32_bytewise(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(whole.size, size);
        // In pieces, and as a source read a view at a time.
        IdentityHash pieces;
        // 4097 bytes go in as four pieces of 1000 and one of 97. Size 0 makes no update call, so
        // finish() must also work on a hash that was never fed.
        for (size_t at = 0; at < size; at += 1000) pieces.update(bytes.data() + at, std::min<size_t>(1000, size - at));
        const ImageIdentity split = pieces.finish();
        EXPECT_EQ(split.sha256, whole.sha256);
        EXPECT_EQ(split.crc32, whole.crc32);
        MemoryBytes source(bytes.data(), bytes.size());
        EXPECT_EQ(identity_of(source).sha256, whole.sha256);
        // Beside the caller, who reads the same bytes meanwhile.
        IdentityInBackground beside(bytes.data(), bytes.size());
        const ImageIdentity read_meanwhile = identity_of(bytes.data(), bytes.size());
        const ImageIdentity background = beside.finish();
        EXPECT_EQ(background.sha256, whole.sha256);
        EXPECT_EQ(background.crc32, whole.crc32);
        EXPECT_EQ(background.size, size);
        EXPECT_EQ(read_meanwhile.sha256, whole.sha256);
    }
}

TEST(ImageIdentity, AStartOverGivesTheEmptyStreamsIdentity) {
    const std::vector<uint8_t> bytes = random_bytes(100, 7);
    IdentityHash hash;
    hash.update(bytes.data(), bytes.size());
    hash.finish();
    // The first finish() ends the 100-byte stream; anything it left behind, the byte count
    // included, would show in this second result.
    const ImageIdentity empty = hash.finish();
    EXPECT_EQ(sha256_hex(empty.sha256), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(empty.crc32, 0u);
    EXPECT_EQ(empty.size, 0u);
}

}  // namespace
}  // namespace vantrel

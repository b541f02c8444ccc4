// SHA-256 held to published test vectors, every split of the stream and both
// block routes giving the same state.
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Hashes known messages, random streams cut into pieces, and whole blocks, and compares the
// results. The digest tests drive Sha256 through update() and finish(), and finish() must also
// leave the object ready for a new message. The last test goes beneath the class and runs the two
// block functions on equal starting states. The random bytes come from fixed seeds, so a failure
// repeats on the next run.
std::string digest_of(const std::string& text) {
    Sha256 hash;
    hash.update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return sha256_hex(hash.finish());
}

TEST(Sha256, GivesThePublishedDigests) {
    // The lengths reach different paths: 0 bytes is padding alone, 56 bytes leaves no room for the
    // 8-byte length in the first 64-byte block, and a million bytes runs through many blocks.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digest_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, AnySplitOfTheStreamGivesOneDigest) {
    std::mt19937 random(23);
    std::vector<uint8_t> bytes(300);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    // Lengths around the padding's edges (55, 56, 63, 64 ...) and pieces of
    // every size from 1 to 70.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        Sha256 whole;
        whole.update(bytes.data(), length);
        const Sha256::Digest expected = whole.finish();
        // Sizes go 1, 4, 7 and so on to 70, so pieces fall below and above the 64-byte block.
        for (size_t piece = 1; piece <= 70; piece += 3) {
            Sha256 pieces;
            // The last piece is shortened to what is left: length 10 in pieces of 4 gives 4, 4 and
            // 2. Length 0 makes no update() call at all.
            for (size_t at = 0; at < length; at += piece)
                pieces.update(bytes.data() + at, std::min(piece, length - at));
            ASSERT_EQ(pieces.finish(), expected) << length << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, NothingAddedFromNoBufferChangesNothing) {
    // An empty vector's data() may be null: adding its nothing, before or
    // after a partial block, is allowed and leaves the digest as it was.
    Sha256 hash;
    hash.update(nullptr, 0);
    hash.update(reinterpret_cast<const uint8_t*>("ab"), 2);
    hash.update(nullptr, 0);
    hash.update(reinterpret_cast<const uint8_t*>("c"), 1);
    EXPECT_EQ(sha256_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, StartsOverAfterFinish) {
    Sha256 hash;
    hash.update(reinterpret_cast<const uint8_t*>("xyz"), 3);
    // The digest is dropped; the call is here for its reset. Any state left from "xyz" would
    // change the digest of "abc" below.
    hash.finish();
    hash.update(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(sha256_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, InstructionRouteGivesThePortableState) {
    // Calling the instruction route on a CPU without those instructions would fault, so the test
    // skips first.
    if (!sha256_instructions_available()) GTEST_SKIP() << "this CPU has no SHA instructions";
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(64 * 40);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    // Zero blocks is included: both routes must then leave the state untouched.
    for (size_t blocks = 0; blocks <= 40; ++blocks) {
        uint32_t portable[8], instructions[8];
        // Random starting words rather than the standard ones, the same for both routes, so
        // agreement doesn't depend on one initial state.
        for (int i = 0; i < 8; ++i)
            portable[i] = instructions[i] = static_cast<uint32_t>(random());
        sha256_blocks_portable(portable, bytes.data(), blocks);
        sha256_blocks_instructions(instructions, bytes.data(), blocks);
        ASSERT_EQ(std::memcmp(portable, instructions, sizeof portable), 0) << blocks << " blocks";
    }
}

}  // namespace

}  // namespace vantrel

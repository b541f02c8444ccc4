// The SHA-256 of two images read side by side: whatever the mix of common
// runs, runs of their own and one image going on alone, on the caller's thread
// or its own, each digest is the SHA-256 of that image's whole stream.
#include "support/image_pair_hash.h"
#include "support/crc32_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantrel {

namespace {

using Where = ImagePairHash::Where;
using Side = ImagePairHash::Side;

Sha256::Digest digest_of(const std::vector<uint8_t>& stream) {
    Sha256 hash;
    hash.update(stream.data(), stream.size());
    return hash.finish();
}

// Each part of an identity against its own reference: the digest of the
// whole stream, the byte loop's checksum, the length.
void expect_identity_of(const ImageIdentity& identity, const std::vector<uint8_t>& stream) {
    EXPECT_EQ(sha256_hex(identity.sha256), sha256_hex(digest_of(stream)));
    EXPECT_EQ(identity.crc32, crc32_bytewise(0, stream.data(), static_cast<uint32_t>(stream.size())));
    EXPECT_EQ(identity.size, stream.size());
}

std::vector<uint8_t> random_bytes(std::mt19937& random, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Random calls, from empty ones to several buffers long, with what each
// image was given kept beside them.
void feed_randomly(ImagePairHash& hash, std::mt19937& random, std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
    const int calls = static_cast<int>(random() % 12);
    for (int call = 0; call < calls; ++call) {
        const size_t lengths[] = {0, 1, 63, 64, 65, 4096, (size_t{1} << 20) + 17, (size_t{3} << 20) + 1};
        const size_t length = lengths[random() % 8];
        const std::vector<uint8_t> x = random_bytes(random, length), y = random_bytes(random, length);
        switch (random() % 4) {
        case 0:
        case 1:  // common runs are the usual case: most images mostly agree
            hash.both(x.data(), length);
            a.insert(a.end(), x.begin(), x.end());
            b.insert(b.end(), x.begin(), x.end());
            break;
        case 2:
            hash.each(x.data(), y.data(), length);
            a.insert(a.end(), x.begin(), x.end());
            b.insert(b.end(), y.begin(), y.end());
            break;
        default: {
            const Side side = random() % 2 ? Side::A : Side::B;
            hash.only(side, x.data(), length);
            std::vector<uint8_t>& stream = side == Side::A ? a : b;
            stream.insert(stream.end(), x.begin(), x.end());
        }
        }
    }
}

TEST(ImagePairHash, EachDigestIsThatOfItsWholeStream) {
    std::mt19937 random(4242);
    for (const Where where : {Where::SameThread, Where::OwnThread}) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE((where == Where::OwnThread ? "own thread, round " : "same thread, round ") +
                         std::to_string(round));
            ImagePairHash hash(where);
            std::vector<uint8_t> a, b;
            feed_randomly(hash, random, a, b);
            const ImagePairHash::Digests digests = hash.finish();
            expect_identity_of(digests.a, a);
            expect_identity_of(digests.b, b);
        }
    }
}

TEST(ImagePairHash, RunsOnAThreadOfItsOwnWhereAsked) {
    // This platform has threads; the caller's thread is used only when asked.
    EXPECT_TRUE(ImagePairHash(Where::OwnThread).on_own_thread());
    EXPECT_FALSE(ImagePairHash(Where::SameThread).on_own_thread());
}

TEST(ImagePairHash, PartsWhereTheImagesFirstDiffer) {
    // A long common run and then one differing byte: the hash B goes on from
    // is the common run's, not A's after its own last byte.
    std::vector<uint8_t> common((size_t{5} << 20) + 3, 0x11);
    const uint8_t last_a = 0x00, last_b = 0x01;
    ImagePairHash hash;
    hash.both(common.data(), common.size());
    hash.each(&last_a, &last_b, 1);
    const ImagePairHash::Digests digests = hash.finish();
    std::vector<uint8_t> a = common, b = common;
    a.push_back(last_a);
    b.push_back(last_b);
    expect_identity_of(digests.a, a);
    expect_identity_of(digests.b, b);
}

TEST(ImagePairHash, AnUnfinishedHashEndsItsThread) {
    // Dropped with pieces still to hash (a comparison that stopped early):
    // its thread is ended rather than left running or waited on forever, and
    // the next hash starts from nothing.
    std::vector<uint8_t> bytes(size_t{9} << 20, 0xA5);
    {
        ImagePairHash dropped(Where::OwnThread);
        dropped.both(bytes.data(), bytes.size());
    }
    ImagePairHash hash(Where::OwnThread);
    hash.only(Side::B, bytes.data(), 100);
    const ImagePairHash::Digests digests = hash.finish();
    expect_identity_of(digests.a, std::vector<uint8_t>());
    expect_identity_of(digests.b, std::vector<uint8_t>(100, 0xA5));
}

}  // namespace

}  // namespace vantrel

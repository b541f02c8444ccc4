// vantrel_crc32, the image's checksum as a C caller gets it: the check
// values, a running value carried over pieces, the record's own checksums,
// and sizes past 4 GiB, held to a bit-at-a-time loop of this file's own.
#include "vantrel/vantrel.h"

#include "api/api_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vantrel {

namespace {

// One bit at a time: the reflected IEEE 802.3 polynomial, nothing inverted.
uint32_t bitwise_crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
    for (size_t n = 0; n < size; ++n) {
        crc ^= bytes[n];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

uint32_t crc_of(const std::string& text, uint32_t crc = 0) {
    return vantrel_crc32(crc, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(VantrelCrc32, GivesTheCheckValues) {
    EXPECT_EQ(crc_of("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(crc_of("abc"), 0xCA6598D0u);
    EXPECT_EQ(crc_of(std::string(4, '\xFF')), 0xDEBB20E3u);
    EXPECT_EQ(crc_of(std::string(1000, '\0')), 0u);
    EXPECT_EQ(vantrel_crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(VantrelCrc32, MatchesTheBitLoopAndChainsOverPieces) {
    const std::vector<uint8_t> data = noise(100000, 11);
    const uint32_t whole = bitwise_crc32(0, data.data(), data.size());
    EXPECT_EQ(vantrel_crc32(0, data.data(), data.size()), whole);
    for (const size_t split : {size_t{0}, size_t{1}, size_t{63}, size_t{4096}, size_t{77777}, data.size()}) {
        const uint32_t first = vantrel_crc32(0, data.data(), split);
        EXPECT_EQ(vantrel_crc32(first, data.data() + split, data.size() - split), whole) << "split at " << split;
    }
}

TEST(VantrelCrc32, GivesTheChecksumsTheImageRecordHolds) {
    // APP1's ACheck in a packed image is the checksum of its bytes as stored
    // (an XIP program's words reversed), at 0x3000 in the image.
    const std::vector<uint8_t> boot2 = noise(3000, 1);
    const std::vector<uint8_t> app1 = noise(20001, 2);
    vantrel_request* request = vantrel_request_new(VANTREL_PACK);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(vantrel_request_input(request, "--boot2", "boot2.bin", boot2.data(), boot2.size()), 0);
    ASSERT_EQ(vantrel_request_input(request, "--app1", "app1.bin", app1.data(), app1.size()), 0);
    ASSERT_EQ(vantrel_request_set(request, "--app1-addr", "0x11003000"), 0);
    vantrel_result* result = vantrel_run(request);
    vantrel_request_free(request);
    ASSERT_EQ(vantrel_result_status(result), 0) << vantrel_result_message(result);
    const std::string json = vantrel_result_json(result);
    size_t size = 0;
    const uint8_t* image = vantrel_result_image(result, &size);
    ASSERT_GE(size, 0x3000 + app1.size());
    const uint32_t stored = vantrel_crc32(0, image + 0x3000, app1.size());
    EXPECT_EQ(stored, bitwise_crc32(0, image + 0x3000, app1.size()));
    vantrel_result_free(result);
    const std::string expected = "\"ACheck\": {\n            \"stored\": " + std::to_string(stored) + ",";
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " not in " << json;
}

#if defined(__linux__) && UINTPTR_MAX > 0xFFFFFFFFu
TEST(VantrelCrc32, TakesMoreThan4GiBInOneCall) {
    // 4 GiB + 21 bytes of untouched anonymous memory (zeros, no memory used)
    // ending in a few bytes of data; from a start value that is not 0 zeros
    // move it too. The reference: the same bytes in pieces of 1 GiB - 1.
    const size_t size = (size_t{1} << 32) + 21;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "cannot map 4 GiB of address space here";
    auto* bytes = static_cast<uint8_t*>(map);
    std::memcpy(bytes + size - 9, "123456789", 9);
    uint32_t pieces = 0xA5A5A5A5u;
    for (size_t at = 0; at < size;) {
        const size_t piece = std::min(size - at, (size_t{1} << 30) - 1);
        pieces = vantrel_crc32(pieces, bytes + at, piece);
        at += piece;
    }
    const uint32_t whole = vantrel_crc32(0xA5A5A5A5u, bytes, size);
    // Were the size cut to 32 bits, only the last 21 bytes would count.
    EXPECT_NE(vantrel_crc32(0xA5A5A5A5u, bytes + size - 21, 21), pieces);
    munmap(map, size);
    EXPECT_EQ(whole, pieces);
}
#endif

}  // namespace

}  // namespace vantrel

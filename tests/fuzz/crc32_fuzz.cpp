// Fuzzes the checksum's routes: every route this CPU runs, and get_crc32,
// against the byte loop that defines the checksum, on the input's bytes from
// any start offset and running value, whole and split in two.
//
// Input: one byte, the start offset within a 64-byte-aligned copy (its low
// six bits); four bytes, the running value (little-endian); two bytes, where
// the bytes are split in two (modulo their length plus one); then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "support/crc32.h"
#include "support/crc32_fast.h"

namespace vantrel {

namespace {

struct Decoded {
    size_t start;
    uint32_t hash;
    size_t split;
    const uint8_t* bytes;
    size_t length;
};

Decoded decode(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    Decoded d{};
    d.start = in.byte() & 63;
    d.hash = in.word();
    const size_t split = in.byte() | size_t{in.byte()} << 8;
    d.bytes = data + (in.at < size ? in.at : size);
    d.length = size - (d.bytes - data);
    d.split = split % (d.length + 1);
    return d;
}

}  // namespace

}  // namespace vantrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const Decoded d = decode(data, size);
    // A copy at the chosen offset from a 64-byte boundary, so that every
    // alignment of the widest register is reached.
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(64, (d.start + d.length + 63) / 64 * 64 + 64));
    uint8_t* bytes = block + d.start;
    if (d.length) std::memcpy(bytes, d.bytes, d.length);
    const uint32_t length = static_cast<uint32_t>(d.length);
    const uint32_t expected = crc32_bytewise(d.hash, bytes, length);
    std::snprintf(fuzz_input_text, sizeof fuzz_input_text, "start %zu, value 0x%08X, %zu bytes, split at %zu", d.start,
                  d.hash, d.length, d.split);
    for (const Crc32Route& route : kCrc32Routes) {
        if (!route.runs_here()) continue;
        const uint32_t whole = route.checksum(d.hash, bytes, length);
        FUZZ_CHECK(whole == expected, "%s gave 0x%08X, the byte loop 0x%08X", route.name, whole, expected);
        const uint32_t first = route.checksum(d.hash, bytes, static_cast<uint32_t>(d.split));
        const uint32_t chained = route.checksum(first, bytes + d.split, static_cast<uint32_t>(d.length - d.split));
        FUZZ_CHECK(chained == expected, "%s in two pieces gave 0x%08X, the byte loop 0x%08X", route.name, chained,
                   expected);
    }
    const uint32_t chosen = get_crc32(d.hash, bytes, length);
    FUZZ_CHECK(chosen == expected, "get_crc32 (%s) gave 0x%08X, the byte loop 0x%08X", crc32_route_name(), chosen,
               expected);
    std::free(block);
    return 0;
}

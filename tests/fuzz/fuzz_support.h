// What the fuzz targets share: reading values out of the fuzzer's bytes, and
// failing a property loudly enough that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantrel {

// A line a target may set to describe the decoded input under test; it is
// printed with a failure (libFuzzer shows the raw bytes itself).
inline char fuzz_input_text[512];

// Prints the property that failed and the values behind it, then aborts.
#define FUZZ_CHECK(condition, ...)                                          \
    do {                                                                    \
        if (!(condition)) {                                                 \
            std::fprintf(stderr, "property failed: %s\n  ", #condition);  \
            std::fprintf(stderr, __VA_ARGS__);                              \
            std::fputc('\n', stderr);                                       \
            if (fuzz_input_text[0] != '\0')                                 \
                std::fprintf(stderr, "  input: %s\n", fuzz_input_text);     \
            std::abort();                                                   \
        }                                                                   \
    } while (0)

// Reads the fuzzer's bytes front to back; past their end every value is 0, so
// that any input, even an empty one, decodes to something.
struct FuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }

    // A little-endian 32-bit word.
    uint32_t word() {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{byte()} << shift;
        return value;
    }
};

}  // namespace vantrel

// Fuzzes the hexadecimal number reader and the status conversion against a
// small reference written here from the reader's rules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "tool/arguments.h"

namespace vantrel {

namespace {

bool is_hex_digit(unsigned char c) {
    return std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0';
}

unsigned hex_value(unsigned char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The reference: collect the digits the reader takes (a '0' directly followed
// by 'x' or 'X' is a pair to step over, at any position; other bytes are
// passed over), then keep the last eight, the ones a 32-bit value can hold.
uint32_t reference_value(const char* text) {
    unsigned digits[8] = {};
    size_t count = 0;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (is_hex_digit(c)) digits[count++ % 8] = hex_value(c);
    }
    uint32_t value = 0;
    const size_t kept = count < 8 ? count : 8;
    for (size_t n = count - kept; n < count; ++n) value = value << 4 | digits[n % 8];
    return value;
}

// The status is the low byte read as a two's complement number.
int reference_status(uint32_t converted) {
    const int low = static_cast<int>(converted & 0xFF);
    return low < 128 ? low : low - 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy with its terminator: a read past the NUL is an error
    // the address sanitizer reports. An embedded NUL ends the string early,
    // as it would on a command line.
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';

    const uint32_t value = my_atoi(text.get());
    const uint32_t expected = reference_value(text.get());
    FUZZ_CHECK(value == expected, "my_atoi gave 0x%08x, the rules give 0x%08x", value, expected);

    const int status = status_value(value);
    FUZZ_CHECK(status == reference_status(value), "status_value(0x%08x) gave %d, expected %d", value,
               status, reference_status(value));
    return 0;
}

}  // namespace vantrel

// The command line: twelve positional arguments, the hexadecimal number reader
// that converts addresses, statuses and the two-program switch, and the result.
#pragma once

#include <cstdint>

namespace vantrel {

// Arguments after the program name; fewer is a usage error, more are ignored.
constexpr int kArgumentCount = 12;

// Reads `p` as hexadecimal: a "0x"/"0X" pair is stepped over wherever it
// stands, every hex digit shifts in (digits pushed past 32 bits are lost) and
// every other byte is passed over. Never fails; "" gives 0.
uint32_t my_atoi(const char* p);

// A status is the low 8 bits of its converted argument, read as signed.
int8_t status_value(uint32_t converted);

struct Arguments {
    const char* src1;  // boot2
    const char* src2;  // APP1
    const char* src3;  // APP2
    const char* src4;  // third image
    const char* des;   // the download image to write
    uint32_t laod_addr1;
    uint32_t laod_addr2;
    uint32_t laod_addr3;
    int8_t status1;
    int8_t status2;
    int8_t status3;
    bool is_db;  // two-program mode: the low 8 bits of the switch are not 0
};

// Converts argv[1] .. argv[12]; the caller has checked that they are there.
Arguments convert_arguments(const char* const argv[]);

}  // namespace vantrel

// The command line: twelve positional arguments, the hexadecimal number reader
// that converts addresses, statuses and the two-program switch, and the result.
#include "tool/arguments.h"

namespace vantrel {

namespace {

// Returns -1 for a non-digit, which my_atoi tells apart from a real 0 by its sign.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t my_atoi(const char* p) {
    uint32_t value = 0;
    while (*p != '\0') {
        // Tested before the digit step, so the prefix's 0 never shifts in: "10x20" gives 0x120,
        // not 0x1020. Reading p[1] stays within the string, as p[0] is not the terminator.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            continue;
        }
        const int digit = hex_digit_value(*p);
        if (digit >= 0) value = value * 16u + static_cast<uint32_t>(digit);
        ++p;
    }
    return value;
}

int8_t status_value(uint32_t converted) {
    const uint8_t low = static_cast<uint8_t>(converted & 0xFF);
    // The subtraction is done in int, so 0xFF becomes 255 - 256 = -1, while 0x7F stays 127.
    return static_cast<int8_t>(low >= 0x80 ? low - 0x100 : low);
}

Arguments convert_arguments(const char* const argv[]) {
    Arguments args;
    args.src1 = argv[1];
    args.src2 = argv[2];
    args.laod_addr1 = my_atoi(argv[3]);
    args.status1 = status_value(my_atoi(argv[4]));
    args.src3 = argv[5];
    args.laod_addr2 = my_atoi(argv[6]);
    args.status2 = status_value(my_atoi(argv[7]));
    args.src4 = argv[8];
    args.laod_addr3 = my_atoi(argv[9]);
    args.status3 = status_value(my_atoi(argv[10]));
    args.des = argv[11];
    // The mask comes before the test: "100" reads as 0x100, whose low byte is 0, and gives false.
    args.is_db = (my_atoi(argv[12]) & 0xFF) != 0;
    return args;
}

}  // namespace vantrel

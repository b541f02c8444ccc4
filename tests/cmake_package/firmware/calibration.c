// The third image: a table of sensor calibration points, data only.
#include <stdint.h>

__attribute__((used)) const struct {
    uint16_t raw;
    uint16_t millivolts;
} calibration[] = {{0x0000, 0}, {0x0400, 825}, {0x0800, 1650}, {0x0c00, 2475}, {0x0fff, 3300}};

// The second program: reads the calibration table in place, where the
// layout's header says the third image lies.
#include <stdint.h>

#include "flash.h"

#define ADC_IN ((volatile const uint32_t*)0x40030000u)

struct point {
    uint16_t raw;
    uint16_t millivolts;
};
// Kept as a word of its own, so the table's address is among APP2's bytes.
__attribute__((used)) const volatile struct point* const table = (const volatile struct point*)VANTREL_THIRD_ADDRESS;
uint32_t millivolts;

int main(void) {
    for (;;) {
        uint32_t raw = *ADC_IN & 0x0fffu;
        unsigned i = 0;
        while (i + 1 < 5 && table[i + 1].raw <= raw) ++i;
        millivolts = table[i].millivolts;
    }
}

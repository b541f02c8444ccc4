// The first program: blinks a LED.
#include <stdint.h>

#define GPIO_OUT ((volatile uint32_t*)0x40020000u)

static uint32_t period = 250000;

int main(void) {
    for (;;) {
        *GPIO_OUT ^= 1u << 5;
        for (volatile uint32_t n = 0; n < period; ++n) {
        }
    }
}

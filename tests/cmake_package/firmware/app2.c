// The second program: counts button presses.
#include <stdint.h>

// Polls bit 0 of the input register and acts once per change from 0 to 1, keeping the previous
// level in `last`.
#define GPIO_IN ((volatile const uint32_t*)0x40020004u)

static const char name[] = "counter";
uint32_t presses;

int main(void) {
    uint32_t last = 0;
    for (;;) {
        uint32_t now = *GPIO_IN & 1u;
        if (now && !last) presses += (uint32_t)name[presses % sizeof name];
        last = now;
    }
}

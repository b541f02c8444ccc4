// The second-stage bootloader: sets up the flash interface, then jumps on.
#include <stdint.h>

#define FLASH_CONTROL ((volatile uint32_t*)0x40010000u)

int main(void) {
    FLASH_CONTROL[0] = 0x0003u;  // quad reads
    FLASH_CONTROL[1] = 0x00ebu;  // read command
    return 0;
}

// What every program here starts with: the vector table and the reset
// handler that copies initialised data to RAM, zeroes the rest and calls main.
#include <stdint.h>

extern uint32_t __stack_top;
extern uint32_t __data_load, __data_start, __data_end, __bss_start, __bss_end;

int main(void);
void reset(void);

__attribute__((section(".vectors"), used)) const void* const vectors[] = {&__stack_top, reset};

void reset(void) {
    const uint32_t* from = &__data_load;
    for (uint32_t* to = &__data_start; to < &__data_end;) *to++ = *from++;
    for (uint32_t* word = &__bss_start; word < &__bss_end;) *word++ = 0;
    main();
    for (;;) {
    }
}

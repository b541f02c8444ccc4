/* The sections of every program here, over the FLASH and RAM regions of the
   script that includes this one: code and constants where the program runs,
   initialised data copied to RAM at start-up, zeroed data in RAM. */
ENTRY(reset)
SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > FLASH
  .text : { *(.text*) *(.rodata*) } > FLASH
  .data : { __data_start = .; *(.data*) __data_end = .; } > RAM AT> FLASH
  __data_load = LOADADDR(.data);
  .bss (NOLOAD) : { __bss_start = .; *(.bss*) *(COMMON) __bss_end = .; } > RAM
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
}

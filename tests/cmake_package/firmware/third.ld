/* The third image: a calibration table that APP2 reads in place from flash. */
MEMORY
{
  FLASH (r) : ORIGIN = 0x11020000, LENGTH = 4K
}
ENTRY(calibration)
SECTIONS
{
  .rodata : { KEEP(*(.rodata*)) } > FLASH
}

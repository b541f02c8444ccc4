/* The third image: a calibration table in its region of the layout. */
INCLUDE flash.ld
ENTRY(calibration)
SECTIONS
{
  .rodata : { KEEP(*(.rodata*)) } > VANTREL_THIRD
}

/* APP2: its region of the layout, up to the third image. */
INCLUDE flash.ld
REGION_ALIAS("FLASH", VANTREL_APP2)
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20005000, LENGTH = 16K
}
INCLUDE program.ld
ASSERT(ADDR(.vectors) == ORIGIN(VANTREL_APP2), "APP2 must start at the origin of VANTREL_APP2")

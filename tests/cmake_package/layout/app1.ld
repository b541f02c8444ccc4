/* APP1: from its fixed place up to where APP2's region starts. */
INCLUDE flash.ld
REGION_ALIAS("FLASH", VANTREL_APP1)
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20001000, LENGTH = 16K
}
INCLUDE program.ld
ASSERT(ADDR(.vectors) == ORIGIN(VANTREL_APP1), "APP1 must start at the origin of VANTREL_APP1")

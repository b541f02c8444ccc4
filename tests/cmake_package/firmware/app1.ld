/* APP1 runs in place from flash, at the first program's address: the start
   of the package's region, which the link checks. */
INCLUDE vantrel_layout.ld
REGION_ALIAS("FLASH", VANTREL_APP1)
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20001000, LENGTH = 16K
}
INCLUDE program.ld
ASSERT(ADDR(.vectors) == ORIGIN(VANTREL_APP1), "APP1 must start at the origin of VANTREL_APP1")

/* boot2: the flash's first bytes. */
INCLUDE flash.ld
REGION_ALIAS("FLASH", VANTREL_BOOT2)
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4K
}
INCLUDE program.ld

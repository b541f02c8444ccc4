/* boot2 runs in place from the flash's first bytes: the package's region,
   whose 8 KiB the link cannot overflow. */
INCLUDE vantrel_layout.ld
REGION_ALIAS("FLASH", VANTREL_BOOT2)
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4K
}
INCLUDE program.ld

/* APP2 runs in place from flash, 64 KiB in. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x11010000, LENGTH = 64K
  RAM (rwx)  : ORIGIN = 0x20005000, LENGTH = 16K
}
INCLUDE program.ld

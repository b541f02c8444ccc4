/* boot2 runs in place from the first 8 KiB of flash. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x11000000, LENGTH = 8K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 4K
}
INCLUDE program.ld

/* APP1 runs in place from flash, at the first program's address. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x11003000, LENGTH = 52K
  RAM (rwx)  : ORIGIN = 0x20001000, LENGTH = 16K
}
INCLUDE program.ld

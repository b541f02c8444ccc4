// ELF executables: the loadable contents that `objcopy -O binary` takes from
// them, each placed at its load (physical) address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/loaded_contents.h"

namespace vantrel {

// A file claims to be ELF when it starts with the four bytes 7F 'E' 'L' 'F'.
bool claims_elf(const uint8_t* data, size_t size);

// Whether a file that begins with `head` may claim to be ELF: the head matches
// the magic as far as it goes.
bool head_may_claim_elf(const uint8_t* head, size_t size);

// Reads a 32- or 64-bit little-endian ELF executable (type EXEC or DYN) into
// the bytes `objcopy -O binary` writes for it:
// - With section headers: every section with contents that is loaded
//   (SHF_ALLOC, not SHT_NOBITS, not empty), at its load address. A section
//   inside a PT_LOAD segment's file bytes loads at p_paddr + (sh_offset -
//   p_offset) of that segment (of the one with the lowest p_offset when
//   several hold it, the first listed among equals); any other at sh_addr.
// - Without section headers: the file bytes of every PT_LOAD segment at p_paddr.
// From the lowest load address to the end of the highest, gaps filled with 0.
//
// Refused, with the file offset of what is wrong: no ELF magic, a class other
// than 32- or 64-bit, big-endian, an unknown version, a file type that is not
// an executable (a relocatable object must be linked first), a header, header
// table, segment or section that runs past the end of the file, header
// entries smaller than their kind, a PT_LOAD segment with more file bytes than
// memory bytes, contents loaded past 0xFFFFFFFF, two sections (or segments)
// that load onto the same byte, and contents spread over more than
// kLargestProgramSpan. Every offset and size is checked against the file size
// without overflow.
//
// Pure: reads only data[0 .. size); time is linear in `size` but for sorting
// the headers, memory the contents plus a record per header.
LoadedContents read_elf(const uint8_t* data, size_t size);

}  // namespace vantrel

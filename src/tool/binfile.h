// The packer's whole-file access: the size of an input, an input read whole
// into its place in the image buffer, and the finished image written out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/replace_file.h"

namespace vantrel {

// The size of the file in bytes, or 0 when it cannot be opened (its read
// reports it then). Ends the run (message, pause, -1) when the path names
// something that can never be an input: not a regular file, a size that
// cannot be taken, or 2 GiB and more.
int32_t GetBinSize(const char* filename);

// Up to `capacity` bytes from the start of an input that GetBinSize has
// sized, into `head`: how many, or 0 when there are none to be had (it could
// not be opened, it is empty, or it is no longer the file that was sized).
// Prints nothing and never waits on a FIFO put in the input's place.
size_t read_head(const char* path, uint8_t* head, size_t capacity);

// Reads `size` bytes from the start of the file into `buf`. Ends the run with
// -1 when the file cannot be opened, delivers fewer than `size` bytes, or is
// no longer what GetBinSize found at the path (missing then, another file, no
// longer a regular file, another size).
void read_bin(const char* path, uint8_t* buf, int32_t size);

// Replaces the file at `path` with the `size` bytes at `buf`, as a plain
// truncating write may (see replace_file_contents). Ends the run with -1 when
// a plain open for writing would be refused or the write fails in any way.
// WrittenBytes::Released gives `buf`'s memory back as it is written.
void write_bin(const char* path, const uint8_t* buf, int32_t size, WrittenBytes written = WrittenBytes::Kept);

}  // namespace vantrel

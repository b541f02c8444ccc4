// Whole-file access for the packer: the size of an input, an input read whole
// into its place in the image buffer, and the finished image written out.
#pragma once

#include <cstdint>

#include "support/replace_file.h"

// What an input path names, as far as its use as an input is concerned.
enum class InputKind {
    Readable,    // a regular file that opens; `size` holds its length
    Unopenable,  // cannot be opened: counts as empty until it is read
    NotRegular,  // a directory, a device, a FIFO ...
    Unsizable,   // opens, but its length cannot be taken
    TooLarge,    // 2 GiB or more: the layout counts in signed 32 bits
};

struct InputFile {
    InputKind kind;
    int64_t size;  // valid for Readable and TooLarge
};

InputFile examine_input(const char* path);

// The size of the file in bytes, or 0 when it cannot be opened (its read
// reports it then). Ends the run (message, pause, -1) when the path names
// something that can never be an input: not a regular file, a size that
// cannot be taken, or 2 GiB and more.
int32_t GetBinSize(const char* filename);

// Reads `size` bytes from the start of the file into `buf`. Ends the run with
// -1 when the file cannot be opened or delivers fewer than `size` bytes.
void read_bin(const char* path, uint8_t* buf, int32_t size);

// Replaces the file at `path` with the `size` bytes at `buf`. Ends the run
// with -1 when the file cannot be created or the write fails in any way.
// WrittenBytes::Released gives `buf`'s memory back as it is written.
void write_bin(const char* path, const uint8_t* buf, int32_t size, WrittenBytes written = WrittenBytes::Kept);

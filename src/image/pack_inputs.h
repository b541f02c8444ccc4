// The input files of pack: each one looked at for its size and whether it can
// be an input at all, and later read straight into its place in the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/file_access.h"

// What pack learns of an input before planning. The read takes it back, so
// that what was seen of the file then can be held against the file it reads.
struct InputLook {
    bool usable = false;
    uint32_t size = 0;    // bytes, when usable
    std::string problem;  // when not: why, in words, with the path
    std::string path;
    const char* role = "";
    InputFile examined = {InputKind::Unopenable, 0};
};

// `role` names the input in messages ("APP1"). Never opens a FIFO or waits.
InputLook look_at_input(const std::string& path, const char* role);

// Reads the `look.size` bytes of a usable input into `at`. Returns an empty
// string, or what went wrong (a file that shrank since it was looked at, one
// that can no longer be opened).
std::string read_input_into(const InputLook& look, uint8_t* at);

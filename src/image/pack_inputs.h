// The input files of pack: each one looked at for its size and whether it can
// be an input at all, and later read straight into its place in the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What pack learns of an input before planning.
struct InputLook {
    bool usable = false;
    uint32_t size = 0;    // bytes, when usable
    std::string problem;  // when not: why, in words, with the path
};

// `role` names the input in messages ("APP1"). Never opens a FIFO or waits.
InputLook look_at_input(const std::string& path, const char* role);

// Reads exactly `size` bytes from the start of the file into `at`. Returns an
// empty string, or what went wrong (a file that shrank since it was looked at,
// one that can no longer be opened).
std::string read_input_into(const std::string& path, const char* role, uint8_t* at, size_t size);

// Reading input files for the image: what an input path names and its size,
// and an input read whole into the place the image buffer has for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest input: sizes are counted in signed 32 bits.
constexpr int64_t kLargestInput = INT32_MAX;

// What an input path names, as far as its use as an input is concerned.
enum class InputKind {
    Readable,    // a regular file that opens; `size` holds its length
    Unopenable,  // cannot be opened: counts as empty until it is read
    NotRegular,  // a directory, a device, a FIFO ...
    Unsizable,   // opens, but its length cannot be taken
    TooLarge,    // 2 GiB or more
};

struct InputFile {
    InputKind kind;
    int64_t size;  // valid for Readable and TooLarge
};

// Looks at `path` without waiting on it: a FIFO is never opened.
InputFile examine_input(const char* path);

enum class ReadOutcome {
    Read,        // exactly the bytes asked for
    CannotOpen,  // the file could not be opened; `reason` says why
    Short,       // fewer bytes than asked for; `got` says how many
};

struct ReadResult {
    ReadOutcome outcome;
    size_t got;
    std::string reason;
};

// Reads the first `size` bytes of the file at `path` into `buf`.
ReadResult read_input(const char* path, uint8_t* buf, size_t size);

// A whole file for a reader of images: its bytes, or why it could not be read.
struct WholeFile {
    bool read = false;
    std::vector<uint8_t> bytes;
    std::string error;  // set when `read` is false
};

// Reads a regular file of at most `largest` bytes whole; anything else
// (missing, a directory, too large, a short read, a file that grew meanwhile)
// gives `error`. `what` names such a file in the error ("a download image").
WholeFile read_whole_file(const char* path, int64_t largest, const char* what);

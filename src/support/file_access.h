// Reading input files for the image: what an input path names and its size,
// and an input read whole into the place the image buffer has for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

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

// An input as it was when it was looked at: its kind and size, and enough
// of its identity to tell later whether the path still names that file.
struct InputFile {
    InputKind kind = InputKind::Unopenable;
    int64_t size = 0;      // valid for Readable and TooLarge
    bool missing = false;  // Unopenable because nothing was there
    // Which file it was (Readable, TooLarge). Where the platform gives no
    // file identity both stay 0, and the kind and size alone tell a change.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Looks at `path` without waiting on it: a FIFO is never opened.
InputFile examine_input(const char* path);

// What became of an input between two looks at it.
enum class InputChange {
    None,
    Appeared,        // missing at the first look, there at the second
    BecameOpenable,  // could not be opened at the first look, opens at the second
    Vanished,        // opened at the first look, cannot be opened at the second
    NotRegular,      // no longer a regular file (a link to a device, a FIFO ...)
    OtherFile,       // another file stands at the path
    SizeChanged,     // the same file with another size
};

// What differs between `before` and `now`, the first difference in the order
// of InputChange. Pure: it compares the two records and nothing else.
InputChange compare_inputs(const InputFile& before, const InputFile& now);

enum class ReadOutcome {
    Read,        // exactly the bytes asked for
    CannotOpen,  // the file could not be opened; `reason` says why
    Changed,     // it is not the file that was sized; `change` says how
    Short,       // fewer bytes than asked for; `got` says how many
};

struct ReadResult {
    ReadOutcome outcome;
    size_t got = 0;
    std::string reason;
    InputChange change = InputChange::None;
    int64_t size_now = 0;  // the size it has now, for InputChange::SizeChanged
};

// Reads the first `size` bytes of the file at `path` into `buf`, provided it
// is still the file `sized` describes (as examine_input gave it): the same
// file, still regular, with the same size before and after the read. Never
// waits on a FIFO put in its place.
ReadResult read_input(const char* path, const InputFile& sized, uint8_t* buf, size_t size);

// What changed about an input, in words ("it had 10 bytes, it has 12 now"),
// for a `result` of ReadOutcome::Changed from reading the input `sized`.
std::string describe_input_change(const ReadResult& result, const InputFile& sized);

}  // namespace vantrel

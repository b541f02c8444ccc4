// What the ELF and Intel HEX readers give back: a program's contents laid out
// by load address with the gaps filled with 0, or what is wrong with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The widest span, from the lowest load address to the end of the highest,
// that a converted program may cover. A program's contents belong in one
// memory; spread wider than this they are nearly always two regions meant for
// different memories (flash and RAM, say 0x11010000 and 0x20000000) that
// `objcopy -O binary` would join with a gap of zeros as wide as the distance
// between them. 64 MiB is far above any program this device runs from one
// memory, and keeps such a mistake from allocating hundreds of MiB.
constexpr uint64_t kLargestProgramSpan = uint64_t{64} << 20;

// Load addresses are the device's 32-bit addresses: contents must end at or
// below this one.
constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

// Where a fault lies in the file it was found in.
enum class FaultPlace {
    Offset,  // a byte offset into the file (ELF)
    Line,    // a line number, counted from 1 (Intel HEX)
    None,    // the file as a whole: no offset or line holds the fault
};

struct InputFault {
    FaultPlace place = FaultPlace::Offset;
    uint64_t position = 0;
    std::string what;  // what is wrong, one English phrase without the place
    // The file is what its format says and the fault is in how it was linked
    // (data with no load address in flash): reading it as another format is
    // no fix, and the message says what is.
    bool linked_wrong = false;
};

// "offset 0x34: what", "line 12: what", or just "what".
std::string describe_fault(const InputFault& fault);

struct LoadedContents {
    bool ok = false;
    InputFault fault;            // when !ok
    std::vector<uint8_t> bytes;  // lowest load address to the end of the highest, gaps 0
    bool has_address = false;    // false when the file loads nothing at all
    uint32_t load_address = 0;   // the lowest load address, when has_address
};

LoadedContents contents_fault(FaultPlace place, uint64_t position, std::string what);

// ---- Laying the pieces out -------------------------------------------------

// One stretch of contents at its load address. `first_origin` and
// `last_origin` are the reader's own (a section, a segment, the lines of a
// run of records) for naming it in a fault; `source` is where the reader
// finds its bytes.
struct LoadPiece {
    uint64_t address = 0;
    uint64_t length = 0;  // never 0
    uint64_t first_origin = 0;
    uint64_t last_origin = 0;
    uint64_t source = 0;
};

enum class PieceVerdict {
    Fits,     // no two pieces share a byte and the span is within kLargestProgramSpan
    Overlap,  // `later` starts inside `earlier`
    TooWide,  // `earlier` starts the span and `later` ends it
};

// How a reader lays its contents out. The defaults are a program's, as
// `objcopy -O binary` gives it: from the lowest load address, gaps 0, at most
// kLargestProgramSpan. A whole flash image read back from records starts at
// a base of its own, its gaps are erased flash (0xFF), and it may be larger.
struct ContentsShape {
    uint64_t largest_span = kLargestProgramSpan;
    const char* span_owner = "one program";  // "the 64 MiB one program may span"
    uint8_t gap_fill = 0;
    bool has_start = false;  // the contents start at `start`, not at the lowest address
    uint32_t start = 0;
};

struct PieceLayout {
    PieceVerdict verdict = PieceVerdict::Fits;
    uint64_t low = 0;   // the lowest load address
    uint64_t high = 0;  // the end of the highest contents
    LoadPiece earlier;
    LoadPiece later;
};

// Sorts `pieces` by address, keeping the order of equal ones, and checks that
// they neither overlap nor spread beyond kLargestProgramSpan. Every piece must
// end at or below kAddressSpaceEnd; `pieces` must not be empty.
PieceLayout lay_out_pieces(std::vector<LoadPiece>& pieces, uint64_t largest_span = kLargestProgramSpan);

// The contents of a layout that fits: `high - low` bytes of 0 at `low`, for the
// reader to copy its pieces into. A fault of no place when the memory cannot
// be had.
LoadedContents zeroed_contents(const PieceLayout& layout);

// The same with `fill` in every byte, for contents from `low` to `high`.
LoadedContents filled_contents(uint64_t low, uint64_t high, uint8_t fill);

}  // namespace vantrel

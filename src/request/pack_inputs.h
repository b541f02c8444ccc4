// The inputs of pack: each one looked at for its size, whether it can be an
// input at all and its format; a raw one later read straight into its place
// in the image, an ELF, Intel HEX or S-record one read and converted at once,
// text that is no program refused. An input is a file, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/image_packing.h"
#include "request/options.h"
#include "request/requests.h"
#include "support/file_access.h"
#include "support/sha256.h"

namespace vantrel {

// One input that takes part: its slot, and the input as the request gives it.
struct GivenInput {
    InputSlot slot;
    const PackedInput* input;
};

// What pack learns of an input before planning. The read takes it back, so
// that what was seen of the file then can be held against the file it reads.
struct InputLook {
    bool usable = false;
    uint32_t size = 0;    // the bytes to pack, when usable: the file's, or the converted ones
    std::string problem;  // when not: why, in words, with the path
    bool linked_wrong = false;  // the problem is how the file was linked (InputFault::linked_wrong)
    std::string note;     // a remark for the user beside a usable input, one line: data that looks like text
    std::string path;
    const char* role = "";
    const uint8_t* memory = nullptr;  // a raw input given in memory: its bytes
    InputFile examined = {InputKind::Unopenable, 0};
    FileFormat format = FileFormat::Raw;
    bool format_named = false;       // by its format option, not told by its content
    std::vector<uint8_t> converted;  // ELF and Intel HEX: the bytes `objcopy -O binary` gives
    bool has_file_address = false;   // ELF and Intel HEX that load anything
    uint32_t file_address = 0;       // their lowest load address
    // The input as sha256sum sees it, once it has been read: a converted
    // input when it is looked at, a raw one when it is read into the image.
    bool digested = false;
    uint64_t file_size = 0;
    Sha256::Digest file_sha256{};
};

// Never opens a FIFO or waits. Unless a format is named, a usable file's first
// bytes tell its format, or that the whole file must be read to tell it. An
// ELF or Intel HEX file is then read whole and converted (one that is
// malformed is not usable, and `problem` is "PATH: offset 0x..: what" or
// "PATH: line N: what"); so is text that is no program, which is not usable
// either, unless the input holds data: that text is raw, with a `note`. A
// raw file is only sized.
// Messages are in `wording`'s words.
InputLook look_at_input(const GivenInput& input, Wording wording);

// Puts the `look.size` bytes of a usable input at `at`: a raw file read from
// disk, converted bytes copied; with `digest`, a raw input's digest is taken
// of the bytes read. Returns an empty string, or what went wrong
// (a file that shrank since it was looked at, one that can no longer be opened).
std::string read_input_into(InputLook& look, uint8_t* at, bool digest = true);

}  // namespace vantrel

// What pack tells on standard output: a short map of the image it packed, or
// the inspector's JSON object for the finished image with the inputs added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/boot_message.h"
#include "format/firmware_input.h"
#include "format/image_packing.h"
#include "format/layout.h"
#include "format/record_text.h"
#include "support/image_identity.h"

namespace vantrel {

// Where a program's load address came from.
enum class AddressSource {
    Option,  // --app1-addr, --app2-addr or --third-addr
    File,    // the lowest load address of the ELF or Intel HEX file
    Image,   // edit: where the part stood in the image it edits
};

// "option", "file" or "image", as the JSON result names the source.
const char* address_source_name(AddressSource source);


// One input as pack tells of it: the file, its format and where its load
// address came from.
struct PackedFile {
    bool present = false;  // without --third the third image is empty and has no file
    std::string path;
    FileFormat format = FileFormat::Raw;
    bool format_named = false;      // by its format option, not told by its content
    uint32_t size = 0;              // the bytes packed
    bool has_file_address = false;  // ELF and Intel HEX that load anything
    uint32_t file_address = 0;      // their lowest load address
    // APP1, APP2 and the third image; boot2 stands at 0x0 whatever its file says.
    bool has_load_address = false;
    uint32_t load_address = 0;
    AddressSource address_from = AddressSource::Option;
    // The input as sha256sum sees it, once it was read whole.
    bool digested = false;
    uint64_t file_size = 0;
    Sha256::Digest file_sha256{};
};

// Indexed by InputSlot.
using PackedFiles = std::array<PackedFile, kInputSlotCount>;

// How the map names where an input's format and load address came from when
// an option gave them, and the option that pads: the command line's options
// ("--app1-addr") or a page's fields ("the APP1 address field"), by slot.
struct PackMapWords {
    std::array<std::string, kInputSlotCount> format_from;
    std::array<std::string, kInputSlotCount> address_from;  // boot2 has none
    std::string padding_to;
};

// The file pack writes: its path, how it holds the image and the image's
// length, padding included.
struct PackedImage {
    std::string path;
    ImageFileForm form;
    uint64_t size = 0;
    ImageIdentity identity;  // of the whole image, as every reading of the file gives it
};

// The map: one line per input, the boot message and each run of fill sectors,
// with offsets, lengths, addresses and the record's words for each program.
// An Intel HEX or S-record output is named with its base on the first line;
// padding past the layout's end is the last line. Options are named in `words`.
std::string render_pack_map(const PackedImage& output, const PackedFiles& files, const LayoutInput& sizes,
                            const LayoutPlan& plan, const sBOOT_MESSAGE& record, const PackMapWords& words);

// Exactly the object `vantrel_image info --json OUTPUT` prints for these
// bytes (for an Intel HEX or S-record output with its "format" and "base"),
// with one member more at its end: "inputs", an array with an object
// for each input file in image order (boot2, APP1, then APP2 and the third
// image when given):
//   "input"         "boot2", "app1", "app2" or "third", as its option is named
//   "path"          the file as given
//   "format"        "raw", "ELF" or "Intel HEX"
//   "format_from"   "content" (told by the file's bytes) or "option" (named
//                   by its format option)
//   "size"          the bytes packed (for ELF and Intel HEX: the converted ones)
//   "file_address"  the lowest load address in an ELF or Intel HEX file, or null
//   "load_address"  the program's load address (not for boot2)
//   "address_from"  "option" or "file" (not for boot2)
std::string render_pack_json(const PackedImage& output, const uint8_t* image, const PackedFiles& files);

}  // namespace vantrel

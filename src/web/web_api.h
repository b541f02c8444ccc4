// The page's C interface to the core: an image inspected and unpacked, an
// image packed from the bytes of its inputs. The page calls nothing else.
#pragma once

#include <cstdint>

// Every function returns at once with its result kept until the next call of
// the same kind: the page reads the strings and bytes, then calls again.
// Strings are UTF-8 and end with a 0 byte. Nothing here throws or ends the
// process; memory that cannot be had is a refusal in words.
extern "C" {

// ---- Inspect ------------------------------------------------------------

// Room for an image of `size` bytes, for the page to fill before
// vantrel_inspect. Null when the memory cannot be had.
uint8_t* vantrel_image_buffer(uint32_t size);

// Reads the image in the buffer, named `name` in the reports. Returns the
// status `vantrel_image info` ends with: 0 valid, 1 invalid, 2 a file that
// cannot be an image at all (vantrel_error() says what it is instead).
int vantrel_inspect(const char* name);

// The report of the last inspection, or of the image the last pack built:
// info's text, info --json's object and the map as SVG. Empty when there is none.
const char* vantrel_report_text();
const char* vantrel_report_json();
const char* vantrel_report_svg();

// Why the last call failed, in the words of `vantrel_image`; empty when it did not.
const char* vantrel_error();

// The parts `vantrel_image unpack` writes for the last image inspected (an
// image packed since does not change them).
uint32_t vantrel_part_count();
const char* vantrel_part_name(uint32_t index);
uint32_t vantrel_part_size(uint32_t index);
// Takes the part's bytes out of the image; valid until the next call.
const uint8_t* vantrel_part_bytes(uint32_t index);

// ---- Pack ----------------------------------------------------------------

// Forgets every input given to the last pack.
void vantrel_pack_clear();

// Room for input `slot` (0 boot2, 1 APP1, 2 APP2, 3 third image) of `size`
// bytes, from the file `name`, to be filled before vantrel_pack. Null when
// the memory cannot be had. An input not given takes no part: APP2 given
// means two programs.
uint8_t* vantrel_pack_input(uint32_t slot, const char* name, uint32_t size);

// What input `slot` holds, as pack will read it, as a JSON object: its
// "format" ("raw", "ELF", "Intel HEX"), "size" (the bytes to pack),
// "file_address" (the lowest load address of an ELF or Intel HEX file, or
// null) and "problem" (why pack would refuse the file, or null).
const char* vantrel_pack_input_summary(uint32_t slot);

// The options of a program input, as text the way `vantrel_image pack` reads
// them ("" when not given): its address and its status. Returns 0, or 2 with
// vantrel_error() saying which value is wrong.
int vantrel_pack_options(uint32_t slot, const char* address, const char* status);

// The form of the image file pack writes: `format` "bin" (the default),
// "ihex" or "srec", as pack's --format names them, and for records `base`,
// the address of the image's first byte ("" for 0x11000000), as --base
// reads it. Returns 0, or 2 with vantrel_error() saying what is wrong.
int vantrel_pack_output(const char* format, const char* base);

// Packs the inputs given into the image named `output`. Returns pack's exit
// status: 0 built, 1 refused, 2 a usage error; vantrel_error() has pack's
// own message. The report functions then describe the image built.
int vantrel_pack(const char* output);

// pack's map of the image built, and the JSON pack --json prints.
const char* vantrel_pack_map();
const char* vantrel_pack_json();

// The file the last pack built: the image, or its text records.
const uint8_t* vantrel_packed_bytes();
uint32_t vantrel_packed_size();
}

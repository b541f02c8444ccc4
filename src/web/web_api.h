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
// The option whose field the last failure stands at ("--app1-addr", "--boot2"
// for boot2's file), or empty when it stands at none: the page shows the
// message under that field.
const char* vantrel_error_option();

// The parts `vantrel_image unpack` writes for the last image inspected (an
// image packed since does not change them).
uint32_t vantrel_part_count();
const char* vantrel_part_name(uint32_t index);
uint32_t vantrel_part_size(uint32_t index);
// Takes the part's bytes out of the image; valid until the next call.
const uint8_t* vantrel_part_bytes(uint32_t index);

// ---- Pack ----------------------------------------------------------------

// Forgets every input and field given to the last pack; the file it built
// stays until the next vantrel_pack.
void vantrel_pack_clear();

// Room for input `slot` (0 boot2, 1 APP1, 2 APP2, 3 third image) of `size`
// bytes, from the file `name`, to be filled before vantrel_pack. Null when
// the memory cannot be had. An input not given takes no part: APP2 given
// means two programs.
uint8_t* vantrel_pack_input(uint32_t slot, const char* name, uint32_t size);

// What input `slot` holds, as pack will read it (with its format option, when
// given), judged alone against its slot, as a JSON object: its "format"
// ("raw", "ELF", "Intel HEX", "S-record"), "size" (the bytes to pack),
// "file_address" (the lowest load address of an ELF, Intel HEX or S-record
// file, or null), "problem" (why pack would refuse the file on its own, in
// the page's words, or null: a file that cannot be read, an empty program,
// boot2 too long, APP1 linked for another XIP address, an address field that
// contradicts the file) and "field" (the option whose field the problem
// stands at: "--boot2", "--app1-addr"..., or null).
const char* vantrel_pack_input_summary(uint32_t slot);
// One of pack's options from a field of the page, under the option it stands
// for ("--app1-addr", "--format", "--output"...) and as typed; a field left
// empty is not given. Read by the command line's own reader, so that the page
// reads, refuses and suggests as `vantrel_image pack` does, in the page's
// words ("APP1 address '11003000' is not hexadecimal..."). Returns 0, or 2
// with vantrel_error() saying what is wrong with this field alone; every
// field is read again, together, by vantrel_pack.
int vantrel_pack_option(const char* option, const char* value);
// Packs the inputs and options given. Returns pack's exit status: 0 built,
// 1 refused, 2 a usage error; vantrel_error() has pack's own message, in the
// page's words. The report functions then describe the image built.
int vantrel_pack();
// pack's map of the image built, and the JSON pack --json prints.
const char* vantrel_pack_map();
const char* vantrel_pack_json();

// The file the last pack built: the image, or its text records.
const uint8_t* vantrel_packed_bytes();
uint32_t vantrel_packed_size();
}

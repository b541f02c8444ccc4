// An input of the packer as it arrives: a raw binary, an ELF executable or an
// Intel HEX file, told apart by content or named, and turned into the bytes
// to pack; text that is no program is refused, never packed raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/file_format.h"
#include "format/loaded_contents.h"
#include "format/text_encoding.h"

namespace vantrel {

// What a file's content says it is.
enum class InputVerdict {
    Program,     // a program in `format`
    PlainText,   // ASCII, UTF-8, Latin-1, GBK or Shift-JIS text in no format this tool reads
    WideText,    // text in UTF-16 or UTF-32 (`encoding` says which), whatever it holds
    RecordText,  // text with lines that are records of `format`, though not wholly in it
};

struct Recognition {
    InputVerdict verdict = InputVerdict::Program;
    FileFormat format = FileFormat::Raw;       // when Program, and the records' when RecordText
    TextEncoding encoding = TextEncoding::None;  // the text's, for PlainText, WideText and RecordText

    // A raw program: its bytes are packed as they are.
    bool raw() const { return verdict == InputVerdict::Program && format == FileFormat::Raw; }
};

// Never from the file name:
// - ELF when the file starts with the ELF magic;
// - WideText when it is UTF-16 or UTF-32 text (see text_encoding);
// - a text format when its first printed byte (after a UTF-8 byte-order mark,
//   blanks and line ends) is that format's mark and either the bytes from
//   there open one of its records clearly enough to claim any file, or the
//   whole file is ASCII or UTF-8 characters (a text file damaged early still
//   claims its format, so that it is refused with its line rather than taken
//   for other text);
// - RecordText when the whole file is text (as for PlainText, or Latin-1,
//   GBK or Shift-JIS text) and a later line, after blanks, is a record of a
//   text format: its mark, the head its opens_ function asks for and nothing
//   but hex digits to the line's end. The first such line names the format.
//   A comment above Intel HEX records makes one: it is refused with the line
//   the format's reader stops at, never taken for text in no format;
// - PlainText when the whole file is other text: ASCII or UTF-8 characters
//   after a byte-order mark, or holding a line end (LF or CR); or Latin-1,
//   GBK or Shift-JIS text. A run of printable bytes with no line end at all
//   is not text: a one-byte file "A", or Thumb `movs rN, #imm` instructions
//   with printable immediates (byte pairs such as 41 20, 42 21), are as
//   likely a program or a table as text, and text a person saves has lines;
// - raw otherwise (an empty file among them).
Recognition recognise_input(const uint8_t* data, size_t size);

// How much of a file's start to look at first: enough to tell nearly every
// raw binary from every other verdict, so that a raw input is read only once,
// straight to where it is packed.
constexpr size_t kRecognitionHead = 4096;

// True when a file of `file_size` bytes that begins with `head` (its first
// `size` bytes) is raw whatever the rest holds: recognise_input would call
// the whole file raw. False when the rest may matter: the head is, or may
// become, the ELF magic; it may be the start of a text file; or its first
// printed byte is a text format's mark or lies beyond the head.
bool raw_from_head(const uint8_t* head, size_t size, uint64_t file_size);

struct ConvertedInput {
    InputVerdict verdict = InputVerdict::Program;
    FileFormat format = FileFormat::Raw;       // a Program's: recognised, or the one named
    TextEncoding encoding = TextEncoding::None;  // PlainText, WideText and RecordText: the text's
    bool ok = true;
    // When !ok: for a Program the file is malformed in its format; for
    // RecordText where the reader of `format` stops, as it says it.
    InputFault fault;
    // Raw: the caller's own bytes, not copied; they must outlive this.
    const uint8_t* raw = nullptr;
    size_t raw_size = 0;
    // ELF and Intel HEX: the bytes `objcopy -O binary` gives.
    std::vector<uint8_t> converted;
    // ELF and Intel HEX that load anything: the lowest load address.
    bool has_address = false;
    uint32_t load_address = 0;

    // The bytes to pack.
    const uint8_t* data() const { return format == FileFormat::Raw ? raw : converted.data(); }
    size_t size() const { return format == FileFormat::Raw ? raw_size : converted.size(); }
};

// Pure: recognises the format and converts. Not ok for text that is no
// program (PlainText, WideText, RecordText) and for a file that claims to be
// ELF, Intel HEX or S-records and is malformed: a fault, never raw bytes. Linear in `size` (but for
// sorting an ELF file's headers); memory is the converted bytes.
ConvertedInput convert_input(const uint8_t* data, size_t size);

// The same for a file named to be in `format`: read as that format or
// refused. Raw takes the bytes whatever they look like; a text format refuses
// UTF-16 and UTF-32 text as WideText, naming its encoding.
ConvertedInput convert_input_as(FileFormat format, const uint8_t* data, size_t size);

}  // namespace vantrel

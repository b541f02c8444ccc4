// The formats of the files this tool reads and writes, and every word for
// each: its name in messages and reports, the keywords that name it on a
// command line, and the extensions that ask for it in an output's name.
// Warnings, help, JSON, the page and the output-name default all read here.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

enum class FileFormat { Raw, Elf, IntelHex, SRecord };

// Every format, in the order help texts and menus list them.
const std::vector<FileFormat>& file_formats();

// "raw", "ELF", "Intel HEX", "S-record".
const char* file_format_name(FileFormat format);

// What a file in the format is, for a message: "a raw binary", "an ELF
// file", "an Intel HEX file", "an S-record file".
const char* file_format_article(FileFormat format);

// The word that names the format of an input on a command line: "raw",
// "elf", "ihex", "srec".
const char* file_format_keyword(FileFormat format);

// The format an input keyword names; false for a word that names none.
bool file_format_from_keyword(const std::string& keyword, FileFormat* format);

// The keywords, in the order a help text lists them: "raw, elf, ihex, srec".
std::string file_format_keywords();

// Intel HEX and S-records: text records that carry their addresses.
bool is_record_format(FileFormat format);

// The word that names an output's format: "bin" (Raw), "ihex", "srec"; ""
// for a format no output is written in (ELF).
const char* output_format_keyword(FileFormat format);

// The output format a keyword names ("bin", "ihex" or "srec"); false for
// anything else.
bool output_format_from_keyword(const std::string& keyword, FileFormat* format);

// The format an output's name asks for when no format is named: ".hex" and
// ".ihex" Intel HEX; ".srec", ".s19", ".s28", ".s37" and ".mot" S-record, in
// either case; anything else raw (binary).
FileFormat output_format_of_name(const std::string& path);

// The address bytes an S-record output's name asks for: 2 for ".s19" (S1
// records), 3 for ".s28" (S2), 4 for any other name (S3), in either case.
unsigned srecord_address_bytes_of_name(const std::string& path);

// Whether an output's name says its form at all: an extension of records
// (as output_format_of_name reads it) or "*.bin" for the image's bytes;
// `format` says which. False for any other name ("flash.img", "-").
bool output_form_named_by(const std::string& path, FileFormat* format);

// What an output's name promises that this tool does not write: "a UF2
// file" for *.uf2, "an ELF file" for *.elf and *.axf, "a DFU file",
// "assembler source" (*.s), "an object file" (*.o); null for any other name.
const char* unwritten_format_of_name(const std::string& path);

// Whether the name fixes the S-record type: *.s19, *.s28 or *.s37.
bool srecord_type_named_by(const std::string& path);

}  // namespace vantrel

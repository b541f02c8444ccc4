// The formats of the files this tool reads and writes, one row each with
// every word for it.
#include "format/file_format.h"

#include <initializer_list>

namespace vantrel {

namespace {

struct FormatRow {
    FileFormat format;
    const char* name;            // as messages and reports name it
    const char* article;         // what a file in it is
    const char* keyword;         // as an input's format option names it
    const char* output_keyword;  // as --format names it; "" when never written
    std::initializer_list<const char*> extensions;  // an output's, lower case
};

const FormatRow kFormats[] = {
    {FileFormat::Raw, "raw", "a raw binary", "raw", "bin", {}},
    {FileFormat::Elf, "ELF", "an ELF file", "elf", "", {}},
    {FileFormat::IntelHex, "Intel HEX", "an Intel HEX file", "ihex", "ihex", {"hex", "ihex"}},
    {FileFormat::SRecord, "S-record", "an S-record file", "srec", "srec", {"srec", "s19", "s28", "s37", "mot"}},
};

const FormatRow& row_of(FileFormat format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return row;
    return kFormats[0];  // every format has its row
}

}  // namespace

const std::vector<FileFormat>& file_formats() {
    static const std::vector<FileFormat> formats = [] {
        std::vector<FileFormat> all;
        for (const FormatRow& row : kFormats) all.push_back(row.format);
        return all;
    }();
    return formats;
}

const char* file_format_name(FileFormat format) {
    return row_of(format).name;
}

const char* file_format_article(FileFormat format) {
    return row_of(format).article;
}

const char* file_format_keyword(FileFormat format) {
    return row_of(format).keyword;
}

bool file_format_from_keyword(const std::string& keyword, FileFormat* format) {
    for (const FormatRow& row : kFormats)
        if (keyword == row.keyword) {
            *format = row.format;
            return true;
        }
    return false;
}

std::string file_format_keywords() {
    std::string list;
    for (const FormatRow& row : kFormats) list += (list.empty() ? "" : ", ") + std::string(row.keyword);
    return list;
}

bool is_record_format(FileFormat format) {
    return format == FileFormat::IntelHex || format == FileFormat::SRecord;
}

const char* output_format_keyword(FileFormat format) {
    return row_of(format).output_keyword;
}

bool output_format_from_keyword(const std::string& keyword, FileFormat* format) {
    for (const FormatRow& row : kFormats)
        if (row.output_keyword[0] != '\0' && keyword == row.output_keyword) {
            *format = row.format;
            return true;
        }
    return false;
}

namespace {

// The extension of a name, in lower case; "" for none.
std::string extension_of(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace

unsigned srecord_address_bytes_of_name(const std::string& path) {
    const std::string extension = extension_of(path);
    return extension == "s19" ? 2 : extension == "s28" ? 3 : 4;
}

bool output_form_named_by(const std::string& path, FileFormat* format) {
    *format = output_format_of_name(path);
    return *format != FileFormat::Raw || extension_of(path) == output_format_keyword(FileFormat::Raw);
}

const char* unwritten_format_of_name(const std::string& path) {
    static const struct {
        const char* extension;
        const char* what;
    } kUnwritten[] = {
        {"uf2", "a UF2 file"}, {"elf", "an ELF file"},      {"axf", "an ELF file"},
        {"dfu", "a DFU file"}, {"s", "assembler source"}, {"o", "an object file"},
    };
    const std::string extension = extension_of(path);
    for (const auto& unwritten : kUnwritten)
        if (extension == unwritten.extension) return unwritten.what;
    return nullptr;
}

bool srecord_type_named_by(const std::string& path) {
    const std::string extension = extension_of(path);
    return extension == "s19" || extension == "s28" || extension == "s37";
}

FileFormat output_format_of_name(const std::string& path) {
    const std::string extension = extension_of(path);
    if (extension.empty()) return FileFormat::Raw;
    for (const FormatRow& row : kFormats)
        for (const char* known : row.extensions)
            if (extension == known) return row.format;
    return FileFormat::Raw;
}

}  // namespace vantrel

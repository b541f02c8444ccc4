// An input of the packer as it arrives: a raw binary, an ELF executable or an
// Intel HEX file, told apart by content or named, and turned into the bytes
// to pack; text that is no program is refused, never packed raw.
#include "format/firmware_input.h"

#include <utility>

#include "format/elf_file.h"
#include "format/intel_hex.h"
#include "format/srecord.h"
#include "format/text_records.h"

namespace vantrel {

namespace {


// A format whose files are text: how recognition knows one and how it is read.
struct TextFormat {
    FileFormat format;
    uint8_t mark;  // the byte its records open with
    // Whether the bytes from a file's first printed byte on open with one of
    // its records clearly enough to claim any file, text or not.
    bool (*opens_record)(const uint8_t* text, size_t size);
    LoadedContents (*read)(const uint8_t* data, size_t size);
};

const TextFormat kTextFormats[] = {
    {FileFormat::IntelHex, kIntelHexMark, opens_intel_hex_record, read_intel_hex},
    {FileFormat::SRecord, kSRecordMark, opens_srecord, read_srecord},
};

const TextFormat* text_format(FileFormat format) {
    for (const TextFormat& text : kTextFormats)
        if (text.format == format) return &text;
    return nullptr;
}

bool is_wide(TextEncoding encoding) {
    return encoding != TextEncoding::None && encoding != TextEncoding::Utf8 && encoding != TextEncoding::Legacy;
}

bool holds_line_end(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; ++at)
        if (data[at] == '\n' || data[at] == '\r') return true;
    return false;
}

// Whether the line at `line` (`size` bytes, its end excluded) is, after
// blanks, a whole record of `format`: its head, then hex digits to the end.
bool is_record_line(const TextFormat& format, const uint8_t* line, size_t size) {
    size_t at = 0;
    while (at < size && is_blank_byte(line[at]))
        ++at;
    size_t end = size;
    while (end > at && is_blank_byte(line[end - 1]))
        --end;
    if (!format.opens_record(line + at, end - at)) return false;
    for (size_t k = at + 1; k < end; ++k)
        if (hex_digit(line[k]) < 0) return false;  // an S-record's type digit is one too
    return true;
}

// The text format of the first line of `data` that is a whole record of one.
const TextFormat* first_record_line(const uint8_t* data, size_t size) {
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        for (const TextFormat& format : kTextFormats)
            if (is_record_line(format, data + start, end - start)) return &format;
        start = end + 1;
    }
    return nullptr;
}

ConvertedInput convert(const Recognition& recognition, const uint8_t* data, size_t size) {
    ConvertedInput input;
    input.verdict = recognition.verdict;
    input.format = recognition.format;
    input.encoding = recognition.encoding;
    if (recognition.verdict == InputVerdict::PlainText || recognition.verdict == InputVerdict::WideText) {
        input.ok = false;
        input.fault.place = FaultPlace::None;
        input.fault.what = recognition.verdict == InputVerdict::PlainText
                               ? "a text file, not a program"
                               : std::string(text_encoding_name(recognition.encoding)) +
                                     " text; text is read only as ASCII or UTF-8";
        return input;
    }
    if (recognition.format == FileFormat::Raw) {
        input.raw = data;
        input.raw_size = size;
        return input;
    }
    const TextFormat* text = text_format(recognition.format);
    LoadedContents contents = text ? text->read(data, size) : read_elf(data, size);
    // Text with records that its format's reader takes after all is that format.
    if (contents.ok) input.verdict = InputVerdict::Program;
    input.ok = contents.ok;
    input.fault = std::move(contents.fault);
    input.converted = std::move(contents.bytes);
    input.has_address = contents.has_address;
    input.load_address = contents.load_address;
    return input;
}

}  // namespace


Recognition recognise_input(const uint8_t* data, size_t size) {
    Recognition recognition;
    if (claims_elf(data, size)) {
        recognition.format = FileFormat::Elf;
        return recognition;
    }
    const TextEncoding encoding = text_encoding(data, size);
    if (is_wide(encoding)) {
        recognition.verdict = InputVerdict::WideText;
        recognition.encoding = encoding;
        return recognition;
    }
    const bool characters = encoding == TextEncoding::Utf8;  // ASCII or UTF-8 characters, not yet text
    const size_t first = first_printed_byte(data, size);
    if (first < size)
        for (const TextFormat& format : kTextFormats)
            if (data[first] == format.mark && (characters || format.opens_record(data + first, size - first))) {
                recognition.format = format.format;
                return recognition;
            }
    const bool text = encoding == TextEncoding::Legacy ||
                      (characters && (utf8_mark_length(data, size) > 0 || holds_line_end(data, size)));
    if (!text) return recognition;
    recognition.encoding = encoding;
    if (const TextFormat* records = first_record_line(data, size)) {
        recognition.verdict = InputVerdict::RecordText;
        recognition.format = records->format;
        return recognition;
    }
    recognition.verdict = InputVerdict::PlainText;
    return recognition;
}

bool raw_from_head(const uint8_t* head, size_t size, uint64_t file_size) {
    if (size >= file_size) {
        return recognise_input(head, static_cast<size_t>(file_size)).raw();
    }
    if (head_may_claim_elf(head, size) || head_may_be_text(head, size)) return false;
    // Not text: only a record opening at the first printed byte may claim it.
    const size_t first = first_printed_byte(head, size);
    if (first >= size) return false;
    for (const TextFormat& format : kTextFormats)
        if (head[first] == format.mark) return false;
    return true;
}

ConvertedInput convert_input(const uint8_t* data, size_t size) {
    return convert(recognise_input(data, size), data, size);
}

ConvertedInput convert_input_as(FileFormat format, const uint8_t* data, size_t size) {
    Recognition named;
    named.format = format;
    if (text_format(format)) {
        const TextEncoding encoding = text_encoding(data, size);
        if (is_wide(encoding)) {
            named.verdict = InputVerdict::WideText;
            named.encoding = encoding;
        }
    }
    return convert(named, data, size);
}

}  // namespace vantrel

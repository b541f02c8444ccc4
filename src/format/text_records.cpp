// What the readers of text formats of records (Intel HEX, S-record) share:
// hex digits, lines with their blanks trimmed, and data runs laid out by line.
#include "format/text_records.h"

#include <cstring>

#include "format/text_encoding.h"
#include "support/hex_text.h"

namespace {

// The value of every byte as a hex digit, -1 for a byte that is not one.
struct HexDigits {
    int8_t value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int d = 0; d < 10; ++d)
            value['0' + d] = static_cast<int8_t>(d);
        for (int d = 0; d < 6; ++d) {
            value['A' + d] = static_cast<int8_t>(10 + d);
            value['a' + d] = static_cast<int8_t>(10 + d);
        }
    }
};
constexpr HexDigits kHexDigits;

// Inclusive, as the bytes are named: "0x11003000-0x1100300f".
std::string address_range(uint64_t begin, uint64_t end) {
    return hex32(begin) + "-" + hex32(end - 1);
}

std::string lines_of(const LoadPiece& piece) {
    if (piece.first_origin == piece.last_origin) return "line " + std::to_string(piece.first_origin);
    return "lines " + std::to_string(piece.first_origin) + "-" + std::to_string(piece.last_origin);
}

}  // namespace

int hex_digit(uint8_t c) {
    return kHexDigits.value[c];
}

uint8_t hex_byte(const uint8_t* digits) {
    return static_cast<uint8_t>(kHexDigits.value[digits[0]] << 4 | kHexDigits.value[digits[1]]);
}

std::string shown_byte(uint8_t c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + hex8(c);
}

std::string checksum_fault(uint8_t stored, uint8_t expected) {
    return "the checksum is " + hex8(stored) + ", the record's bytes give " + hex8(expected);
}

bool only_blanks_and_padding(const uint8_t* bytes, size_t size, size_t* first_other) {
    for (size_t i = 0; i < size; ++i)
        if (!is_blank_byte(bytes[i]) && !is_padding_byte(bytes[i])) {
            *first_other = i;
            return false;
        }
    return true;
}

TextLines::TextLines(const uint8_t* data, size_t size) : data_(data), size_(size), at_(utf8_mark_length(data, size)) {}

bool TextLines::next(TextLine& line) {
    if (at_ >= size_) return false;
    const uint8_t* begin = data_ + at_;
    const size_t rest = size_ - at_;
    const void* newline = std::memchr(begin, '\n', rest);
    size_t end = newline ? static_cast<const uint8_t*>(newline) - begin : rest;
    at_ += newline ? end + 1 : end;
    line.text = begin;
    line.number = ++number_;
    line.untrimmed_end = end;
    size_t first = 0;
    while (first < end && is_blank_byte(begin[first]))
        ++first;
    while (end > first && is_blank_byte(begin[end - 1]))
        --end;
    line.first = first;
    line.end = end;
    return true;
}

LineStep next_record_line(TextLines& lines, bool ended, const EndRecordNames& end, TextLine& line,
                          InputFault& fault) {
    while (lines.next(line)) {
        fault.place = FaultPlace::Line;
        fault.position = line.number;
        size_t other = 0;
        if (ended) {
            if (only_blanks_and_padding(line.text, line.untrimmed_end, &other)) continue;
            fault.what = "column " + std::to_string(other + 1) + ": " + shown_byte(line.text[other]) + " after the " +
                         end.record + ", where only blanks, NUL and 0x1A bytes may follow";
            return LineStep::Fault;
        }
        if (line.first != line.end) return LineStep::Record;
    }
    if (ended) return LineStep::Done;
    // An empty file has no line to name.
    fault.place = lines.lines_read() == 0 ? FaultPlace::None : FaultPlace::Line;
    fault.position = lines.lines_read();
    fault.what = end.missing;
    return LineStep::Fault;
}

LoadedContents contents_for_lines(std::vector<LoadPiece>& pieces, const ContentsShape& shape) {
    if (pieces.empty()) {
        LoadedContents nothing;
        nothing.ok = true;
        return nothing;
    }
    PieceLayout layout = lay_out_pieces(pieces, shape.largest_span);
    if (layout.verdict == PieceVerdict::Overlap) {
        const LoadPiece& later = layout.later;
        const LoadPiece& earlier = layout.earlier;
        return contents_fault(FaultPlace::Line, later.first_origin,
                              "data at " + hex32(later.address) + " falls on bytes that " + lines_of(earlier) +
                                  " already fill (" + address_range(earlier.address, earlier.address + earlier.length) +
                                  ")");
    }
    if (shape.has_start && layout.low < shape.start)
        return contents_fault(FaultPlace::Line, pieces.front().first_origin,
                              "data at " + hex32(layout.low) + " lies below the base " + hex32(shape.start));
    if (shape.has_start && layout.verdict == PieceVerdict::Fits && layout.high - shape.start > shape.largest_span) {
        layout.verdict = PieceVerdict::TooWide;
        layout.earlier = pieces.front();
        layout.later = pieces.back();
    }
    const uint64_t low = shape.has_start ? shape.start : layout.low;
    if (layout.verdict == PieceVerdict::TooWide)
        return contents_fault(FaultPlace::Line, layout.later.last_origin,
                              "the data spreads over " + address_range(low, layout.high) + " (from " +
                                  lines_of(layout.earlier) + " to " + lines_of(layout.later) + "), " +
                                  std::to_string(layout.high - low) + " bytes: more than the " +
                                  std::to_string(shape.largest_span >> 20) + " MiB " + shape.span_owner +
                                  " may span");
    return filled_contents(low, layout.high, shape.gap_fill);
}

void add_data_run(std::vector<LoadPiece>& pieces, uint64_t address, uint64_t length, uint64_t line) {
    if (!pieces.empty() && pieces.back().address + pieces.back().length == address) {
        pieces.back().length += length;
        pieces.back().last_origin = line;
    } else {
        pieces.push_back({address, length, line, line, 0});
    }
}

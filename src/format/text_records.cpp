// What the readers of text formats of records (Intel HEX, S-record) share:
// hex digits, lines with their blanks trimmed, and data runs laid out by line.
#include "format/text_records.h"

#include <algorithm>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define VANTREL_TEXT_SSE2 1
#endif

#include "format/text_encoding.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// The byte of every pair of hex digits (the first in the low byte of the
// index), -1 for a pair that is not two digits: one look-up a byte for the
// readers' checks and decoding.
struct HexPairTable {
    int16_t value[65536];
    HexPairTable() {
        for (unsigned i = 0; i < 65536; ++i) {
            const int high = kHexDigitTable.value[i & 0xFF], low = kHexDigitTable.value[i >> 8];
            value[i] = static_cast<int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
        }
    }
};
// Made on first use: a program that reads no records does not pay for it.
const HexPairTable& hex_pairs() {
    static const HexPairTable table;
    return table;
}

inline int hex_pair(const HexPairTable& table, const uint8_t* digits) {
    return table.value[digits[0] | digits[1] << 8];
}



// Inclusive, as the bytes are named: "0x11003000-0x1100300f".
std::string address_range(uint64_t begin, uint64_t end) {
    return hex32(begin) + "-" + hex32(end - 1);
}

std::string lines_of(const LoadPiece& piece) {
    if (piece.first_origin == piece.last_origin) return "line " + std::to_string(piece.first_origin);
    return "lines " + std::to_string(piece.first_origin) + "-" + std::to_string(piece.last_origin);
}

}  // namespace

std::string shown_byte(uint8_t c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + hex8(c);
}

std::string checksum_fault(uint8_t stored, uint8_t expected) {
    return "the checksum is " + hex8(stored) + ", the record's bytes give " + hex8(expected);
}

std::string odd_digits_fault(size_t digits) {
    return "a record's hex digits come in pairs; this one has " + std::to_string(digits) + " (an odd number)";
}

std::string leading_blank_fault(uint8_t blank) {
    return "column 1: " + shown_byte(blank) +
           " before the record: a record starts its line (tools disagree on a line that begins with a blank)";
}

bool only_blanks_and_padding(const uint8_t* bytes, size_t size, size_t* first_other) {
    for (size_t i = 0; i < size; ++i)
        if (!is_blank_byte(bytes[i]) && !is_padding_byte(bytes[i])) {
            *first_other = i;
            return false;
        }
    return true;
}

namespace {

// How much of a source is read at a time, and the least room the buffer has.
constexpr size_t kTextChunk = size_t{64} << 10;

// Where the line that starts at `begin` ends (its last byte + 1) and where
// the next one starts, in `rest` bytes: LF, CR LF and CR alone end a line.
// `open` is true when no line end lies in `rest` or the rest may hold the LF
// that completes a CR at its very end.
// The first LF or CR in `size` bytes, `size` when there is none.
size_t first_line_end_byte(const uint8_t* bytes, size_t size) {
    size_t at = 0;
#ifdef VANTREL_TEXT_SSE2
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; at + 16 <= size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < size; ++at)
        if (bytes[at] == '\n' || bytes[at] == '\r') return at;
    return size;
}

void find_line_end(const uint8_t* begin, size_t rest, size_t& end, size_t& next, bool& open) {
    end = first_line_end_byte(begin, rest);
    open = end == rest;
    if (open) {
        next = rest;
    } else if (begin[end] == '\n') {
        next = end + 1;
    } else if (end + 1 < rest) {
        next = begin[end + 1] == '\n' ? end + 2 : end + 1;  // CR LF is one line end
    } else {
        next = end + 1;
        open = true;  // an LF may still follow
    }
}

}  // namespace

TextLines::TextLines(const uint8_t* data, size_t size) : data_(data), size_(size), at_(utf8_mark_length(data, size)) {}

TextLines::TextLines(ByteSource& source) : data_(nullptr), size_(source.size()), at_(0), source_(&source) {
    buffer_.resize(static_cast<size_t>(std::min<uint64_t>(size_, kTextChunk)));
    if (fill_line()) at_ = utf8_mark_length(buffer_.data(), buffer_used_);
}

void TextLines::seek(const TextPlace& place) {
    at_ = place.offset;
    number_ = place.lines;
}

bool TextLines::fill_line() {
    for (;;) {
        // What the buffer holds from at_ on; in it, a whole line?
        if (at_ >= buffer_offset_ && at_ <= buffer_offset_ + buffer_used_) {
            const size_t from = static_cast<size_t>(at_ - buffer_offset_);
            const size_t rest = buffer_used_ - from;
            if (buffer_offset_ + buffer_used_ == size_) return true;  // the text's end is in
            size_t end, next;
            bool open;
            if (rest > 0) {
                find_line_end(buffer_.data() + from, rest, end, next, open);
                if (!open) return true;
            }
            // Keep the line's start, drop what is before it, read on.
            std::memmove(buffer_.data(), buffer_.data() + from, rest);
            buffer_offset_ = at_;
            buffer_used_ = rest;
            if (buffer_.size() - rest < kTextChunk / 2) buffer_.resize(buffer_.size() * 2);
        } else {
            buffer_offset_ = at_;
            buffer_used_ = 0;
        }
        if (!read_on()) return false;
    }
}

bool TextLines::read_on() {
    const uint64_t left = size_ - (buffer_offset_ + buffer_used_);
    const size_t count = static_cast<size_t>(
        std::min<uint64_t>({left, uint64_t{buffer_.size() - buffer_used_}, uint64_t{ByteSource::kLargestView}}));
    const uint8_t* read = source_->view(buffer_offset_ + buffer_used_, count);
    if (source_->failed()) return false;
    std::memcpy(buffer_.data() + buffer_used_, read, count);
    buffer_used_ += count;
    return true;
}

bool TextLines::fill_bytes(size_t want) {
    const uint64_t held_end = buffer_offset_ + buffer_used_;
    const bool inside = at_ >= buffer_offset_ && at_ <= held_end;
    if (inside && (held_end - at_ >= want || held_end == size_)) return true;
    size_t rest = 0;
    if (inside) {
        const size_t from = static_cast<size_t>(at_ - buffer_offset_);
        rest = buffer_used_ - from;
        std::memmove(buffer_.data(), buffer_.data() + from, rest);
    }
    buffer_offset_ = at_;
    buffer_used_ = rest;
    if (buffer_.size() < want) buffer_.resize(want);
    while (buffer_used_ < want && buffer_offset_ + buffer_used_ < size_) {
        if (!read_on()) return false;
    }
    return true;
}

const uint8_t* TextLines::peek_further(size_t want, size_t& size) {
    size = 0;
    if (at_ >= size_) return nullptr;
    if (!source_) {
        size = static_cast<size_t>(size_ - at_);
        return data_ + at_;
    }
    if (!fill_bytes(want)) return nullptr;
    size = static_cast<size_t>(buffer_offset_ + buffer_used_ - at_);
    return buffer_.data() + (at_ - buffer_offset_);
}

bool TextLines::next(TextLine& line) {
    if (at_ >= size_) return false;
    const uint8_t* begin;
    size_t rest;
    if (source_) {
        if (!fill_line()) return false;
        begin = buffer_.data() + (at_ - buffer_offset_);
        rest = static_cast<size_t>(buffer_offset_ + buffer_used_ - at_);
    } else {
        begin = data_ + at_;
        rest = static_cast<size_t>(size_ - at_);
    }
    size_t end, next;
    bool open;
    find_line_end(begin, rest, end, next, open);
    line.text = begin;
    line.offset = at_;
    line.number = ++number_;
    line.untrimmed_end = end;
    at_ += next;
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
    if (ended || !end.missing) return LineStep::Done;
    // An empty file has no line to name.
    fault.place = lines.lines_read() == 0 ? FaultPlace::None : FaultPlace::Line;
    fault.position = lines.lines_read();
    fault.what = end.missing;
    return LineStep::Fault;
}

InputFault check_line_layout(std::vector<LoadPiece>& pieces, const ContentsShape& shape, uint64_t& low,
                             uint64_t& high) {
    InputFault fitting;
    fitting.place = FaultPlace::None;
    PieceLayout layout = lay_out_pieces(pieces, shape.largest_span);
    if (layout.verdict == PieceVerdict::Overlap) {
        const LoadPiece& later = layout.later;
        const LoadPiece& earlier = layout.earlier;
        return contents_fault(FaultPlace::Line, later.first_origin,
                              "data at " + hex32(later.address) + " falls on bytes that " + lines_of(earlier) +
                                  " already fill (" + address_range(earlier.address, earlier.address + earlier.length) +
                                  ")")
            .fault;
    }
    if (shape.has_start && layout.low < shape.start)
        return contents_fault(FaultPlace::Line, pieces.front().first_origin,
                              "data at " + hex32(layout.low) + " lies below the base " + hex32(shape.start))
            .fault;
    if (shape.has_start && layout.verdict == PieceVerdict::Fits && layout.high - shape.start > shape.largest_span) {
        layout.verdict = PieceVerdict::TooWide;
        layout.earlier = pieces.front();
        layout.later = pieces.back();
    }
    low = shape.has_start ? shape.start : layout.low;
    high = layout.high;
    if (layout.verdict == PieceVerdict::TooWide)
        return contents_fault(FaultPlace::Line, layout.later.last_origin,
                              "the data spreads over " + address_range(low, layout.high) + " (from " +
                                  lines_of(layout.earlier) + " to " + lines_of(layout.later) + "), " +
                                  count_of(layout.high - low, "byte") + ": more than the " +
                                  std::to_string(shape.largest_span >> 20) + " MiB " + shape.span_owner +
                                  " may span")
            .fault;
    return fitting;
}

LoadedContents contents_for_lines(std::vector<LoadPiece>& pieces, const ContentsShape& shape) {
    if (pieces.empty()) {
        LoadedContents nothing;
        nothing.ok = true;
        return nothing;
    }
    uint64_t low = 0, high = 0;
    InputFault fault = check_line_layout(pieces, shape, low, high);
    if (!fault.what.empty()) return contents_fault(fault.place, fault.position, fault.what);
    return filled_contents(low, high, shape.gap_fill);
}

void add_data_run(std::vector<LoadPiece>& pieces, uint64_t address, uint64_t length, uint64_t line) {
    if (!pieces.empty() && pieces.back().address + pieces.back().length == address) {
        pieces.back().length += length;
        pieces.back().last_origin = line;
    } else {
        pieces.push_back({address, length, line, line, 0});
    }
}

void decode_hex(const uint8_t* digits, size_t count, uint8_t* out) {
    const HexPairTable& table = hex_pairs();
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(hex_pair(table, digits + 2 * i));
}

bool sum_hex_pairs(const uint8_t* digits, size_t pairs, unsigned* sum) {
    const HexPairTable& table = hex_pairs();
    int invalid = 0;
    unsigned total = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const int value = hex_pair(table, digits + 2 * i);
        invalid |= value;  // negative once any pair is not two digits
        total += static_cast<unsigned>(value) & 0xFF;
    }
    *sum += total;
    return invalid >= 0;
}

LoadedContents read_records(RecordReader& reader, const ContentsShape& shape) {
    // First walk: every record checked, the data gathered into runs.
    const RecordPlace start = reader.place();
    std::vector<LoadPiece> pieces;
    DataRecord record;
    InputFault fault;
    LineStep step;
    while ((step = reader.next_data(record, fault)) == LineStep::Record)
        add_data_run(pieces, record.address, record.length, record.line);
    if (step == LineStep::Fault) return contents_fault(fault.place, fault.position, fault.what);
    // Second walk over the checked text: the data decoded into place.
    LoadedContents contents = contents_for_lines(pieces, shape);
    if (!contents.ok || !contents.has_address) return contents;
    const uint64_t low = contents.load_address;
    reader.seek(start);
    const RecordRoute route = reader.route();
    while (reader.next_data(record, fault) == LineStep::Record)
        decode_hex_on(route, record.digits, record.length, contents.bytes.data() + (record.address - low));
    return contents;
}

}  // namespace vantrel

// Fuzzes the Intel HEX reader: any text read without a fault or an oversized
// result, and agreement with a writer written here: the records it makes from
// fuzzer-chosen chunks decode to exactly those chunks, and any one byte of its
// text changed is refused or leaves the bytes as they were; the text behind a
// byte-order mark, blanks after its lines and padding after its end decodes
// the same, and a blank before any one record is refused at its line; and a file's first bytes never call it raw when the
// whole file is not.
//
// The input is read twice. First whole, as a file. Then as parameters: a
// style byte, the record size, a chunk count, and per chunk a 32-bit gap, a
// 16-bit length and a seed for its bytes; then where to change one byte of
// the written text and what to put there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/intel_hex.h"
#include "fuzz_support.h"

namespace vantrel {

namespace {

// What the reader promises of any contents it gives.
void check_contents(const LoadedContents& contents) {
    if (!contents.ok) {
        FUZZ_CHECK(contents.bytes.empty(), "a fault with %zu bytes", contents.bytes.size());
        FUZZ_CHECK(!contents.fault.what.empty(), "a fault without a word");
        return;
    }
    FUZZ_CHECK(contents.bytes.size() <= kLargestProgramSpan, "%zu bytes", contents.bytes.size());
    FUZZ_CHECK(contents.has_address || contents.bytes.empty(), "%zu bytes without an address", contents.bytes.size());
    if (contents.has_address)
        FUZZ_CHECK(contents.load_address + uint64_t{contents.bytes.size()} <= kAddressSpaceEnd,
                   "0x%08x + %zu bytes pass 4 GiB", contents.load_address, contents.bytes.size());
}

struct Chunk {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

// The writer's choices.
struct Style {
    bool lower_case;
    bool crlf;
    bool blank_lines;    // a blank line after some records, and at the end
    bool reversed;       // the records in the opposite order
    bool segments;       // 02 records when every address allows, else 04
    bool start_address;  // a start address record
    bool empty_records;  // a data record of no bytes here and there
    size_t record_size;  // data bytes per record, 1 to 255
};

// An independent writer: every record a line, never across a 64 KiB offset
// boundary, an address record before each record whose base differs; one
// kind of address record in a file.
struct Writer {
    Writer(const Style& chosen, bool segments) : style(chosen), use_segments(segments) {}

    const Style& style;
    const bool use_segments;  // 02 records throughout, else 04
    std::string text;
    bool have_base = false;
    uint64_t base = 0;
    size_t count = 0;

    void line(const std::vector<uint8_t>& fields) {
        uint8_t sum = 0;
        text += ':';
        const char* format = style.lower_case ? "%02x" : "%02X";
        char digits[3];
        for (uint8_t b : fields) {
            sum = static_cast<uint8_t>(sum + b);
            std::snprintf(digits, sizeof digits, format, b);
            text += digits;
        }
        std::snprintf(digits, sizeof digits, format, static_cast<uint8_t>(0x100 - sum));
        text += digits;
        text += style.crlf ? "\r\n" : "\n";
        if (style.blank_lines && ++count % 3 == 0) text += style.crlf ? "\r\n" : "\n";
    }

    void record(uint8_t type, uint16_t offset, const uint8_t* data, size_t length) {
        std::vector<uint8_t> fields = {static_cast<uint8_t>(length), static_cast<uint8_t>(offset >> 8),
                                       static_cast<uint8_t>(offset), type};
        fields.insert(fields.end(), data, data + length);
        line(fields);
    }

    // One data record at `address`, after the address record it needs.
    void data(uint64_t address, const uint8_t* bytes, size_t length) {
        uint64_t wanted;
        uint8_t type;
        if (use_segments) {
            wanted = address & ~uint64_t{0xF};  // a paragraph: the offset is 0 to 15
            type = 0x02;
        } else {
            wanted = address & ~uint64_t{0xFFFF};
            type = 0x04;
        }
        if (!have_base || wanted != base) {
            const uint16_t value = static_cast<uint16_t>(type == 0x02 ? wanted >> 4 : wanted >> 16);
            const uint8_t word[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
            record(type, 0, word, 2);
            have_base = true;
            base = wanted;
        }
        record(0x00, static_cast<uint16_t>(address - base), bytes, length);
    }
};

struct Piece {
    uint64_t address;
    const uint8_t* bytes;
    size_t length;
};

std::string write_hex(const std::vector<Chunk>& chunks, const Style& style) {
    // Cut the chunks into records: at most record_size bytes, never across a
    // 64 KiB boundary, and in segment mode never past a paragraph's reach.
    std::vector<Piece> pieces;
    for (const Chunk& chunk : chunks) {
        size_t done = 0;
        while (done < chunk.bytes.size()) {
            const uint64_t address = chunk.address + done;
            size_t length = std::min(style.record_size, chunk.bytes.size() - done);
            length = std::min<uint64_t>(length, 0x10000 - (address & 0xFFFF));
            pieces.push_back({address, chunk.bytes.data() + done, length});
            done += length;
        }
    }
    if (style.reversed) std::reverse(pieces.begin(), pieces.end());

    // Segment addresses reach the first MiB only; a file that does not fit
    // there takes linear addresses throughout.
    bool segments = style.segments;
    for (const Piece& piece : pieces)
        segments = segments && piece.address + piece.length <= 0xFFFF0;
    Writer writer(style, segments);
    if (style.start_address) {
        const uint8_t start[] = {0x11, 0x00, 0x30, 0x19};
        writer.record(0x05, 0, start, 4);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        writer.data(pieces[i].address, pieces[i].bytes, pieces[i].length);
        if (style.empty_records && i % 4 == 1) writer.record(0x00, 0x1234, nullptr, 0);
    }
    writer.record(0x01, 0, nullptr, 0);
    if (style.blank_lines) writer.text += style.crlf ? "\r\n\r\n" : "\n";
    return writer.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input_text[0] = '\0';

    // ---- Any text ----
    check_contents(read_intel_hex(data, size));

    // A head that calls a file raw is right about the whole file, for short
    // heads, doubling ones and the whole.
    for (size_t head = 0; head < size; head = head < 16 ? head + 1 : head * 2)
        if (raw_from_head(data, head, size))
            FUZZ_CHECK(recognise_input(data, size).raw(), "a head of %zu bytes called it raw", head);
    FUZZ_CHECK(raw_from_head(data, size, size) == recognise_input(data, size).raw(),
               "the whole file as its own head");

    // ---- The writer's text ----
    FuzzBytes in{data, size};
    const uint8_t flags = in.byte();
    Style style;
    style.lower_case = flags & 0x01;
    style.crlf = flags & 0x02;
    style.blank_lines = flags & 0x04;
    style.reversed = flags & 0x08;
    style.segments = flags & 0x10;
    style.start_address = flags & 0x20;
    style.empty_records = flags & 0x40;
    style.record_size = in.byte();
    if (style.record_size == 0) style.record_size = 16;

    // Chunks in ascending order with a gap before each; the last must end at
    // or below 4 GiB, and the whole span stays well under the limit.
    std::vector<Chunk> chunks;
    const size_t chunk_count = 1 + in.byte() % 4;
    uint64_t next = in.word();
    for (size_t c = 0; c < chunk_count; ++c) {
        const uint64_t address = next + (c == 0 ? 0 : in.word() % 0x30000);
        const size_t length = (in.byte() | in.byte() << 8) % 1200;
        const uint8_t seed = in.byte();
        if (address + length > kAddressSpaceEnd) break;
        Chunk chunk{address, std::vector<uint8_t>(length)};
        for (size_t i = 0; i < length; ++i)
            chunk.bytes[i] = static_cast<uint8_t>(seed + i * 37 + (i >> 8));
        next = address + length;
        chunks.push_back(std::move(chunk));
    }

    // What the chunks make: from the first byte to the last, gaps 0.
    std::vector<uint8_t> expected;
    uint64_t lowest = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.bytes.empty()) continue;
        if (expected.empty()) lowest = chunk.address;
        expected.resize(chunk.address - lowest);
        expected.insert(expected.end(), chunk.bytes.begin(), chunk.bytes.end());
    }

    const std::string text = write_hex(chunks, style);
    std::snprintf(fuzz_input_text, sizeof fuzz_input_text, "flags 0x%02x, record size %zu, %zu chunks from 0x%llx",
                  flags, style.record_size, chunks.size(), static_cast<unsigned long long>(lowest));
    const uint8_t* written = reinterpret_cast<const uint8_t*>(text.data());
    const Recognition recognised = recognise_input(written, text.size());
    FUZZ_CHECK(recognised.verdict == InputVerdict::Program && recognised.format == FileFormat::IntelHex,
               "the writer's text is not taken as Intel HEX");
    const LoadedContents decoded = read_intel_hex(written, text.size());
    FUZZ_CHECK(decoded.ok, "the writer's text refused: %s", describe_fault(decoded.fault).c_str());
    FUZZ_CHECK(decoded.has_address == !expected.empty(), "has_address %d with %zu bytes written", decoded.has_address,
               expected.size());
    if (!expected.empty())
        FUZZ_CHECK(decoded.load_address == lowest, "decoded at 0x%08x, written at 0x%llx", decoded.load_address,
                   static_cast<unsigned long long>(lowest));
    FUZZ_CHECK(decoded.bytes == expected, "%zu bytes decoded, %zu written", decoded.bytes.size(), expected.size());

    // ---- One byte of it changed ----
    const size_t at = in.word() % text.size();
    const uint8_t replacement = in.byte();
    std::string changed = text;
    changed[at] = static_cast<char>(replacement);
    const LoadedContents damaged = read_intel_hex(reinterpret_cast<const uint8_t*>(changed.data()), changed.size());
    check_contents(damaged);
    if (damaged.ok)
        FUZZ_CHECK(damaged.bytes == expected && damaged.load_address == decoded.load_address,
                   "byte %zu changed from 0x%02x to 0x%02x gives other bytes", at, static_cast<uint8_t>(text[at]),
                   replacement);

    // ---- The same text dressed ----
    // A byte-order mark, a blank after every line, padding after the end:
    // the same bytes.
    const uint8_t dress = in.byte();
    const char blanks[] = {' ', '\t', '\v', '\f'};
    std::string dressed = dress & 0x01 ? "\xEF\xBB\xBF" : "";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t content_end = end;
        if (content_end > start && text[content_end - 1] == '\r') --content_end;
        dressed.append(text, start, content_end - start);
        dressed += blanks[dress >> 3 & 3];
        dressed.append(text, content_end, end - content_end);  // the CR, if any
        if (end < text.size()) dressed += '\n';
        start = end + 1;
    }
    if (dress & 0x20) dressed += std::string("\0\x1A\0\n\x1A", 5);
    const LoadedContents undressed = read_intel_hex(reinterpret_cast<const uint8_t*>(dressed.data()), dressed.size());
    FUZZ_CHECK(undressed.ok, "the dressed text (0x%02x) refused: %s", dress, describe_fault(undressed.fault).c_str());
    FUZZ_CHECK(undressed.bytes == expected, "the dressed text (0x%02x) gives other bytes", dress);

    // ---- A blank before one record ----
    // The record lines of the text, by number; one of them indented.
    std::vector<std::pair<size_t, uint64_t>> record_lines;  // offset, line number
    uint64_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        if (text[start] == ':') record_lines.push_back({start, number});
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const auto& indented_line = record_lines[in.word() % record_lines.size()];
    std::string indented = text;
    indented.insert(indented_line.first, 1, blanks[dress >> 1 & 3]);
    const LoadedContents refused = read_intel_hex(reinterpret_cast<const uint8_t*>(indented.data()), indented.size());
    FUZZ_CHECK(!refused.ok && refused.fault.position == indented_line.second &&
                   refused.fault.what.compare(0, 9, "column 1:") == 0,
               "a blank before line %llu: %s", static_cast<unsigned long long>(indented_line.second),
               refused.ok ? "read" : describe_fault(refused.fault).c_str());
    return 0;
}

}  // namespace vantrel

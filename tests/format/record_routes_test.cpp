// The vector routes of the records readers held to the scalar path: a table
// of record lines, each with every character replaced at every position,
// cut short at every length, and ended in LF, CR LF, CR or nothing, read on
// every route the CPU has, must give the scalar path's contents or its fault
// word for word; the routes must also take the common lines themselves, and
// decode as the scalar path decodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/intel_hex.h"
#include "format/record_routes.h"
#include "format/srecord.h"
#include "format/text_records.h"
#include "support/byte_source.h"

namespace vantrel {
namespace {

enum class Format { IntelHex, SRecord };

std::string hex2(unsigned byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    return digits;
}

// A record's line without its line end: Intel HEX type 00 at `address`, or
// an S-record of `type` (1, 2 or 3).
std::string intel_data(uint16_t address, const std::vector<uint8_t>& bytes) {
    unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
    std::string line = ":" + hex2(static_cast<unsigned>(bytes.size())) + hex2(address >> 8) + hex2(address) + "00";
    for (uint8_t b : bytes) {
        line += hex2(b);
        sum += b;
    }
    return line + hex2(0x100 - (sum & 0xFF));
}

std::string srecord_data(int type, uint32_t address, const std::vector<uint8_t>& bytes) {
    const int address_bytes = type + 1;
    const unsigned count = static_cast<unsigned>(address_bytes + bytes.size() + 1);
    unsigned sum = count;
    std::string line = "S" + std::to_string(type) + hex2(count);
    for (int i = address_bytes - 1; i >= 0; --i) {
        line += hex2(address >> (8 * i));
        sum += (address >> (8 * i)) & 0xFF;
    }
    for (uint8_t b : bytes) {
        line += hex2(b);
        sum += b;
    }
    return line + hex2(~sum & 0xFF);
}

std::vector<uint8_t> pattern(size_t count, unsigned seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 29 + (i >> 3));
    return bytes;
}

LoadedContents read_on(Format format, const std::string& text, RecordRoute route) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    return format == Format::IntelHex ? read_intel_hex(data, text.size(), ContentsShape{}, route)
                                      : read_srecord(data, text.size(), ContentsShape{}, route);
}

// The same text read from a source a window at a time, as an image file is.
LoadedContents read_from_source_on(Format format, const std::string& text, RecordRoute route) {
    MemoryBytes source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    TextLines lines(source);
    const auto reader = format == Format::IntelHex ? intel_hex_reader(lines, route) : srecord_reader(lines, route);
    return read_records(*reader, ContentsShape{});
}

std::vector<RecordRoute> vector_routes() {
    std::vector<RecordRoute> routes = available_record_routes();
    routes.erase(routes.begin());  // the scalar one
    return routes;
}

// Reads `text` on every vector route and on the scalar one: the same
// contents or the same fault, word for word.
void expect_routes_agree(Format format, const std::string& text, const std::string& what) {
    const LoadedContents scalar = read_on(format, text, RecordRoute::Scalar);
    for (RecordRoute route : vector_routes()) {
        const LoadedContents vector = read_on(format, text, route);
        ASSERT_EQ(vector.ok, scalar.ok) << what << " on " << record_route_name(route) << ": "
                                        << describe_fault(scalar.fault) << " / " << describe_fault(vector.fault);
        if (scalar.ok) {
            ASSERT_EQ(vector.load_address, scalar.load_address) << what << " on " << record_route_name(route);
            ASSERT_EQ(vector.bytes, scalar.bytes) << what << " on " << record_route_name(route);
        } else {
            ASSERT_EQ(describe_fault(vector.fault), describe_fault(scalar.fault))
                << what << " on " << record_route_name(route);
        }
    }
}

struct Sample {
    Format format;
    std::string name;
    std::string line;  // without its line end
    std::string before, after;  // the lines around it, without line ends
};

std::vector<Sample> samples() {
    const std::string kIntelEnd = ":00000001FF";
    return {
        {Format::IntelHex, "16 bytes", intel_data(0x3000, pattern(16, 1)), ":020000041100E9", kIntelEnd},
        {Format::IntelHex, "32 bytes", intel_data(0x3010, pattern(32, 2)), ":020000041100E9", kIntelEnd},
        {Format::IntelHex, "1 byte", intel_data(0xFFFF, pattern(1, 3)), ":020000041100E9", kIntelEnd},
        {Format::IntelHex, "27 bytes (64 digits)", intel_data(0x0100, pattern(27, 4)), ":020000040000FA", kIntelEnd},
        {Format::IntelHex, "255 bytes", intel_data(0x0000, pattern(255, 5)), ":020000041100E9", kIntelEnd},
        {Format::IntelHex, "no bytes", intel_data(0x1234, {}), intel_data(0, pattern(4, 6)), kIntelEnd},
        {Format::SRecord, "S1 of 16 bytes", srecord_data(1, 0x1000, pattern(16, 7)), "S00600004844521B", "S9030000FC"},
        {Format::SRecord, "S2 of 16 bytes", srecord_data(2, 0x123456, pattern(16, 8)), "S00600004844521B",
         "S804000000FB"},
        {Format::SRecord, "S3 of 16 bytes", srecord_data(3, 0x11003000, pattern(16, 9)), "S00600004844521B",
         "S70500000000FA"},
        {Format::SRecord, "S3 of 32 bytes", srecord_data(3, 0x11003010, pattern(32, 10)), "S00600004844521B",
         "S70500000000FA"},
        {Format::SRecord, "S1 of 252 bytes", srecord_data(1, 0x0000, pattern(252, 11)), "", "S9030000FC"},
        {Format::SRecord, "S3 of no bytes", srecord_data(3, 0x0, {}), srecord_data(3, 0x20, pattern(4, 12)),
         "S70500000000FA"},
    };
}

std::string around(const Sample& s, const std::string& line, const char* end) {
    std::string text;
    if (!s.before.empty()) text += s.before + end;
    return text + line + end + s.after + end;
}

const char* const kLineEnds[] = {"\n", "\r\n", "\r", ""};

TEST(RecordRoutes, TheScalarRouteIsAlwaysThereAndFirst) {
    const std::vector<RecordRoute> routes = available_record_routes();
    ASSERT_FALSE(routes.empty());
    EXPECT_EQ(routes.front(), RecordRoute::Scalar);
    QuickRecord record;
    const std::string line = intel_data(0, pattern(16, 1)) + "\n" + std::string(600, '\n');
    EXPECT_EQ(quick_intel_hex_data(RecordRoute::Scalar, reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                                   record),
              0u);
}

TEST(RecordRoutes, VectorRoutesTakeTheCommonLinesAsTheScalarPathReadsThem) {
    if (vector_routes().empty()) GTEST_SKIP() << "this CPU has no vector route for the records readers";
    for (const Sample& s : samples()) {
        for (const char* end : {"\n", "\r\n"}) {
            SCOPED_TRACE(s.name + (end[1] ? ", CR LF" : ", LF"));
            // What follows the line in view: the next record, then more text.
            const std::string text = s.line + end + s.after + end + std::string(kQuickRecordView, '\n');
            const auto* data = reinterpret_cast<const uint8_t*>(text.data());
            for (RecordRoute route : vector_routes()) {
                QuickRecord record;
                const size_t taken = s.format == Format::IntelHex
                                         ? quick_intel_hex_data(route, data, text.size(), record)
                                         : quick_srecord_data(route, data, text.size(), record);
                EXPECT_EQ(taken, s.line.size() + std::string(end).size()) << record_route_name(route);
                // The record it took, against the scalar reading of its line.
                const size_t head = s.format == Format::IntelHex ? 9 : 4 + 2 * (s.line[1] - '0' + 1);
                EXPECT_EQ(record.digits, data + head);
                EXPECT_EQ(record.length, (s.line.size() - head - 2) / 2);
            }
        }
    }
}

TEST(RecordRoutes, TheDigitCheckRefusesEveryByteThatIsNoDigitAtEveryPosition) {
    // The check alone, whatever a checksum would then say: every byte value
    // that is not a hex digit, at every position of runs of pairs that end
    // anywhere in a block, is refused on every route; digits sum as the
    // scalar path sums them.
    const char kDigits[] = "0123456789ABCDEFabcdef";
    for (size_t pairs : {1, 2, 7, 8, 15, 16, 17, 21, 31, 32, 33, 255}) {
        std::string digits;
        for (size_t i = 0; i < 2 * pairs; ++i)
            digits += kDigits[(i * 5 + pairs) % 22];
        digits += std::string(64, 'G');  // past the run: what a block may also hold
        auto* text = reinterpret_cast<uint8_t*>(&digits[0]);
        unsigned expected = 0;
        ASSERT_TRUE(sum_hex_pairs(text, pairs, &expected));
        for (RecordRoute route : available_record_routes()) {
            SCOPED_TRACE(std::to_string(pairs) + " pairs on " + record_route_name(route));
            unsigned sum = 0;
            ASSERT_TRUE(sum_hex_pairs_on(route, text, pairs, &sum));
            EXPECT_EQ(sum, expected);
            for (size_t at = 0; at < 2 * pairs; ++at) {
                const uint8_t kept = text[at];
                for (unsigned c = 0; c < 256; ++c) {
                    if (hex_digit(static_cast<uint8_t>(c)) >= 0) continue;
                    text[at] = static_cast<uint8_t>(c);
                    unsigned ignored = 0;
                    ASSERT_FALSE(sum_hex_pairs_on(route, text, pairs, &ignored)) << "byte " << c << " at " << at;
                }
                text[at] = kept;
            }
        }
    }
}

TEST(RecordRoutes, EveryCharacterChangedAtEveryPositionGivesTheScalarAnswer) {
    if (vector_routes().empty()) GTEST_SKIP() << "this CPU has no vector route for the records readers";
    // Bytes that are not hex digits (next to the ranges of those that are),
    // blanks, line ends and marks, and digits that only break the checksum
    // or the count.
    const uint8_t replacements[] = {'/', ':', '@', 'G', '`', 'g', 'F', 'f', 'a', '0', '9', 'S', ' ',  '\t',
                                    '\r', '\n', '\0', 0x1A, 0x7F, 0x80, 0xB0, 0xC6, 0xE6, 0xFF, 0x10, 0x30 | 0x80};
    for (const Sample& s : samples()) {
        for (const char* end : kLineEnds) {
            SCOPED_TRACE(s.name);
            expect_routes_agree(s.format, around(s, s.line, end), "as written");
            for (size_t at = 0; at < s.line.size(); ++at) {
                for (uint8_t c : replacements) {
                    if (static_cast<uint8_t>(s.line[at]) == c) continue;
                    std::string changed = s.line;
                    changed[at] = static_cast<char>(c);
                    expect_routes_agree(s.format, around(s, changed, end),
                                        "byte " + std::to_string(at) + " made " + std::to_string(c));
                }
                // One more byte in the line, and one fewer.
                std::string longer = s.line;
                longer.insert(at, 1, s.line[at]);
                expect_routes_agree(s.format, around(s, longer, end), "byte " + std::to_string(at) + " doubled");
                std::string shorter = s.line;
                shorter.erase(at, 1);
                expect_routes_agree(s.format, around(s, shorter, end), "byte " + std::to_string(at) + " dropped");
            }
            // Cut short at every length, the text's end right after it.
            for (size_t length = 0; length < s.line.size(); ++length) {
                std::string text = s.before.empty() ? "" : s.before + end;
                expect_routes_agree(s.format, text + s.line.substr(0, length), "cut at " + std::to_string(length));
                expect_routes_agree(s.format, text + s.line.substr(0, length) + end + s.after + end,
                                    "cut at " + std::to_string(length) + ", then the end record");
            }
            // A blank before it, blanks after it.
            expect_routes_agree(s.format, around(s, " " + s.line, end), "a blank before");
            expect_routes_agree(s.format, around(s, s.line + " \t", end), "blanks after");
        }
    }
}

TEST(RecordRoutes, LinesOfEveryLengthAndLineEndsAcrossTheSourcesWindows) {
    // Many records read from a source a window at a time: lines straddle the
    // windows, each route gives the scalar reading, and a damaged record deep
    // in the text keeps its line.
    for (Format format : {Format::IntelHex, Format::SRecord}) {
        std::string text = format == Format::IntelHex ? ":020000041100E9\n" : "S00600004844521B\r\n";
        uint32_t address = 0;
        size_t lines = 1;
        for (size_t i = 0; text.size() < 300000; ++i) {
            const size_t length = 1 + (i * 7) % 40;
            const char* end = i % 3 == 0 ? "\r\n" : "\n";
            text += (format == Format::IntelHex ? intel_data(static_cast<uint16_t>(address), pattern(length, i))
                                                : srecord_data(3, 0x11000000 + address, pattern(length, i))) +
                    end;
            address += static_cast<uint32_t>(length);
            ++lines;
            if (format == Format::IntelHex && address > 0xFF00) break;
        }
        text += format == Format::IntelHex ? ":00000001FF\n" : "S70500000000FA\n";
        const LoadedContents scalar = read_from_source_on(format, text, RecordRoute::Scalar);
        ASSERT_TRUE(scalar.ok) << describe_fault(scalar.fault);
        for (RecordRoute route : available_record_routes()) {
            SCOPED_TRACE(record_route_name(route));
            const LoadedContents from_source = read_from_source_on(format, text, route);
            ASSERT_TRUE(from_source.ok) << describe_fault(from_source.fault);
            EXPECT_EQ(from_source.bytes, scalar.bytes);
            EXPECT_EQ(read_on(format, text, route).bytes, scalar.bytes);
            // A digit changed on the line before the last record.
            std::string damaged = text;
            const size_t last_line = damaged.rfind('\n', damaged.size() - 2);
            const size_t line_before = damaged.rfind('\n', last_line - 1) + 1;
            damaged[line_before + 12] = damaged[line_before + 12] == '0' ? '1' : '0';
            const LoadedContents refused = read_from_source_on(format, damaged, route);
            ASSERT_FALSE(refused.ok);
            EXPECT_EQ(refused.fault.position, lines);
            EXPECT_EQ(describe_fault(refused.fault),
                      describe_fault(read_from_source_on(format, damaged, RecordRoute::Scalar).fault));
        }
    }
}

TEST(RecordRoutes, DecodingIsTheScalarDecodingOnEveryRoute) {
    std::string digits;
    const char kDigits[] = "0123456789ABCDEFabcdef";
    for (size_t i = 0; i < 2 * 300; ++i)
        digits += kDigits[(i * 7 + i / 5) % 22];
    const auto* text = reinterpret_cast<const uint8_t*>(digits.data());
    for (size_t count = 0; count <= 300; ++count) {
        std::vector<uint8_t> expected(count);
        decode_hex(text, count, expected.data());
        for (RecordRoute route : available_record_routes()) {
            std::vector<uint8_t> decoded(count + 1, 0x5A);
            decode_hex_on(route, text, count, decoded.data());
            EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + count), expected)
                << count << " bytes on " << record_route_name(route);
            EXPECT_EQ(decoded[count], 0x5A) << "written past " << count << " bytes on " << record_route_name(route);
        }
    }
}

}  // namespace
}  // namespace vantrel

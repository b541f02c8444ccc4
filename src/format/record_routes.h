// The ways the records readers can read a line: the scalar path, which reads
// every line and tells what is wrong with one, and vector routes that read
// the common line at once: a whole data record, right from the line's first
// column to a LF or CR LF, every digit, the count and the checksum checked.
// A vector route takes a line only when the scalar path would take it as the
// same record; on any doubt (another record type, a blank, a bad digit or
// checksum, too few bytes in view) it takes nothing, and the scalar path
// reads the line, so every fault keeps its line and words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

enum class RecordRoute { Scalar, Sse41, Avx2 };

// "scalar", "sse4.1", "avx2".
const char* record_route_name(RecordRoute route);

// The routes this build and this CPU can take, the scalar one first, whatever
// VANTREL_SIMD says (for tests that hold each to the scalar path).
std::vector<RecordRoute> available_record_routes();

// The fastest of them, or the scalar one under VANTREL_SIMD=off; chosen on
// the first call.
RecordRoute chosen_record_route();

// How many bytes from a line's start a vector route wants in view: it takes
// no line unless that many are there or the text ends within them.
constexpr size_t kQuickRecordView = 576;

// A data record a vector route read.
struct QuickRecord {
    uint32_t address = 0;             // Intel HEX: the 16-bit offset; S-records: the address
    size_t length = 0;                // data bytes
    const uint8_t* digits = nullptr;  // their 2 * length hex digits
    unsigned address_bytes = 0;       // S-records: 2, 3 or 4 (S1, S2, S3)
};

// Reads the Intel HEX data record (type 00) that `line` starts with, `size`
// bytes in view from its ':' on: the line's length with its line end (LF or
// CR LF), or 0 when the route leaves the line to the scalar path (always 0
// on the scalar route).
size_t quick_intel_hex_data(RecordRoute route, const uint8_t* line, size_t size, QuickRecord& record);

// The same for an S1, S2 or S3 record.
size_t quick_srecord_data(RecordRoute route, const uint8_t* line, size_t size, QuickRecord& record);

// Checks `pairs` pairs of hex digits and adds their bytes to `sum` on
// `route`, as sum_hex_pairs does (the routes' own check of a line's digits);
// a vector route reads the 32-byte blocks that hold them, which must be
// readable.
bool sum_hex_pairs_on(RecordRoute route, const uint8_t* digits, size_t pairs, unsigned* sum);

// Decodes `count` bytes from their hex digits, already checked, on `route`.
void decode_hex_on(RecordRoute route, const uint8_t* digits, size_t count, uint8_t* out);

}  // namespace vantrel

// The vector routes of the records readers, chosen at run time by what the
// CPU has; the scalar path is the readers' own (text_records.cpp,
// intel_hex.cpp, srecord.cpp).
#include "format/record_routes.h"

#include "format/text_records.h"
#include "support/vector_routes.h"

// x86-64 with GCC or clang, outside Windows: the routes are compiled for
// their instruction sets function by function and chosen by cpuid. Other
// builds (MinGW, WebAssembly, other CPUs) keep the scalar path alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define VANTREL_RECORD_VECTORS 1
#include <immintrin.h>
#endif

namespace vantrel {

namespace {

constexpr size_t kIntelFixedBytes = 5;  // length, offset (2), type, checksum

// The two hex digits at `digits` as a byte, -1 when one is not a digit.
inline int pair_value(const uint8_t* digits) {
    // "3F" gives 3 << 4 | 15 = 63. A valid pair lies in 0 to 255, so the negative result cannot be
    // taken for a byte, and the quick readers' lower bounds on length and count reject it too.
    const int high = hex_digit(digits[0]), low = hex_digit(digits[1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// The length of a line end of LF or CR LF at `at` (of `size` bytes in
// view), 0 for anything else: a CR alone, which might yet be followed by an
// LF out of view, goes the scalar way.
inline size_t line_end_length(const uint8_t* text, size_t at, size_t size) {
    // The bound is tested before the byte is read, since `at` may be equal to `size` when the text
    // in view stops right after the checksum.
    if (at < size && text[at] == '\n') return 1;
    if (at + 1 < size && text[at] == '\r' && text[at + 1] == '\n') return 2;
    // A last line with no line end lands here as well, so it too is left to the scalar path.
    return 0;
}

#ifdef VANTREL_RECORD_VECTORS

// Enabling sse4.1 also enables the older sets it builds on, among them SSSE3, which
// _mm_maddubs_epi16 below needs.
#define VANTREL_SSE41_TARGET __attribute__((target("sse4.1")))
#define VANTREL_AVX2_TARGET __attribute__((target("avx2")))

// ---- 16 bytes at a time -------------------------------------------------------

// The value of each hex digit of `v`, and in `valid` 0xFF where a byte is one.
VANTREL_SSE41_TARGET inline __m128i nibbles_sse(__m128i v, __m128i& valid) {
    // The subtraction wraps, so a byte below '0' becomes a large unsigned value: '/' gives 0xFF
    // and fails the range test just as ':' (10) does.
    const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    // SSE has no unsigned "less or equal" for bytes; min(x, 9) == x is that test.
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    // Setting bit 0x20 folds upper case onto lower case: 'B' (0x42) becomes 'b' (0x62), which
    // gives 1 here and 11 once the 10 is added.
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    valid = _mm_or_si128(is_digit, is_letter);
    // Bytes that are not hex digits come out as meaningless values, so a caller must either test
    // `valid` or know that the digits were checked before.
    return _mm_blendv_epi8(_mm_add_epi8(letter, _mm_set1_epi8(10)), digit, is_digit);
}

// Checks `count` hex digits (even) and adds their pairs' bytes to `sum`;
// reads the 16-byte blocks that hold them.
VANTREL_SSE41_TARGET inline __attribute__((always_inline)) bool sum_pairs_sse(const uint8_t* digits, size_t count, unsigned& sum) {
    const __m128i weights = _mm_set1_epi16(0x0110);  // the first digit of a pair times 16, the second times 1
    // Compared with the number of digits left, these lane numbers give the mask for a last,
    // partial block: with 10 left, lanes 0 to 9 are kept.
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i total = _mm_setzero_si128();
    // A whole block is loaded even when fewer digits are left, so the text must be readable up to
    // `count` rounded up to 16. Both `count` and the block size are even, so no pair is split
    // between two blocks.
    for (size_t at = 0; at < count; at += 16) {
        const size_t left = count - at;
        const __m128i keep = left >= 16 ? _mm_set1_epi8(-1)
                                        : _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left)), index);
        __m128i valid;
        const __m128i values = nibbles_sse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + at)), valid);
        // Lanes past the last digit are forced to all ones, so the line end or the next line's
        // text behind the digits cannot fail the check. Returning here leaves `sum` untouched.
        if (!_mm_test_all_ones(_mm_or_si128(valid, _mm_andnot_si128(keep, _mm_set1_epi8(-1))))) return false;
        // Each 16-bit lane becomes one decoded byte: "A5" gives 10 * 16 + 5 = 165. Masking with
        // `keep` makes the lanes past the end add 0.
        const __m128i bytes = _mm_maddubs_epi16(_mm_and_si128(values, keep), weights);
        // The lanes hold at most 255, so their high bytes are 0 and summing the absolute
        // differences from zero adds up the decoded bytes, one subtotal in each 64-bit half.
        total = _mm_add_epi64(total, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    sum += static_cast<unsigned>(_mm_cvtsi128_si64(total) + _mm_extract_epi64(total, 1));
    return true;
}

// Does not check the digits: they must have passed a reader's check already. Neither pointer needs
// any alignment.
VANTREL_SSE41_TARGET void decode_sse(const uint8_t* digits, size_t count, uint8_t* out) {
    const __m128i weights = _mm_set1_epi16(0x0110);
    size_t i = 0;
    // A block is taken only when all 16 of its digits belong to the input, so nothing is read past
    // 2 * count digits or written past `count` bytes; the scalar loop finishes the rest.
    for (; i + 8 <= count; i += 8) {
        __m128i valid;
        const __m128i values = nibbles_sse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 2 * i)), valid);
        const __m128i words = _mm_maddubs_epi16(values, weights);
        // Packing saturates at 255, which no lane exceeds, so the values are kept. Only the low 8
        // bytes are stored, as the high half repeats them.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    for (; i < count; ++i)
        out[i] = hex_byte(digits + 2 * i);
}

// ---- 32 bytes at a time -------------------------------------------------------

VANTREL_AVX2_TARGET inline __m256i nibbles_avx2(__m256i v, __m256i& valid) {
    // The same range tests as nibbles_sse, on 32 bytes.
    const __m256i digit = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
    const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
    valid = _mm256_or_si256(is_digit, is_letter);
    return _mm256_blendv_epi8(_mm256_add_epi8(letter, _mm256_set1_epi8(10)), digit, is_digit);
}

// Works as sum_pairs_sse does, but loads blocks of 32, so the text must be readable up to `count`
// rounded up to 32. On false, `sum` may already hold the blocks before the bad one and must not be
// used.
VANTREL_AVX2_TARGET inline __attribute__((always_inline)) bool sum_pairs_avx2(const uint8_t* digits, size_t count, unsigned& sum) {
    const __m256i weights = _mm256_set1_epi16(0x0110);
    const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    __m256i total = _mm256_setzero_si256();
    bool ok = true;
    for (size_t at = 0; at < count; at += 32) {
        const size_t left = count - at;
        const __m256i keep = left >= 32 ? _mm256_set1_epi8(-1)
                                        : _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(left)), index);
        __m256i valid;
        const __m256i values =
            nibbles_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + at)), valid);
        // The mask has one bit for each of the 32 lanes; its complement is 0 only when every lane
        // is either a digit or past the end.
        if (~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(valid, _mm256_xor_si256(keep, _mm256_set1_epi8(-1))))) != 0) {
            ok = false;
            break;
        }
        const __m256i bytes = _mm256_maddubs_epi16(_mm256_and_si256(values, keep), weights);
        total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    // Folds the four 64-bit subtotals into two, which the next line adds together.
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    sum += static_cast<unsigned>(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1));
    return ok;
}

// As decode_sse, with 16 bytes from 32 digits in each step: 20 bytes take one step and four turns
// of the scalar loop.
VANTREL_AVX2_TARGET void decode_avx2(const uint8_t* digits, size_t count, uint8_t* out) {
    const __m256i weights = _mm256_set1_epi16(0x0110);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i valid;
        const __m256i values =
            nibbles_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 2 * i)), valid);
        const __m256i words = _mm256_maddubs_epi16(values, weights);
        // The pack works within each 128-bit half, leaving bytes 0 to 7 in quarter 0 and bytes 8
        // to 15 in quarter 2. Selector 0x08 brings those two quarters together in the low half;
        // without it the store would write bytes 0 to 7 twice.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    for (; i < count; ++i)
        out[i] = hex_byte(digits + 2 * i);
}

// A route's whole reading of a line, for each instruction set: the same
// steps, with the digits checked and summed `Width` bytes at a time.
// ':' LL AAAA 00 <2 * LL digits> CC, then LF or CR LF.
#define VANTREL_QUICK_INTEL_HEX(name, target, width, sum_pairs)                                             \
    target size_t name(const uint8_t* line, size_t size, QuickRecord& record) {                             \
        if (size < 11 || line[0] != ':' || line[7] != '0' || line[8] != '0') return 0;                      \
        const int length = pair_value(line + 1);                                                            \
        if (length < 0) return 0;                                                                           \
        const size_t digits = 2 * (static_cast<size_t>(length) + kIntelFixedBytes);                         \
        if (1 + ((digits + (width - 1)) & ~size_t{width - 1}) > size) return 0;                             \
        const size_t end = line_end_length(line, 1 + digits, size);                                         \
        unsigned sum = 0;                                                                                   \
        if (end == 0 || !sum_pairs(line + 1, digits, sum) || (sum & 0xFF) != 0) return 0;                   \
        record.address = static_cast<uint32_t>(hex_byte(line + 3) << 8 | hex_byte(line + 5));               \
        record.length = static_cast<size_t>(length);                                                        \
        record.digits = line + 9;                                                                           \
        record.address_bytes = 0;                                                                           \
        return 1 + digits + end;                                                                            \
    }

// 'S' T CC <address> <data> KK, then LF or CR LF; T is 1, 2 or 3.
#define VANTREL_QUICK_SRECORD(name, target, width, sum_pairs)                                               \
    target size_t name(const uint8_t* line, size_t size, QuickRecord& record) {                             \
        if (size < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '3') return 0;                         \
        const unsigned address_bytes = static_cast<unsigned>(line[1] - '0') + 1;                            \
        const int count = pair_value(line + 2);                                                             \
        if (count < static_cast<int>(address_bytes) + 1) return 0;                                          \
        const size_t digits = 2 * (static_cast<size_t>(count) + 1);                                         \
        if (2 + ((digits + (width - 1)) & ~size_t{width - 1}) > size) return 0;                             \
        const size_t end = line_end_length(line, 2 + digits, size);                                         \
        unsigned sum = 0;                                                                                   \
        if (end == 0 || !sum_pairs(line + 2, digits, sum) || (sum & 0xFF) != 0xFF) return 0;                \
        uint32_t address = 0;                                                                               \
        for (unsigned i = 0; i < address_bytes; ++i)                                                        \
            address = address << 8 | hex_byte(line + 4 + 2 * i);                                            \
        record.address = address;                                                                           \
        record.length = static_cast<size_t>(count) - address_bytes - 1;                                     \
        record.digits = line + 4 + 2 * address_bytes;                                                       \
        record.address_bytes = address_bytes;                                                               \
        return 2 + digits + end;                                                                            \
    }

// For ":0100000041BE" and LF, length 1 gives 2 * (1 + 5) = 12 digits, and 01 + 41 + BE = 0x100 has
// the low byte 0 that the checksum demands. The result is 1 + 12 + 1 = 14, the distance to the
// next line. The digits are rounded up to whole blocks before the size test, so this line needs 17
// bytes in view on the SSE route and 33 on the AVX2 one; near the end of the view a good line can
// therefore give 0.
VANTREL_QUICK_INTEL_HEX(quick_intel_hex_sse, VANTREL_SSE41_TARGET, 16, sum_pairs_sse)
VANTREL_QUICK_INTEL_HEX(quick_intel_hex_avx2, VANTREL_AVX2_TARGET, 32, sum_pairs_avx2)
VANTREL_QUICK_SRECORD(quick_srecord_sse, VANTREL_SSE41_TARGET, 16, sum_pairs_sse)
VANTREL_QUICK_SRECORD(quick_srecord_avx2, VANTREL_AVX2_TARGET, 32, sum_pairs_avx2)

VANTREL_SSE41_TARGET bool sum_pairs_sse_call(const uint8_t* digits, size_t count, unsigned& sum) {
    // sum_pairs_sse is always_inline and cannot be inlined into a function built without its
    // target, such as sum_hex_pairs_on; this ordinary function can be called from there.
    return sum_pairs_sse(digits, count, sum);
}
VANTREL_AVX2_TARGET bool sum_pairs_avx2_call(const uint8_t* digits, size_t count, unsigned& sum) {
    return sum_pairs_avx2(digits, count, sum);
}

#endif  // VANTREL_RECORD_VECTORS

}  // namespace

const char* record_route_name(RecordRoute route) {
    switch (route) {
    case RecordRoute::Sse41: return "sse4.1";
    case RecordRoute::Avx2: return "avx2";
    // Leaves the switch for the return below it, so that every path yields a string literal.
    case RecordRoute::Scalar: break;
    }
    return "scalar";
}

// The order matters: chosen_record_route takes the last entry, so wider routes must be added
// later. Scalar is in the list on every build, which keeps back() valid.
std::vector<RecordRoute> available_record_routes() {
    std::vector<RecordRoute> routes = {RecordRoute::Scalar};
#ifdef VANTREL_RECORD_VECTORS
    if (__builtin_cpu_supports("sse4.1")) routes.push_back(RecordRoute::Sse41);
    if (__builtin_cpu_supports("avx2")) routes.push_back(RecordRoute::Avx2);
#endif
    return routes;
}

RecordRoute chosen_record_route() {
    // Settled on the first call and kept for the rest of the run; a later change in what
    // vector_routes_allowed() answers has no effect.
    static const RecordRoute chosen = vector_routes_allowed() ? available_record_routes().back() : RecordRoute::Scalar;
    return chosen;
}

// Takes data records (type 00) only. The address is the 16-bit offset written in the line, so a
// base set by an earlier record is for the caller to add.
size_t quick_intel_hex_data(RecordRoute route, const uint8_t* line, size_t size, QuickRecord& record) {
#ifdef VANTREL_RECORD_VECTORS
    if (route == RecordRoute::Avx2) return quick_intel_hex_avx2(line, size, record);
    if (route == RecordRoute::Sse41) return quick_intel_hex_sse(line, size, record);
#endif
    (void)route, (void)line, (void)size, (void)record;
    return 0;
}

// The count byte covers address, data and checksum. In "S104000041BA" it is 4, less 2 address
// bytes and the checksum, which leaves 1 data byte; 04 + 41 + BA = 0xFF is the sum a good line
// must have.
size_t quick_srecord_data(RecordRoute route, const uint8_t* line, size_t size, QuickRecord& record) {
#ifdef VANTREL_RECORD_VECTORS
    if (route == RecordRoute::Avx2) return quick_srecord_avx2(line, size, record);
    if (route == RecordRoute::Sse41) return quick_srecord_sse(line, size, record);
#endif
    (void)route, (void)line, (void)size, (void)record;
    return 0;
}

// `pairs` counts bytes, not digits. The vector routes add to *sum rather than set it, and they
// load whole blocks: 5 pairs are 10 digits, yet 16 or 32 bytes are read.
bool sum_hex_pairs_on(RecordRoute route, const uint8_t* digits, size_t pairs, unsigned* sum) {
#ifdef VANTREL_RECORD_VECTORS
    if (route == RecordRoute::Avx2) return sum_pairs_avx2_call(digits, 2 * pairs, *sum);
    if (route == RecordRoute::Sse41) return sum_pairs_sse_call(digits, 2 * pairs, *sum);
#endif
    return sum_hex_pairs(digits, pairs, sum);
}

// `count` is the number of bytes written to `out`. Unlike the summing routes, the vector decoders
// read exactly 2 * count digits, so a caller may start at any pair within a record, as
// RecordImage::fill does.
void decode_hex_on(RecordRoute route, const uint8_t* digits, size_t count, uint8_t* out) {
#ifdef VANTREL_RECORD_VECTORS
    if (route == RecordRoute::Avx2) return decode_avx2(digits, count, out);
    if (route == RecordRoute::Sse41) return decode_sse(digits, count, out);
#endif
    decode_hex(digits, count, out);
}

}  // namespace vantrel

// The fast routes to the checksum defined in crc32_table.h: slicing by sixteen
// bytes on every platform, carry-less multiplication folding on x86-64 CPUs
// that have it.
#include "support/crc32_fast.h"

#include "support/crc32_table.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define VANTREL_CRC32_CLMUL 1
#include <immintrin.h>
#else
#define VANTREL_CRC32_CLMUL 0
#endif

namespace vantrel {

namespace {

// ---- Slicing by sixteen ----------------------------------------------------
//
// Row 0 is crc32table: the remainder of one byte. Row k is the remainder of a
// byte followed by k zero bytes, so sixteen bytes folded into the running
// value are sixteen independent look-ups, one per row, XORed together (eight
// rows measured 1.9 GB/s here, sixteen about half as much again). Built at
// compile time by crc32table's own generator, crc32_byte_remainder; the tests
// hold every result to the byte loop.

constexpr int kSlices = 16;

struct SlicingTables {
    uint32_t row[kSlices][256];
};

constexpr SlicingTables make_slicing_tables() {
    SlicingTables t{};
    for (uint32_t n = 0; n < 256; ++n) t.row[0][n] = crc32_byte_remainder(n);
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            t.row[k][n] = (t.row[k - 1][n] >> 8) ^ t.row[0][t.row[k - 1][n] & 0xFF];
    return t;
}

constexpr SlicingTables kSlicing = make_slicing_tables();
static_assert(kSlicing.row[0][1] == 0x77073096 && kSlicing.row[0][255] == 0x2D02EF8D,
              "row 0 must be crc32table");

// The first byte of the data is the least significant byte of the word: the
// order in which the byte loop meets them, whatever the host's byte order.
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t crc32_slicing(uint32_t hash, const uint8_t* data, uint32_t length) {
    const auto& t = kSlicing.row;
    while (length >= kSlices) {
        const uint32_t a = load_le32(data) ^ hash;
        const uint32_t b = load_le32(data + 4);
        const uint32_t c = load_le32(data + 8);
        const uint32_t d = load_le32(data + 12);
        hash = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
               t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
               t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
               t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        data += kSlices;
        length -= kSlices;
    }
    return crc32_bytewise(hash, data, length);  // the last 0 to 15 bytes
}

#if VANTREL_CRC32_CLMUL

namespace {

// ---- Folding constants -----------------------------------------------------
//
// Bit order. A reflected 32-bit value r stands for the polynomial whose
// x^(31-i) coefficient is bit i of r (so multiplying by x is a shift right,
// as in crc32_table.cpp). The same holds one size up: bit i of a 64-bit lane is the
// coefficient of x^(63-i), bit i of a 128-bit register that of x^(127-i). Data
// loaded little-endian into a register lines up with this: its first bit is
// bit 0, the highest power, as the byte loop takes it. A 16-byte block thus
// stands for L(x)·x^64 + H(x), L its first 8 bytes (low lane), H the next 8.
//
// Carry-less products. PCLMULQDQ of two lanes a and b gives a 127-bit result
// whose bit k is the XOR of a_i·b_j over i + j = k. Read as a 128-bit register
// that is x·a(x)·b(x): the product's top term x^126 lands on bit 0, x^127.
//
// Folding. The checksum of a message M is M(x)·x^32 mod p(x), and any part of
// M may be replaced by its remainder mod p without changing that. A lane that
// lies d bits before the block it is folded into is multiplied by x^d mod p.
// For that the constant must stand for x^(d-1) in its lane (the product adds
// one x): lane_multiplier(d) = (x^(d-32) mod p, reflected) << 1, which puts
// x^(31-i)·x^(d-32) on lane bit i+1, that is x^31·x^(d-32) = x^(d-1). It has
// 33 significant bits, so every product fits a register.
//
//   fold by 64 bytes:  the low lane moves 512 + 64 bits, the high lane 512
//   fold by 16 bytes:  the low lane moves 128 + 64 bits, the high lane 128
//   128 to 64 bits:    the low lane moves 128 bits onto the high lane, which
//                      is shifted down one lane (64 bits) for free: the whole
//                      register moves 64 bits, X·x^64 in at most 96 bits
//   64 to 32 bits:     its first 32 bits A stand for A·x^96; multiplied by
//                      x^96 they join the rest shifted down 32 bits (x^32
//                      for free): the register moves 32 bits again and now
//                      holds V = X·x^32 in its low 64 bits
//
// Barrett reduction then gives V mod p, the checksum: with V = Vh·x^32 + Vl,
// T = floor(Vh·mu / x^32) where mu = floor(x^64 / p) is floor(V / p), and
// V xor T·p is the remainder. p and mu have 33 bits and are written as 33-bit
// reflected values (bit i is x^(32-i)), which in a lane stands for x^31·q; the
// two extra factors x^31 and the product's x make up the x^32 and x^64 of
// the formula, and the result lands in bits 32..63.

constexpr uint32_t x_pow_mod(unsigned n) {  // x^n mod p, reflected 32-bit
    uint32_t r = 0x80000000u;               // x^0
    for (unsigned i = 0; i < n; ++i) r = crc32_times_x(r);
    return r;
}

constexpr uint64_t lane_multiplier(unsigned bits_moved) {
    return uint64_t{x_pow_mod(bits_moved - 32)} << 1;
}

constexpr uint64_t reflect33(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i <= 32; ++i)
        if (v >> i & 1) r |= uint64_t{1} << (32 - i);
    return r;
}

constexpr uint64_t normal_polynomial() {  // p(x) with x^i at bit i, x^32 included
    uint64_t p = uint64_t{1} << 32;
    for (int i = 0; i < 32; ++i)
        if (kCrc32Polynomial >> i & 1) p |= uint64_t{1} << (31 - i);
    return p;
}

constexpr uint64_t barrett_mu() {  // floor(x^64 / p), then reflected
    const uint64_t p = normal_polynomial();
    // x^64 - x^32·p leaves x^32·(p - x^32): the quotient's x^32 term is set.
    uint64_t quotient = uint64_t{1} << 32;
    uint64_t rest = (p ^ (uint64_t{1} << 32)) << 32;
    for (int degree = 63; degree >= 32; --degree) {
        if (rest >> degree & 1) {
            quotient |= uint64_t{1} << (degree - 32);
            rest ^= p << (degree - 32);
        }
    }
    return reflect33(quotient);
}

// Written out so that a reader can compare them; the generator above must
// agree, or the build stops.
constexpr uint64_t kFold64Low = 0x154442BD4;    // lane_multiplier(576): x^544 mod p, << 1
constexpr uint64_t kFold64High = 0x1C6E41596;   // lane_multiplier(512): x^480 mod p, << 1
constexpr uint64_t kFold16Low = 0x1751997D0;    // lane_multiplier(192): x^160 mod p, << 1
constexpr uint64_t kFold16High = 0x0CCAA009E;   // lane_multiplier(128): x^96 mod p, << 1
constexpr uint64_t kFold32Bits = 0x163CD6124;   // lane_multiplier(96): x^64 mod p, << 1
constexpr uint64_t kPolynomial33 = 0x1DB710641; // p, 33-bit reflected
constexpr uint64_t kBarrettMu = 0x1F7011641;    // floor(x^64 / p), 33-bit reflected

static_assert(kFold64Low == lane_multiplier(576), "fold constant");
static_assert(kFold64High == lane_multiplier(512), "fold constant");
static_assert(kFold16Low == lane_multiplier(192), "fold constant");
static_assert(kFold16High == lane_multiplier(128), "fold constant");
static_assert(kFold32Bits == lane_multiplier(96), "fold constant");
static_assert(kPolynomial33 == reflect33(normal_polynomial()), "polynomial");
static_assert(kPolynomial33 == ((uint64_t{kCrc32Polynomial} << 1) | 1), "polynomial");
static_assert(kBarrettMu == barrett_mu(), "Barrett constant");

constexpr uint32_t kFoldBlock = 64;  // bytes folded per step: four registers

#define VANTREL_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VANTREL_CLMUL_TARGET inline __m128i load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// a·(low lane constant) xor b·(high lane constant) folded onto `onto`.
VANTREL_CLMUL_TARGET inline __m128i fold(__m128i a, __m128i k, __m128i onto) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)),
                         onto);
}

// The checksum of `length` bytes, a multiple of 16 and at least kFoldBlock.
VANTREL_CLMUL_TARGET uint32_t fold_blocks(uint32_t hash, const uint8_t* data, uint32_t length) {
    __m128i x0 = load128(data);
    __m128i x1 = load128(data + 16);
    __m128i x2 = load128(data + 32);
    __m128i x3 = load128(data + 48);
    // The running value stands in front of the message: XORed into its
    // first 32 bits it is carried along like data.
    x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128(static_cast<int>(hash)));
    data += kFoldBlock;
    length -= kFoldBlock;

    const __m128i k64 = _mm_set_epi64x(static_cast<long long>(kFold64High), static_cast<long long>(kFold64Low));
    while (length >= kFoldBlock) {
        x0 = fold(x0, k64, load128(data));
        x1 = fold(x1, k64, load128(data + 16));
        x2 = fold(x2, k64, load128(data + 32));
        x3 = fold(x3, k64, load128(data + 48));
        data += kFoldBlock;
        length -= kFoldBlock;
    }

    const __m128i k16 = _mm_set_epi64x(static_cast<long long>(kFold16High), static_cast<long long>(kFold16Low));
    x0 = fold(x0, k16, x1);
    x0 = fold(x0, k16, x2);
    x0 = fold(x0, k16, x3);
    while (length >= 16) {
        x0 = fold(x0, k16, load128(data));
        data += 16;
        length -= 16;
    }

    // 128 to 64 bits: the low lane times x^128 onto the high lane moved down.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k16, 0x10), _mm_srli_si128(x0, 8));
    // 64 to 32 bits: the first 32 bits times x^96 onto the rest moved down.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    const __m128i k32 = _mm_set_epi64x(0, static_cast<long long>(kFold32Bits));
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), k32, 0x00), _mm_srli_si128(x0, 4));

    // Barrett reduction of the 64 bits left.
    const __m128i pmu = _mm_set_epi64x(static_cast<long long>(kBarrettMu), static_cast<long long>(kPolynomial33));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), pmu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), pmu, 0x00);
    x0 = _mm_xor_si128(x0, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x0, 1));
}

}  // namespace

bool crc32_clmul_available(void) {
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}

uint32_t crc32_clmul(uint32_t hash, const uint8_t* data, uint32_t length) {
    if (length < kFoldBlock) return crc32_slicing(hash, data, length);
    const uint32_t folded = length & ~uint32_t{15};
    hash = fold_blocks(hash, data, folded);
    return crc32_slicing(hash, data + folded, length - folded);
}

#else

bool crc32_clmul_available(void) { return false; }

uint32_t crc32_clmul(uint32_t hash, const uint8_t* data, uint32_t length) {
    return crc32_slicing(hash, data, length);
}

#endif

}  // namespace vantrel

// The fast routes to the checksum defined in crc32_table.h: slicing by sixteen
// bytes on every platform, carry-less multiplication folding on x86-64 CPUs
// that have it, in 128-, 256- or 512-bit registers.
#include "support/crc32_fast.h"

#include "support/crc32_table.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define VANTREL_CRC32_CLMUL 1
#include <cpuid.h>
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
//   fold by N bytes:   the low lane moves 8N + 64 bits, the high lane 8N
//                      (fold_pair(8N); N = 64 for four 128-bit registers,
//                      128 and 256 for four 256- or 512-bit ones, and 16,
//                      32 for one register onto the next or a lane onto
//                      the next)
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

// ---- The routes, one per register width and encoding ---------------------
//
// Each route is compiled for its own instructions: the functions of a region
// between VANTREL_BEGIN_TARGET and VANTREL_END_TARGET are built as for a CPU
// with them (GCC's target pragma, clang's attribute pragma), the rest of the
// program as for any x86-64. crc32_fold.inc, included in every region, is the
// one folding sequence; each region supplies its registers (`Lanes128`, and
// `Wide` for 256 and 512 bits). Every AVX region encodes its 128-bit work with
// VEX too, so a caller's dirty upper register halves cost it nothing, and the
// 256- and 512-bit routes end with vzeroupper, so they leave none behind.

#define VANTREL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VANTREL_BEGIN_TARGET(features) \
    VANTREL_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define VANTREL_END_TARGET VANTREL_PRAGMA(clang attribute pop)
#else
#define VANTREL_BEGIN_TARGET(features) VANTREL_PRAGMA(GCC push_options) VANTREL_PRAGMA(GCC target(features))
#define VANTREL_END_TARGET VANTREL_PRAGMA(GCC pop_options)
#endif

// lane_multiplier(bits) in the low lane and lane_multiplier(bits - 64) in the
// high: folds a 16-byte block onto the one `bits` - 64 bits later.
struct FoldPair {
    long long low;
    long long high;
};
constexpr FoldPair fold_pair(unsigned bits_moved) {
    return {static_cast<long long>(lane_multiplier(bits_moved + 64)), static_cast<long long>(lane_multiplier(bits_moved))};
}
static_assert(fold_pair(512).low == static_cast<long long>(kFold64Low) &&
                  fold_pair(512).high == static_cast<long long>(kFold64High),
              "fold constants");
static_assert(fold_pair(128).low == static_cast<long long>(kFold16Low) &&
                  fold_pair(128).high == static_cast<long long>(kFold16High),
              "fold constants");

VANTREL_BEGIN_TARGET("pclmul,sse4.1")
namespace sse {
#include "support/crc32_fold.inc"
uint32_t checksum(uint32_t hash, const uint8_t* data, uint32_t length) {
    return fold_checksum<Lanes128>(hash, data, length);
}
}  // namespace sse
VANTREL_END_TARGET

VANTREL_BEGIN_TARGET("avx,pclmul")
namespace vex128 {
#include "support/crc32_fold.inc"
uint32_t checksum(uint32_t hash, const uint8_t* data, uint32_t length) {
    return fold_checksum<Lanes128>(hash, data, length);
}
}  // namespace vex128
VANTREL_END_TARGET

VANTREL_BEGIN_TARGET("avx2,avx,pclmul,vpclmulqdq")
namespace vex256 {
#include "support/crc32_fold.inc"

struct Wide {
    using Reg = __m256i;
    static constexpr uint32_t kBytes = 32;
    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Reg pair(FoldPair k) { return _mm256_broadcastsi128_si256(_mm_set_epi64x(k.high, k.low)); }
    static Reg fold(Reg a, Reg k, Reg onto) {
        return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(a, k, 0x00), _mm256_clmulepi64_epi128(a, k, 0x11)),
                                onto);
    }
    static Reg with_hash(Reg x, uint32_t hash) {
        return _mm256_xor_si256(x, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(hash))));
    }
    // The first lane folded onto the second.
    static __m128i narrow(Reg x) {
        return Lanes128::fold(_mm256_castsi256_si128(x), Lanes128::pair(fold_pair(128)), _mm256_extracti128_si256(x, 1));
    }
};

uint32_t checksum(uint32_t hash, const uint8_t* data, uint32_t length) {
    hash = fold_checksum<Wide>(hash, data, length);
    _mm256_zeroupper();
    return hash;
}
}  // namespace vex256
VANTREL_END_TARGET

// GCC 12 takes the deliberately undefined upper lanes inside its own AVX-512
// intrinsics (_mm512_undefined_*) for uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
VANTREL_BEGIN_TARGET("avx512f,avx512bw,avx512vl,avx2,avx,pclmul,vpclmulqdq")
namespace evex512 {
#include "support/crc32_fold.inc"

struct Wide {
    using Reg = __m512i;
    static constexpr uint32_t kBytes = 64;
    static Reg load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static Reg pair(FoldPair k) { return _mm512_broadcast_i32x4(_mm_set_epi64x(k.high, k.low)); }
    static Reg fold(Reg a, Reg k, Reg onto) {  // 0x96: the XOR of all three
        return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00), _mm512_clmulepi64_epi128(a, k, 0x11), onto,
                                         0x96);
    }
    static Reg with_hash(Reg x, uint32_t hash) {
        return _mm512_xor_si512(x, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(hash))));
    }
    // The first half folded onto the second, then its first lane onto its second.
    static __m128i narrow(Reg x) {
        const __m256i k = _mm256_broadcastsi128_si256(Lanes128::pair(fold_pair(256)));
        const __m256i first = _mm512_castsi512_si256(x);
        const __m256i half = _mm256_ternarylogic_epi64(_mm256_clmulepi64_epi128(first, k, 0x00),
                                                       _mm256_clmulepi64_epi128(first, k, 0x11),
                                                       _mm512_extracti64x4_epi64(x, 1), 0x96);
        return Lanes128::fold(_mm256_castsi256_si128(half), Lanes128::pair(fold_pair(128)), _mm256_extracti128_si256(half, 1));
    }
};

uint32_t checksum(uint32_t hash, const uint8_t* data, uint32_t length) {
    hash = fold_checksum<Wide>(hash, data, length);
    _mm256_zeroupper();
    return hash;
}
}  // namespace evex512
VANTREL_END_TARGET
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---- What this CPU and operating system run ---------------------------------

struct CpuFeatures {
    bool sse41 = false, pclmul = false, avx = false, avx2 = false, vpclmulqdq = false, avx512 = false;
};

uint64_t saved_register_state() {  // XCR0, read by XGETBV
    uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t{high} << 32 | low;
}

CpuFeatures read_cpu_features() {
    CpuFeatures f;
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.sse41 = c >> 19 & 1;
    f.pclmul = c >> 1 & 1;
    const bool osxsave = c >> 27 & 1;
    // The operating system saves the xmm and ymm registers (XCR0 bits 1, 2),
    // and the opmask and zmm ones (bits 5, 6, 7).
    const uint64_t state = osxsave ? saved_register_state() : 0;
    const bool ymm_saved = (state & 0x6) == 0x6;
    const bool zmm_saved = (state & 0xE6) == 0xE6;
    f.avx = ymm_saved && (c >> 28 & 1);
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = f.avx && (b >> 5 & 1);
    f.vpclmulqdq = f.avx && (c >> 10 & 1);
    // AVX-512 F (EBX 16), BW (30) and VL (31).
    f.avx512 = f.avx2 && zmm_saved && (b >> 16 & 1) && (b >> 30 & 1) && (b >> 31 & 1);
    return f;
}

const CpuFeatures& cpu() {
    static const CpuFeatures features = read_cpu_features();
    return features;
}

}  // namespace

bool crc32_clmul_sse_available() { return cpu().pclmul && cpu().sse41; }
bool crc32_clmul128_available() { return cpu().pclmul && cpu().avx; }
bool crc32_clmul256_available() { return crc32_clmul128_available() && cpu().avx2 && cpu().vpclmulqdq; }
bool crc32_clmul512_available() { return crc32_clmul256_available() && cpu().avx512; }

uint32_t crc32_clmul_sse(uint32_t hash, const uint8_t* data, uint32_t length) { return sse::checksum(hash, data, length); }
uint32_t crc32_clmul128(uint32_t hash, const uint8_t* data, uint32_t length) { return vex128::checksum(hash, data, length); }
uint32_t crc32_clmul256(uint32_t hash, const uint8_t* data, uint32_t length) { return vex256::checksum(hash, data, length); }
uint32_t crc32_clmul512(uint32_t hash, const uint8_t* data, uint32_t length) { return evex512::checksum(hash, data, length); }

#else

bool crc32_clmul_sse_available() { return false; }
bool crc32_clmul128_available() { return false; }
bool crc32_clmul256_available() { return false; }
bool crc32_clmul512_available() { return false; }

uint32_t crc32_clmul_sse(uint32_t hash, const uint8_t* data, uint32_t length) { return crc32_slicing(hash, data, length); }
uint32_t crc32_clmul128(uint32_t hash, const uint8_t* data, uint32_t length) { return crc32_slicing(hash, data, length); }
uint32_t crc32_clmul256(uint32_t hash, const uint8_t* data, uint32_t length) { return crc32_slicing(hash, data, length); }
uint32_t crc32_clmul512(uint32_t hash, const uint8_t* data, uint32_t length) { return crc32_slicing(hash, data, length); }

#endif

namespace {
bool always() { return true; }
}  // namespace

const Crc32Route kCrc32Routes[kCrc32RouteCount] = {
    {"slicing", crc32_slicing, always, "nothing"},
    {"clmul_sse", crc32_clmul_sse, crc32_clmul_sse_available, "x86-64 with PCLMULQDQ and SSE4.1"},
    {"clmul128", crc32_clmul128, crc32_clmul128_available, "x86-64 with PCLMULQDQ and AVX"},
    {"clmul256", crc32_clmul256, crc32_clmul256_available, "x86-64 with VPCLMULQDQ and AVX2"},
    {"clmul512", crc32_clmul512, crc32_clmul512_available, "x86-64 with VPCLMULQDQ and AVX-512 F, BW and VL"},
};

}  // namespace vantrel

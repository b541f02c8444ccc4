// SHA-256 of a stream of bytes, for telling whether two images hold the same
// bytes: a portable route and, on x86-64 CPUs that have them, the SHA instructions.
#include "support/sha256.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
// Being on x86-64 is not enough: `<cpuid.h>` and the `target` attribute used below belong to GCC
// and Clang, so any other compiler takes the 0 branch and the plain fallbacks.
#define VANTREL_SHA256_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define VANTREL_SHA256_INSTRUCTIONS 0
#endif

namespace vantrel {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes: one constant per round.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first
// eight primes.
constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// `n` must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Reading byte by byte works at any alignment and on either byte order: 61 62 63 80 gives
// 0x61626380. Each byte is widened to unsigned first, so the shift by 24 never reaches the sign
// bit of an int.
inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

using BlockRoute = void (*)(uint32_t*, const uint8_t*, size_t);

// The choice is made on the first call and kept in a function-local static, whose initialisation
// is thread-safe. Both routes take and leave `state` in the same form, so callers need not know
// which one ran.
BlockRoute block_route() {
    static const BlockRoute route =
        sha256_instructions_available() ? sha256_blocks_instructions : sha256_blocks_portable;
    return route;
}

}  // namespace

void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = load_be32(data + 4 * i);
        // Each later word mixes four earlier ones, modulo 2^32: w[16] comes from w[0], w[1], w[9]
        // and w[14]. The loop must run upwards, since from w[18] on it reads words it has just
        // made.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the block's result to the state it started from chains the blocks, so they must
        // be processed in message order.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if VANTREL_SHA256_INSTRUCTIONS

// Lets one function use these instructions without building the whole file for them; the rest
// still runs on CPUs that lack them. Such a function may be called only after
// sha256_instructions_available() has returned true.
#define VANTREL_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

bool sha256_instructions_available() {
    static const bool available = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        // Leaf 1 reports these two in ECX. They are read out before the next query, which
        // overwrites the same variables.
        const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        const bool sha = (b >> 29) & 1;
        return ssse3 && sse41 && sha;
    }();
    return available;
}

// The eight state words live in two registers as the instructions want them:
// A, B, E, F and C, D, G, H. Each step of four rounds takes four message
// words (loaded big-endian, then extended by the message instructions).
VANTREL_SHA_TARGET void sha256_blocks_instructions(uint32_t state[8], const uint8_t* data, size_t blocks) {
    // Reverses the bytes within each 32-bit lane but keeps the lanes in order, doing for four
    // words what load_be32 does for one.
    const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Register names here list lanes from highest to lowest, so state[0..3] loads as `dcba`.
    // Swapping neighbours gives `cdab`, reversing the other half gives `efgh`, and the two are
    // then joined into `abef` and `cdgh`.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i w[4];  // the message words of the last four steps, w[step % 4]
        for (int step = 0; step < 16; ++step) {
            __m128i words;
            if (step < 4) {
                words =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * step)), big_endian);
            } else {
                // These references look into the ring before its oldest entry is replaced: at step
                // 4, `w16` is w[0] and `w4` is w[3]. `words` must therefore be complete before it
                // is stored in w[step % 4].
                const __m128i& w16 = w[step % 4];  // words 16 to 13 back
                const __m128i& w12 = w[(step + 1) % 4];
                const __m128i& w8 = w[(step + 2) % 4];
                const __m128i& w4 = w[(step + 3) % 4];
                // The alignr picks the words 7 to 4 back, which straddle `w8` and `w4`. msg1 adds
                // the s0 terms of the portable schedule and msg2 the s1 terms, including those
                // that depend on the first two words being made.
                words =
                    _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4)), w4);
            }
            w[step % 4] = words;
            __m128i sum = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * step])));
            // Two rounds turn the old A, B, E, F into the new C, D, G, H, so only one register is
            // computed and the two swap roles. The second call swaps them back, and after four
            // rounds each name is right again without a move.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            // The round instruction reads only the low two lanes, so the upper two sums are moved
            // down for rounds three and four.
            sum = _mm_shuffle_epi32(sum, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Undoes the packing done before the loop, so that `state` is again in plain a to h order for
    // either route.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#else

bool sha256_instructions_available() {
    return false;
}

// Keeps the function callable with the same result on builds without the instructions, though
// block_route() never picks it there.
void sha256_blocks_instructions(uint32_t state[8], const uint8_t* data, size_t blocks) {
    sha256_blocks_portable(state, data, blocks);
}

#endif

Sha256::Sha256() {
    restart();
}

// `block_` keeps its old bytes; with `buffered_` at 0 they are never read before being
// overwritten.
void Sha256::restart() {
    std::memcpy(state_, kInitialState, sizeof state_);
    buffered_ = 0;
    length_ = 0;
}

// Between calls `buffered_` stays below kBlockSize, which finish() relies on. With 60 bytes held,
// 100 new ones first give 4 to complete the block; of the remaining 96, 64 are hashed straight
// from `data` and 32 are kept.
void Sha256::update(const uint8_t* data, size_t length) {
    if (length == 0) return;  // nothing to add, and `data` may be no buffer at all
    length_ += length;
    if (buffered_ > 0) {
        const size_t taken = std::min(length, kBlockSize - buffered_);
        std::memcpy(block_ + buffered_, data, taken);
        buffered_ += taken;
        data += taken;
        length -= taken;
        // Still short of a block, so all the input has been taken; going on would overwrite the
        // held bytes from the start of `block_`.
        if (buffered_ < kBlockSize) return;
        block_route()(state_, block_, 1);
        buffered_ = 0;
    }
    const size_t blocks = length / kBlockSize;
    if (blocks > 0) block_route()(state_, data, blocks);
    data += blocks * kBlockSize;
    length -= blocks * kBlockSize;
    std::memcpy(block_, data, length);
    buffered_ = length;
}

Sha256::Digest Sha256::finish() {
    // The message, a 1 bit, 0 bits up to 8 bytes short of a whole block, then
    // its length in bits as a big-endian 64-bit number.
    const uint64_t bits = length_ * 8;
    uint8_t tail[2 * kBlockSize] = {0x80};
    // The marker byte and the length need 9 bytes: with 55 held, 9 bytes of padding just fit,
    // while 56 held need 72 and spill into a second block.
    const size_t padding = (buffered_ < kBlockSize - 8 ? kBlockSize : 2 * kBlockSize) - buffered_;
    for (int i = 0; i < 8; ++i)
        tail[padding - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    // The padding ends exactly on a block boundary, so this hashes everything and leaves nothing
    // held. It also raises `length_`, which is why `bits` is worked out beforehand.
    update(tail, padding);

    Digest digest;
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    // Comes after the digest is copied out of `state_`, and leaves the object ready for a new
    // message.
    restart();
    return digest;
}

// Gives two lowercase digits per byte, high half first, so 0x0a becomes "0a" with its leading zero
// kept.
std::string sha256_hex(const Sha256::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace vantrel

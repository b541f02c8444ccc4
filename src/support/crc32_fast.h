// The fast routes to the checksum defined in crc32_table.h: slicing by sixteen
// bytes on every platform, carry-less multiplication folding on x86-64 CPUs
// that have it, 128, 256 or 512 bits at a time. get_crc32 (crc32.h) chooses
// among them.
#pragma once

#include <cstdint>

namespace vantrel {

// Sixteen table look-ups per sixteen bytes. Returns exactly what crc32_bytewise
// returns for the same running value and bytes; any alignment, any length.
uint32_t crc32_slicing(uint32_t hash, const uint8_t* data, uint32_t length);

// Carry-less multiplication folding; each returns exactly what crc32_bytewise
// returns, any alignment, any length. Each may only be called when its
// *_available() is true; where a route is not compiled in (another CPU
// family, another compiler) it is crc32_slicing and its *_available() false.
//   clmul_sse: 128-bit registers, legacy SSE encoding (PCLMULQDQ, SSE4.1):
//              for CPUs without AVX, where no caller can leave the upper
//              halves of the vector registers dirty.
//   clmul128:  128-bit registers, VEX-encoded (PCLMULQDQ, AVX).
//   clmul256:  256-bit registers (VPCLMULQDQ, AVX2), ends with vzeroupper.
//   clmul512:  512-bit registers (VPCLMULQDQ, AVX-512F/BW/VL), ends with
//              vzeroupper.
// Availability is the CPU's (CPUID) and the operating system's (XGETBV: the
// register state it saves), read once.
uint32_t crc32_clmul_sse(uint32_t hash, const uint8_t* data, uint32_t length);
uint32_t crc32_clmul128(uint32_t hash, const uint8_t* data, uint32_t length);
uint32_t crc32_clmul256(uint32_t hash, const uint8_t* data, uint32_t length);
uint32_t crc32_clmul512(uint32_t hash, const uint8_t* data, uint32_t length);
bool crc32_clmul_sse_available();
bool crc32_clmul128_available();
bool crc32_clmul256_available();
bool crc32_clmul512_available();

// One route by name, for get_crc32's choice, the tests and the benchmarks.
struct Crc32Route {
    const char* name;
    uint32_t (*checksum)(uint32_t hash, const uint8_t* data, uint32_t length);
    bool (*runs_here)();
    const char* needs;  // what the CPU must have, in words
};

// Every route, slicing first, then the folding routes from narrowest to
// widest: on a CPU that runs several, the later one is the faster.
constexpr int kCrc32RouteCount = 5;
extern const Crc32Route kCrc32Routes[kCrc32RouteCount];

}  // namespace vantrel

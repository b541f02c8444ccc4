// get_crc32, the entry every caller uses: the fastest route this machine runs.
#include "support/crc32.h"

#include "support/crc32_fast.h"
#include "support/vector_routes.h"

namespace vantrel {

// The fastest route this machine can run, chosen on the first call: folding
// by carry-less multiplication where the CPU has it, slicing elsewhere. Both
// are held to the byte loop by the tests. VANTREL_SIMD=off keeps slicing.
uint32_t get_crc32(uint32_t hash, const uint8_t* data, uint32_t length) {
    static const auto route = vector_routes_allowed() && crc32_clmul_available() ? crc32_clmul : crc32_slicing;
    return route(hash, data, length);
}

}  // namespace vantrel

// get_crc32, the entry every caller uses: the fastest route this machine runs.
#include "support/crc32.h"

#include "support/crc32_fast.h"
#include "support/vector_routes.h"

namespace vantrel {

namespace {

// The widest folding route this CPU runs, chosen once; slicing where it runs
// none or VANTREL_SIMD=off. Every route is held to the byte loop by the tests.
Crc32Route chosen_route() {
    if (!vector_routes_allowed()) return kCrc32Routes[0];
    for (int n = kCrc32RouteCount - 1; n > 0; --n)
        if (kCrc32Routes[n].runs_here()) return kCrc32Routes[n];
    return kCrc32Routes[0];
}

}  // namespace

const char* crc32_route_name() {
    static const Crc32Route route = chosen_route();
    return route.name;
}

uint32_t get_crc32(uint32_t hash, const uint8_t* data, uint32_t length) {
    static const auto checksum = chosen_route().checksum;
    return checksum(hash, data, length);
}

}  // namespace vantrel

// Reads VANTREL_SIMD once for every routine that chooses a route.
#include "support/vector_routes.h"

#include <cstdlib>
#include <cstring>

namespace vantrel {

bool vector_routes_allowed() {
    static const bool allowed = [] {
        const char* value = std::getenv("VANTREL_SIMD");
        return value == nullptr || std::strcmp(value, "off") != 0;
    }();
    return allowed;
}

}  // namespace vantrel

// Whether the routines that have several ways to run (the checksum, the
// records readers) may take their vector ones. VANTREL_SIMD=off in the
// environment keeps every one of them on its scalar path, for tests, bug
// reports and comparison.
#pragma once

namespace vantrel {

// False when the environment's VANTREL_SIMD is "off" (as read on the first
// call; the answer then holds for the life of the process), true otherwise.
// Says nothing of what the CPU has: each routine still asks for that itself.
bool vector_routes_allowed();

}  // namespace vantrel

// The byte order of XIP program images: the device fetches them as 32-bit
// words, so every whole word is stored with its four bytes reversed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Reverses the four bytes of every whole 32-bit word of `data`, in place
// (b0 b1 b2 b3 become b3 b2 b1 b0); the last 1 to 3 bytes stay as they are.
// Its own inverse: the inspector undoes a stored image with the same call.
void reverse_words(uint8_t* data, size_t length);

}  // namespace vantrel

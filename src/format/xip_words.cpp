// The byte order of XIP program images: the device fetches them as 32-bit
// words, so every whole word is stored with its four bytes reversed.
#include "format/xip_words.h"

void reverse_words(uint8_t* data, size_t length) {
    const size_t whole = length - length % 4;
    for (size_t i = 0; i < whole; i += 4) {
        const uint8_t b0 = data[i], b1 = data[i + 1];
        data[i] = data[i + 3];
        data[i + 1] = data[i + 2];
        data[i + 2] = b1;
        data[i + 3] = b0;
    }
}

// Counts in messages and reports: the number and its noun.
#include "support/count_text.h"

namespace vantrel {

std::string count_of(uint64_t count, const char* noun) {
    std::string words = std::to_string(count) + " " + noun;
    if (count != 1) words += "s";
    return words;
}

std::string count_of(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace vantrel

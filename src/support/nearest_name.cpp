// What a mistyped word was probably meant to be: the one known name within a
// small edit distance of it, for the "did you mean ...?" of a usage error.
#include "support/nearest_name.h"

#include <algorithm>

namespace vantrel {

size_t edit_distance(const std::string& a, const std::string& b) {
    // Three rows of the table: the row before the previous one is what a
    // swap of two neighbours reaches back to.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string nearest_name(const std::string& word, const std::vector<std::string>& names) {
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    const size_t near_enough = letters <= 4 ? 1 : 2;
    std::string nearest;
    size_t best = near_enough + 1;
    bool tied = false;
    for (const std::string& name : names) {
        const size_t distance = edit_distance(word, name);
        if (distance == 0) return "";
        if (distance < best) {
            best = distance;
            nearest = name;
            tied = false;
        } else if (distance == best && name != nearest) {
            tied = true;
        }
    }
    return tied ? "" : nearest;
}

}  // namespace vantrel

// What a mistyped word was probably meant to be: the one known name within a
// small edit distance of it, for the "did you mean ...?" of a usage error.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The edits that turn `a` into `b`: inserting, removing or changing a
// character, or swapping two neighbours ("pakc" is one edit from "pack").
size_t edit_distance(const std::string& a, const std::string& b);

// The name in `names` nearest to `word`, when it is near enough to be a typo
// of it (one edit for a word of up to four letters, not counting leading
// dashes; two for a longer one) and no other name is as near. "" otherwise,
// and for a word that is one of the names.
std::string nearest_name(const std::string& word, const std::vector<std::string>& names);

}  // namespace vantrel

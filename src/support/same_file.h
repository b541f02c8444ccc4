// Whether two paths name one file: pack refuses an output path that is one of
// its inputs, however the two are spelt (links, "./", case on Windows).
#pragma once

#include <string>

namespace vantrel {

// True when `a` and `b` are the same file: the same device and file number
// when both exist, or the same full path once resolved (symbolic links, "."
// and ".." followed; on Windows without regard to case).
bool names_same_file(const std::string& a, const std::string& b);

}  // namespace vantrel

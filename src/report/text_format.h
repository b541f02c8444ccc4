// Text the reports build line by line: printf-style formatting appended to a
// string, for columns of fixed-width hex.
#pragma once

#include <string>

namespace vantrel {

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void appendf(std::string& out, const char* format, ...);

}  // namespace vantrel

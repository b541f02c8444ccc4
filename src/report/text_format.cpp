// Text the reports build line by line: printf-style formatting appended to a
// string, for columns of fixed-width hex.
#include "report/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace vantrel {

void appendf(std::string& out, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

}  // namespace vantrel

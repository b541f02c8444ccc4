// Test helper: the GBK bytes of a UTF-8 text, converted by the C library's
// iconv, so that expected console texts are written readably in the tests.
#include "gbk.h"

#include <iconv.h>

#include <stdexcept>

namespace vantrel {

std::string gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 to GBK conversion");
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    const size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) throw std::runtime_error("text not representable in GBK: " + utf8);
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace vantrel

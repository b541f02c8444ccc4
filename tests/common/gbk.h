// Test helper: the GBK bytes of a UTF-8 text, converted by the C library's
// iconv, so that expected console texts are written readably in the tests.
#pragma once

#include <string>

namespace vantrel {

std::string gbk(const std::string& utf8);

}  // namespace vantrel

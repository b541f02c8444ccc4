// The flash's layout as the files a firmware build reads: a linker-script
// include (a bounded memory region for each part and symbols of its numbers,
// for GNU ld and ld.lld), a C header of the same numbers as defines, CMake
// variables, and the table that `vantrel_image layout` prints.
#pragma once

#include <string>

#include "format/flash_layout.h"

namespace vantrel {

// `file_name` is how the include's own comment names it ("vantrel_layout.ld",
// "flash.ld"): what a program's script writes after INCLUDE.
std::string render_linker_script(const FlashLayout& layout, const std::string& file_name);
std::string render_c_header(const FlashLayout& layout);
std::string render_cmake_variables(const FlashLayout& layout);
// One line a region: its name, first and last address, length.
std::string render_layout_table(const FlashLayout& layout);

}  // namespace vantrel

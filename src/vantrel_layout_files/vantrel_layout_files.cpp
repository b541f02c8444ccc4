// Writes the download image's layout for firmware builds, from the packer's
// own constants (the renderings `vantrel_image layout` writes, for the layout
// with no APP2): the linker-script include vantrel_layout.ld (memory regions
// and symbols, for GNU ld and ld.lld) and vantrelLayout.cmake (the same
// numbers as CMake variables, which the CMake package includes). Run by the
// build; not installed.
//
//   vantrel_layout_files LINKER_SCRIPT CMAKE_FILE
#include <cstdio>
#include <string>

#include "format/flash_layout.h"
#include "report/layout_files.h"

namespace vantrel {

namespace {

constexpr char kProgram[] = "vantrel_layout_files";

bool write_file(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LINKER_SCRIPT CMAKE_FILE\n", kProgram);
        return 2;
    }
    // The layout before a project chooses APP2's place: APP1 has the whole
    // XIP window after boot2 and the boot message.
    const FlashLayout layout = plan_flash_layout(FlashLayoutInput());
    if (!write_file(argv[1], render_linker_script(layout, "vantrel_layout.ld")) ||
        !write_file(argv[2], render_cmake_variables(layout))) {
        std::fprintf(stderr, "%s: error: cannot write %s or %s\n", kProgram, argv[1], argv[2]);
        return 1;
    }
    return 0;
}

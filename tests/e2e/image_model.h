// An independent model of the packer for the end-to-end tests: from the
// command line and the input files it derives the console bytes, the exit
// status and the image, written plainly from the rules rather than the code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

using Files = std::map<std::string, std::string>;  // name -> contents; absent = missing

struct ModelResult {
    int status = 0;          // as a shell sees it: 0, 255 or 253
    std::string console;     // every byte, the tool's name shown as "<tool>"
    bool usage = false;      // the console ends with the usage message (not modelled)
    bool writes_image = false;
    std::string image;
};

// `args` are the twelve (or more, or fewer) arguments after the program name.
ModelResult model_pack(const std::vector<std::string>& args, const Files& files);

// The model's pieces, for tests that state an expectation directly.
uint32_t model_atoi(const std::string& text);
uint32_t model_crc(const std::string& bytes, size_t offset, size_t length);
uint32_t le32_at(const std::string& bytes, size_t offset);

}  // namespace vantrel

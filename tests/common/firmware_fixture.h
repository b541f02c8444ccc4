// Where the tests find the firmware built by the real toolchain at build
// time, and how a test skips itself when the toolchain was not there.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#ifdef VANTREL_FIRMWARE_DIR
inline const char* const kMissingTools = nullptr;
inline const std::string kFirmwareDir = VANTREL_FIRMWARE_DIR;
#else
inline const char* const kMissingTools = VANTREL_FIRMWARE_MISSING;
inline const std::string kFirmwareDir;
#endif

namespace vantrel {

#define SKIP_WITHOUT_TOOLCHAIN()                                            \
    if (kMissingTools != nullptr)                                           \
    GTEST_SKIP() << "the firmware fixture was not built: " << kMissingTools \
                 << " not found when the build was configured"

// The bytes of one of the fixture's files ("xip_app1.elf"); a test that uses
// it fails when the file cannot be read.
inline std::string firmware_file(const std::string& name) {
    std::ifstream file(kFirmwareDir + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << kFirmwareDir << "/" << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace vantrel

// A fixture for the tests of the file units: a fresh directory under /tmp for
// each test, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace vantrel {

class ScratchDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantrel-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::string dir_;
};

}  // namespace vantrel

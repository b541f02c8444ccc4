// Writing an image whose memory is released as it goes: the file still gets
// every byte, in order, across the pieces the write is split into.
#include "support/replace_file.h"

#include "scratch_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/image_buffer.h"

namespace vantrel {

namespace {

class ReplaceFileReleasing : public ScratchDirectoryTest {
protected:
    static std::vector<uint8_t> read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Puts `expected` into an image buffer and writes it out, releasing the
    // buffer's memory as it goes, as the packers do.
    static ReplaceResult write_released(const std::string& out, const std::vector<uint8_t>& expected) {
        ImageBuffer image(expected.size());
        if (!image) return {ReplaceOutcome::WriteFailed, "no image buffer"};
        std::copy(expected.begin(), expected.end(), image.data());
        return replace_file_contents(out.c_str(), image.data(), image.size(), WrittenBytes::Released);
    }
};

TEST_F(ReplaceFileReleasing, WritesEveryByteOfTheImage) {
    // Several pieces and a short last one; a new file and a replaced one.
    for (const size_t size : {size_t{0}, size_t{4097}, (size_t{19} << 20) + 5}) {
        std::vector<uint8_t> expected(size);
        for (size_t i = 0; i < size; ++i) expected[i] = static_cast<uint8_t>((i >> 12) ^ (i * 7));
        for (const bool existing : {false, true}) {
            const std::string out = path(existing ? "old.bin" : "new.bin");
            if (existing) std::ofstream(out, std::ios::binary) << "an older image";
            else std::remove(out.c_str());
            const ReplaceResult result = write_released(out, expected);
            ASSERT_EQ(result.outcome, ReplaceOutcome::Written) << result.reason;
            EXPECT_TRUE(read_file(out) == expected) << size << " bytes, existing " << existing;
        }
    }
}

TEST_F(ReplaceFileReleasing, WritesEveryByteInPlaceToo) {
    // A second link keeps the write in place: the released memory goes
    // straight into the old file, which ends at the image's length.
    const size_t size = (size_t{19} << 20) + 5;
    std::vector<uint8_t> expected(size);
    for (size_t i = 0; i < size; ++i) expected[i] = static_cast<uint8_t>((i >> 12) ^ (i * 7));
    const std::string out = path("linked.bin");
    std::ofstream(out, std::ios::binary) << std::string(size + 4096, 'o');
    ASSERT_EQ(link(out.c_str(), path("other.bin").c_str()), 0);
    const ReplaceResult result = write_released(out, expected);
    ASSERT_EQ(result.outcome, ReplaceOutcome::Written) << result.reason;
    EXPECT_TRUE(read_file(out) == expected);
    EXPECT_TRUE(read_file(path("other.bin")) == expected);
}

TEST_F(ReplaceFileReleasing, ReportsAFailureLikeAKeepingWrite) {
    std::vector<uint8_t> image(100, 0xAB);
    const ReplaceResult result =
        replace_file_contents(path("no-such-dir/out.bin").c_str(), image.data(), image.size(), WrittenBytes::Released);
    EXPECT_EQ(result.outcome, ReplaceOutcome::CannotOpen);
}

}  // namespace

}  // namespace vantrel

// Reading an image file in windows: what it refuses to open, the bytes of each
// window, and a file that changes under the reader.
#include "support/read_only_file.h"

#include "scratch_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// The tests write files into a scratch directory, open them with a size limit and a phrase that
// goes into the error text, then read views or compare sizes. A view is only a pointer and cannot
// report an error, so a short read shows in failed() and failure(). same_size_as_opened() is a
// separate check that also notices a change no view ran into. The tests of changing files alter
// them by path after open(), while the reader still holds the old size.
class ReadOnlyFileTest : public ScratchDirectoryTest {
protected:
    // Truncating rewrites an existing file in place instead of making a new one, so a reader that
    // already has it open sees the change. The stream closes on return, so the bytes are in the
    // file before the caller goes on.
    void write(const char* name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // i * 7 alone repeats every 256 bytes, so a window read from the wrong page would look right.
    // The i / 251 term shifts the values: bytes 4096 apart differ by 16 or 17.
    static std::vector<uint8_t> counting(size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        return bytes;
    }
};

TEST_F(ReadOnlyFileTest, GivesEveryWindowOfTheFile) {
    const std::vector<uint8_t> bytes = counting(3 * ByteSource::kLargestView + 5);
    write("image.bin", bytes);
    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(path("image.bin").c_str(), INT32_MAX, "a download image", &error)) << error;
    EXPECT_EQ(file.size(), bytes.size());
    // Stepping by three less than a view makes neighbouring windows overlap and moves their starts
    // off any alignment. With L as the largest view, the starts are 0, L-3, 2L-6 and 3L-9, and the
    // last window has only 14 bytes left, which is why the count is capped.
    for (uint64_t at = 0; at < bytes.size(); at += ByteSource::kLargestView - 3) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(ByteSource::kLargestView, bytes.size() - at));
        const uint8_t* view = file.view(at, count);
        ASSERT_TRUE(std::equal(view, view + count, bytes.begin() + static_cast<std::ptrdiff_t>(at))) << at;
    }
    EXPECT_FALSE(file.failed());
    EXPECT_TRUE(file.same_size_as_opened(&error));
}

TEST_F(ReadOnlyFileTest, OpensOnlyARegularFileThatIsNotTooLarge) {
    write("image.bin", counting(101));
    // Nothing ever opens this fifo for writing, so an ordinary blocking open for reading would
    // hang the test instead of failing it.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    // The link leads to a device that gives bytes without end, so it has to be refused by its
    // type; its size would not tell.
    ASSERT_EQ(symlink("/dev/zero", path("zeros").c_str()), 0);
    const struct {
        std::string path;
        int64_t largest;
        std::string error;
    } cases[] = {
        {path("fifo"), 1000, "it is not a regular file"},  // and never waited on
        {path("folder"), 1000, "it is not a regular file"},
        {path("zeros"), 1000, "it is not a regular file"},
        {path("missing"), 1000, "cannot open it: No such file or directory"},
        {path("image.bin"), 100, "it has 101 bytes; a download image has at most 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ReadOnlyFile file;
        std::string error;
        EXPECT_FALSE(file.open(c.path.c_str(), c.largest, "a download image", &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ReadOnlyFileTest, TellsTheFileApartFromOthersByIdentity) {
    write("image.bin", counting(10));
    write("other.bin", counting(10));
    // A hard link gives one file two names, while other.bin has the same bytes and size under its
    // own inode. Neither path nor content can therefore give the expected answers.
    ASSERT_EQ(link(path("image.bin").c_str(), path("again.bin").c_str()), 0);
    ReadOnlyFile image, again, other;
    std::string error;
    ASSERT_TRUE(image.open(path("image.bin").c_str(), 100, "an image", &error));
    ASSERT_TRUE(again.open(path("again.bin").c_str(), 100, "an image", &error));
    ASSERT_TRUE(other.open(path("other.bin").c_str(), 100, "an image", &error));
    EXPECT_TRUE(same_file(image.identity(), again.identity()));
    EXPECT_FALSE(same_file(image.identity(), other.identity()));
    // A default identity stands for no file and must not match an open one.
    EXPECT_FALSE(same_file(image.identity(), FileIdentity()));
}

// A file cut short while it is read: the missing bytes come as 0xFF, and the
// failure says where the file now ends; nothing crashes.
TEST_F(ReadOnlyFileTest, NoticesAFileThatShrinksOrGrowsWhileItIsRead) {
    write("image.bin", counting(8192));
    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(path("image.bin").c_str(), INT32_MAX, "a download image", &error));
    ASSERT_EQ(truncate(path("image.bin").c_str(), 5000), 0);
    const uint8_t* view = file.view(4096, 4096);
    // The window starts at 4096 and the file now ends at 5000, so 904 bytes are real: index 903 is
    // the file's byte 4999, and the fill starts at 904.
    EXPECT_EQ(view[903], counting(8192)[4999]);
    EXPECT_EQ(view[904], 0xFF);
    EXPECT_EQ(view[4095], 0xFF);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.failure(),
              "it became shorter while it was read: it had 8192 bytes when it was opened and has 5000 now");
    EXPECT_FALSE(file.same_size_as_opened(&error));
    EXPECT_EQ(error, "its size changed while it was read: it had 8192 bytes and now has 5000");

    // Cut well before the window read: the size it has, not where the read stopped.
    ReadOnlyFile cut;
    write("cut.bin", counting(8192));
    ASSERT_TRUE(cut.open(path("cut.bin").c_str(), INT32_MAX, "a download image", &error));
    ASSERT_EQ(truncate(path("cut.bin").c_str(), 1000), 0);
    EXPECT_EQ(cut.view(4096, 4096)[0], 0xFF);
    EXPECT_EQ(cut.failure(),
              "it became shorter while it was read: it had 8192 bytes when it was opened and has 1000 now");

    ReadOnlyFile grown;
    write("grown.bin", counting(100));
    ASSERT_TRUE(grown.open(path("grown.bin").c_str(), INT32_MAX, "a download image", &error));
    // No view is taken here, so only the size comparison can notice the growth.
    write("grown.bin", counting(200));
    EXPECT_FALSE(grown.same_size_as_opened(&error));
    EXPECT_EQ(error, "its size changed while it was read: it had 100 bytes and now has 200");
}

}  // namespace

}  // namespace vantrel

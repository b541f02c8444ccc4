// Inputs looked at and read: what tells two looks at a path apart, and a read
// that refuses a file that is not the one sized, without waiting on a FIFO.
#include "support/file_access.h"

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

// The device and default inode are fixed, so two calls with the same size describe the same
// unchanged file, and passing another inode makes it a different one.
InputFile regular(int64_t size, uint64_t inode = 7) {
    InputFile file;
    file.kind = InputKind::Readable;
    file.size = size;
    file.device = 3;
    file.inode = inode;
    return file;
}

// Tells a path with no file from one whose file exists but cannot be opened; compare_inputs gives
// the two different answers when a file can be read later.
InputFile unopenable(bool missing) {
    InputFile file;
    file.kind = InputKind::Unopenable;
    file.missing = missing;
    return file;
}

InputFile not_regular() {
    InputFile file;
    file.kind = InputKind::NotRegular;
    return file;
}

// The cases also fix which answer wins when several apply. Another file of another size is
// OtherFile, not SizeChanged, and whatever turns up where nothing was counts as Appeared, even a
// FIFO.
TEST(CompareInputs, NamesTheFirstDifference) {
    struct Case {
        const char* what;
        InputFile before;
        InputFile now;
        InputChange expected;
    };
    // regular takes no device, so it is changed by hand while size and inode stay equal.
    InputFile other_device = regular(100);
    other_device.device = 4;
    const Case cases[] = {
        {"the same file", regular(100), regular(100), InputChange::None},
        {"missing at both looks", unopenable(true), unopenable(true), InputChange::None},
        {"unopenable at both looks", unopenable(false), unopenable(false), InputChange::None},
        {"grown", regular(100), regular(101), InputChange::SizeChanged},
        {"shrunk to nothing", regular(100), regular(0), InputChange::SizeChanged},
        {"another inode", regular(100), regular(100, 8), InputChange::OtherFile},
        {"another device", regular(100), other_device, InputChange::OtherFile},
        {"another file and size: the file is named", regular(100), regular(5, 8), InputChange::OtherFile},
        {"now a device or FIFO", regular(100), not_regular(), InputChange::NotRegular},
        {"missing, then there", unopenable(true), regular(100), InputChange::Appeared},
        {"missing, then empty", unopenable(true), regular(0), InputChange::Appeared},
        {"missing, then a FIFO", unopenable(true), not_regular(), InputChange::Appeared},
        {"unreadable, then readable", unopenable(false), regular(0), InputChange::BecameOpenable},
        {"there, then gone", regular(100), unopenable(true), InputChange::Vanished},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_inputs(c.before, c.now), c.expected) << c.what;
}

class ReadInput : public ScratchDirectoryTest {
protected:
    // Truncating an existing file keeps its inode, so a second write changes the contents and size
    // but not the file's identity. The temporary stream closes at the end of the statement, which
    // puts the bytes in the file before the next look.
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(ReadInput, ReadsTheFileThatWasSized) {
    write("in.bin", "0123456789");
    const InputFile sized = examine_input(path("in.bin").c_str());
    ASSERT_EQ(sized.kind, InputKind::Readable);
    EXPECT_EQ(sized.size, 10);
    std::vector<uint8_t> buf(10);
    // The earlier look goes along with the path, so that the read can compare what it opens with
    // what was sized.
    const ReadResult result = read_input(path("in.bin").c_str(), sized, buf.data(), buf.size());
    EXPECT_EQ(result.outcome, ReadOutcome::Read);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "0123456789");
}

// One look is held against three later states of the same path: a longer file, a FIFO and a new
// file. The look is never refreshed, so each answer is relative to the first ten bytes.
TEST_F(ReadInput, RefusesWhatChangedSinceItWasSized) {
    write("in.bin", "0123456789");
    const InputFile sized = examine_input(path("in.bin").c_str());
    // A second name keeps the sized file's inode in use: once freed, the file
    // system may give it to the new file below.
    ASSERT_EQ(link(path("in.bin").c_str(), path("kept.bin").c_str()), 0);
    std::vector<uint8_t> buf(10, 0xFF);

    // One byte more in the same inode, so the answer is SizeChanged with 11 as the present size,
    // not OtherFile.
    write("in.bin", "0123456789A");
    ReadResult result = read_input(path("in.bin").c_str(), sized, buf.data(), buf.size());
    EXPECT_EQ(result.outcome, ReadOutcome::Changed);
    EXPECT_EQ(result.change, InputChange::SizeChanged);
    EXPECT_EQ(result.size_now, 11);

    // mkfifo fails on a name that exists, so the old name has to go first.
    ASSERT_EQ(unlink(path("in.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(path("in.bin").c_str(), 0644), 0);
    result = read_input(path("in.bin").c_str(), sized, buf.data(), buf.size());  // never waits for a writer
    EXPECT_EQ(result.outcome, ReadOutcome::Changed);
    EXPECT_EQ(result.change, InputChange::NotRegular);

    // The new file has the same ten-byte size, which leaves only its inode to give it away. The
    // rename puts it over the FIFO in one step.
    write("newer.bin", "9876543210");
    ASSERT_EQ(rename(path("newer.bin").c_str(), path("in.bin").c_str()), 0);
    result = read_input(path("in.bin").c_str(), sized, buf.data(), buf.size());
    EXPECT_EQ(result.change, InputChange::OtherFile) << "a new file of the same size";
}

TEST_F(ReadInput, AMissingInputIsReportedAtItsRead) {
    const InputFile sized = examine_input(path("none.bin").c_str());
    EXPECT_EQ(sized.kind, InputKind::Unopenable);
    EXPECT_TRUE(sized.missing);
    // Gives the reads a valid address although they ask for no bytes.
    uint8_t byte = 0;
    // Missing at both looks is no change, so this read reports that the file cannot be opened
    // instead of Changed.
    EXPECT_EQ(read_input(path("none.bin").c_str(), sized, &byte, 0).outcome, ReadOutcome::CannotOpen);
    write("none.bin", "");
    const ReadResult result = read_input(path("none.bin").c_str(), sized, &byte, 0);
    EXPECT_EQ(result.outcome, ReadOutcome::Changed);
    EXPECT_EQ(result.change, InputChange::Appeared) << "even an empty file that appears is a change";
}

// The result is put together by hand, so each wording can be checked without bringing the change
// about on disk.
TEST_F(ReadInput, AChangeIsDescribedInWords) {
    InputFile sized;
    sized.kind = InputKind::Readable;
    sized.size = 10;
    ReadResult result;
    result.outcome = ReadOutcome::Changed;
    const struct {
        InputChange change;
        const char* words;
    } cases[] = {
        {InputChange::Appeared, "it did not exist then"},
        {InputChange::BecameOpenable, "it could not be opened then"},
        {InputChange::Vanished, "it can no longer be opened"},
        {InputChange::NotRegular, "it is no longer a regular file"},
        {InputChange::OtherFile, "another file stands at the path now"},
        {InputChange::SizeChanged, "it had 10 bytes, it has 12 now"},
    };
    for (const auto& c : cases) {
        result.change = c.change;
        // Set in every round, though only the SizeChanged words show it; their 10 comes from the
        // earlier look and their 12 from here.
        result.size_now = 12;
        EXPECT_EQ(describe_input_change(result, sized), c.words);
    }
}

}  // namespace

}  // namespace vantrel

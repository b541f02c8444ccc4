// Bad inputs and failing writes end to end: each ends with a clear message and
// status 255, never a success line, and leaves an existing image as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// Runs the packer on a small valid set of inputs that each test changes in some respect, then
// checks how the run ended and what it left on disk. SetUp writes the inputs and an older image
// and builds the argument list. A failure test prepares its files, calls remember_listing, runs
// the tool and hands the result to expect_clean_failure, which compares the directory with the
// remembered one; a file created after remember_listing would therefore look like a leftover.
// Other tests cover writes that succeed: through links, to a device, and with given permissions.
const std::string kPrevious = "the previous good image";

// GoogleTest builds a new object for each test, so each has its own scratch directory and may
// change files and arguments freely.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        // The contents are kept in memory as well, because model_pack computes the expected image
        // from them. A test that rewrites a file through s_ alone leaves this copy as it was.
        files_ = {{"boot2.bin", std::string(100, 'b')}, {"app1.bin", std::string(20000, 'a')},
                  {"app2.bin", std::string(300, 'c')},  {"third.bin", std::string(30, 't')}};
        for (const auto& [name, bytes] : files_) s_.write(name, bytes);
        s_.write("out.bin", kPrevious);
        // Tests replace entries by index: 0, 1, 4 and 7 are the input files, 5 and 8 the addresses
        // of app2.bin and third.bin, and 10 is the output.
        args_ = {"boot2.bin", "app1.bin", "0x11003000", "1", "app2.bin", "0x11010000", "1",
                 "third.bin", "0x11020000", "1",         "out.bin",  "1"};
    }

    // The run failed cleanly: a message with `needle`, status 255, no
    // success line, the old image untouched and no file left behind.
    void expect_clean_failure(const RunResult& run, const std::string& needle, const std::string& dir = "") {
        // Death by a signal is told apart first, since the status means little then.
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.out.find(needle), std::string::npos) << run.out;
        // The spelling is that of the tool's own message and must stay as it is for the search to
        // work.
        EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
        const std::string out = dir.empty() ? "out.bin" : dir + "/out.bin";
        EXPECT_EQ(s_.read(out), kPrevious);
        // Compares names, so a temporary file under any name is noticed. Without an earlier
        // remember_listing, before_ is empty and this fails.
        EXPECT_EQ(s_.listing(), before_) << "a file was left behind";
    }

    void remember_listing() { before_ = s_.listing(); }

    Scratch s_;
    Files files_;
    std::vector<std::string> args_;
    std::vector<std::string> before_;
};

TEST_F(Faults, AnInputThatIsADirectory) {
    ASSERT_EQ(mkdir(s_.path("dir").c_str(), 0755), 0);
    remember_listing();
    // The positions of the four input files. One remembered listing serves all the runs, as none
    // may change the directory.
    for (size_t position : {0u, 1u, 4u, 7u}) {
        std::vector<std::string> args = args_;
        args[position] = "dir";
        const RunResult run = run_tool(s_, args);
        expect_clean_failure(run, "dir");
        EXPECT_EQ(run.out.find("all_size"), std::string::npos) << "refused before planning";
    }
}

TEST_F(Faults, InputsOfTwoGibibytesOrMore) {
    // The first size is one more than a signed 32-bit number can hold. The second is 4294967312,
    // whose low 32 bits are 16, so a size cut to 32 bits would pass for a tiny file.
    for (const off_t size : {off_t{0x80000000}, off_t{0x100000010}}) {
        const int fd = open(s_.path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so the file takes almost no disk space.
        ASSERT_EQ(ftruncate(fd, size), 0) << "sparse file";
        close(fd);
        remember_listing();
        std::vector<std::string> args = args_;
        args[1] = "huge.bin";
        const RunResult run = run_tool(s_, args);
        expect_clean_failure(run, "huge.bin");
        // The message must give the full size, which a value cut to 32 bits would not.
        EXPECT_NE(run.out.find(std::to_string(size)), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("all_size"), std::string::npos);
    }
}

TEST_F(Faults, Boot2LongerThanItsRoom) {
    s_.write("boot2.bin", std::string(0x2001, 'b'));
    remember_listing();
    const RunResult run = run_tool(s_, args_);
    expect_clean_failure(run, "boot2.bin");
    EXPECT_NE(run.out.find("8193"), std::string::npos);
    EXPECT_NE(run.out.find("8192"), std::string::npos);
    EXPECT_EQ(run.out.find("all_size"), std::string::npos);

    // The other side of the limit: 0x2001 is 8193 and refused, 0x2000 is 8192 and accepted.
    s_.write("boot2.bin", std::string(0x2000, 'b'));
    EXPECT_EQ(run_tool(s_, args_).status, 0) << "exactly 0x2000 bytes fit";
}

TEST_F(Faults, ALayoutPastTwoGibibytes) {
    s_.write("app2.bin", std::string(8192, 'c'));
    // An empty third.bin at address 0 leaves app2.bin alone to set the size expected below.
    s_.write("third.bin", "");
    remember_listing();
    std::vector<std::string> args = args_;
    // With 8192 bytes from here, app2.bin ends at 0x100001000, past 32 bits, where a 32-bit sum
    // would wrap around to 0x1000.
    args[5] = "0xFFFFF000";
    args[8] = "0";
    const RunResult run = run_tool(s_, args);
    // Counted from 0x11000000 in 64 bits: 4009750528 + 8192 = 4009758720, well over 2147483648.
    expect_clean_failure(run, std::to_string(0xFFFFF000ull - 0x11000000ull + 8192));
    EXPECT_EQ(run.out.find("all_size"), std::string::npos);
    EXPECT_EQ(run.out.find("malloc"), std::string::npos);
}

TEST_F(Faults, AnInputThatDeliversFewerBytesThanItsSize) {
    if (under_launcher()) GTEST_SKIP() << "uses a Linux kernel attribute file";
    // Kernel attribute files claim a page but hold a line: a real short read.
    const std::string short_file = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    // The test makes sense only where the file claims 4096 bytes, so any other size skips it.
    if (stat(short_file.c_str(), &st) != 0 || st.st_size != 4096) GTEST_SKIP() << "no attribute file to read";
    remember_listing();
    std::vector<std::string> args = args_;
    args[1] = short_file;
    const RunResult run = run_tool(s_, args);
    expect_clean_failure(run, short_file);
    EXPECT_NE(run.out.find("4096"), std::string::npos) << run.out;
}

TEST_F(Faults, OutputOverAFileSizeLimit) {
    if (under_launcher()) GTEST_SKIP() << "process limits are POSIX";
    remember_listing();
    RunOptions limited;
    limited.in_child = [] {
        // With the signal ignored, a write beyond the limit fails with EFBIG, "File too large",
        // instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        // Less than the image needs: app2.bin starts at 0x11010000, which is 65536 bytes from
        // 0x11000000.
        rlimit limit = {50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RunResult run = run_tool(s_, args_, limited);
    expect_clean_failure(run, "out.bin");
    EXPECT_NE(run.out.find("too large"), std::string::npos) << run.out;

    // Even where the caller leaves the signal at its default.
    limited.in_child = [] {
        // The default action ends the process, so a clean exit here means that the tool deals with
        // the signal itself.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit = {50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    expect_clean_failure(run_tool(s_, args_, limited), "out.bin");
}

TEST_F(Faults, OutputOnAFullFileSystem) {
    if (under_launcher()) GTEST_SKIP() << "mounts a Linux file system";
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(mkdir(s_.path("full").c_str(), 0755), 0);
    // 64 KiB is 65536 bytes, too small for an image holding the 100000 bytes of app1.bin written
    // below. The inputs stay outside, so only the output meets the full file system.
    if (mount("tmpfs", s_.path("full").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    // Written after the mount, which would otherwise hide it.
    s_.write("full/out.bin", kPrevious);
    remember_listing();
    std::vector<std::string> args = args_;
    args[10] = "full/out.bin";
    s_.write("app1.bin", std::string(100000, 'a'));
    const RunResult run = run_tool(s_, args);
    // Read before the umount, after which the directory no longer shows these files. An ASSERT
    // added between mount and umount would return early and leave the file system mounted.
    const std::vector<std::string> inside = [&] {
        std::vector<std::string> names;
        for (const auto& n : Scratch::listing_of(s_.path("full"))) names.push_back(n);
        return names;
    }();
    umount(s_.path("full").c_str());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("full/out.bin"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
    EXPECT_EQ(inside, std::vector<std::string>{"out.bin"}) << "no temporary file left in the full file system";
}

// A job stopped while the image is being written: the temporary file goes
// with the process, and the previous image stays.
TEST_F(Faults, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    if (under_launcher()) GTEST_SKIP() << "POSIX signals";
    // One byte is enough: the address, 0x1FFFF000 bytes from 0x11000000, makes the image large,
    // not the input.
    s_.write("app2.bin", "c");
    s_.write("third.bin", "");
    remember_listing();
    std::vector<std::string> args = args_;
    args[5] = "0x30FFF000";  // APP2 512 MiB into the flash: a write that takes a while
    args[8] = "0";
    bool caught_in_the_write = false;
    RunOptions stopped;
    // The flag is set through its pointer during the run, so it means something only once run_tool
    // has returned.
    stopped.while_running = signal_while_writing(s_, ".out.bin.tmp-", SIGTERM, &caught_in_the_write);
    const RunResult run = run_tool(s_, args, stopped);
    if (!caught_in_the_write) GTEST_SKIP() << "the write was over before the test could stop it";
    EXPECT_FALSE(run.exited);
    // The process must end by the signal itself, so that its caller sees an interrupted job and
    // not an ordinary failure.
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(s_.read("out.bin"), kPrevious);
    EXPECT_EQ(s_.listing(), before_) << "the temporary file was left behind";
}

TEST_F(Faults, ASymbolicLinkStaysALinkAndItsTargetGetsTheImage) {
    if (under_launcher()) GTEST_SKIP() << "POSIX symbolic links";
    ASSERT_EQ(mkdir(s_.path("real").c_str(), 0755), 0);
    s_.write("real/image.bin", kPrevious);
    ASSERT_EQ(symlink("real/image.bin", s_.path("link.bin").c_str()), 0);
    // This link's target does not exist yet, and the run has to create it. Relative targets are
    // resolved from the link's own directory.
    ASSERT_EQ(symlink("real/new.bin", s_.path("dangling.bin").c_str()), 0);
    // One expected image serves both links, since the runs differ only in the output name.
    const std::string expected = model_pack(args_, files_).image;
    for (const char* link : {"link.bin", "dangling.bin"}) {
        std::vector<std::string> args = args_;
        args[10] = link;
        ASSERT_EQ(run_tool(s_, args).status, 0) << link;
        struct stat st;
        // lstat looks at the link itself; stat would follow it and report the target.
        ASSERT_EQ(lstat(s_.path(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is still a link";
    }
    // Compared inside EXPECT_TRUE, so a failure does not print two binary images.
    EXPECT_TRUE(s_.read("real/image.bin") == expected);
    EXPECT_TRUE(s_.read("real/new.bin") == expected);
    // The exact list also shows that no temporary file stayed beside the target.
    EXPECT_EQ(Scratch::listing_of(s_.path("real")), (std::vector<std::string>{"image.bin", "new.bin"}));
}

TEST_F(Faults, ADeviceIsWrittenThroughInPlace) {
    if (under_launcher()) GTEST_SKIP() << "POSIX device";
    std::vector<std::string> args = args_;
    // The device keeps nothing to read back, so only the status and the success line are checked.
    args[10] = "/dev/null";
    const RunResult run = run_tool(s_, args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("updata file success !\n"), std::string::npos);
}

TEST_F(Faults, PermissionsAreThoseOfAPlainCreateOrKept) {
    if (under_launcher()) GTEST_SKIP() << "POSIX permissions";
    RunOptions umask027;
    umask027.in_child = [] { umask(027); };
    std::vector<std::string> args = args_;
    args[10] = "new.bin";
    ASSERT_EQ(run_tool(s_, args, umask027).status, 0);
    struct stat st;
    ASSERT_EQ(stat(s_.path("new.bin").c_str(), &st), 0);
    // A plain create asks for 0666, and the umask 027 takes away group write and all rights of
    // others, which leaves 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An unusual mode, different from the 0640 that a new file would get under this umask, so
    // finding it again shows that it was kept.
    ASSERT_EQ(chmod(s_.path("out.bin").c_str(), 0604), 0);
    ASSERT_EQ(run_tool(s_, args_, umask027).status, 0);
    ASSERT_EQ(stat(s_.path("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u) << "a replaced image keeps its permissions";

    // Only root may give a file to another user. The numbers need not belong to an existing
    // account.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(s_.path("out.bin").c_str(), 1234, 5678), 0);
        ASSERT_EQ(run_tool(s_, args_).status, 0);
        ASSERT_EQ(stat(s_.path("out.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u) << "and its owner, where the packer may set it";
        EXPECT_EQ(st.st_gid, 5678u);
    }
}

TEST_F(Faults, AFifoIsNoInput) {
    if (under_launcher()) GTEST_SKIP() << "POSIX FIFO";
    ASSERT_EQ(mkfifo(s_.path("pipe").c_str(), 0644), 0);
    remember_listing();
    std::vector<std::string> args = args_;
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever;
    // the tool has to refuse it by its type.
    args[7] = "pipe";
    expect_clean_failure(run_tool(s_, args), "pipe");
}

}  // namespace

}  // namespace vantrel

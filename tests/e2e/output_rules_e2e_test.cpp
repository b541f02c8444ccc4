// The output end to end against what a plain truncating write would do: what
// it refuses is refused the same way and left untouched, what it can do works
// (in place where a rename cannot do the same), links stay as they were, and
// a signal during the write leaves no temporary file unless it is ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// Written as the old output before a run; a test that finds these bytes afterwards knows the
// file's contents were not touched.
const std::string kPrevious = "the previous good image";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Drops to the unprivileged user before the packer starts (the test is root).
RunOptions as_nobody() {
    RunOptions options;
    options.any_user = true;
    options.in_child = [] {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Dropping the supplementary groups keeps a group inherited from root from opening
        // a file that the case means to be closed. If a step fails, the child ends with 121, which
        // matches neither the 0, the 1 nor the 255 the tests expect, so the packer never runs as
        // root by mistake.
        if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0) _exit(121);
    };
    return options;
}

// Uses lstat, so a symbolic link is described itself and not its target; the link tests rely on
// that to see S_ISLNK. When the call fails the test is marked failed, but goes on with a zeroed
// struct.
struct stat stat_of(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool has_temporary_file(const std::string& directory) {
    // Matches the marker anywhere in the name. It has to agree with the ".out.bin.tmp-" prefix
    // that OutputSignals waits for; if the packer's naming changed, this check would pass without
    // seeing a leftover.
    for (const std::string& name : Scratch::listing_of(directory))
        if (name.find(".tmp-") != std::string::npos) return true;
    return false;
}

// A file system mounted for one test and unmounted at its end, whatever happens.
class Mounted {
public:
    // A failed mount is only recorded, so the test can ask ok() and skip. Tests hold the object as
    // a local of the test body, which is destroyed before the fixture's s_, so the mount is gone
    // before the scratch directory object ends. GTEST_SKIP returns from the body and still runs
    // the destructor.
    Mounted(const char* source, const std::string& where, const char* type, unsigned long flags, const char* data)
        : where_(where), ok_(mount(source, where.c_str(), type, flags, data) == 0) {}
    ~Mounted() {
        // Unmounts only what this object mounted; after a failed mount there is nothing of its own
        // at that path.
        if (ok_) umount(where_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string where_;
    bool ok_;
};

class OutputRules : public ::testing::Test {
protected:
    // Prepares the two inputs both on disk and in files_, then has the model compute the image the
    // packer must produce. A test that changes an input and compares images must update the file,
    // files_ and expected_ together.
    void SetUp() override {
        // Binary, as programs are: vantrel_image refuses text as a program.
        files_ = {{"boot2.bin", std::string(100, '\xBB')}, {"app1.bin", std::string(20000, '\xAA')}};
        for (const auto& [name, bytes] : files_)
            s_.write(name, bytes);
        // The output name given here has no bearing on the comparison: outputs under other names
        // and in other directories are held against the same bytes.
        expected_ = model_pack(args_for("out.bin"), files_).image;
    }

    // One-program mode: arguments 5 to 10 are only echoed.
    static std::vector<std::string> args_for(const std::string& output) {
        // The output is argument 11. The closing "0" selects this mode; OutputSignals passes "1"
        // there, and its second program then takes part.
        return {"boot2.bin", "app1.bin", "0x11003000", "1", "x", "0", "1", "y", "0", "1", output, "0"};
    }

    // True means skip. It returns a bool instead of calling GTEST_SKIP itself, because that macro
    // only returns from the function it stands in and the test body would carry on.
    bool skip_unless_root_and_native() {
        if (under_launcher()) return true;
        return geteuid() != 0;
    }

    // The run succeeded and `output` (relative to the scratch directory)
    // holds the image, with no temporary file beside it.
    void expect_written(const RunResult& run, const std::string& output, const std::string& directory = "") {
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.out;
        // Matched byte for byte against what the packer prints, spelling included.
        EXPECT_NE(run.out.find("updata file success !\n"), std::string::npos);
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not two binary
        // images.
        EXPECT_TRUE(s_.read(output) == expected_) << output << " does not hold the image";
        // The temporary file is looked for where it would be made: tests with an output in a
        // subdirectory, or behind a link, pass the directory of the real file, since the default
        // covers the scratch directory's top level only.
        EXPECT_FALSE(has_temporary_file(s_.path(directory))) << "a temporary file was left";
    }

    // The run was refused as a plain open for writing is refused, and
    // nothing changed.
    void expect_refused(const RunResult& run, const std::string& output, const std::vector<std::string>& before,
                        const std::string& directory = "") {
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 255);
        const std::string message = "\nCan not open the path: " + output + " \n";
        // Compares just the tail, as other output may come before the message. For "out.bin" the
        // message is 33 bytes, so 100 bytes of output are cut from offset 67. With less than 33
        // bytes min() makes the offset 0, and the check fails normally instead of substr throwing
        // out_of_range.
        EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), message.size())), message) << run.out;
        EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
        // Compares the whole listing, so a new file of whatever name fails it, not just one with
        // the temporary marker.
        EXPECT_EQ(Scratch::listing_of(s_.path(directory)), before) << "a file was left behind";
    }

    Scratch s_;
    Files files_;
    std::string expected_;
};

// ---------------------------------------------------------------------------
// What a plain write refuses.

TEST_F(OutputRules, AWriteProtectedOutputIsRefusedForAnOrdinaryUser) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "needs root to run the packer as another user";
    // Anyone may create and rename files here, so the refusals below can come only from the mode
    // of the file itself. A packer that went straight to a new file and a rename would succeed and
    // fail this test.
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    // The chown below gives each file group 0. In the last case 0664 lets that group write, but
    // the packer runs with group 65534 and no supplementary groups, so it falls under the final 4
    // and may only read. In the first case the owner digit 4 denies writing even to the owner.
    const Case cases[] = {
        {"its own file, read-only", kNobody, 0444},
        {"another user's file, writable by its owner only", 0, 0644},
        {"another user's file, private", 0, 0600},
        {"another user's file, writable by its group only", 0, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_.write("out.bin", kPrevious);
        ASSERT_EQ(chown(s_.path("out.bin").c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(s_.path("out.bin").c_str(), c.mode), 0);
        const struct stat before = stat_of(s_.path("out.bin"));
        const std::vector<std::string> listing = s_.listing();
        expect_refused(run_tool(s_, args_for("out.bin"), as_nobody()), "out.bin", listing);
        EXPECT_EQ(s_.read("out.bin"), kPrevious);
        const struct stat after = stat_of(s_.path("out.bin"));
        // Renaming a new file over the old one would change the inode number, even if contents,
        // owner and mode had been copied.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        // Each case starts from a fresh file, so no owner or mode carries over from the one
        // before.
        ASSERT_EQ(unlink(s_.path("out.bin").c_str()), 0);
    }
}

TEST_F(OutputRules, ARootUserReplacesAReadOnlyFileAsAPlainWriteWould) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "root may write a read-only file";
    s_.write("out.bin", kPrevious);
    // These ids belong neither to root, who runs the packer here, nor to the unprivileged user.
    // Finding them afterwards means they were kept or restored, not taken from the writer.
    ASSERT_EQ(chown(s_.path("out.bin").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(s_.path("out.bin").c_str(), 0444), 0);
    expect_written(run_tool(s_, args_for("out.bin")), "out.bin");
    const struct stat after = stat_of(s_.path("out.bin"));
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
}

TEST_F(OutputRules, AMissingOutputInADirectoryThatCannotBeWrittenIsRefused) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "needs root to run the packer as another user";
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    ASSERT_EQ(mkdir(s_.path("closed").c_str(), 0755), 0);
    // The directory is root's with mode 0755, so the user can reach it but not add to it. The
    // empty list says that it must still hold nothing.
    expect_refused(run_tool(s_, args_for("closed/out.bin"), as_nobody()), "closed/out.bin", {}, "closed");
}

// vantrel_image pack --dry-run asks the output what the write would meet:
// the same refusal, the same message and status, and nothing created.
TEST_F(OutputRules, ADryRunRefusesWhatTheWriteWouldRefuse) {
    if (under_launcher()) GTEST_SKIP() << "POSIX devices, FIFOs and users";
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    ASSERT_EQ(mkdir(s_.path("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(s_.path("closed").c_str(), 0755), 0);
    s_.write("file", kPrevious);
    s_.write("protected.bin", kPrevious);
    // Owned by whoever runs the test. Its case is tried only as the unprivileged user, since root
    // may write a read-only file.
    ASSERT_EQ(chmod(s_.path("protected.bin").c_str(), 0444), 0);
    struct Case {
        const char* what;
        std::string output;
        const char* reason;
        bool as_ordinary_user;  // only where the test runs as root
    };
    // The reasons are the C library's English texts for EISDIR, ENOENT, ENOTDIR, ENOSPC and
    // EACCES. /dev/full can be opened for writing but fails each write with ENOSPC, so a check
    // limited to opening would miss it.
    const Case cases[] = {
        {"a directory", "dir", "Is a directory", false},
        {"a path in a missing folder", "missing/out.bin", "No such file or directory", false},
        {"a path through a file", "file/out.bin", "Not a directory", false},
        {"a file named as a folder", "file/", "Not a directory", false},
        {"a device that refuses writes", "/dev/full", "No space left on device", false},
        {"a write-protected file", "protected.bin", "Permission denied", true},
        {"a folder that cannot take a new file", "closed/out.bin", "Permission denied", true},
    };
    for (const Case& c : cases) {
        // Without root the test cannot switch users, so these cases are left out while the others
        // still run.
        if (c.as_ordinary_user && !root) continue;
        SCOPED_TRACE(c.what);
        const RunOptions as = c.as_ordinary_user ? as_nobody() : RunOptions();
        // Taken once before both runs, so the real run and the dry run are each held against the
        // state from before either of them.
        const std::vector<std::string> listing = s_.listing();
        for (const bool dry : {false, true}) {
            SCOPED_TRACE(dry ? "--dry-run" : "the real run");
            std::vector<std::string> words = {"pack", "-o", c.output, "--boot2", "boot2.bin", "--app1", "app1.bin",
                                              "--app1-addr", "0x11003000"};
            if (dry) words.push_back("--dry-run");
            const RunResult run = run_image(s_, words, as);
            // vantrel_image reports differently from the packer the other tests run: status 1 with
            // one message on stderr and nothing on stdout, where the packer ends with 255 and
            // prints on stdout.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "vantrel_image: error: cannot write the output '" + c.output + "': " + c.reason + "\n");
            EXPECT_EQ(s_.listing(), listing);
            EXPECT_EQ(s_.read("file"), kPrevious);
            EXPECT_EQ(s_.read("protected.bin"), kPrevious);
        }
    }

    // A file size limit below the image's size.
    RunOptions limited;
    // Set in the child, so the test process keeps its own limits. Growing a file past RLIMIT_FSIZE
    // raises SIGXFSZ, which ends a process by default; the status 1 and the EFBIG text expected
    // below therefore also show that the tool is not killed by it.
    limited.in_child = [] {
        const rlimit small = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    for (const bool dry : {false, true}) {
        std::vector<std::string> words = {"pack",     "-o",       "big.bin",     "--boot2",   "boot2.bin",
                                          "--app1", "app1.bin", "--app1-addr", "0x11003000"};
        if (dry) words.push_back("--dry-run");
        const RunResult run = run_image(s_, words, limited);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vantrel_image: error: cannot write the output 'big.bin': File too large\n");
        EXPECT_FALSE(s_.exists("big.bin"));
    }

    // What the write would take, a dry run takes, and leaves as it was: a
    // device that takes data, a FIFO (never opened, so no reader sees an
    // end of data and the run does not wait for one), a file, a new name.
    ASSERT_EQ(mkfifo(s_.path("fifo").c_str(), 0666), 0);
    RunOptions bounded;
    // Opening a FIFO for writing blocks until a reader comes, and none does here. The alarm
    // survives exec, so a dry run that did open it would be ended after 30 seconds and fail the
    // status check instead of hanging the suite.
    bounded.in_child = [] { alarm(30); };
    for (const std::string output : {"/dev/null", "fifo", "file", "new.bin"}) {
        SCOPED_TRACE(output);
        const std::vector<std::string> listing = s_.listing();
        const RunResult run = run_image(s_,
                                        {"pack", "-o", output, "--boot2", "boot2.bin", "--app1", "app1.bin",
                                         "--app1-addr", "0x11003000", "--dry-run"},
                                        bounded);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // For "new.bin" this shows that the name was not created, and for the others that nothing
        // was added or removed.
        EXPECT_EQ(s_.listing(), listing);
        EXPECT_EQ(s_.read("file"), kPrevious);
    }
}

// ---------------------------------------------------------------------------
// What a plain write can do still works.

TEST_F(OutputRules, AWritableFileInADirectoryThatCannotTakeANewFile) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "needs root to run the packer as another user";
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    struct Case {
        const char* what;
        mode_t directory_mode;
        uid_t file_owner;
    };
    // The file has mode 0666 in all three cases, so writing into it is allowed while replacing it
    // is not. In a 0555 directory the user can neither create nor rename. In the 01777 one a
    // temporary file can be created, but the sticky bit forbids renaming it over a file when
    // neither that file nor the directory is the user's.
    const Case cases[] = {
        {"a read-only directory, another user's file", 0555, 0},
        {"a read-only directory, its own file", 0555, kNobody},
        {"a shared sticky directory, another user's file", 01777, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(s_.path("dir").c_str(), 0777), 0);
        s_.write("dir/out.bin", kPrevious);
        ASSERT_EQ(chown(s_.path("dir/out.bin").c_str(), c.file_owner, 0), 0);
        ASSERT_EQ(chmod(s_.path("dir/out.bin").c_str(), 0666), 0);
        // Set by chmod because the mode given to mkdir is reduced by the umask: 0777 under a umask
        // of 022 gives 0755.
        ASSERT_EQ(chmod(s_.path("dir").c_str(), c.directory_mode), 0);
        const struct stat before = stat_of(s_.path("dir/out.bin"));
        expect_written(run_tool(s_, args_for("dir/out.bin"), as_nobody()), "dir/out.bin", "dir");
        const struct stat after = stat_of(s_.path("dir/out.bin"));
        // An unchanged inode number is the proof that the bytes went into the existing file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        EXPECT_EQ(after.st_uid, c.file_owner) << "the owner is kept";
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(Scratch::listing_of(s_.path("dir")), std::vector<std::string>{"out.bin"});
        ASSERT_EQ(chmod(s_.path("dir").c_str(), 0777), 0);
        ASSERT_EQ(unlink(s_.path("dir/out.bin").c_str()), 0);
        ASSERT_EQ(rmdir(s_.path("dir").c_str()), 0);
    }
}

TEST_F(OutputRules, AnotherUsersWritableFileKeepsItsOwner) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "needs root to run the packer as another user";
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    s_.write("out.bin", kPrevious);
    ASSERT_EQ(chown(s_.path("out.bin").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(s_.path("out.bin").c_str(), 0666), 0);
    // The directory would allow a new file and a rename, but the result would belong to the
    // unprivileged user, who cannot give files away to 1234. Keeping the owner means writing into
    // the existing file.
    expect_written(run_tool(s_, args_for("out.bin"), as_nobody()), "out.bin");
    const struct stat after = stat_of(s_.path("out.bin"));
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
}

TEST_F(OutputRules, AnOrdinaryUsersOwnFileIsStillReplacedWhole) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "needs root to run the packer as another user";
    ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
    s_.write("out.bin", kPrevious);
    ASSERT_EQ(chown(s_.path("out.bin").c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(s_.path("out.bin").c_str(), 0640), 0);
    const struct stat before = stat_of(s_.path("out.bin"));
    expect_written(run_tool(s_, args_for("out.bin"), as_nobody()), "out.bin");
    const struct stat after = stat_of(s_.path("out.bin"));
    // The old and the new file both exist until the rename, so their inode numbers cannot coincide
    // by reuse.
    EXPECT_NE(after.st_ino, before.st_ino) << "the normal path renames a new file over the old one";
    EXPECT_EQ(after.st_uid, kNobody);
    // A new file does not inherit the old one's mode; 0640 has to be carried over to it.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(OutputRules, ABindMountedOutputIsWrittenInPlace) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "a bind mount needs root";
    s_.write("elsewhere.bin", kPrevious);
    s_.write("out.bin", "the file under the mount");
    // A mount point cannot be renamed over (EBUSY), so the packer has to write through it. The
    // type is null because a bind mount ignores it.
    const Mounted bound(s_.path("elsewhere.bin").c_str(), s_.path("out.bin"), nullptr, MS_BIND, nullptr);
    if (!bound.ok()) GTEST_SKIP() << "this machine does not allow a bind mount here";
    const RunResult run = run_tool(s_, args_for("out.bin"));
    // The run must fall back quietly, without a word about the rename that is impossible here.
    EXPECT_EQ(run.out.find("rename"), std::string::npos) << run.out;
    expect_written(run, "out.bin");
    // Read under its own name, which reaches the same file as the mount does; the file hidden
    // under the mount would not show here.
    EXPECT_TRUE(s_.read("elsewhere.bin") == expected_) << "the mounted file got the image";
}

// A directory marked append-only for one test: entries can be added to it,
// never removed or renamed over.
class AppendOnly {
public:
    // Adds the flag to those already set, so other attributes stay. If the open or an ioctl fails,
    // ok_ keeps its default of false and the test skips; the descriptor stays open for the
    // destructor to close.
    explicit AppendOnly(const std::string& directory) : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
        int flags = 0;
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_APPEND_FL;
        ok_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Reads the flags again and clears only the one this class set. This has to come before the
    // directory is cleaned up, because not even root can remove entries from an append-only
    // directory. The descriptor is closed whether or not the marking worked.
    ~AppendOnly() {
        int flags = 0;
        if (ok_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

TEST_F(OutputRules, AnAppendOnlyDirectoryIsWrittenInPlace) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "marking a directory append-only needs root";
    ASSERT_EQ(mkdir(s_.path("kept").c_str(), 0755), 0);
    s_.write("kept/out.bin", kPrevious);
    const AppendOnly kept(s_.path("kept"));
    if (!kept.ok()) GTEST_SKIP() << "this file system has no append-only directories";
    expect_written(run_tool(s_, args_for("kept/out.bin")), "kept/out.bin", "kept");
    // A new output is the harder case: a temporary file could be created here, but then neither
    // renamed to its final name nor removed. The file must be made under its final name from the
    // start.
    expect_written(run_tool(s_, args_for("kept/new.bin")), "kept/new.bin", "kept");
    EXPECT_EQ(Scratch::listing_of(s_.path("kept")), (std::vector<std::string>{"new.bin", "out.bin"}));
}

TEST_F(OutputRules, LongOutputNamesFit) {
    if (under_launcher()) GTEST_SKIP() << "the length limits of a Linux file system";
    // Linux file systems commonly allow 255 bytes for a name. A temporary name built around the
    // output's needs extra room: 232 leaves 23 bytes and 254 leaves 1, too few even for the
    // leading dot and ".tmp-". The long names must work all the same, without a leftover.
    for (const size_t length : {size_t{232}, size_t{233}, size_t{240}, size_t{254}, size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".bin";
        SCOPED_TRACE(length);
        expect_written(run_tool(s_, args_for(name)), name);  // a new file
        s_.write(name, kPrevious);
        expect_written(run_tool(s_, args_for(name)), name);  // an existing one
        // The two inputs and the output.
        EXPECT_EQ(s_.listing().size(), 3u);
        ASSERT_EQ(unlink(s_.path(name).c_str()), 0);
    }
    // One byte more is refused by the system, as a plain write is.
    const std::string too_long = std::string(252, 'n') + ".bin";
    expect_refused(run_tool(s_, args_for(too_long)), too_long, s_.listing());
}

// A relative path of `length` bytes in nested directories below the scratch
// directory, its name no longer than 200 bytes; the directories are created.
std::string make_long_path(const Scratch& s, size_t length) {
    // Each level is a directory name of 200 bytes. The length must be over 201: less leaves no
    // room for a file name, or wraps the unsigned subtractions below.
    const std::string part(200, 'd');
    // Created from inside: the absolute path may be too long.
    const int at = open(s.dir().c_str(), O_PATH | O_DIRECTORY);
    std::string relative = part;
    EXPECT_EQ(mkdirat(at, relative.c_str(), 0755), 0);
    // Each round adds 201 bytes, slash included, until at most 200 are left for the name. For 4075
    // the directories grow from 200 to 200 + 19 * 201 = 4019 bytes, and the name gets 4075 - 4019
    // - 1 = 55.
    while (length - relative.size() - 1 > 200) {
        relative += "/" + part;
        EXPECT_EQ(mkdirat(at, relative.c_str(), 0755), 0) << relative.size();
    }
    close(at);
    return relative + "/" + std::string(length - relative.size() - 1, 'o');
}

// Reads a file below the scratch directory by a path that may be longer than
// an absolute path can be.
std::string read_below(const Scratch& s, const std::string& relative, bool* found) {
    // Opening relative to the scratch directory keeps its own path out of the length; joined to a
    // 4095-byte path it would exceed what one system call accepts. O_PATH is enough for a
    // descriptor that only serves as a starting point.
    const int at = open(s.dir().c_str(), O_PATH | O_DIRECTORY);
    const int fd = openat(at, relative.c_str(), O_RDONLY);
    close(at);
    *found = fd >= 0;
    std::string bytes;
    char piece[65536];
    // A file that could not be opened skips the loop and gives an empty string; `found` tells that
    // apart from a file that is empty.
    for (ssize_t n; fd >= 0 && (n = read(fd, piece, sizeof piece)) > 0;)
        bytes.append(piece, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
    return bytes;
}

std::vector<std::string> listing_below(const Scratch& s, const std::string& relative_directory) {
    const int at = open(s.dir().c_str(), O_PATH | O_DIRECTORY);
    const int fd = openat(at, relative_directory.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    std::vector<std::string> names;
    if (fd < 0) return names;
    // A short name for a directory whose absolute path may be too long to open. It is valid only
    // while fd is open, so the listing is taken before the close.
    const std::string here = "/proc/self/fd/" + std::to_string(fd);
    names = Scratch::listing_of(here);
    close(fd);
    return names;
}

TEST_F(OutputRules, LongOutputPathsFit) {
    if (under_launcher()) GTEST_SKIP() << "the length limits of a Linux file system";
    // A path passed to Linux may have 4096 bytes with its terminating null, so 4095 is the longest
    // that can work. A temporary file's path, longer than the output's, would not fit if passed
    // whole.
    for (const size_t length : {size_t{4075}, size_t{4090}, size_t{4095}}) {
        SCOPED_TRACE(length);
        const std::string path = make_long_path(s_, length);
        ASSERT_EQ(path.size(), length);
        const std::string directory = path.substr(0, path.find_last_of('/'));
        for (int round = 0; round < 2; ++round) {  // created, then replaced
            // expect_written is not used here because it reads through the scratch directory's
            // path; the checks below go through descriptors instead.
            const RunResult run = run_tool(s_, args_for(path));
            EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 300));
            bool found = false;
            EXPECT_TRUE(read_below(s_, path, &found) == expected_);
            EXPECT_TRUE(found);
            EXPECT_EQ(listing_below(s_, directory).size(), 1u) << "no temporary file left";
        }
        // The next length builds the same directories again, and its mkdirat calls would fail on
        // those left over.
        ASSERT_EQ(std::system(("rm -rf '" + s_.path(std::string(200, 'd')) + "'").c_str()), 0);
    }
}

TEST_F(OutputRules, AHardLinkedOutputStaysLinked) {
    if (under_launcher()) GTEST_SKIP() << "POSIX hard links";
    s_.write("out.bin", kPrevious);
    ASSERT_EQ(link(s_.path("out.bin").c_str(), s_.path("other-name.bin").c_str()), 0);
    const struct stat before = stat_of(s_.path("out.bin"));
    // A rename would give "out.bin" a new file and leave the other name with the old image, so the
    // write has to go into the shared inode.
    expect_written(run_tool(s_, args_for("out.bin")), "out.bin");
    EXPECT_TRUE(s_.read("other-name.bin") == expected_) << "every name sees the new image";
    const struct stat after = stat_of(s_.path("out.bin"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
}

TEST_F(OutputRules, ExtendedAttributesStayWithTheOutput) {
    if (under_launcher()) GTEST_SKIP() << "Linux extended attributes";
    s_.write("out.bin", kPrevious);
    const char note[] = "kept";
    // Stores 4 bytes without the terminating null, which is why getxattr must return 4 below; the
    // zeroed buffer supplies the terminator for the string comparison.
    if (setxattr(s_.path("out.bin").c_str(), "user.vantrel.note", note, sizeof note - 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    // The inode is not checked, so both writing in place and copying the attributes to a new file
    // would pass.
    expect_written(run_tool(s_, args_for("out.bin")), "out.bin");
    char value[16] = {};
    EXPECT_EQ(getxattr(s_.path("out.bin").c_str(), "user.vantrel.note", value, sizeof value), 4);
    EXPECT_STREQ(value, note);
}

// ---------------------------------------------------------------------------
// Symbolic links.

TEST_F(OutputRules, ChainsOfLinksStayLinks) {
    if (under_launcher()) GTEST_SKIP() << "POSIX symbolic links";
    ASSERT_EQ(mkdir(s_.path("real").c_str(), 0755), 0);
    s_.write("real/image.bin", kPrevious);
    ASSERT_EQ(symlink("real/image.bin", s_.path("first.bin").c_str()), 0);
    ASSERT_EQ(symlink("first.bin", s_.path("second.bin").c_str()), 0);
    // A link's target is resolved from the link's own directory: "../real/new.bin" goes up from
    // real/ and back into it. "to-dangling.bin" thus leads through "real/dangling" to
    // real/new.bin, which does not exist yet and must be created by the run.
    ASSERT_EQ(symlink("../real/new.bin", s_.path("real/dangling").c_str()), 0);
    ASSERT_EQ(symlink("real/dangling", s_.path("to-dangling.bin").c_str()), 0);
    // The image and any leftover are looked for in real/, where the chain ends, not beside the
    // link that was named.
    expect_written(run_tool(s_, args_for("second.bin")), "real/image.bin", "real");
    expect_written(run_tool(s_, args_for("to-dangling.bin")), "real/new.bin", "real");
    for (const char* link : {"first.bin", "second.bin", "to-dangling.bin", "real/dangling"})
        EXPECT_TRUE(S_ISLNK(stat_of(s_.path(link)).st_mode)) << link;
}

TEST_F(OutputRules, AFailedWriteThroughADanglingLinkLeavesItDangling) {
    if (under_launcher()) GTEST_SKIP() << "POSIX symbolic links and limits";
    ASSERT_EQ(mkdir(s_.path("real").c_str(), 0777), 0);
    ASSERT_EQ(symlink("real/new.bin", s_.path("dangling.bin").c_str()), 0);
    RunOptions limited;
    limited.in_child = [] {
        rlimit limit = {5000, 5000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RunResult run = run_tool(s_, args_for("dangling.bin"), limited);
    EXPECT_EQ(run.status, 255);
    // "Can not write" and not "Can not open": the output was accepted, and the failure came from
    // the image outgrowing the 5000-byte limit, as app1.bin alone has 20000.
    EXPECT_NE(run.out.find("\nCan not write the path: dangling.bin (File too large) \n"), std::string::npos) << run.out;
    EXPECT_TRUE(Scratch::listing_of(s_.path("real")).empty()) << "nothing at the link's target";

    if (geteuid() == 0) {
        // A target directory the user cannot write: refused, nothing created.
        ASSERT_EQ(chmod(s_.dir().c_str(), 0777), 0);
        // The directory belongs to root, so without write permission for others the target cannot
        // be created, and the refusal takes the form of a failed open.
        ASSERT_EQ(chmod(s_.path("real").c_str(), 0755), 0);
        expect_refused(run_tool(s_, args_for("dangling.bin"), as_nobody()), "dangling.bin", {}, "real");
    }
    EXPECT_TRUE(S_ISLNK(stat_of(s_.path("dangling.bin")).st_mode));
}

// ---------------------------------------------------------------------------
// Full file systems.

TEST_F(OutputRules, NoRoomForASecondCopyWritesInPlace) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(mkdir(s_.path("small").c_str(), 0755), 0);
    // 128k is 32 pages of 4096 bytes. The old 80000 bytes take 20 of them, leaving 12: too few for
    // a second file of 22 pages, though 22 fit once the old ones are reused.
    const Mounted small("tmpfs", s_.path("small"), "tmpfs", 0, "size=128k");
    if (!small.ok()) GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    // 80000 bytes stand there; the new image of 22 pages fits in their place
    // but not beside them.
    files_["app1.bin"] = std::string(19 * 4096 - 100, 'a');
    s_.write("app1.bin", files_["app1.bin"]);
    // The input changed, so the image computed in SetUp no longer applies.
    expected_ = model_pack(args_for("small/out.bin"), files_).image;
    ASSERT_EQ(expected_.size(), 22u * 4096);
    s_.write("small/out.bin", std::string(80000, 'o'));
    expect_written(run_tool(s_, args_for("small/out.bin")), "small/out.bin", "small");
}

TEST_F(OutputRules, AFullFileSystemKeepsAnOutputWrittenInPlace) {
    if (skip_unless_root_and_native()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(mkdir(s_.path("full").c_str(), 0755), 0);
    const Mounted full("tmpfs", s_.path("full"), "tmpfs", 0, "size=64k");
    if (!full.ok()) GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    // More than the 65536 bytes the file system holds in all, so the image cannot fit even if the
    // old contents are given up.
    files_["app1.bin"] = std::string(100000, 'a');
    s_.write("app1.bin", files_["app1.bin"]);
    s_.write("full/out.bin", kPrevious);
    // A second link keeps the write in place.
    ASSERT_EQ(link(s_.path("full/out.bin").c_str(), s_.path("full/link.bin").c_str()), 0);
    const RunResult run = run_tool(s_, args_for("full/out.bin"));
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("\nCan not write the path: full/out.bin (No space left on device) \n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
    // Truncating first and then failing would lose the old image, so the shortage has to be
    // noticed before the file is changed.
    EXPECT_EQ(s_.read("full/out.bin"), kPrevious) << "the room was checked before the old contents went";
    EXPECT_EQ(Scratch::listing_of(s_.path("full")), (std::vector<std::string>{"link.bin", "out.bin"}));
}

// ---------------------------------------------------------------------------
// Signals during the write.

class OutputSignals : public ::testing::Test {
protected:
    void SetUp() override {
        s_.write("boot2.bin", std::string(100, 'b'));
        s_.write("app1.bin", std::string(20000, 'a'));
        s_.write("app2.bin", "c");
        s_.write("third.bin", "");
        s_.write("out.bin", kPrevious);
        // Taken last, so it includes the old out.bin. A finished run and an interrupted one must
        // both lead back to exactly this list.
        before_ = s_.listing();
    }

    // APP2 512 MiB into the flash: a write that takes a while. `in_child`
    // prepares the packer; `signal_number` is sent once the temporary file
    // exists, with the packer held still. False when the write was over
    // before it could be caught.
    bool run_and_signal(int signal_number, const std::function<void()>& in_child, RunResult* run) {
        const std::vector<std::string> args = {"boot2.bin", "app1.bin",  "0x11003000", "1", "app2.bin", "0x30FFF000",
                                               "1",         "third.bin", "0",          "1", "out.bin",  "1"};
        // Set through its address by the callback while run_tool is running, so it must be read
        // only after that call returns.
        bool caught = false;
        RunOptions options;
        options.in_child = [in_child] {
            // Some of the signals, such as SIGQUIT and SIGXCPU, dump core by default. A core file
            // in the scratch directory would upset the comparison of listings.
            rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            in_child();
        };
        options.while_running = signal_while_writing(s_, ".out.bin.tmp-", signal_number, &caught);
        *run = run_tool(s_, args, options);
        return caught;
    }

    Scratch s_;
    std::vector<std::string> before_;
};

TEST_F(OutputSignals, EveryEndingSignalRemovesTheTemporaryFile) {
    if (under_launcher()) GTEST_SKIP() << "POSIX signals";
    // The default action of each of these is to end the process, so each has to be handled for the
    // temporary file to go.
    const int signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                           SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGRTMIN, SIGRTMAX};
    for (const int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        RunResult run;
        if (!run_and_signal(
                signal_number, [] {}, &run)) {
            ADD_FAILURE() << "the write was over before the test could stop it";
            continue;
        }
        // The packer must die of the signal and not exit with a status of its own after cleaning
        // up, so that its parent can see what ended it.
        EXPECT_FALSE(run.exited);
        EXPECT_EQ(run.signal, signal_number) << "ended by the signal itself";
        EXPECT_EQ(s_.read("out.bin"), kPrevious);
        EXPECT_EQ(s_.listing(), before_) << "the temporary file was left behind";
    }
}

TEST_F(OutputSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    if (under_launcher()) GTEST_SKIP() << "POSIX signals";
    for (const int signal_number : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        RunResult run;
        // An ignored signal stays ignored across exec, which is how nohup works. The packer must
        // leave such a signal alone when it sets up its cleanup, or it would end here instead of
        // finishing.
        const bool caught = run_and_signal(
            signal_number, [signal_number] { signal(signal_number, SIG_IGN); }, &run);
        if (!caught) GTEST_SKIP() << "the write was over before the test could stop it";
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("updata file success !\n"), std::string::npos);
        const struct stat written = stat_of(s_.path("out.bin"));
        // The second program is one byte at 0x30FFF000; its page of 0x1000 ends at 0x31000000,
        // which is 0x20000000 (512 MiB) past 0x11000000.
        EXPECT_EQ(written.st_size, 0x20000000);
        EXPECT_EQ(s_.listing(), before_);
        // Puts the small old file back in place of the 512 MiB one, so the next signal starts from
        // the same state.
        s_.write("out.bin", kPrevious);
    }
}

}  // namespace

}  // namespace vantrel

// The temporary file and its signal guard: which signals the guard takes and
// gives back, a free name found, the rename, and removal by a signal.
#include "support/temporary_file.h"

#include "scratch_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Exercises temporary files against a real scratch directory and real signal dispositions. A guard
// is made first and handed to each TemporaryFile, which then goes through create, write, close and
// rename_over, or is removed by remove(), by its destructor or by a signal. The fixture holds an
// open descriptor of the directory, and the files are named relative to it. Signal dispositions
// belong to the whole process, so the guard test puts back those it saved, and the test of deadly
// signals does its work in a forked child.
extern "C" void callers_handler(int) {}

// Passing a null new action makes sigaction() report the current one without changing it.
void (*handler_of(int signal_number))(int) {
    struct sigaction current;
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

class TemporaryFileTest : public ScratchDirectoryTest {
protected:
    // The base class goes first because dir_ is read on the next line; TearDown() runs in the
    // reverse order.
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        dir_fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd_, 0);
    }
    void TearDown() override {
        close(dir_fd_);
        ScratchDirectoryTest::TearDown();
    }

    bool exists(const std::string& name) const {
        struct stat st;
        // lstat() doesn't follow links, so a dangling link counts as existing.
        return lstat(path(name.c_str()).c_str(), &st) == 0;
    }

    int dir_fd_ = -1;
};

TEST(EndingSignalGuard, TakesDefaultEndingSignalsAndGivesEverythingBack) {
    struct Case {
        int signal_number;
        void (*before)(int);
        bool taken;  // the guard's handler while it lives
    };
    // The rows cover the three reasons for a choice: a default that ends the process is taken,
    // while an ignored signal, a caller's own handler and a default that does no harm are left
    // alone.
    const std::vector<Case> cases = {
        {SIGHUP, SIG_DFL, true},           {SIGTERM, SIG_DFL, true},  {SIGPIPE, SIG_DFL, true},
        {SIGRTMIN, SIG_DFL, true},         {SIGRTMAX, SIG_DFL, true}, {SIGUSR1, SIG_IGN, false},
        {SIGUSR2, callers_handler, false}, {SIGCHLD, SIG_DFL, false},  // its default does not end the process
    };
    std::vector<struct sigaction> saved(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        struct sigaction set = {};
        set.sa_handler = cases[i].before;
        sigaction(cases[i].signal_number, &set, &saved[i]);
    }
    signal(SIGXFSZ, SIG_DFL);
    {
        // The inner scope ends the guard's life, so the checks after it see what the destructor
        // gave back.
        EndingSignalGuard guard;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.signal_number);
            if (c.taken) {
                EXPECT_NE(handler_of(c.signal_number), SIG_DFL);
                EXPECT_NE(handler_of(c.signal_number), SIG_IGN);
            } else {
                EXPECT_EQ(handler_of(c.signal_number), c.before);
            }
        }
        // A write past a file size limit fails and is reported.
        EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal_number);
        EXPECT_EQ(handler_of(c.signal_number), c.before);
    }
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_DFL);
    for (size_t i = 0; i < cases.size(); ++i)
        sigaction(cases[i].signal_number, &saved[i], nullptr);
}

TEST_F(TemporaryFileTest, TakesTheFirstFreeNameAndRenamesItOverTheTarget) {
    ASSERT_EQ(symlinkat("nowhere", dir_fd_, "taken"), 0);  // a dangling link is taken too
    EndingSignalGuard guard;
    TemporaryFile file(guard, dir_fd_);
    std::vector<unsigned> asked;
    ASSERT_TRUE(file.create([&](unsigned attempt) {
        asked.push_back(attempt);
        // Attempt 0 offers the name held by the link, so create() has to come back with attempt 1
        // to get a free one.
        return attempt == 0 ? std::string("taken") : ".part.tmp";
    }));
    EXPECT_EQ(asked, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(file.name(), ".part.tmp");
    // Had the file been opened through the dangling link, "nowhere" would now exist.
    EXPECT_FALSE(exists("nowhere"));
    ASSERT_EQ(write(file.fd(), "abc", 3), 3);
    int error = 0;
    ASSERT_TRUE(file.close(&error));
    ASSERT_TRUE(file.rename_over("part.bin"));
    EXPECT_FALSE(exists(".part.tmp"));
    struct stat st;
    ASSERT_EQ(fstatat(dir_fd_, "part.bin", &st, 0), 0);
    EXPECT_EQ(st.st_size, 3);
}

TEST_F(TemporaryFileTest, AFileNotRenamedIsRemoved) {
    EndingSignalGuard guard;
    {
        TemporaryFile file(guard, dir_fd_);
        ASSERT_TRUE(file.create([](unsigned) { return std::string(".left.tmp"); }));
        EXPECT_TRUE(exists(".left.tmp"));
    }
    EXPECT_FALSE(exists(".left.tmp"));

    // Refused: a directory stands at the target; the file stays until removed.
    ASSERT_EQ(mkdirat(dir_fd_, "target", 0755), 0);
    // A regular file can't be renamed onto a directory, so rename_over() must report failure and
    // leave the temporary file in place.
    ASSERT_EQ(mkdirat(dir_fd_, "target/inside", 0755), 0);
    TemporaryFile file(guard, dir_fd_);
    ASSERT_TRUE(file.create([](unsigned) { return std::string(".kept.tmp"); }));
    EXPECT_FALSE(file.rename_over("target"));
    EXPECT_TRUE(exists(".kept.tmp"));
    file.remove();
    EXPECT_FALSE(exists(".kept.tmp"));
}

TEST_F(TemporaryFileTest, NoNameOrOnlyTakenNamesGiveNoFile) {
    EndingSignalGuard guard;
    TemporaryFile file(guard, dir_fd_);
    // An empty name means there is nothing more to try.
    EXPECT_FALSE(file.create([](unsigned) { return std::string(); }));
    ASSERT_EQ(mkdirat(dir_fd_, "busy", 0755), 0);
    // Cleared so that the EEXIST checked below must come from this create(). The callback gives
    // the same taken name each time, so create() also has to stop asking by itself.
    errno = 0;
    EXPECT_FALSE(file.create([](unsigned) { return std::string("busy"); }));
    EXPECT_EQ(errno, EEXIST);
    // 300 characters is past the 255-byte limit of common file systems; this error is reported as
    // it is, not as a taken name.
    EXPECT_FALSE(file.create([](unsigned) { return std::string(300, 'n'); }));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(file.fd(), -1);
}

// A signal that ends the process removes the pending file, and the process
// still ends by that signal.
TEST_F(TemporaryFileTest, ASignalRemovesThePendingFileAndEndsTheProcess) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGRTMIN}) {
        SCOPED_TRACE(signal_number);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child may have inherited an ignored signal, which the guard would leave alone,
            // so the default is set before the guard is made.
            signal(signal_number, SIG_DFL);
            EndingSignalGuard guard;
            TemporaryFile file(guard, dir_fd_);
            // _exit() runs no destructors, and the codes 2 and 3 tell a failed create from a
            // signal that didn't end the child.
            if (!file.create([](unsigned) { return std::string(".signalled.tmp"); })) _exit(2);
            raise(signal_number);
            _exit(3);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        // Death by a signal runs no destructors either, so the file can be gone only if the
        // handler removed it.
        EXPECT_FALSE(exists(".signalled.tmp"));
    }
}

}  // namespace

}  // namespace vantrel

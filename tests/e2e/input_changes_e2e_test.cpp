// An input that changes between the look that takes its size and its read
// ends the run end to end: one line naming it and what changed, status 255,
// nothing written. The packer is held between the two by a lease on a later
// input, whose sizing waits while the test holds the lease.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

const std::string kPrevious = "the previous good image";

// Holds a write lease on a file: any other process that opens it waits until
// the lease is given up. The break is only polled for: SIGIO, the default
// notice, is ignored meanwhile and back at its default in the packer.
class Lease {
public:
    explicit Lease(const std::string& path) {
        previous_sigio_ = signal(SIGIO, SIG_IGN);
        fd_ = open(path.c_str(), O_RDONLY);
        held_ = fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~Lease() {
        give_up();
        signal(SIGIO, previous_sigio_);
    }
    bool held() const { return held_; }

    // True once another process waits in its open of the file.
    bool wait_for_opener(int pid) const {
        const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up_at) {
            if (fcntl(fd_, F_GETLEASE) != F_WRLCK) return true;
            if (has_ended(pid)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void give_up() {
        if (fd_ < 0) return;
        fcntl(fd_, F_SETLEASE, F_UNLCK);
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool held_ = false;
    void (*previous_sigio_)(int) = SIG_DFL;
};

class InputChanges : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = {{"boot2.bin", std::string(100, 'b')},
                  {"app1.bin", std::string(20000, 'a')},
                  {"app2.bin", std::string(300, 'c')},
                  {"third.bin", std::string(30, 't')}};
        for (const auto& [name, bytes] : files_)
            s_.write(name, bytes);
        s_.write("out.bin", kPrevious);
    }

    // Runs the packer; `change` is made once boot2 and APP1 are sized and
    // before any input is read.
    RunResult run_with_change(const std::function<void()>& change, bool* changed_in_time) {
        Lease lease(s_.path("app2.bin"));
        *changed_in_time = false;
        if (!lease.held()) return {};
        RunOptions options;
        options.in_child = [] { signal(SIGIO, SIG_DFL); };
        options.while_running = [&](int pid) {
            if (lease.wait_for_opener(pid)) {
                change();
                *changed_in_time = true;
            }
            lease.give_up();
            // A packer that waits on a FIFO in an input's place would hold
            // the suite: it is ended, and the test fails on its signal.
            const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < give_up_at) {
                if (has_ended(pid)) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGKILL);
        };
        return run_tool(s_, args_, options);
    }

    // The run ended at the read of `name` with the change named, and wrote nothing.
    void expect_stopped(const RunResult& run, const std::string& message) {
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 255);
        ASSERT_GE(run.out.size(), message.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message) << run.out;
        EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
        EXPECT_EQ(s_.read("out.bin"), kPrevious);
        for (const std::string& name : s_.listing())
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }

    Scratch s_;
    Files files_;
    const std::vector<std::string> args_ = {"boot2.bin", "app1.bin",  "0x11003000", "1", "app2.bin", "0x11010000",
                                            "1",         "third.bin", "0x11020000", "1", "out.bin",  "1"};
};

TEST_F(InputChanges, AChangedInputStopsTheRun) {
    if (under_launcher()) GTEST_SKIP() << "Linux file leases";
    struct Case {
        const char* what;
        const char* input;
        bool present_when_sized;
        std::function<void(const Scratch&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"grown", "app1.bin", true, [](const Scratch& s) { s.write("app1.bin", std::string(20010, 'a')); },
         "it had 20000 bytes, it has 20010 now"},
        {"shrunk", "app1.bin", true, [](const Scratch& s) { s.write("app1.bin", std::string(100, 'a')); },
         "it had 20000 bytes, it has 100 now"},
        {"boot2 grown", "boot2.bin", true, [](const Scratch& s) { s.write("boot2.bin", std::string(200, 'b')); },
         "it had 100 bytes, it has 200 now"},
        {"another file of the same size renamed over it", "app1.bin", true,
         [](const Scratch& s) {
             s.write("newer.bin", std::string(20000, 'n'));
             rename(s.path("newer.bin").c_str(), s.path("app1.bin").c_str());
         },
         "another file stands at the path now"},
        {"swapped for a link to /dev/zero", "app1.bin", true,
         [](const Scratch& s) {
             unlink(s.path("app1.bin").c_str());
             symlink("/dev/zero", s.path("app1.bin").c_str());
         },
         "it is no longer a regular file"},
        {"swapped for a FIFO", "app1.bin", true,
         [](const Scratch& s) {
             unlink(s.path("app1.bin").c_str());
             mkfifo(s.path("app1.bin").c_str(), 0644);
         },
         "it is no longer a regular file"},
        {"missing when sized, there when read", "app1.bin", false,
         [](const Scratch& s) { s.write("app1.bin", std::string(20000, 'a')); }, "it did not exist then"},
        {"missing when sized, a FIFO when read", "app1.bin", false,
         [](const Scratch& s) { mkfifo(s.path("app1.bin").c_str(), 0644); }, "it did not exist then"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (!c.present_when_sized) unlink(s_.path(c.input).c_str());
        bool in_time = false;
        const Scratch& s = s_;
        const RunResult run = run_with_change([&] { c.change(s); }, &in_time);
        if (!in_time) GTEST_SKIP() << "no file lease could hold the packer here";
        expect_stopped(run,
                       "\nInput changed after its size was taken: " + std::string(c.input) + " (" + c.reason + ") \n");
        unlink(s_.path(c.input).c_str());
    }
}

TEST_F(InputChanges, AnInputMissingAtBothLooksCannotBeOpened) {
    if (under_launcher()) GTEST_SKIP() << "Linux file leases";
    unlink(s_.path("app1.bin").c_str());
    bool in_time = false;
    const RunResult run = run_with_change([] {}, &in_time);
    if (!in_time) GTEST_SKIP() << "no file lease could hold the packer here";
    expect_stopped(run, "\nCan not open the path: app1.bin \n");
}

TEST_F(InputChanges, AnUnchangedInputIsPacked) {
    if (under_launcher()) GTEST_SKIP() << "Linux file leases";
    bool in_time = false;
    // Touched but the same file with the same size: nothing the plan relied on changed.
    const RunResult run = run_with_change([this] { s_.write("app1.bin", std::string(20000, 'A')); }, &in_time);
    if (!in_time) GTEST_SKIP() << "no file lease could hold the packer here";
    EXPECT_EQ(run.status, 0) << run.out;
    Files now = files_;
    now["app1.bin"] = std::string(20000, 'A');
    EXPECT_TRUE(s_.read("out.bin") == model_pack(args_, now).image);
}

}  // namespace

}  // namespace vantrel

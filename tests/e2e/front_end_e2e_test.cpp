// The command line end to end: the count line, the usage message, the echo of
// every argument byte for byte, the converted values and the final pause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include "gbk.h"

namespace vantrel {

namespace {

// Inputs for both modes, so that any argument vector runs to its end.
const Files kInputs = {
    {"boot2.bin", std::string(300, 'b')},
    {"app1.bin", std::string(5000, 'a')},
    {"app2.bin", std::string(100, 'c')},
    {"third.bin", std::string(10, 't')},
};

// Writes each named input into the scratch directory; the same `Files` value can then go to
// model_pack, so tool and model start from equal bytes.
void write_all(const Scratch& s, const Files& files) {
    for (const auto& [name, bytes] : files) s.write(name, bytes);
}

// Builds the twelve arguments in the order the packer takes them, with fixed file names. The
// addresses land at indexes 2, 5 and 8, each followed by its status; the output is at 10, and
// `two`, which selects one or two programs, comes last.
std::vector<std::string> command(const std::string& addr1, const std::string& status1, const std::string& addr2,
                                 const std::string& status2, const std::string& addr3, const std::string& status3,
                                 const std::string& two) {
    return {"boot2.bin", "app1.bin", addr1, status1, "app2.bin", addr2, status2,
            "third.bin", addr3,      status3, "out.bin", two};
}

// Too few arguments must end in the usage message, with nothing echoed and no file written.
TEST(FrontEnd, ShortCommandLinePrintsCountAndUsageOnly) {
    Scratch s;
    // Eleven is the boundary, one argument short of the twelve that a full command line has.
    for (size_t count : {0u, 1u, 11u}) {
        std::vector<std::string> args(count, "x");
        const RunResult run = run_tool(s, args);
        EXPECT_EQ(run.status, 255) << count;
        // The count includes the program's own name, hence `count + 1`: eleven arguments are
        // reported as 12. The console text is GBK, so the expected text is converted before the
        // bytes are compared.
        const std::string count_line = gbk("总有") + std::to_string(count + 1) + gbk("个命令行参数\n");
        // An assertion that stops the test, because the `substr` below takes the count line's
        // length for granted; output shorter than that would make it throw.
        ASSERT_EQ(run.out.compare(0, count_line.size(), count_line), 0) << run.out;
        const std::string usage = run.out.substr(count_line.size());
        EXPECT_EQ(usage.compare(0, 7, "usage: "), 0) << usage;
        EXPECT_NE(usage.find("hexadecimal"), std::string::npos);
        EXPECT_NE(usage.find("example: "), std::string::npos);
        EXPECT_EQ(usage.find("src1="), std::string::npos) << "nothing past the usage message";
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_FALSE(run.bare_line_feed);
        EXPECT_EQ(s.listing(), std::vector<std::string>{}) << "nothing written";
    }
}

// No expected text is written out here: model_pack works out console and status from the same
// arguments and files, so a case may end in success or in a refusal.
TEST(FrontEnd, EchoesAndConvertsEveryArgument) {
    // An argument of 5000 digits, to show that neither the echo nor the conversion depends on a
    // short one.
    const std::string long_arg(5000, '7');
    const std::vector<std::vector<std::string>> cases = {
        command("0x11003000", "1", "0x11010000", "2", "0x11020000", "1", "1"),
        command("11003000", "ff", "10000000", "7f", "0", "abc", "100"),    // 100: one-program mode
        command("0X11003000", "xyz", "-1", "10", "g", "80", "no"),
        command("0x11003000", "1", "x11010000", "2", "0x11020000", "3", "off"),  // off reads as ff: two programs
        command("1_1003000", "0", "", "", "", "", "0"),
        command(long_arg, "1", "\xe4\xb8\xad", "\x01\x7f\xff", "%s%d%n", "1 2", "0"),  // odd bytes go through unchanged
    };
    for (const auto& args : cases) {
        Scratch s;
        write_all(s, kInputs);
        const RunResult run = run_tool(s, args);
        const ModelResult expected = model_pack(args, kInputs);
        // The model's console does not name the executable, whose path depends on the build, so
        // that name is taken out of the real output first.
        EXPECT_EQ(without_tool_name(run.out), expected.console) << args[2] << " " << args[3];
        EXPECT_EQ(run.status, expected.status);
        EXPECT_FALSE(run.bare_line_feed);
    }
}

TEST(FrontEnd, SurplusArgumentsAreIgnored) {
    Scratch s;
    write_all(s, kInputs);
    std::vector<std::string> args = command("0x11003000", "1", "0", "0", "0", "0", "0");
    // The model runs before the surplus is added, so it describes the plain run of twelve
    // arguments.
    const ModelResult twelve = model_pack(args, kInputs);
    args.push_back("surplus");
    args.push_back("0x999");
    const RunResult run = run_tool(s, args);
    ASSERT_EQ(run.status, 0) << run.out;
    // Only the count differs from the run with exactly twelve arguments.
    std::string expected = twelve.console;
    // Twelve arguments and the program's name make 13, two more make 15. The count line opens the
    // output, so the replacement starts at offset 0.
    expected.replace(0, gbk("总有13").size(), gbk("总有15"));
    EXPECT_EQ(without_tool_name(run.out), expected);
    EXPECT_EQ(s.read("out.bin"), twelve.image);
}

// Uses a short and a full command line, since the name is echoed only once there are enough
// arguments. The status of the full run is not checked; the echo is what matters here.
TEST(FrontEnd, NamesTheExecutableAsStarted) {
    if (under_launcher()) GTEST_SKIP() << "the launcher decides the name the program sees";
    Scratch s;
    const RunResult run = run_tool(s, {"a", "b"});
    const std::string name_line = gbk("可 执 行文 件 名:");
    EXPECT_EQ(run.out.find(name_line), std::string::npos) << "a short command line is not echoed";
    write_all(s, kInputs);
    const RunResult full = run_tool(s, command("0", "1", "0", "0", "0", "0", "0"));
    EXPECT_NE(full.out.find(name_line + VANTREL_TOOL_PATH + "\n"), std::string::npos);
}

// The pause: after its last line the packer waits for one character on
// standard input, and ends as soon as one arrives.
TEST(FrontEnd, WaitsForOneCharacterBeforeItEnds) {
    if (under_launcher()) GTEST_SKIP() << "needs a pipe to the process itself";
    Scratch s;
    write_all(s, kInputs);
    // One command line for each way the program can end, because the pause has to come on all of
    // them.
    const std::vector<std::vector<std::string>> paths = {
        {"too", "few"},                                            // usage
        command("0x11004000", "1", "0", "0", "0", "0", "0"),       // rejected address
        command("0x11003000", "1", "0", "0", "0", "0", "0"),       // success
    };
    for (const auto& args : paths) {
        int to_child[2], from_child[2];
        ASSERT_EQ(pipe(to_child), 0);
        ASSERT_EQ(pipe(from_child), 0);
        const pid_t pid = fork();
        // The child becomes the packer with both pipes as its standard streams. It leaves by
        // `_exit` if a step fails, so it never runs on into the test code or the parent's exit
        // handlers.
        if (pid == 0) {
            if (chdir(s.dir().c_str()) != 0) _exit(120);
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            std::vector<std::string> words = {VANTREL_TOOL_PATH};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // The pointers are taken only after `words` is complete, since a later insertion could
            // move the strings; execv needs the closing null pointer.
            for (auto& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent drops the child's ends. While it held the write end of `from_child`, a read
        // could never report that the child had closed its output.
        close(to_child[0]);
        close(from_child[1]);
        // Read until the output stops for a while: everything is printed
        // before the pause, and the process must still be there.
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p = {from_child[0], POLLIN, 0};
            // Silence for 1.5 seconds counts as the pause. If the child has ended instead, poll
            // returns at once and the read below gives 0.
            if (poll(&p, 1, 1500) <= 0) break;
            const ssize_t n = read(from_child[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        EXPECT_FALSE(out.empty());
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child is still running and its pid if it has
        // already ended.
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended without waiting for a character";
        ASSERT_EQ(write(to_child[1], "\n", 1), 1);
        // The write end is still open here, so the child ends because of the character it was sent
        // and not because its input ended. The exit status is left unchecked, as it differs
        // between the three paths.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        close(to_child[1]);
        close(from_child[0]);
    }
}

}  // namespace

}  // namespace vantrel

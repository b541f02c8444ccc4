// vantrel_image's command line end to end: usage errors with status 2 and
// nothing written, no wait on an open standard input, help and version, and
// info and unpack giving the inspector's own output and statuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// The second argument of bytes_from is the length in bytes. pack_line names only boot2.bin and
// app1.bin; app2.bin and third.bin are there for cases that add the options for them.
void write_inputs(const Scratch& s) {
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("third.bin", bytes_from(4, 700));
}

// The base words are a valid command with one program, and `more` goes behind them, so an error
// comes from what a case appends. A bad --app1-addr cannot be appended, because a second one is
// refused as given twice; cases about its value spell out the whole line instead.
std::vector<std::string> pack_line(std::vector<std::string> more = {}) {
    std::vector<std::string> words = {"pack",   "-o",       "out.bin",     "--boot2",   "boot2.bin",
                                      "--app1", "app1.bin", "--app1-addr", "0x11003000"};
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// ---- Usage errors ----------------------------------------------------------

TEST(ImageCommandLine, MalformedNumbersAndOptionsAreUsageErrors) {
    // Each row is a command line that must be refused and the fragments its message must hold.
    // Numbers fail by form ('0x', 'ff', '1_000', a leading blank), by sign, or by range: a status
    // stops at 255, and 0x110030000 has nine digits and needs more than 32 bits. Other rows lack a
    // word or option, repeat one, or have one too many.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> named;  // the option and the value, each in the message
    } cases[] = {
        {pack_line({"--app1-status", "0x"}), {"--app1-status", "'0x'"}},
        {pack_line({"--app1-status", "256"}), {"--app1-status", "'256'", "255"}},
        {pack_line({"--app1-status", "-1"}), {"--app1-status", "'-1'"}},
        {pack_line({"--app1-status", "ff"}), {"--app1-status", "'ff'"}},
        {pack_line({"--app1-status="}), {"--app1-status", "''"}},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x1100300g"},
         {"--app1-addr", "'0x1100300g'"}},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x110030000"},
         {"--app1-addr", "'0x110030000'", "32 bits"}},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "4294967296"},
         {"--app1-addr", "'4294967296'"}},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", " 0x11003000"},
         {"--app1-addr", "' 0x11003000'"}},
        {pack_line({"--app2", "app2.bin", "--app2-addr", "off"}), {"--app2-addr", "'off'"}},
        {pack_line(
             {"--app2", "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin", "--third-addr", "1_000"}),
         {"--third-addr", "'1_000'"}},
        {pack_line({"--app3", "x.bin"}), {"--app3"}},
        {pack_line({"--third", "third.bin", "--third-addr", "0"}), {"--third needs --app2"}},
        {pack_line({"--app2", "app2.bin"}), {"--app2 needs --app2-addr"}},
        {pack_line({"--app1-addr", "0x11003000"}), {"--app1-addr is given twice"}},
        {pack_line({"extra.bin"}), {"'extra.bin'"}},
        {pack_line({"--dry-run=1"}), {"--dry-run"}},
        {{"pack", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"}, {"--output"}},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "--app1-addr", "0x11003000"}, {"--app1 needs"}},
        {{}, {"no subcommand"}},
        {{"bundle"}, {"'bundle'"}},
        {{"info"}, {"info needs the image"}},
        {{"info", "out.bin", "extra"}, {"'extra'"}},
        {{"unpack", "out.bin"}, {"-d DIR"}},
        {{"help", "nothing"}, {"'nothing'"}},
    };
    Scratch s;
    write_inputs(s);
    // The listing is taken once, after the inputs exist and before the first run, so a file left
    // behind by a refused command shows as a difference.
    const std::vector<std::string> before = s.listing();
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words)
            line += word + " ";
        // The joined words name the failing row, as the checks below are the same for each.
        SCOPED_TRACE(line);
        const RunResult run = run_image(s, c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.bare_line_feed);
        // One line of error, then one hint line.
        ASSERT_EQ(run.err.compare(0, 22, "vantrel_image: error: "), 0) << run.err;
        // The first line is cut out so that the fragments are looked for in the error itself; one
        // that stood only in the hint line would not count.
        const size_t end = run.err.find('\n');
        // This has to stop the test: npos + 1 wraps to 0, and the hint would then be looked for at
        // the start of the error line.
        ASSERT_NE(end, std::string::npos);
        const std::string message = run.err.substr(0, end);
        for (const std::string& part : c.named)
            EXPECT_TRUE(contains(message, part)) << message;
        // The 19 characters are the length of the text up to and including the blank after the
        // program name. If the error were the last line, end + 1 would equal the size, which
        // compare accepts as an empty rest, and the check would fail without throwing.
        EXPECT_EQ(run.err.compare(end + 1, 19, "Try 'vantrel_image "), 0) << run.err;
        // The second line feed must be the last character. A third line would put it earlier, and
        // a hint without a line feed would give npos; both differ from size() - 1.
        EXPECT_EQ(run.err.find('\n', end + 1), run.err.size() - 1) << "two lines in all";
        EXPECT_EQ(s.listing(), before) << "nothing written";
    }
}

// ---- Standard input is never read --------------------------------------------

// Runs vantrel_image with standard input an open, silent pipe; a run that has
// not ended after `limit` is killed, and that is a failure.
RunResult run_with_open_stdin(const Scratch& s, const std::vector<std::string>& words, bool* waited) {
    RunOptions options;
    options.stdin_open_pipe = true;
    // The callback keeps a copy of the pointer, so the flag must outlive the run. It is only ever
    // set to true here; the caller has to start it at false.
    options.while_running = [waited](int pid) {
        // The steady clock keeps the 30 seconds independent of changes to the system time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            // A run that ends by itself leaves at the next 10 ms poll with the flag untouched, so
            // the full limit is spent only on a run that hangs.
            if (has_ended(pid)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        *waited = true;
        // Without the kill a hanging program would outlive the limit; the flag set just before
        // tells this ending from one the program chose.
        kill(pid, SIGKILL);
    };
    return run_image(s, words, options);
}

// An address written as the twelve-argument packer writes it, digits without
// 0x, would be another number in decimal: it is refused with its hexadecimal
// reading, and typos of a subcommand or an option are offered the name they
// are near. The whole of standard error, nothing written.
TEST(ImageCommandLine, DecimalLookingAddressesAndTyposAreToldWhatWasMeant) {
    // The rows that reach the pack subcommand end with this hint. The mistyped subcommand 'pakc'
    // has no help page of its own, so its row ends with the general --help hint.
    const std::string kTryPack = "Try 'vantrel_image help pack' for more.\n";
    // A suggestion is made only where the hexadecimal reading is an address: 11003000 gives
    // 0x11003000, but 110200000 has nine digits, would not fit in 32 bits, and gets the same
    // message without one. The last row also holds the unknown option --app-2, yet only the
    // subcommand is reported.
    const struct {
        std::vector<std::string> words;
        std::string err;
    } runs[] = {
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "11003000"},
         "vantrel_image: error: --app1-addr '11003000' is not hexadecimal: an address is 0x and hexadecimal digits "
         "(or 0); did you mean 0x11003000?\n" +
             kTryPack},
        {pack_line({"--app2", "app2.bin", "--app2-addr=11010000"}),
         "vantrel_image: error: --app2-addr '11010000' is not hexadecimal: an address is 0x and hexadecimal digits "
         "(or 0); did you mean 0x11010000?\n" +
             kTryPack},
        {pack_line({"--app2", "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin", "--third-addr",
                    "110200000"}),
         "vantrel_image: error: --third-addr '110200000' is not hexadecimal: an address is 0x and hexadecimal digits "
         "(or 0)\n" +
             kTryPack},
        {pack_line({"--app-2", "app2.bin"}),
         "vantrel_image: error: unknown option --app-2 for pack; did you mean --app2?\n" + kTryPack},
        {{"pakc", "-o", "flash.bin", "--boot2", "boot2.bin", "--app-2", "app2.bin"},
         "vantrel_image: error: unknown subcommand 'pakc'; did you mean pack?\n"
         "Try 'vantrel_image --help' for more.\n"},
    };
    Scratch s;
    write_inputs(s);
    const std::vector<std::string> before = s.listing();
    for (const auto& c : runs) {
        SCOPED_TRACE(c.words.back());
        const RunResult run = run_image(s, c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The text is compared whole, so a changed word, a missing suggestion or an additional
        // line fails here.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(s.listing(), before) << "nothing written";
    }
}

// The rows share one directory and depend on their order: the first pack writes the out.bin that
// info and unpack read later. The two failing packs in between name the same output, so the later
// rows also need them to leave a readable image there.
TEST(ImageCommandLine, NeverWaitsOnAnOpenStandardInput) {
    Scratch s;
    write_inputs(s);
    // The rows cover the three statuses: 0 for success, 2 for a value that is no number, and 1 for
    // 0x11005000, which is a well-formed address but is refused as a place for this program.
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {pack_line(), 0},
        {pack_line({"--app1-status", "x"}), 2},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11005000"}, 1},
        {{"info", "out.bin"}, 0},
        {{"unpack", "-d", "parts", "out.bin"}, 0},
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        // The flag is made anew for each row, since the callback never clears it.
        bool waited = false;
        const RunResult run = run_with_open_stdin(s, c.words, &waited);
        EXPECT_FALSE(waited) << "still running after 30 s: it waited on standard input";
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

// ---- Help and version ------------------------------------------------------------

TEST(ImageCommandLine, HelpDocumentsEveryOptionWithAnExample) {
    Scratch s;
    // Names such as "--app1 " end in a blank on purpose: without it the text "--app1-addr" alone
    // would satisfy the search, and a missing entry for --app1 would go unnoticed.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> options;
    } cases[] = {
        {{"--help"}, {"pack", "info", "unpack", "--help", "--version", "help SUBCOMMAND"}},
        {{"help", "pack"},
         {"-o, --output", "--boot2", "--app1 ", "--app1-addr", "--app1-status", "--app2 ", "--app2-addr",
          "--app2-status", "--third ", "--third-addr", "--dry-run", "--json", "-h, --help", "--boot2-format",
          "--app1-format", "--app2-format", "--third-format"}},
        {{"info", "--help"}, {"--json", "-h, --help"}},
        {{"unpack", "-h"}, {"-d, --directory", "--json", "-h, --help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        // No input files are written in this test, so help has to succeed in a directory without
        // them.
        const RunResult run = run_image(s, c.words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.compare(0, 7, "usage: "), 0) << run.out;
        for (const std::string& option : c.options)
            EXPECT_TRUE(contains(run.out, option)) << option;
        // The two leading blanks ask for an indented command line; a mention of the program after
        // a single blank does not match.
        EXPECT_TRUE(contains(run.out, "  vantrel_image ")) << "an example";
        EXPECT_TRUE(contains(run.out, "Exit status")) << run.out;
    }
    // "help pack" and "pack --help" must print the same text, so the options checked above for one
    // hold for the other.
    EXPECT_EQ(run_image(s, {"help", "pack"}).out, run_image(s, {"pack", "--help"}).out);
}

// The expected number comes from the build's macro, so a new project version needs no change here.
// The comparison is of the whole output: one line and nothing on standard error.
TEST(ImageCommandLine, VersionIsTheProjectVersion) {
    Scratch s;
    const RunResult run = run_image(s, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("vantrel_image ") + VANTREL_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

// ---- info and unpack are the inspector's jobs ------------------------------------

// The inspector's stderr line "vantrel_image_info: X" is vantrel_image's
// "vantrel_image: error: X" (or "warning: X" for a remark beside a report).
std::string as_inspector_would_say(const std::string& err) {
    // Standard error is rewritten line by line, and a line with neither prefix is copied as it is.
    // Both prefixes become the same inspector prefix, so "vantrel_image: error: X" and
    // "vantrel_image: warning: X" give one result.
    std::string out;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        // A last line without a line feed ends at the last character instead: for "ab", end is 1,
        // the line is "ab" and `at` becomes 2, which ends the loop. Leaving npos here would wrap
        // `at` back to 0.
        if (end == std::string::npos) end = err.size() - 1;
        std::string line = err.substr(at, end + 1 - at);
        // At most one prefix is replaced in a line, since the new text starts with
        // "vantrel_image_info" and matches neither.
        for (const char* prefix : {"vantrel_image: error: ", "vantrel_image: warning: "})
            if (line.compare(0, std::string(prefix).size(), prefix) == 0)
                line = "vantrel_image_info: " + line.substr(std::string(prefix).size());
        out += line;
        at = end + 1;
    }
    return out;
}

TEST(ImageCommandLine, InfoAndUnpackGiveTheInspectorsOutputAndStatus) {
    Scratch s;
    write_inputs(s);
    // The rows below read this image or copies made from it, so a failed pack ends the test at
    // once.
    ASSERT_EQ(run_image(s, pack_line({"--app2", "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin",
                                      "--third-addr", "0x11020000"}))
                  .status,
              0);
    // One bit is flipped at byte 77 of APP1, whose region starts at 0x3000. The file keeps its
    // length and its boot message, and must be reported with status 1.
    std::string bad = s.read("out.bin");
    bad[0x3000 + 77] = static_cast<char>(bad[0x3000 + 77] ^ 0x40);
    s.write("bad.bin", bad);
    // The cut at 0x2800 lies before APP1's start at 0x3000, so none of the programs is left in the
    // file.
    s.write("short.bin", s.read("out.bin").substr(0, 0x2800));
    // A directory given as the image and, below, a plain file given as the target directory are
    // mistakes of the caller and must give status 2, unlike a damaged image, which gives 1.
    ASSERT_EQ(mkdir(s.path("dir").c_str(), 0755), 0);
    s.write("file", "not a directory");

    const struct {
        std::vector<std::string> ours;
        std::vector<std::string> inspector;
        int status;
    } cases[] = {
        {{"info", "out.bin"}, {"out.bin"}, 0},
        {{"info", "--json", "out.bin"}, {"--json", "out.bin"}, 0},
        {{"info", "bad.bin"}, {"bad.bin"}, 1},
        {{"info", "--json", "bad.bin"}, {"--json", "bad.bin"}, 1},
        {{"info", "short.bin"}, {"short.bin"}, 1},
        {{"info", "missing.bin"}, {"missing.bin"}, 2},
        {{"info", "dir"}, {"dir"}, 2},
        {{"unpack", "-d", "parts", "out.bin"}, {"--extract", "parts", "out.bin"}, 0},
        {{"unpack", "--json", "-d", "parts", "out.bin"}, {"--json", "--extract", "parts", "out.bin"}, 0},
        {{"unpack", "-d", "bad-parts", "bad.bin"}, {"--extract", "bad-parts", "bad.bin"}, 1},
        {{"unpack", "--directory=short-parts", "short.bin"}, {"--extract=short-parts", "short.bin"}, 1},
        {{"unpack", "-d", "parts", "missing.bin"}, {"--extract", "parts", "missing.bin"}, 2},
        {{"unpack", "-d", "file", "out.bin"}, {"--extract", "file", "out.bin"}, 2},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.ours)
            line += word + " ";
        SCOPED_TRACE(line);
        const RunResult ours = run_image(s, c.ours);
        // Both programs unpack into the same directory, so the listing is taken between the two
        // runs; a name that only the inspector adds then shows in the comparison below.
        const std::vector<std::string> after_ours = Scratch::listing_of(s.path("parts"));
        const RunResult inspector = run_image_info(s, c.inspector);
        EXPECT_EQ(ours.status, c.status) << ours.err;
        EXPECT_EQ(inspector.status, c.status) << inspector.err;
        EXPECT_EQ(ours.out, inspector.out);
        EXPECT_EQ(as_inspector_would_say(ours.err), inspector.err);
        EXPECT_EQ(after_ours, Scratch::listing_of(s.path("parts")));
    }
    // What unpack wrote is the inputs, byte for byte.
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.bin"));
    EXPECT_EQ(s.read("parts/app2.bin"), s.read("app2.bin"));
    // Unpacked boot2 is expected without its trailing 0xFF bytes, so the input is trimmed
    // likewise: if the last two of its 3000 bytes were 0xFF, 2998 would be compared. An input of
    // nothing but 0xFF would give npos + 1, which is 0, and an empty string.
    EXPECT_EQ(s.read("parts/boot2.bin"),
              s.read("boot2.bin").substr(0, s.read("boot2.bin").find_last_not_of('\xff') + 1));
}

// "@FILE" stands for the words FILE holds, in both programs: the same image,
// report and status as the words given on the command line.
TEST(ImageCommandLine, ResponseFilesStandForTheirWords) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    // The blank in the name makes the quotes in args.txt necessary; split at the blank it would be
    // two words.
    s.write("app one.bin", bytes_from(2, 9000));
    // This file tests three things at once: words spread over lines, single quotes, and a response
    // file named inside another. The nested file adds double quotes.
    s.write("args.txt", "--boot2 boot2.bin\n--app1 'app one.bin' @address.txt\n");
    s.write("address.txt", "--app1-addr \"0x11003000\" --app1-status 2\n");
    const RunResult direct = run_image(s, {"pack", "-o", "direct.bin", "--boot2", "boot2.bin", "--app1", "app one.bin",
                                           "--app1-addr", "0x11003000", "--app1-status", "2"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    // The output keeps the name direct.bin, so a report that names its output can still equal the
    // direct one. Options typed on the command line and words from the file are mixed here.
    const RunResult responded = run_image(s, {"pack", "-o", "direct.bin", "@args.txt"});
    EXPECT_EQ(responded.status, 0) << responded.err;
    EXPECT_EQ(responded.out, direct.out);
    // The subcommand stays on the command line, so the same file serves the inspector, which takes
    // none. It also has no line feed at its end.
    s.write("image.txt", "--json direct.bin");
    EXPECT_EQ(run_image(s, {"info", "@image.txt"}).out, run_image(s, {"info", "--json", "direct.bin"}).out);
    EXPECT_EQ(run_image_info(s, {"@image.txt"}).out, run_image_info(s, {"--json", "direct.bin"}).out);

    // A response file that cannot be read is a usage error with status 2, and the message must
    // name the file rather than the options that pack then lacks.
    const RunResult missing = run_image(s, {"pack", "@missing.txt"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "cannot read the response file 'missing.txt'")) << missing.err;
    const RunResult inspector = run_image_info(s, {"@missing.txt"});
    EXPECT_EQ(inspector.status, 2);
    EXPECT_TRUE(contains(inspector.err, "cannot read the response file 'missing.txt'")) << inspector.err;
}

}  // namespace

}  // namespace vantrel

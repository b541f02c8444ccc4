// Every example that the README, the documents in docs/, the man pages and the
// programs' help show is run as written, with the built programs first on PATH, in a fresh directory
// that holds the sample files of doc_samples.sh, and gives the output and
// status shown (doc_examples.h says what counts as an example).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/doc_examples.h"
#include "e2e/tool_runner.h"
#include "firmware_fixture.h"

namespace vantrel {

namespace {

// Runs documented examples in bash and compares the results with the text. A test gets a
// document's text from a file or from a program's help, has a reader from doc_examples.h extract
// the examples, and passes them to run_examples. That calls run_example, which writes one script
// per example, runs it in a scratch directory and cuts the combined output apart at marks printed
// after each command. The DocExamplesReader tests check the readers alone, on short texts, and
// start no program.
const std::string kSourceDir = VANTREL_SOURCE_DIR;
// Ends each command's output in the transcript, with the command's status.
const char kMark = '\036';

// A file that cannot be opened gives an empty string; run_examples then fails because it finds no
// example.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Makes one shell word. A single quote inside closes the quoting, adds an escaped quote and opens
// it again, so it's becomes 'it'\''s'. Empty text becomes '', which still counts as an argument.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Without a slash, rfind gives npos and the whole path comes back.
std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Looks at the command text only; a file name that appears just in the shown output does not
// count.
bool needs_firmware(const DocExample& example) {
    for (const DocCommand& command : example.commands)
        if (command.text.find(".elf") != std::string::npos || command.text.find(".hex") != std::string::npos)
            return true;
    return false;
}

std::string where(const DocExample& example, const DocCommand& command) {
    return example.document + ":" + std::to_string(command.line);
}

// Runs the commands of one example in order in one shell and checks each.
void run_example(const DocExample& example) {
    // The script and the stderr files lie beside the work directory, not in it, so an example that
    // lists its directory does not see them.
    Scratch scratch;
    const std::string work = scratch.path("work");
    std::string script = "mkdir " + quoted(work) + " && cd " + quoted(work) + " || exit 1\n";
    // The sample script gets an empty argument in place of the firmware directory when
    // kMissingTools is set. If it fails, the shell exits before the start mark, which is how the
    // check below tells a failed setup from a failed example.
    script += "sh " + quoted(kSourceDir + "/tests/e2e/doc_samples.sh") + " " +
              quoted(kMissingTools ? std::string() : kFirmwareDir) + " || exit 1\n";
    // Separates whatever the sample script prints from the output of the first command.
    script += "printf '\\036start\\036\\n'\n";
    for (size_t i = 0; i < example.commands.size(); ++i) {
        const DocCommand& command = example.commands[i];
        const std::string err = quoted(scratch.path("stderr." + std::to_string(i)));
        // A session's standard error joins the transcript, as on a terminal; that of a command
        // block goes to a file of its own. Braces are used rather than parentheses so that a cd or
        // a variable lasts for the next command, and the newline before the closing brace is part
        // of the shell's syntax.
        if (command.session)
            script += command.text + "\n";
        else
            script += "{ " + command.text + "\n} 2>" + err + "\n";
        // The mark keeps the status for an "echo $?" that follows.
        script += "__doc_status=$?; printf '\\036%d\\036\\n' \"$__doc_status\"; (exit \"$__doc_status\")\n";
    }
    scratch.write("example.sh", script);

    // These directories go in front of PATH, so the plain program names in the examples find the
    // built programs before any installed ones.
    const std::string path = directory_of(VANTREL_TOOL_PATH) + ":" + directory_of(VANTREL_IMAGE_PATH) + ":" +
                             directory_of(VANTREL_IMAGE_INFO_PATH);
    // Standard input is closed, so a command that reads it cannot sit waiting for a terminal. Both
    // output streams share one pipe, which keeps their order.
    const std::string run = "PATH=" + quoted(path) + ":\"$PATH\" bash " + quoted(scratch.path("example.sh")) +
                            " <&- 2>&1";
    FILE* pipe = popen(run.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string transcript;
    char buffer[4096];
    // Reads to the end before pclose waits for the shell, which would otherwise be cut off from
    // its reader. Bytes are appended by count, so zero bytes survive.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) transcript.append(buffer, n);
    pclose(pipe);

    // Must match the printf of the start mark in the script, newline included.
    const std::string start = std::string(1, kMark) + "start" + kMark + "\n";
    const size_t begin = transcript.find(start);
    ASSERT_NE(begin, std::string::npos) << example.document << ":" << example.line
                                        << ": the sample files could not be made:\n" << transcript;
    size_t at = begin + start.size();
    for (size_t i = 0; i < example.commands.size(); ++i) {
        const DocCommand& command = example.commands[i];
        // A command is followed by mark, status, mark and newline. If a command ends the shell, as
        // exit does, its marks are missing and the assertion below names that command.
        const size_t mark = transcript.find(kMark, at);
        const size_t mark_end = mark == std::string::npos ? mark : transcript.find(kMark, mark + 1);
        ASSERT_NE(mark_end, std::string::npos) << where(example, command) << ": the shell ended before it:\n"
                                               << command.text << "\n" << transcript.substr(at);
        const std::string output = transcript.substr(at, mark - at);
        const int status = std::stoi(transcript.substr(mark + 1, mark_end - mark - 1));
        // Skips the closing mark and its newline. For the output "ok\n" at position 0, the marks
        // are at 3 and 5, the status is at 4, and the next output starts at 7.
        at = mark_end + 2;

        // When the next command is "echo $?", a nonzero status is allowed here; the comparison of
        // that command's output checks the value instead.
        const bool status_shown = i + 1 < example.commands.size() && example.commands[i + 1].text == "echo $?";
        if (!status_shown) {
            EXPECT_EQ(status, 0) << where(example, command) << ": the example ends with status " << status << ":\n"
                                 << command.text << "\n" << output;
        }
        if (command.session) {
            EXPECT_EQ(output, command.output) << where(example, command) << ": the output is not the one shown:\n$ "
                                              << command.text;
        } else {
            // What a command block prints on standard output is not compared, since the document
            // shows none; it only appears in the message about a bad status.
            const std::string err = scratch.read("stderr." + std::to_string(i));
            EXPECT_EQ(err, "") << where(example, command) << ": the example printed on standard error:\n"
                               << command.text;
        }
    }
}

// Runs every example of a document; a document with none fails, since the
// reader would then have missed them.
void run_examples(const std::vector<DocExample>& examples, const std::string& document) {
    // Skips and failed assertions return from the current function only. A caller that loops, as
    // the Help test does, goes on to its next text, and a failed run_example does not stop the
    // examples after it.
    if (image_under_launcher() || under_launcher()) GTEST_SKIP() << "the examples run the native programs";
    ASSERT_FALSE(examples.empty()) << document << ": no example found";
    int skipped = 0;
    for (const DocExample& example : examples) {
        // Without the firmware tools, only examples that name such files are left out; the rest of
        // the document still runs.
        if (kMissingTools && needs_firmware(example)) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(example.document + ":" + std::to_string(example.line));
        run_example(example);
    }
    if (skipped > 0)
        std::cout << document << ": " << skipped << " example(s) with ELF or Intel HEX files not run: "
                  << kMissingTools << " not found when the build was configured\n";
}

// The documents under the source tree whose names end in `suffix`, in
// `folder` ("docs", "man"), as paths from the source tree, sorted.
std::vector<std::string> documents_in(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    // Looks at the folder itself, not at its subfolders, and throws if the folder does not exist.
    // Entries come in no fixed order, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/" + folder)) {
        const std::string name = entry.path().filename().string();
        // The size check comes first because the subtraction would wrap around for a name shorter
        // than the suffix.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(folder + "/" + name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A test name made of a document's path: letters, digits and underscores.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
    // GoogleTest rejects other characters in test names: "docs/image-format.md" becomes
    // "docs_image_format_md". Names must also be unique, so two paths that differ only in
    // punctuation would clash.
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The README and every Markdown document in docs/.
std::vector<std::string> markdown_documents() {
    std::vector<std::string> documents = {"README.md"};
    for (const std::string& document : documents_in("docs", ".md")) documents.push_back(document);
    return documents;
}

}  // namespace

// The parameter is a path from the source tree, used both to open the document and to name it in
// messages.
class MarkdownExamples : public testing::TestWithParam<std::string> {};

TEST_P(MarkdownExamples, RunAsShown) {
    const std::string document = GetParam();
    run_examples(markdown_examples(slurp(kSourceDir + "/" + document), document), document);
}

// The folder is read when the tests are registered, so a new document in docs/ gets its own test
// with no change here.
INSTANTIATE_TEST_SUITE_P(Documents, MarkdownExamples, testing::ValuesIn(markdown_documents()), test_name);

// The documents a user reads first are all found: a reader that misses
// docs/ would otherwise run no example of theirs.
TEST(DocExamples, DocumentsFound) {
    const std::vector<std::string> markdown = markdown_documents();
    for (const char* expected : {"README.md", "docs/guide.md", "docs/image-format.md", "docs/hacking.md"})
        EXPECT_NE(std::find(markdown.begin(), markdown.end(), expected), markdown.end()) << expected;
    // An exact count: adding or removing a page means changing this number.
    EXPECT_EQ(documents_in("man", ".1.in").size(), 3u);
}

class ManPageExamples : public testing::TestWithParam<std::string> {};

TEST_P(ManPageExamples, RunAsShown) {
    const std::string document = GetParam();
    std::string error;
    const std::vector<DocExample> examples = man_page_examples(slurp(kSourceDir + "/" + document), document, &error);
    // Not an assertion, so the blocks that could be read are still run after an unknown escape is
    // reported.
    EXPECT_EQ(error, "");
    run_examples(examples, document);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageExamples, testing::ValuesIn(documents_in("man", ".1.in")), test_name);

// The subcommands that vantrel_image's help lists ("  pack    build ..."
// under "Subcommands:"), so that a new one's help is run too.
std::vector<std::string> listed_subcommands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream in(help);
    bool listed = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Subcommands:") {
            listed = true;
            continue;
        }
        if (!listed) continue;
        // The list ends at the first line that does not have exactly two leading spaces before its
        // text, a blank line included.
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') break;
        // For "  pack    build" the next space is at 6, so the name has 6 - 2 = 4 characters. With
        // no space after the name, the length is huge and substr stops at the end of the line.
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

TEST(DocExamples, Help) {
    Scratch scratch;
    struct Help {
        std::string name;
        RunResult shown;
        int status;  // the packer's usage ends the run as a failure
    };
    // Kept in a variable because it serves twice: for its own examples and for the list of
    // subcommands.
    const RunResult program_help = run_image(scratch, {"--help"});
    std::vector<Help> helps = {
        {"vantrel_bootloader2_tool (usage)", run_tool(scratch, {}), 255},
        {"vantrel_image --help", program_help, 0},
        {"vantrel_image_info --help", run_image_info(scratch, {"--help"}), 0},
    };
    const std::vector<std::string> subcommands = listed_subcommands(program_help.out);
    // Guards the loop below, which would test nothing if the heading or the layout of the list
    // changed.
    EXPECT_GE(subcommands.size(), 3u) << program_help.out;
    for (const std::string& subcommand : subcommands)
        helps.push_back({"vantrel_image help " + subcommand, run_image(scratch, {"help", subcommand}), 0});
    for (const Help& help : helps) {
        SCOPED_TRACE(help.name);
        EXPECT_EQ(help.shown.status, help.status) << help.shown.err;
        // Only standard output is searched, so a help text printed on standard error fails as
        // having no example.
        run_examples(help_examples(help.shown.out, help.name), help.name);
    }
}

// The reader itself, on small documents whose examples are known.
TEST(DocExamplesReader, SessionsKeepOutputAndContinuations) {
    const std::string readme =
        "Text.\n"
        "\n"
        "    $ vantrel_image info \\\n"
        "          flash.bin\n"
        "    Image  flash.bin\n"
        "\n"
        "      indented\n"
        "    $ echo $?\n"
        "    0\n"
        "\n"
        "More text.\n";
    const std::vector<DocExample> examples = markdown_examples(readme, "R");
    ASSERT_EQ(examples.size(), 1u);
    ASSERT_EQ(examples[0].commands.size(), 2u);
    EXPECT_EQ(examples[0].commands[0].line, 3);
    // The common indentation is 4, so the continuation line keeps 6 of its 10 spaces.
    EXPECT_EQ(examples[0].commands[0].text, "vantrel_image info \\\n      flash.bin");
    // The blank line inside the output stays; the one after "0" further down belongs to the block
    // too, but is trimmed.
    EXPECT_EQ(examples[0].commands[0].output, "Image  flash.bin\n\n  indented\n");
    EXPECT_TRUE(examples[0].commands[0].session);
    EXPECT_EQ(examples[0].commands[1].text, "echo $?");
    EXPECT_EQ(examples[0].commands[1].output, "0\n");
}

TEST(DocExamplesReader, CommandBlocksSynopsesAndRecipes) {
    const std::string readme =
        "    vantrel_image pack -o OUT --boot2 FILE\n"
        "    vantrel_image info [--json] flash.bin\n"
        "    vantrel_bootloader2_tool ... <&-\n"
        "    vantrel_image info flash.bin\n"
        "\n"
        "Recipe:\n"
        "\n"
        "    cmake --build build\n"
        "    vantrel_image info flash.bin\n"
        "\n"
        "```\n"
        "vantrel_image_info --json flash.bin | jq .size\n"
        "```\n";
    const std::vector<DocExample> examples = markdown_examples(readme, "R");
    // The first block loses three synopses, by OUT, "[" and "...", and keeps its fourth line. The
    // cmake line rules out the whole second block, including the command after it that could be
    // run. The fenced block gives the second example.
    ASSERT_EQ(examples.size(), 2u);
    ASSERT_EQ(examples[0].commands.size(), 1u);
    EXPECT_EQ(examples[0].commands[0].text, "vantrel_image info flash.bin");
    EXPECT_FALSE(examples[0].commands[0].session);
    EXPECT_EQ(examples[0].commands[0].line, 4);
    ASSERT_EQ(examples[1].commands.size(), 1u);
    EXPECT_EQ(examples[1].commands[0].text, "vantrel_image_info --json flash.bin | jq .size");
    EXPECT_EQ(examples[1].commands[0].line, 12);
}

TEST(DocExamplesReader, ManPageEscapesAndUnknownOnes) {
    const std::string page =
        ".SH EXAMPLES\n"
        ".EX\n"
        "vantrel_image pack \\-o flash.bin \\e\n"
        "    \\-\\-app1=app1.bin\n"
        ".EE\n"
        ".EX\n"
        "vantrel_image info \\*(Xx flash.bin\n"
        ".EE\n";
    std::string error;
    const std::vector<DocExample> examples = man_page_examples(page, "M", &error);
    ASSERT_EQ(examples.size(), 1u);
    // "\e" became the trailing backslash that joins the two lines. The first line has no
    // indentation, so the second keeps its four spaces.
    EXPECT_EQ(examples[0].commands[0].text, "vantrel_image pack -o flash.bin \\\n    --app1=app1.bin");
    EXPECT_EQ(examples[0].commands[0].line, 3);
    EXPECT_NE(error.find("M:7: an escape the test does not know"), std::string::npos) << error;
}

TEST(DocExamplesReader, HelpExampleSections) {
    const std::string help =
        "usage: vantrel_image info [--json] IMAGE\n"
        "\n"
        "Examples:\n"
        "  vantrel_image info flash.bin\n"
        "  vantrel_image pack -o flash.bin --boot2 boot2.bin \\\n"
        "      --app1 app1.elf\n"
        "\n"
        "example: vantrel_bootloader2_tool boot2.bin app1.bin 0x11003000 1 - 0 0 - 0 0 flash.bin 0\n";
    const std::vector<DocExample> examples = help_examples(help, "H");
    // The section and the "example: " line are separate examples, each run in its own directory.
    // The usage line stands under no heading and is never looked at.
    ASSERT_EQ(examples.size(), 2u);
    ASSERT_EQ(examples[0].commands.size(), 2u);
    EXPECT_EQ(examples[0].commands[1].text, "vantrel_image pack -o flash.bin --boot2 boot2.bin \\\n    --app1 app1.elf");
    EXPECT_EQ(examples[1].commands[0].line, 8);
}

}  // namespace vantrel

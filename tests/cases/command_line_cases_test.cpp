// The table of front-end cases run against vantrel_image: its status, every
// line of its standard error and the bytes it writes.
#include <gtest/gtest.h>

#include <sstream>

#include "cases/front_end_cases.h"

namespace vantrel {
namespace {

using nlohmann::json;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line and empty text gives an empty list, but a blank line in
    // between is kept: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CommandLineCases : public testing::TestWithParam<FrontEndCase> {};

TEST_P(CommandLineCases, AnswersAsTheTableSays) {
    const FrontEndCase& c = GetParam();
    const std::string skip = front_end_case_skip(c, "cli");
    if (!skip.empty()) GTEST_SKIP() << skip;
    if (image_under_launcher()) GTEST_SKIP() << "the fixtures are made by the native vantrel_image";

    Scratch where;
    make_front_end_fixtures(where);
    const json& expect = c.data.at("expect");
    const std::string command = c.data.at("command").get<std::string>();
    std::optional<std::string> before;
    // Read after the fixtures are made and before the run, so that an "unchanged" expectation has
    // the earlier bytes to compare with.
    if (c.data.contains("output")) before = file_bytes(where.path(c.data["output"].get<std::string>()));

    const RunResult run = run_image(where, front_end_command_line(c));
    // A run ended by a signal stops the test here, before its status and files are judged.
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, expect.at("status").get<int>()) << run.err;

    // Built in the order the tool must print: notes, the error, the hint. The whole list is
    // compared, so an extra, missing or reordered line fails; one note, a message and a true hint
    // make three lines.
    std::vector<std::string> wanted;
    for (const json& note : expect.value("notes", json::array()))
        wanted.push_back("vantrel_image: " + note.get<std::string>());
    const std::string message = expect.value("message", "");
    if (!message.empty()) wanted.push_back("vantrel_image: error: " + message);
    if (expect.value("hint", false)) wanted.push_back("Try 'vantrel_image help " + command + "' for more.");
    EXPECT_EQ(lines_of(run.err), wanted);

    check_front_end_output(c, where, before, "cli");
    check_front_end_after(c, where);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineCases, testing::ValuesIn(front_end_cases()), front_end_case_name);

}  // namespace
}  // namespace vantrel

// The table of cases every front end must answer alike (front_end_cases.json),
// as the C++ runners read it: the command line's and the C API's.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"

namespace vantrel {

struct FrontEndCase {
    std::string name;
    nlohmann::json data;
};

// Printed by its name in GoogleTest's messages.
void PrintTo(const FrontEndCase& c, std::ostream* out);

// Every case of the table, in its order.
std::vector<FrontEndCase> front_end_cases();

// GoogleTest's name for a case: the table's own.
std::string front_end_case_name(const testing::TestParamInfo<FrontEndCase>& info);

// Why `front` ("cli", "c_api") cannot run the case here, or "": the table's
// "cannot: ..." for it, or a permission the case needs that this user has or lacks.
std::string front_end_case_skip(const FrontEndCase& c, const std::string& front);

// The table's files, made in `where` by make_fixtures.sh.
void make_front_end_fixtures(const Scratch& where);

// An option's value as the command line gets it: the text, or a file name
// given as bytes ({"path_hex": ...}).
std::string front_end_value(const nlohmann::json& value);

// vantrel_image's arguments for the case (pack's, edit's and apply's -o,
// unpack's -d parts).
std::vector<std::string> front_end_command_line(const FrontEndCase& c);

// The file's bytes, or nothing when there is no such file.
std::optional<std::string> file_bytes(const std::string& path);

std::string sha256_hex(const std::string& bytes);

// The bytes vantrel_image writes for the case (or for its "reference"
// command), in a folder of fresh fixtures of their own: its -o file, or
// diff's --changed records.
std::string command_line_output(const FrontEndCase& c);

// What vantrel_image prints on standard output for the case: its report with
// --json and without (pack's map, info's report, diff's and verify's), each
// in a folder of fresh fixtures of its own.
struct CommandLineReports {
    std::string json;
    std::string text;
};
CommandLineReports command_line_reports(const FrontEndCase& c);

// Checks the case's "expect.report" (true: the front end's JSON report and
// its text are the command line's): `json` and `text` are the front end's.
void check_front_end_reports(const FrontEndCase& c, const std::string& json_report, const std::string& text);

// Checks the case's "expect.output" against what `output` holds now, given
// what it held before the run.
void check_front_end_output(const FrontEndCase& c, const Scratch& where, const std::optional<std::string>& before,
                            const std::string& front);

// Checks the case's "after" conditions on the folder.
void check_front_end_after(const FrontEndCase& c, const Scratch& where);

}  // namespace vantrel

/*
 * Loads the JSON case table and gives the test runners what they need to play a case and judge it.
 * A runner makes the fixtures in a scratch folder, keeps the output's earlier bytes, runs its
 * front end and then calls the check functions on the same folder. Where the table asks for the
 * command line's own output or report, the expected value comes from running vantrel_image again
 * in a separate folder, so the runner's files stay untouched. An ASSERT_ that fails in a helper
 * returns from that helper only; its caller goes on.
 */
#include "cases/front_end_cases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/sha256.h"

namespace vantrel {

using nlohmann::json;

void PrintTo(const FrontEndCase& c, std::ostream* out) { *out << c.name; }

std::vector<FrontEndCase> front_end_cases() {
    std::ifstream in(VANTREL_CASES_FILE);
    if (!in) throw std::runtime_error("cannot read " + std::string(VANTREL_CASES_FILE));
    // Malformed JSON, or a table without "cases", throws here, so there is no quietly empty list
    // of tests.
    const json table = json::parse(in);
    std::vector<FrontEndCase> cases;
    for (const json& c : table.at("cases")) cases.push_back({c.at("name").get<std::string>(), c});
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in such a name, and no two cases may
// share one.
std::string front_end_case_name(const testing::TestParamInfo<FrontEndCase>& info) { return info.param.name; }

std::string front_end_case_skip(const FrontEndCase& c, const std::string& front) {
    const json& data = c.data;
    // Only a string entry skips the case, and it is answered before "needs" is looked at; an entry
    // of another type falls through to the permission check.
    if (data.contains("fronts") && data["fronts"].contains(front) && data["fronts"][front].is_string()) {
        const std::string said = data["fronts"][front].get<std::string>();
        // The 8 is the length of "cannot: ", so "cannot: no pipes" gives "no pipes"; text without
        // that prefix is returned whole.
        return said.rfind("cannot: ", 0) == 0 ? said.substr(8) : said;
    }
    const std::string needs = data.value("needs", "");
    if (needs == "non-root" && geteuid() == 0) return "root reads and writes whatever the permissions say";
    if (needs == "root" && geteuid() != 0) return "only root makes a device node";
    return "";
}

void make_front_end_fixtures(const Scratch& where) {
    // The single quotes keep a path with spaces as one argument, and the empty standard input
    // keeps the script from waiting on the terminal.
    const std::string command = std::string("'") + VANTREL_CASES_DIR + "/make_fixtures.sh' '" + where.dir() + "' '" +
                                VANTREL_IMAGE_PATH + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string front_end_value(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("path_hex")) {
        const std::string hex = value["path_hex"].get<std::string>();
        std::string bytes;
        // Two hex digits make one byte: "61ff" becomes 'a' and 0xff, a file name that is not valid
        // UTF-8 and so cannot stand in the table as a plain string. A lone last digit is ignored.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
    // A null ends here too, so callers must deal with an option that has no value before asking
    // for its text.
    throw std::runtime_error("no text for the value " + value.dump());
}

std::vector<std::string> front_end_command_line(const FrontEndCase& c) {
    const json& data = c.data;
    const std::string command = data.at("command").get<std::string>();
    std::vector<std::string> args{command};
    // These three must have an "output" in the table, or at() throws. Nothing is added for convert
    // or diff; their output file has to come from the case's options.
    if (command == "pack" || command == "edit" || command == "apply") {
        args.push_back("-o");
        args.push_back(data.at("output").get<std::string>());
    }
    if (command == "unpack") {
        args.push_back("-d");
        args.push_back("parts");
    }
    for (const json& option : data.value("options", json::array())) {
        args.push_back(option.at(0).get<std::string>());
        // A null value marks an option that stands alone. Pairs are added in table order, so a
        // repeated option keeps its order.
        if (!option.at(1).is_null()) args.push_back(front_end_value(option.at(1)));
    }
    for (const json& image : data.value("images", json::array())) args.push_back(image.get<std::string>());
    return args;
}

std::optional<std::string> file_bytes(const std::string& path) {
    struct stat st;
    // stat follows a symbolic link, so a link gives its target's bytes. A folder or device node
    // counts as no file and is never opened; an empty file gives an empty string, not nullopt.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : hash.finish()) {
        // High half first: 0x3f gives '3' and then 'f'.
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string command_line_output(const FrontEndCase& c) {
    Scratch where;
    make_front_end_fixtures(where);
    std::vector<std::string> args;
    std::string written;
    if (c.data.contains("reference")) {
        args = c.data["reference"].get<std::vector<std::string>>();
        // The output name is the argument after "-o": {"pack", "-o", "a.img"} gives "a.img". The
        // bound keeps args[i + 1] inside the list.
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-o") written = args[i + 1];
    } else {
        args = front_end_command_line(c);
        written = c.data.at("output").get<std::string>();
    }
    const RunResult run = run_image(where, args);
    // diff --changed writes its records whether the images differ (1) or not.
    const int status = c.data.contains("reference") ? 0 : c.data.at("expect").at("status").get<int>();
    // A reference command must succeed, while the case's own command must end with the status the
    // table expects.
    EXPECT_EQ(run.status, status) << "vantrel_image for the case's bytes: " << run.err;
    const std::optional<std::string> bytes = file_bytes(where.path(written));
    EXPECT_TRUE(bytes.has_value()) << "vantrel_image wrote no " << written;
    // ASSERT_ cannot be used in a function that returns a value, so a missing file is recorded as
    // a failure and an empty string goes back to the caller.
    return bytes.value_or(std::string());
}

CommandLineReports command_line_reports(const FrontEndCase& c) {
    CommandLineReports reports;
    for (const bool json : {true, false}) {
        Scratch where;
        make_front_end_fixtures(where);
        std::vector<std::string> args = front_end_command_line(c);
        // The option goes right after the command name, which is always args[0]: "info x.img"
        // becomes "info --json x.img".
        if (json) args.insert(args.begin() + 1, "--json");
        const RunResult run = run_image(where, args);
        // Status 1 is let through because diff ends with it when the images differ, having still
        // printed its report.
        EXPECT_LE(run.status, 1) << "vantrel_image for the case's report: " << run.err;
        (json ? reports.json : reports.text) = run.out;
    }
    return reports;
}

void check_front_end_reports(const FrontEndCase& c, const std::string& json_report, const std::string& text) {
    if (!c.data.at("expect").value("report", false)) return;
    const CommandLineReports reference = command_line_reports(c);
    // Parsing an empty string would throw, so a missing report is caught first.
    ASSERT_FALSE(reference.json.empty()) << "vantrel_image printed no report";
    // Compared as parsed values, so spacing and key order do not matter; the text report below
    // must match exactly.
    EXPECT_EQ(json::parse(json_report), json::parse(reference.json)) << "the JSON report is not the command line's";
    EXPECT_EQ(text, reference.text) << "the report's text is not the command line's";
}

void check_front_end_output(const FrontEndCase& c, const Scratch& where, const std::optional<std::string>& before,
                            const std::string& front) {
    const json& expect = c.data.at("expect");
    if (!expect.contains("output")) return;
    const std::string output = c.data.at("output").get<std::string>();
    const std::optional<std::string> now = file_bytes(where.path(output));
    const json& wanted = expect["output"];
    if (wanted.is_object()) {
        ASSERT_TRUE(now.has_value()) << output << " was not written";
        EXPECT_EQ(sha256_hex(*now), wanted.at("sha256").get<std::string>()) << output;
    } else if (wanted == "unchanged") {
        // Two absent files are equal as well, so this also fails when a run creates a file that
        // was not there or removes one that was.
        EXPECT_EQ(now, before) << output << " changed";
    } else if (wanted == "command line") {
        ASSERT_TRUE(now.has_value()) << output << " was not written";
        // Without a "reference" the expected bytes would come from the very same command, so
        // comparing them would prove little. With one, the command line too is held to the other
        // command's bytes.
        if (front == "cli" && !c.data.contains("reference")) {
            // The bytes every other front end is held to: at least not nothing.
            EXPECT_FALSE(now->empty()) << output;
            if (before) {
                EXPECT_NE(*now, *before) << output << " still holds what it held";
            }
        } else {
            const std::string reference = command_line_output(c);
            EXPECT_EQ(now->size(), reference.size()) << output;
            // A plain true or false check, so a mismatch does not print both files' binary
            // content; the size check above gives the first clue.
            EXPECT_TRUE(*now == reference) << output << " is not byte for byte what vantrel_image writes";
        }
    } else {
        FAIL() << "no such output expectation: " << wanted.dump();
    }
}

void check_front_end_after(const FrontEndCase& c, const Scratch& where) {
    for (const json& condition : c.data.value("after", json::array())) {
        struct stat st;
        if (condition.contains("character_device")) {
            const std::string name = condition["character_device"].get<std::string>();
            // lstat looks at the name itself, so a symbolic link put in the node's place does not
            // pass.
            ASSERT_EQ(lstat(where.path(name).c_str(), &st), 0) << name;
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << name << " is no longer a device node";
        } else if (condition.contains("hard_linked")) {
            const std::string a = condition["hard_linked"].at(0).get<std::string>();
            const std::string b = condition["hard_linked"].at(1).get<std::string>();
            struct stat other;
            ASSERT_EQ(stat(where.path(a).c_str(), &st), 0) << a;
            ASSERT_EQ(stat(where.path(b).c_str(), &other), 0) << b;
            // Inode numbers are unique only within one device, so both must match. Replacing one
            // name with a new file would break the pair.
            EXPECT_TRUE(st.st_ino == other.st_ino && st.st_dev == other.st_dev) << a << " and " << b
                                                                                << " are no longer one file";
        } else if (condition.contains("symbolic_link")) {
            const std::string link = condition["symbolic_link"].at(0).get<std::string>();
            const std::string target = condition["symbolic_link"].at(1).get<std::string>();
            ASSERT_EQ(lstat(where.path(link).c_str(), &st), 0) << link;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is no longer a symbolic link";
            // file_bytes follows the link, so this compares what is reached through it with the
            // target, and the next check fails if the target still holds "old\n".
            EXPECT_EQ(file_bytes(where.path(link)), file_bytes(where.path(target)));
            EXPECT_NE(file_bytes(where.path(target)), std::optional<std::string>("old\n")) << target << " not written";
        } else {
            // An unknown or misspelt condition fails the case, where skipping it would let it pass
            // unchecked.
            FAIL() << "no such condition: " << condition.dump();
        }
    }
}

}  // namespace vantrel

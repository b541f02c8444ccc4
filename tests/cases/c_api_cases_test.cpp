// The table of front-end cases run against libvantrel's C API, as a program
// linking the library calls it: inputs and images by path
// (vantrel_request_input_file, vantrel_request_image_file), the other options
// with vantrel_request_set (a repeated one once each time), the output (diff's
// changed records among them) with vantrel_result_save. Status,
// message, option, notes and bytes must be the command line's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "cases/front_end_cases.h"
#include "vantrel/vantrel.h"

namespace vantrel {
namespace {

using nlohmann::json;

struct ResultFree {
    void operator()(vantrel_result* result) const { vantrel_result_free(result); }
};
struct RequestFree {
    void operator()(vantrel_request* request) const { vantrel_request_free(request); }
};
using Result = std::unique_ptr<vantrel_result, ResultFree>;
using Request = std::unique_ptr<vantrel_request, RequestFree>;

vantrel_command command_of(const std::string& name) {
    if (name == "pack") return VANTREL_PACK;
    if (name == "info") return VANTREL_INSPECT;
    if (name == "unpack") return VANTREL_UNPACK;
    if (name == "diff") return VANTREL_DIFF;
    if (name == "verify") return VANTREL_VERIFY;
    if (name == "convert") return VANTREL_CONVERT;
    if (name == "edit") return VANTREL_EDIT;
    if (name == "apply") return VANTREL_APPLY;
    throw std::runtime_error("no such command: " + name);
}

// The commands that name their output with --output; the result of these
// and of diff (its --changed records) is saved to the case's output.
bool names_output(const std::string& command) {
    return command == "pack" || command == "convert" || command == "edit" || command == "apply";
}

bool writes_output(const std::string& command) { return names_output(command) || command == "diff"; }

bool input_option(const std::string& option) {
    return option == "--boot2" || option == "--app1" || option == "--app2" || option == "--third";
}

// The notes as vantrel_image prints them after its name: "note: ..." The
// C API gives their text; the table's kind word is dropped to compare.
std::string without_kind(const std::string& note) {
    for (const char* kind : {"note: ", "warning: "})
        if (note.rfind(kind, 0) == 0) return note.substr(std::string(kind).size());
    return note;
}

// The folder the case runs in, for the relative names of the table (as the
// command line runs there), and back again at the end.
class InFolder {
public:
    explicit InFolder(const std::string& dir) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) old_ = here;
        ok_ = chdir(dir.c_str()) == 0;
    }
    ~InFolder() {
        if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_;
    }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

class CApiCases : public testing::TestWithParam<FrontEndCase> {};

TEST_P(CApiCases, AnswersAsTheCommandLine) {
    const FrontEndCase& c = GetParam();
    const std::string skip = front_end_case_skip(c, "c_api");
    if (!skip.empty()) GTEST_SKIP() << skip;

    Scratch where;
    make_front_end_fixtures(where);
    const json& expect = c.data.at("expect");
    const std::string command = c.data.at("command").get<std::string>();
    const std::string output = c.data.value("output", "");
    const std::optional<std::string> before = output.empty() ? std::nullopt : file_bytes(where.path(output));

    std::vector<std::string> notes;
    int status = -1;
    std::string message, option, report_json, report_text;
    {
        InFolder folder(where.dir());
        ASSERT_TRUE(folder.ok());
        Request request(vantrel_request_new(command_of(command)));
        ASSERT_TRUE(request);
        for (const json& given : c.data.value("options", json::array())) {
            const std::string name = given.at(0).get<std::string>();
            if (given.at(1).is_null()) {
                ASSERT_EQ(vantrel_request_set(request.get(), name.c_str(), nullptr), 0) << name;
            } else if (input_option(name)) {
                const std::string path = front_end_value(given.at(1));
                ASSERT_EQ(vantrel_request_input_file(request.get(), name.c_str(), path.c_str()), 0) << name;
            } else {
                const std::string value = front_end_value(given.at(1));
                ASSERT_EQ(vantrel_request_set(request.get(), name.c_str(), value.c_str()), 0) << name;
            }
        }
        // pack -o OUT: the name its form is picked by, then the file written.
        if (!output.empty() && names_output(command)) {
            ASSERT_EQ(vantrel_request_set(request.get(), "--output", output.c_str()), 0);
        }
        for (const json& image : c.data.value("images", json::array()))
            ASSERT_EQ(vantrel_request_image_file(request.get(), image.get<std::string>().c_str()), 0);

        Result result(vantrel_run(request.get()));
        ASSERT_TRUE(result);
        status = vantrel_result_status(result.get());
        message = vantrel_result_message(result.get());
        option = vantrel_result_option(result.get());
        for (size_t i = 0; i < vantrel_result_warning_count(result.get()); ++i)
            notes.push_back(vantrel_result_warning(result.get(), i));
        report_json = vantrel_result_json(result.get());
        report_text = vantrel_result_text(result.get());
        // diff's records are saved also when the images differ (status 1);
        // the run's status stands unless the save fails.
        const bool ran = status == VANTREL_OK || (command == "diff" && status == VANTREL_FAILED);
        if (ran && !output.empty() && writes_output(command)) {
            Result saved(vantrel_result_save(result.get(), output.c_str(), 0));
            ASSERT_TRUE(saved);
            if (vantrel_result_status(saved.get()) != VANTREL_OK) {
                status = vantrel_result_status(saved.get());
                message = vantrel_result_message(saved.get());
                option = vantrel_result_option(saved.get());
            }
        }
    }

    EXPECT_EQ(status, expect.at("status").get<int>()) << message;
    EXPECT_EQ(message, expect.value("message", ""));
    EXPECT_EQ(option, expect.value("option", ""));
    std::vector<std::string> wanted;
    for (const json& note : expect.value("notes", json::array())) wanted.push_back(without_kind(note.get<std::string>()));
    EXPECT_EQ(notes, wanted);
    check_front_end_output(c, where, before, "c_api");
    check_front_end_reports(c, report_json, report_text);
    check_front_end_after(c, where);
}

INSTANTIATE_TEST_SUITE_P(Table, CApiCases, testing::ValuesIn(front_end_cases()), front_end_case_name);

}  // namespace
}  // namespace vantrel

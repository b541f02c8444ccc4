// pack --provenance and edit --provenance: the statement beside the image
// parsed and held field by field to sha256sum's digests of the files, the
// same bytes from two runs in two folders, the time only from
// SOURCE_DATE_EPOCH, and nothing written where the statement cannot be.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {
namespace {

// The first record sets the upper half of the address to 0x1102 and the second carries four data
// bytes at offset 0, so the data lands where --third-addr in kPackWords puts it. Each line ends in
// the two's complement of its byte sum: 02+00+00+04+11+02 is 0x19, so the first ends in E7. A
// changed byte needs a new checksum.
const char kThirdHex[] = ":020000041102E7\n:04000000DEADBEEFC4\n:00000001FF\n";  // at 0x11020000

// The file names have to match those in kPackWords. Each random part has its own seed, so a
// statement that mixed up two inputs would show the wrong digest, while fixed seeds give every
// folder the same inputs.
void write_inputs(const Scratch& s) {
    s.write("boot2.bin", bytes_from(31, 3000));
    s.write("app1.bin", bytes_from(32, 20000));
    s.write("app2.bin", bytes_from(33, 9000));
    s.write("third.hex", kThirdHex);
}

// Tests change this list by position: word 2 is the output name, and the last two words are
// --provenance and its file. New words therefore belong before --provenance and after the output
// name. The short -o and the joined --app2-status=2 matter too, since the arguments check expects
// them back as --output and as two words.
const std::vector<std::string> kPackWords = {
    "pack",        "-o",         "flash.bin",  "--boot2",  "boot2.bin",    "--app1",     "app1.bin",
    "--app1-addr", "0x11003000", "--app2",     "app2.bin", "--app2-addr",  "0x11010000", "--app2-status=2",
    "--third",     "third.hex",  "--third-addr", "0x11020000", "--provenance", "flash.intoto.json"};

// The variable is set in the forked child, so the test process keeps its own environment. The
// lambda holds only the pointer, so the string must live until the run is over, as the literals
// used here do.
RunOptions with_epoch(const char* value) {
    RunOptions options;
    options.in_child = [value] { setenv("SOURCE_DATE_EPOCH", value, 1); };
    return options;
}

// A SOURCE_DATE_EPOCH inherited from the shell or build system would put a time into the
// statement, so tests that expect none remove it explicitly.
RunOptions without_epoch() {
    RunOptions options;
    options.in_child = [] { unsetenv("SOURCE_DATE_EPOCH"); };
    return options;
}

TEST(Provenance, PackStatesTheImageAndEveryInputByTheirDigests) {
    Scratch s;
    write_inputs(s);
    const RunResult run = run_image(s, kPackWords, without_epoch());
    ASSERT_EQ(run.status, 0) << run.err;
    // APP2 has status 2, so the note that no program will boot does not apply and a successful run
    // has nothing to say here.
    EXPECT_EQ(run.err, "");
    // An empty digest means the reference tool gave no answer. The skip comes after the checks on
    // exit status and standard error, so those still count on a machine without sha256sum.
    const std::string image_digest = sha256sum_of(s, "flash.bin");
    if (image_digest.empty()) GTEST_SKIP() << "sha256sum is not on this machine";
    const nlohmann::json statement = nlohmann::json::parse(s.read("flash.intoto.json"));

    EXPECT_EQ(statement["_type"], "https://in-toto.io/Statement/v1");
    EXPECT_EQ(statement["predicateType"], "https://slsa.dev/provenance/v1");
    ASSERT_EQ(statement["subject"].size(), 1u);
    const nlohmann::json& subject = statement["subject"][0];
    EXPECT_EQ(subject["name"], "flash.bin");
    // Comparing the whole object, not just its sha256 member, also fails when another algorithm is
    // listed. The nested braces give the JSON library a list of one key and value pair, which it
    // turns into an object.
    EXPECT_EQ(subject["digest"], nlohmann::json({{"sha256", image_digest}}));
    const std::string image = s.read("flash.bin");
    // A raw output file is the image itself, so both digests are equal here.
    // ARecordsImageIsStatedByItsFileAndItsImage covers the case where they differ.
    EXPECT_EQ(subject["annotations"]["image_sha256"], image_digest);
    EXPECT_EQ(subject["annotations"]["image_crc32"], model_crc(image, 0, image.size()));
    EXPECT_EQ(subject["annotations"]["image_size"], image.size());

    const nlohmann::json& build = statement["predicate"]["buildDefinition"];
    EXPECT_EQ(build["buildType"], "urn:vantrel:build-type:pack:v1");
    EXPECT_EQ(build["externalParameters"]["command"], "pack");
    // Every word as given, each option by its long name, a value after '='
    // as its own word.
    EXPECT_EQ(build["externalParameters"]["arguments"],
              nlohmann::json({"--output", "flash.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                              "0x11003000", "--app2", "app2.bin", "--app2-addr", "0x11010000", "--app2-status", "2",
                              "--third", "third.hex", "--third-addr", "0x11020000", "--provenance",
                              "flash.intoto.json"}));
    // The entries are checked by index, so their order is part of what is tested: boot2, app1,
    // app2, third.
    const nlohmann::json& inputs = build["resolvedDependencies"];
    const struct {
        const char* name;
        const char* role;
        const char* format;
    } expected[] = {{"boot2.bin", "boot2", "raw"},
                    {"app1.bin", "app1", "raw"},
                    {"app2.bin", "app2", "raw"},
                    {"third.hex", "third", "Intel HEX"}};
    // This has to stop the test on a mismatch, because the loop below indexes a const JSON array,
    // where reading past the end is undefined.
    ASSERT_EQ(inputs.size(), 4u) << inputs.dump(2);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(inputs[i]["name"], expected[i].name);
        EXPECT_EQ(inputs[i]["digest"], nlohmann::json({{"sha256", sha256sum_of(s, expected[i].name)}}));
        EXPECT_EQ(inputs[i]["annotations"]["role"], expected[i].role);
        EXPECT_EQ(inputs[i]["annotations"]["format"], expected[i].format);
        // Size and digest describe the file as it lies on disk. For third.hex that is the 48
        // characters of record text (16 + 20 + 12), not the four bytes it encodes.
        EXPECT_EQ(inputs[i]["annotations"]["size"], s.read(expected[i].name).size());
    }
    const nlohmann::json& run_details = statement["predicate"]["runDetails"];
    EXPECT_EQ(run_details["builder"]["id"], "urn:vantrel:builder:vantrel_image");
    EXPECT_EQ(run_details["builder"]["version"]["vantrel_image"], VANTREL_PROJECT_VERSION);
    EXPECT_FALSE(run_details.contains("metadata")) << "no time unless SOURCE_DATE_EPOCH gives one";
}

// The two scratch folders have different random names, so an absolute path anywhere in the
// statement would make the comparison fail.
TEST(Provenance, IsTheSameBytesFromTwoRunsInTwoFolders) {
    Scratch first, second;
    write_inputs(first);
    write_inputs(second);
    ASSERT_EQ(run_image(first, kPackWords, without_epoch()).status, 0);
    ASSERT_EQ(run_image(second, kPackWords, without_epoch()).status, 0);
    const std::string statement = first.read("flash.intoto.json");
    EXPECT_EQ(statement, second.read("flash.intoto.json"));
    // This run finds the image and the statement of the first run already in place, so it also
    // shows that existing outputs are replaced with identical bytes.
    ASSERT_EQ(run_image(first, kPackWords, without_epoch()).status, 0);
    EXPECT_EQ(first.read("flash.intoto.json"), statement) << "and again in the same folder";
}

// The accepted values sit on calendar edges: the epoch itself, the leap day of 2000, the last
// second of a year, and 2100, whose 4102444800 seconds exceed a signed 32-bit count (2147483647).
TEST(Provenance, NamesTheTimeThatSourceDateEpochGivesAndRefusesAnyOther) {
    const struct {
        const char* epoch;
        const char* time;
    } times[] = {{"0", "1970-01-01T00:00:00Z"}, {"951782400", "2000-02-29T00:00:00Z"},
                 {"1798761599", "2026-12-31T23:59:59Z"}, {"4102444800", "2100-01-01T00:00:00Z"}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.epoch);
        Scratch s;
        write_inputs(s);
        ASSERT_EQ(run_image(s, kPackWords, with_epoch(t.epoch)).status, 0);
        // The parsed document is a temporary, so the member is copied into a value; a reference
        // would dangle after this statement.
        const nlohmann::json metadata =
            nlohmann::json::parse(s.read("flash.intoto.json"))["predicate"]["runDetails"]["metadata"];
        EXPECT_EQ(metadata, nlohmann::json({{"startedOn", t.time}, {"finishedOn", t.time}}));
    }
    // One value for each way to be wrong: no number, negative, a fraction, and a count above the
    // largest unsigned 64-bit value, 18446744073709551615.
    for (const char* bad : {"soon", "-1", "12.5", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        Scratch s;
        write_inputs(s);
        const RunResult run = run_image(s, kPackWords, with_epoch(bad));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("vantrel_image: error: SOURCE_DATE_EPOCH is '") + bad +
                               "', not a number of seconds since 1970: the provenance statement cannot name the "
                               "build's time\n");
        // The image must be missing too: a bad time may not leave an image behind without its
        // statement.
        EXPECT_FALSE(s.exists("flash.bin")) << "nothing written";
        EXPECT_FALSE(s.exists("flash.intoto.json"));
    }
}

TEST(Provenance, ARecordsImageIsStatedByItsFileAndItsImage) {
    Scratch s;
    write_inputs(s);
    std::vector<std::string> words = kPackWords;
    words[2] = "flash.hex";
    ASSERT_EQ(run_image(s, words, without_epoch()).status, 0);
    std::vector<std::string> binary = kPackWords;
    // Dropping --provenance and its file name keeps this second run from replacing the statement
    // under test. It only produces the same image in raw form, as flash.bin, for its digest.
    binary.pop_back();
    binary.pop_back();
    ASSERT_EQ(run_image(s, binary).status, 0);
    const std::string file_digest = sha256sum_of(s, "flash.hex");
    if (file_digest.empty()) GTEST_SKIP() << "sha256sum is not on this machine";
    const nlohmann::json subject = nlohmann::json::parse(s.read("flash.intoto.json"))["subject"][0];
    EXPECT_EQ(subject["name"], "flash.hex");
    EXPECT_EQ(subject["digest"]["sha256"], file_digest);
    EXPECT_EQ(subject["annotations"]["format"], "Intel HEX");
    // The subject's digest covers the text of flash.hex, while this one covers the bytes those
    // records describe, hence the comparison with the raw file.
    EXPECT_EQ(subject["annotations"]["image_sha256"], sha256sum_of(s, "flash.bin"));
}

TEST(Provenance, EditStatesTheImageItChangedAndTheNewPart) {
    Scratch s;
    write_inputs(s);
    std::vector<std::string> pack = kPackWords;
    pack.pop_back();
    pack.pop_back();
    ASSERT_EQ(run_image(s, pack).status, 0);
    s.write("app2-new.bin", bytes_from(34, 5000));
    const RunResult run = run_image(s, {"edit", "flash.bin", "--app2", "app2-new.bin", "-o", "new.bin",
                                        "--provenance", "new.intoto.json"},
                                    without_epoch());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string digest = sha256sum_of(s, "new.bin");
    if (digest.empty()) GTEST_SKIP() << "sha256sum is not on this machine";
    const nlohmann::json statement = nlohmann::json::parse(s.read("new.intoto.json"));
    EXPECT_EQ(statement["subject"][0]["name"], "new.bin");
    EXPECT_EQ(statement["subject"][0]["digest"]["sha256"], digest);
    const nlohmann::json& build = statement["predicate"]["buildDefinition"];
    EXPECT_EQ(build["buildType"], "urn:vantrel:build-type:edit:v1");
    // The image to edit has no option name, so it stays a bare first word. The word "edit" itself
    // is not among the arguments, and -o is again written out as --output.
    EXPECT_EQ(build["externalParameters"]["arguments"],
              nlohmann::json({"flash.bin", "--app2", "app2-new.bin", "--output", "new.bin", "--provenance",
                              "new.intoto.json"}));
    const nlohmann::json& inputs = build["resolvedDependencies"];
    // Only the files this command read are inputs: the old image and the new APP2. The boot2, APP1
    // and third files that went into flash.bin earlier are not listed again.
    ASSERT_EQ(inputs.size(), 2u) << inputs.dump(2);
    EXPECT_EQ(inputs[0]["name"], "flash.bin");
    EXPECT_EQ(inputs[0]["annotations"]["role"], "image");
    EXPECT_EQ(inputs[0]["digest"]["sha256"], sha256sum_of(s, "flash.bin"));
    EXPECT_EQ(inputs[1]["name"], "app2-new.bin");
    EXPECT_EQ(inputs[1]["annotations"]["role"], "app2");
    EXPECT_EQ(inputs[1]["digest"]["sha256"], sha256sum_of(s, "app2-new.bin"));
}

// All four cases share one folder, and none may create flash.bin. A case that did would also make
// the later absence checks fail.
TEST(Provenance, IsNeverWrittenOverTheImageAnInputOrWithoutAnImage) {
    Scratch s;
    write_inputs(s);
    const std::string app1 = s.read("app1.bin");
    std::vector<std::string> over_input = kPackWords;
    over_input.back() = "app1.bin";
    RunResult run = run_image(s, over_input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel_image: error: the provenance file 'app1.bin' is the APP1 file 'app1.bin': writing it "
                       "would overwrite an input\n");
    // The refusal has to come before any writing: the input keeps its old bytes and no image
    // appears.
    EXPECT_EQ(s.read("app1.bin"), app1);
    EXPECT_FALSE(s.exists("flash.bin"));

    std::vector<std::string> over_output = kPackWords;
    over_output.back() = "flash.bin";
    run = run_image(s, over_output);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "the provenance file 'flash.bin' is the output 'flash.bin'")) << run.err;
    EXPECT_FALSE(s.exists("flash.bin"));

    std::vector<std::string> to_pipe = kPackWords;
    // Word 2 is the output name, and "-" stands for standard output, which leaves no file for the
    // statement to name. This conflict between options ends with status 2, the clashes of file
    // names above with status 1.
    to_pipe[2] = "-";
    run = run_image(s, to_pipe);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "--provenance names the image by its file: not with --output -")) << run.err;

    std::vector<std::string> dry = kPackWords;
    dry.push_back("--dry-run");
    run = run_image(s, dry);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(s.exists("flash.bin"));
    EXPECT_FALSE(s.exists("flash.intoto.json")) << "a dry run writes neither";
}

}  // namespace
}  // namespace vantrel

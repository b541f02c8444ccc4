// vantrel_image diff --changed end to end: for pairs of images (a changed
// program, a changed status, a moved third image, grown, shrunk, identical),
// the records written hold exactly the sectors in which NEW differs from OLD
// (srec_info lists their ranges), the report lists the same runs, and laid
// over OLD by srec_cat they give NEW byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

using Json = nlohmann::json;

// Runs start on multiples of this and are whole multiples of it long, even where an image ends
// inside a sector.
constexpr uint64_t kSector = 4096;

// A stretch of adjoining sectors, with its offset counted from the first byte of the image and not
// as a flash address. The equality operator lets whole lists be compared in one expectation.
struct SectorRun {
    uint64_t offset;
    uint64_t length;
    bool operator==(const SectorRun& other) const { return offset == other.offset && length == other.length; }
};

// Makes a failed comparison readable, for example 0x10000+0x2000. The stream is put back to
// decimal so that numbers printed after it are not turned into hexadecimal.
std::ostream& operator<<(std::ostream& out, const SectorRun& run) {
    return out << std::hex << "0x" << run.offset << "+0x" << run.length << std::dec;
}

// The sectors in which `after` differs from `before`, worked out here byte by
// byte: past `before`'s end against 0xFF; past `after`'s end not at all.
std::vector<SectorRun> differing_sectors(const std::string& before, const std::string& after) {
    std::vector<SectorRun> runs;
    for (uint64_t at = 0; at < after.size(); at += kSector) {
        bool differs = false;
        // The last sector may be partial, so the limit is the smaller of the sector's end and the
        // end of `after`; the loop stops at the first difference.
        for (uint64_t i = at; i < std::min<uint64_t>(at + kSector, after.size()) && !differs; ++i) {
            // The cast matters: where `char` is signed, a plain 0xFF would never equal a byte of
            // the string.
            const char old_byte = i < before.size() ? before[i] : static_cast<char>(0xFF);
            differs = after[i] != old_byte;
        }
        if (!differs) continue;
        // A sector that begins where the last run ends extends it. Differences at 0x10000 and
        // 0x11000 give one run 0x10000+0x2000, while a clean sector in between would give two.
        if (!runs.empty() && runs.back().offset + runs.back().length == at)
            runs.back().length += kSector;
        else
            runs.push_back({at, kSector});
    }
    return runs;
}

// Every pair's inputs but APP1's and APP2's files, which each image names.
const std::vector<std::string> kInputs = {"--boot2", "boot2.bin", "--app1-addr", "0x11003000", "--app2-addr",
                                          "0x11010000", "--third", "third.bin"};
// The unchanged programs as separate option and value words, for the test that does not need
// variants of them.
const std::vector<std::string> kPrograms = {"--app1", "app1.bin", "--app2", "app2.bin"};

// Two images of the same device, given as the pack options that differ between them; the name
// appears in the trace of a failure.
struct Pair {
    const char* name;
    std::vector<std::string> old_words;  // beside kInputs
    std::vector<std::string> new_words;
};

// One word each, so that a pair can swap a program by naming another file. They must stand before
// kPairs, which copies them while it is being initialised in the order of this file.
const std::string kApp1 = "--app1=app1.bin", kApp2 = "--app2=app2.bin";
// `program` changes bytes within a slot and `status` only APP2's status. `moved_third` also makes
// the image longer, as the third image goes from offset 0x20000 to 0x30000. `grown` and `shrunk`
// pad one side to 256K, or 0x40000 bytes, so the two ends lie well apart.
const Pair kPairs[] = {
    {"program", {kApp1, kApp2, "--third-addr", "0x11020000"}, {kApp1, "--app2=app2_b.bin", "--third-addr", "0x11020000"}},
    {"status", {kApp1, kApp2, "--third-addr", "0x11020000"}, {kApp1, kApp2, "--third-addr", "0x11020000", "--app2-status", "0"}},
    {"moved_third", {kApp1, kApp2, "--third-addr", "0x11020000"}, {kApp1, kApp2, "--third-addr", "0x11030000"}},
    {"grown", {kApp1, kApp2, "--third-addr", "0x11020000"},
     {"--app1=app1_b.bin", kApp2, "--third-addr", "0x11020000", "--pad-to", "256K"}},
    {"shrunk", {kApp1, kApp2, "--third-addr", "0x11030000", "--pad-to", "256K"}, {kApp1, kApp2, "--third-addr", "0x11020000"}},
    {"identical", {kApp1, kApp2, "--third-addr", "0x11020000"}, {kApp1, kApp2, "--third-addr", "0x11020000"}},
};

// One way of writing the records. `base` has to agree with what `options` make the tool use, since
// it is subtracted again from the addresses the other tools report.
struct Output {
    const char* name;  // the file
    const char* srec_format;
    std::vector<std::string> options;
    uint64_t base;
};

// The first two take the default base, where the device sees its flash. S28 records carry 24-bit
// addresses, too few for 0x11000000, so that file starts at 0. The last has a name that tells
// nothing of its format, which is why it needs `--format`.
const Output kOutputs[] = {
    {"changed.hex", "-intel", {}, 0x11000000},
    {"changed.srec", "-motorola", {}, 0x11000000},
    {"changed.s28", "-motorola", {"--base", "0x0"}, 0},
    {"changed.bin", "-intel", {"--format", "ihex", "--base", "0x1000000"}, 0x1000000},
};

// Takes `a` by value, so calls can be nested and the shared constants stay as they are.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The data ranges srec_info lists, as offsets from `base`.
std::vector<SectorRun> ranges_listed(const std::string& info, uint64_t base) {
    std::vector<SectorRun> runs;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        unsigned long long first = 0, last = 0;
        const size_t dash = line.find(" - ");
        // Lines of the listing without a range, such as the format line, have no dash between
        // spaces and are passed over.
        if (dash == std::string::npos) continue;
        // The search starts after the colon because the D of a label such as `Data:` is itself a
        // hexadecimal digit. On a line without a colon, `npos + 1` wraps to 0 and the search
        // starts at the beginning.
        if (std::sscanf(line.substr(line.find_first_of("0123456789ABCDEF", line.find(':') + 1)).c_str(), "%llx - %llx",
                        &first, &last) != 2)
            continue;
        // The listed end is inclusive, hence the added 1: 11010000 - 11011FFF with base 0x11000000
        // becomes offset 0x10000, length 0x2000.
        runs.push_back({first - base, last - first + 1});
    }
    return runs;
}

#ifdef VANTREL_SREC_CAT_PATH
const std::string kSrecCat = VANTREL_SREC_CAT_PATH;
const std::string kSrecInfo = VANTREL_SREC_INFO_PATH;
#endif

// Runs every pair with every output format and judges the records in three independent ways:
// against the sectors worked out above, by what srec_info and srec_cat make of them, and by the
// tool's own apply.
TEST(ImageChanged, HoldsExactlyTheSectorsThatGiveNewOverOld) {
#ifndef VANTREL_SREC_CAT_PATH
    GTEST_SKIP() << "srec_cat and srec_info (Debian: srecord) were not found when the build was configured";
#else
    Scratch s;
    // The sizes are not multiples of a sector, so each program ends inside one: APP1's 9000 bytes
    // reach into a third sector, APP2's 5000 into a second, and the third image fills only part of
    // one.
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app1_b.bin", bytes_from(12, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("app2_b.bin", bytes_from(13, 5000));
    s.write("third.bin", bytes_from(4, 700));
    for (const Pair& pair : kPairs)
        for (const Output& output : kOutputs) {
            SCOPED_TRACE(std::string(pair.name) + " " + output.name);
            // Both images are packed again on each pass and replace those of the pass before, as
            // all passes share one scratch directory.
            ASSERT_EQ(run_image(s, joined(joined({"pack", "-o", "old.bin"}, kInputs), pair.old_words)).status, 0);
            ASSERT_EQ(run_image(s, joined(joined({"pack", "-o", "new.bin"}, kInputs), pair.new_words)).status, 0);
            const std::string before = s.read("old.bin"), after = s.read("new.bin");
            const std::vector<SectorRun> expected = differing_sectors(before, after);

            const RunResult diffed =
                run_image(s, joined({"diff", "--json", "old.bin", "new.bin", "--changed", output.name}, output.options));
            // As with ordinary diff tools, 0 means equal and 1 different; a difference is not a
            // failure, and the record file is written all the same.
            ASSERT_EQ(diffed.status, before == after ? 0 : 1) << diffed.err;
            const Json report = Json::parse(diffed.out);
            std::vector<SectorRun> listed;
            uint64_t bytes = 0;
            // The report must agree with itself too: the byte total is added up from its own runs,
            // then compared with the total it states.
            for (const Json& run : report["changed"]["runs"]) {
                listed.push_back({run["offset"].get<uint64_t>(), run["length"].get<uint64_t>()});
                bytes += run["length"].get<uint64_t>();
            }
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(report["changed"]["count"].get<uint64_t>(), expected.size());
            EXPECT_EQ(report["changed"]["bytes"].get<uint64_t>(), bytes);
            // This entry is there only if OLD is the longer image, because only then do sectors
            // remain that the records cannot speak of.
            EXPECT_EQ(report["changed"]["left_past_b"].is_null(), before.size() <= after.size());

            if (expected.empty()) {
                // Nothing changed: the file holds no data record, which
                // srec_info refuses to list.
                const std::string text = s.read(output.name);
                // `:10` opens an Intel HEX record of sixteen data bytes; S1, S2 and S3 carry data
                // at 16-, 24- and 32-bit addresses. The `rfind` at position 0 looks at the very
                // first line, which has no line feed before it.
                EXPECT_FALSE(contains(text, "\n:10") || text.rfind(":10", 0) == 0 || contains(text, "\nS1") ||
                             contains(text, "\nS2") || contains(text, "\nS3"))
                    << text;
                continue;
            }
            // What the records hold, as another tool reads them.
            const RunResult info = run_other_program(s, kSrecInfo, {output.name, output.srec_format});
            ASSERT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(ranges_listed(info.out, output.base), expected) << info.out;

            // Programmed over OLD, they leave NEW; past NEW's end, OLD as it was.
            const std::string offset = "-0x" + [&] {
                // Formats the base as hexadecimal, giving `-0x11000000` or `-0x0`; srec_cat adds
                // this offset, which brings the records down to the image's own offsets.
                char text[32];
                std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(output.base));
                return std::string(text);
            }();
            // Flash past OLD's end is erased: 0xFF.
            const std::string end = std::to_string(std::max(before.size(), after.size()));
            // srec_cat refuses conflicting bytes at one address, so the ranges the records cover
            // are first cut out of OLD and then filled by the records. The parentheses make the
            // records, with their offset, a single operand for `-within`. The fill comes last and
            // covers gaps up to the longer image's end.
            const RunResult laid = run_other_program(
                s, kSrecCat,
                {"(", output.name, output.srec_format, "-offset", offset, "old.bin", "-binary", "-exclude", "-within",
                 "(", output.name, output.srec_format, "-offset", offset, ")", ")", "-fill", "0xFF", "0", end, "-o",
                 "over.bin", "-binary"});
            ASSERT_EQ(laid.status, 0) << laid.err;
            std::string over = s.read("over.bin");
            // Brings a shorter result up to NEW's length with erased bytes, so the comparison
            // below is always between strings of equal length.
            if (over.size() < after.size()) over.resize(after.size(), static_cast<char>(0xFF));
            EXPECT_TRUE(over.substr(0, after.size()) == after) << "laid over OLD, the records do not give NEW";
            // For a shrunk image the tail of OLD must have survived untouched, since no record may
            // reach it.
            if (before.size() > after.size()) {
                EXPECT_TRUE(over.substr(after.size()) == before.substr(after.size()));
            }

            // apply lays them over OLD as srec_cat did; records past OLD's
            // end need --grow.
            const bool grows = after.size() > before.size() && !expected.empty() &&
                               expected.back().offset + expected.back().length > before.size();
            // The records' base names OLD's first byte.
            std::vector<std::string> apply = {"apply", "old.bin", output.name, "-o", "applied.bin", "--base",
                                              offset.substr(1)};
            // Run without `--grow` first on every pair. Where the records stay within OLD this is
            // already the real run, and its result is used below; otherwise it must be refused.
            const RunResult refused = run_image(s, apply);
            if (grows) {
                EXPECT_EQ(refused.status, 1);
                EXPECT_TRUE(contains(refused.err, "give --grow")) << refused.err;
                // Only the flag is added, so the second run shows that it alone turns the refusal
                // into success.
                apply.push_back("--grow");
            }
            const RunResult applied = grows ? run_image(s, apply) : refused;
            ASSERT_EQ(applied.status, 0) << applied.err;
            std::string laid_by_apply = s.read("applied.bin");
            // Compared over apply's own length only, since srec_cat's result was filled up to the
            // longer image's end.
            EXPECT_TRUE(laid_by_apply == s.read("over.bin").substr(0, laid_by_apply.size()));
            // apply may end before NEW does if NEW's tail is all 0xFF: such sectors do not differ
            // from erased flash and so have no records.
            if (laid_by_apply.size() < after.size()) laid_by_apply.resize(after.size(), static_cast<char>(0xFF));
            EXPECT_TRUE(laid_by_apply.substr(0, after.size()) == after) << "apply did not give NEW";
        }
#endif
}

// OLD has the third image at 0x30000 and ends at 0x31000; NEW has it at 0x20000 and ends at
// 0x21000, which is 135168 bytes. One sector changes, the one the third image now fills, and
// (0x31000 - 0x21000) / 0x1000 = 16 sectors of OLD lie past NEW's end.
TEST(ImageChanged, TextNamesTheRunsAndWhatIsLeftPastTheEnd) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("third.bin", bytes_from(4, 700));
    ASSERT_EQ(run_image(s, joined(joined({"pack", "-o", "old.bin"}, kInputs), joined(kPrograms, {"--third-addr", "0x11030000"}))).status, 0);
    ASSERT_EQ(run_image(s, joined(joined({"pack", "-o", "new.bin"}, kInputs), joined(kPrograms, {"--third-addr", "0x11020000"}))).status, 0);
    const RunResult diffed = run_image(s, {"diff", "old.bin", "new.bin", "--changed", "changed.hex"});
    EXPECT_EQ(diffed.status, 1) << diffed.err;
    EXPECT_TRUE(contains(diffed.out,
                         "Changed sectors, written to changed.hex (Intel HEX): 1 sector in 1 run, 4096 bytes of B's "
                         "135168\n  0x00020000  0x00001000\n"
                         "Past B's end: A's 16 sectors from 0x00021000 are left as they are\n"))
        << diffed.out;
}

// Bad combinations of options must end with status 2 and a message that says what is wrong, and
// must leave the compared image as it was.
TEST(ImageChanged, RefusesWhatCannotHoldGapsOrWouldLoseAnImage) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    ASSERT_EQ(run_image(s, {"pack", "-o", "a.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                            "0x11003000"})
                  .status,
              0);
    // The two images are equal, so a diff that did run would end with 0 and could not be mistaken
    // for a refusal.
    s.write("b.bin", s.read("a.bin"));
    // A plain binary cannot leave gaps between sectors, and standard output is not accepted for
    // the records. The fourth case names an input as the output. S19 records have 16-bit
    // addresses, so a base of 0xFFFF0000 is far beyond what they can carry.
    const struct {
        std::vector<std::string> words;
        int status;
        const char* says;
    } cases[] = {
        {{"--changed", "changed.bin"}, 2, "--changed needs an Intel HEX or S-record output"},
        {{"--changed", "-"}, 2, "--changed writes a file"},
        {{"--format", "ihex"}, 2, "--format needs --changed"},
        {{"--changed", "b.bin", "--format", "ihex"}, 2, "diff never writes over it"},
        {{"--changed", "c.s19", "--base", "0xFFFF0000"}, 2, "the highest address the records of 'c.s19' carry"},
    };
    for (const auto& c : cases) {
        // Relies on each case having at least two words.
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        // Read before each run, because the fourth case points the output at this very file.
        const std::string kept = s.read("b.bin");
        const RunResult diffed = run_image(s, joined({"diff", "a.bin", "b.bin"}, c.words));
        EXPECT_EQ(diffed.status, c.status);
        EXPECT_TRUE(contains(diffed.err, c.says)) << diffed.err;
        EXPECT_TRUE(s.read("b.bin") == kept);
        EXPECT_FALSE(s.exists("changed.bin"));
    }
}

// The inputs of a two-program image as pack options, with APP2's file.
std::vector<std::string> inputs_with(const std::string& app2) {
    return joined(joined(kInputs, {"--app1", "app1.bin", "--app2", app2}), {"--third-addr", "0x11020000"});
}

// Checks that a partial image holds the sectors of the named parts plus the boot message's sector
// at 0x2000, and that laying it over the device's image gives the same bytes as packing the new
// image whole.
TEST(ImageOnly, AnUpdateOfOneSlotHoldsItsSectorsAndTheBootMessage) {
#ifndef VANTREL_SREC_CAT_PATH
    GTEST_SKIP() << "srec_cat and srec_info (Debian: srecord) were not found when the build was configured";
#else
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("boot2_b.bin", bytes_from(11, 5000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("app2_b.bin", bytes_from(13, 5000));
    s.write("third.bin", bytes_from(4, 700));
    s.write("third_b.bin", bytes_from(14, 700));
    ASSERT_EQ(run_image(s, joined({"pack", "-o", "device.bin"}, inputs_with("app2.bin"))).status, 0);
    // `command` and `full` describe the same change, once as an update and once complete;
    // `sectors` is what srec_info must list for the update.
    struct Case {
        const char* name;
        std::vector<std::string> command;  // writes update.hex
        std::vector<std::string> full;     // pack of the whole new image into new.bin
        std::vector<SectorRun> sectors;
    };
    const std::vector<std::string> new_boot2_third = {"--boot2=boot2_b.bin", "--third=third_b.bin"};
    // Swaps options given as two words for the one-word form. For `--boot2=boot2_b.bin` it looks
    // for `--boot2`, removes it and its value, and appends the new word, so the option is given
    // only once. A name that is not found is simply appended.
    auto replaced = [](std::vector<std::string> words, const std::vector<std::string>& with) {
        for (const std::string& option : with) {
            const std::string name = option.substr(0, option.find('='));
            for (size_t i = 0; i + 1 < words.size(); ++i)
                if (words[i] == name) {
                    // Two words go at once, which the bound `i + 1` makes possible, and the loop
                    // ends there because the remaining indexes have shifted.
                    words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
                    break;
                }
            words.push_back(option);
        }
        return words;
    };
    // APP2's 5000 bytes take two sectors from 0x10000, and the boot message stands apart at
    // 0x2000. The larger BOOT2 takes the sectors at 0x0 and 0x1000, which touch the boot
    // message's, so srec_info lists a single range of 0x3000. Editing the packed device image must
    // give the same sectors as packing from the inputs.
    const Case cases[] = {
        {"pack_app2", joined({"pack", "-o", "update.hex", "--only", "app2"}, inputs_with("app2_b.bin")),
         joined({"pack", "-o", "new.bin"}, inputs_with("app2_b.bin")), {{0x2000, 0x1000}, {0x10000, 0x2000}}},
        {"pack_boot2_third",
         joined({"pack", "-o", "update.hex", "--only", "boot2", "--only", "third"},
                replaced(inputs_with("app2.bin"), new_boot2_third)),
         joined({"pack", "-o", "new.bin"}, replaced(inputs_with("app2.bin"), new_boot2_third)),
         {{0x0, 0x3000}, {0x20000, 0x1000}}},
        {"edit_app2", {"edit", "device.bin", "-o", "update.hex", "--app2", "app2_b.bin", "--only", "app2"},
         joined({"pack", "-o", "new.bin"}, inputs_with("app2_b.bin")), {{0x2000, 0x1000}, {0x10000, 0x2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult written = run_image(s, c.command);
        ASSERT_EQ(written.status, 0) << written.err;
        // The user has to be told that the file is not a complete image, even though the run
        // succeeded.
        EXPECT_TRUE(contains(written.err, "note: 'update.hex' holds only the sectors of the boot message")) << written.err;
        ASSERT_EQ(run_image(s, c.full).status, 0);
        const RunResult info = run_other_program(s, kSrecInfo, {"update.hex", "-intel"});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(ranges_listed(info.out, 0x11000000), c.sectors) << info.out;
        // Over the device's image, the update gives the whole new image.
        const RunResult laid = run_other_program(
            s, kSrecCat,
            {"update.hex", "-intel", "-offset", "-0x11000000", "device.bin", "-binary", "-exclude", "-within", "(",
             "update.hex", "-intel", "-offset", "-0x11000000", ")", "-o", "over.bin", "-binary"});
        ASSERT_EQ(laid.status, 0) << laid.err;
        // The whole files are compared. No fill is needed here, because the device's image
        // supplies each byte the update leaves out.
        EXPECT_TRUE(s.read("over.bin") == s.read("new.bin"));
    }
#endif
}

// The same two damaged images are checked with and without `--only`, so each fault is seen once
// and passed over once.
TEST(ImageOnly, VerifyComparesOnlyThePartsNamed) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("third.bin", bytes_from(4, 700));
    ASSERT_EQ(run_image(s, joined({"pack", "-o", "flash.bin"}, inputs_with("app2.bin"))).status, 0);
    const std::string image = s.read("flash.bin");
    // Another slot changed on the device (APP1's bytes), or the one checked.
    std::string app1_changed = image, app2_changed = image;
    // Flipping one bit guarantees a changed byte whatever was there. Offset 0x3100 lies in APP1,
    // which starts at 0x3000, and 0x10100 in APP2, which starts at 0x10000.
    app1_changed[0x3100] = static_cast<char>(app1_changed[0x3100] ^ 1);
    app2_changed[0x10100] = static_cast<char>(app2_changed[0x10100] ^ 1);
    s.write("app1_changed.bin", app1_changed);
    s.write("app2_changed.bin", app2_changed);
    const struct {
        const char* image;
        std::vector<std::string> only;
        int status;
    } cases[] = {
        {"app1_changed.bin", {"--only", "app2"}, 0},
        {"app1_changed.bin", {}, 1},
        {"app2_changed.bin", {"--only", "app2"}, 1},
        {"app2_changed.bin", {"--only", "app1", "--only", "third"}, 0},
    };
    for (const auto& c : cases) {
        // The first part's name follows the first `--only`, at index 1; an empty list has no such
        // element, hence the test before it.
        SCOPED_TRACE(std::string(c.image) + (c.only.empty() ? "" : " " + c.only[1]));
        const RunResult verified = run_image(s, joined(joined({"verify", c.image}, inputs_with("app2.bin")), c.only));
        EXPECT_EQ(verified.status, c.status) << verified.err;
        // A check of selected parts must say that the rest was not compared, and a full one must
        // not, so a status of 0 cannot be taken for more than it covers.
        EXPECT_EQ(contains(verified.err, "the other regions were not"), !c.only.empty()) << verified.err;
    }
}

// Covers both commands that take `--only`: the output must be a format that can leave gaps, and
// the named part must exist in the image.
TEST(ImageOnly, RefusesWhatCannotBeAPartialImage) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    // An image of one program, without APP2 or a third image, so that naming either of them has to
    // fail.
    const std::vector<std::string> one = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"};
    ASSERT_EQ(run_image(s, joined({"pack", "-o", "one.bin"}, one)).status, 0);
    // `app2` is a known part without an input here, whereas `app3` is no part at all; the messages
    // differ accordingly. For edit, the parts available are those of the image being edited.
    const struct {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {joined({"pack", "-o", "update.bin", "--only", "app1"}, one), "--only needs an Intel HEX or S-record output"},
        {joined({"pack", "-o", "update.hex", "--only", "app2"}, one), "--only app2 needs --app2"},
        {joined({"pack", "-o", "update.hex", "--only", "app3"}, one), "--only 'app3' is not a part"},
        {{"edit", "one.bin", "-o", "update.hex", "--only", "third"}, "--only third names third image, which the edited"},
        {{"edit", "one.bin", "-o", "update.bin", "--only", "app1"}, "--only needs an Intel HEX or S-record output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[2]);
        const RunResult refused = run_image(s, c.words);
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(contains(refused.err, c.says)) << refused.err;
        // The cases share one directory, so a file written by an earlier case would also fail the
        // later ones.
        EXPECT_FALSE(s.exists("update.hex") || s.exists("update.bin"));
    }
}

}  // namespace

}  // namespace vantrel

// vantrel_image edit end to end: images of one and two programs, XIP and not,
// padded or not, held as binary, Intel HEX and S-records, edited by status,
// by a new build of a part (raw, ELF, Intel HEX) and back to one program, each
// result held byte for byte to what `vantrel_image pack` gives for the changed
// parts in the same form; damaged and foreign images, parts that no longer
// fit and mistakes of the command line refused with nothing written and the
// old output kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include "firmware_fixture.h"

namespace vantrel {

namespace {

// An image's parts as pack takes them.
struct Parts {
    std::string boot2 = "boot2.bin";
    std::string app1 = "app1.bin", app1_addr = "0x11003000", app1_status = "1";
    std::string app2, app2_addr, app2_status = "1";  // app2 empty: one program
    std::string third, third_addr;
    std::string pad_to;

    std::vector<std::string> words() const {
        std::vector<std::string> w = {"--boot2", boot2, "--app1", app1, "--app1-status", app1_status};
        if (!app1_addr.empty()) w.insert(w.end(), {"--app1-addr", app1_addr});
        if (!app2.empty()) {
            w.insert(w.end(), {"--app2", app2, "--app2-status", app2_status});
            if (!app2_addr.empty()) w.insert(w.end(), {"--app2-addr", app2_addr});
        }
        if (!third.empty()) {
            w.insert(w.end(), {"--third", third});
            if (!third_addr.empty()) w.insert(w.end(), {"--third-addr", third_addr});
        }
        if (!pad_to.empty()) w.insert(w.end(), {"--pad-to", pad_to});
        return w;
    }
};

struct Base {
    const char* name;
    Parts parts;
};

Parts one_program() { return Parts(); }

Parts two_xip() {
    Parts p;
    p.app2 = "app2.bin", p.app2_addr = "0x11040000", p.app2_status = "2";
    p.third = "third.bin", p.third_addr = "0x11100000";
    return p;
}

// Programs linked to run from RAM: APP2 follows APP1 directly, the third image
// APP2.
Parts two_not_xip() {
    Parts p;
    p.app1_addr = "0x10000000";
    p.app2 = "app2.bin", p.app2_addr = "0x00800000", p.app2_status = "0";
    p.third = "third.bin", p.third_addr = "0x00400000";
    return p;
}

Parts padded() {
    Parts p;
    p.pad_to = "64K";
    return p;
}

const Base kBases[] = {
    {"one", one_program()}, {"two_xip", two_xip()}, {"two_not_xip", two_not_xip()}, {"padded", padded()}};

// How the image is held: its extension and the options that name its form.
struct Form {
    const char* name;
    const char* extension;
    std::vector<std::string> options;
};

const Form kForms[] = {
    {"bin", ".bin", {}},
    {"hex", ".hex", {}},
    {"hex_base0", ".hex", {"--base", "0x0"}},
    {"s28_base0", ".s28", {"--base", "0x0"}},
    {"srec", ".srec", {}},
};

// One change: edit's words, and what it does to the parts.
struct Change {
    const char* name;
    std::vector<std::string> words;
    std::function<bool(Parts&)> apply;  // false: the change is not for this image
};

const Change kChanges[] = {
    {"nothing", {}, [](Parts&) { return true; }},
    {"app1_status_0", {"--app1-status", "0"},
     [](Parts& p) {
         p.app1_status = "0";
         return true;
     }},
    {"app1_status_2", {"--app1-status", "2"},
     [](Parts& p) {
         p.app1_status = "2";
         return true;
     }},
    {"switch_programs", {"--app1-status", "0", "--app2-status", "1"},
     [](Parts& p) {
         if (p.app2.empty()) return false;
         p.app1_status = "0";
         p.app2_status = "1";
         return true;
     }},
    {"new_app1_raw", {"--app1", "app1_new.bin"},
     [](Parts& p) {
         p.app1 = "app1_new.bin";
         return true;
     }},
    {"new_app2_raw", {"--app2", "app2_new.bin"},
     [](Parts& p) {
         if (p.app2.empty()) return false;
         p.app2 = "app2_new.bin";
         return true;
     }},
    {"new_third_raw", {"--third", "third_new.bin"},
     [](Parts& p) {
         if (p.third.empty()) return false;
         p.third = "third_new.bin";
         return true;
     }},
    {"add_app2", {"--app2", "app2_new.bin", "--app2-addr", "0x11010000", "--app2-status", "0"},
     [](Parts& p) {
         if (!p.app2.empty() || !p.pad_to.empty()) return false;
         p.app2 = "app2_new.bin", p.app2_addr = "0x11010000", p.app2_status = "0";
         return true;
     }},
    {"move_app2", {"--app2-addr", "0x11020000"},
     [](Parts& p) {
         if (p.app2_addr != "0x11040000") return false;
         p.app2_addr = "0x11020000";
         return true;
     }},
    {"no_app2", {"--no-app2"},
     [](Parts& p) {
         if (p.app2.empty()) return false;
         p.app2.clear();
         p.third.clear();
         return true;
     }},
};

void write_inputs(const Scratch& s) {
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    s.write("app2.bin", bytes_from(3, 5000));
    s.write("third.bin", bytes_from(4, 700));
    s.write("app1_new.bin", bytes_from(5, 12001));
    s.write("app2_new.bin", bytes_from(6, 4097));
    s.write("third_new.bin", bytes_from(7, 3));
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs `parts` into `output` in `form`.
void pack(const Scratch& s, const std::string& output, const Parts& parts, const Form& form) {
    const RunResult packed = run_image(s, joined(joined({"pack", "-o", output}, form.options), parts.words()));
    ASSERT_EQ(packed.status, 0) << packed.err;
}

TEST(ImageEdit, GivesWhatPackGivesForTheChangedPartsInEveryForm) {
    Scratch s;
    write_inputs(s);
    for (const Base& base : kBases)
        for (const Form& form : kForms)
            for (const Change& change : kChanges) {
                Parts changed = base.parts;
                if (!change.apply(changed)) continue;
                SCOPED_TRACE(std::string(base.name) + " " + form.name + " " + change.name);
                const std::string image = std::string("image") + form.extension;
                const std::string out = std::string("out") + form.extension;
                const std::string expected = std::string("expected") + form.extension;
                pack(s, image, base.parts, form);
                pack(s, expected, changed, form);
                const RunResult edited = run_image(s, joined({"edit", image, "-o", out}, change.words));
                ASSERT_EQ(edited.status, 0) << edited.err;
                EXPECT_EQ(edited.err, no_program_boots_note(!changed.app2.empty(), std::stoul(changed.app1_status, nullptr, 0),
                                                            std::stoul(changed.app2_status, nullptr, 0)));
                EXPECT_TRUE(contains(edited.out, "Result: ")) << edited.out;
                EXPECT_TRUE(s.read(out) == s.read(expected)) << "the edited image is not pack's";
            }
}

TEST(ImageEdit, TakesTheLinkersFilesAsPackDoes) {
    SKIP_WITHOUT_TOOLCHAIN();
    Scratch s;
    write_inputs(s);
    for (const char* name : {"xip_app1.elf", "xip_app2.elf", "xip_app2.hex", "xip_app2.srec", "below_xip.elf"})
        s.write(name, firmware_file(name));
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::function<void(Parts&)> apply;
    };
    const Case cases[] = {
        {"app1_elf", {"--app1", "xip_app1.elf"}, [](Parts& p) { p.app1 = "xip_app1.elf", p.app1_addr.clear(); }},
        {"app2_elf", {"--app2", "xip_app2.elf"}, [](Parts& p) { p.app2 = "xip_app2.elf", p.app2_addr.clear(); }},
        {"app2_hex", {"--app2", "xip_app2.hex"}, [](Parts& p) { p.app2 = "xip_app2.hex", p.app2_addr.clear(); }},
        {"app2_srec", {"--app2", "xip_app2.srec"}, [](Parts& p) { p.app2 = "xip_app2.srec", p.app2_addr.clear(); }},
    };
    for (const Form& form : {kForms[0], kForms[1], kForms[4]})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.name) + " " + c.name);
            Parts changed = two_xip();
            c.apply(changed);
            const std::string image = std::string("image") + form.extension;
            const std::string out = std::string("out") + form.extension;
            const std::string expected = std::string("expected") + form.extension;
            pack(s, image, two_xip(), form);
            pack(s, expected, changed, form);
            const RunResult edited = run_image(s, joined({"edit", image, "-o", out}, c.words));
            ASSERT_EQ(edited.status, 0) << edited.err;
            EXPECT_TRUE(s.read(out) == s.read(expected)) << "the edited image is not pack's";
        }
    // A program linked below the XIP window replaces APP2 of a non-XIP image
    // at the address its file gives, which the entry then records. It takes
    // one sector where the old APP2 took two; the third image, whose address
    // the image does not record, stays where it stands (0x8000).
    Parts low = two_not_xip(), changed = two_not_xip();
    changed.app2 = "below_xip.elf", changed.app2_addr.clear();
    changed.third_addr = "0x11008000";
    pack(s, "low.bin", low, kForms[0]);
    pack(s, "low_expected.bin", changed, kForms[0]);
    const RunResult edited = run_image(s, {"edit", "low.bin", "-o", "low_out.bin", "--app2", "below_xip.elf"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_TRUE(s.read("low_out.bin") == s.read("low_expected.bin"));
}

// Where the result goes and in what form.
TEST(ImageEdit, KeepsOrChangesTheFormAsAsked) {
    Scratch s;
    write_inputs(s);
    pack(s, "image.s28", two_xip(), kForms[3]);
    Parts changed = two_xip();
    changed.app2_status = "0";
    // The output's name says records, another kind or nothing.
    pack(s, "expected.hex", changed, {"", "", {"--base", "0x0"}});
    pack(s, "expected.bin", changed, kForms[0]);
    pack(s, "expected.s28", changed, kForms[3]);
    struct Case {
        std::vector<std::string> words;
        const char* expected;
    };
    const Case cases[] = {
        {{"-o", "out.hex"}, "expected.hex"},  // Intel HEX at the image's base
        {{"-o", "out.bin"}, "expected.bin"},
        {{"-o", "out.img"}, "expected.s28"},  // a name that says nothing keeps S2 records
        {{"-o", "out.img", "--format", "bin"}, "expected.bin"},
        {{"-o", "out.srec"}, "expected.s28"},  // *.srec names no type: S2 kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const RunResult edited = run_image(s, joined(joined({"edit", "image.s28"}, c.words), {"--app2-status", "0"}));
        ASSERT_EQ(edited.status, 0) << edited.err;
        EXPECT_TRUE(s.read(c.words[1]) == s.read(c.expected));
    }
    // In place: the image itself replaced whole.
    pack(s, "flash.bin", two_xip(), kForms[0]);
    const RunResult in_place = run_image(s, {"edit", "flash.bin", "-o", "flash.bin", "--app2-status", "0"});
    ASSERT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_TRUE(contains(in_place.out, "B  flash.bin as edited")) << in_place.out;
    EXPECT_TRUE(s.read("flash.bin") == s.read("expected.bin"));
    // To standard output, the report beside it on standard error (a runner
    // that folds CR LF in what the program prints cannot judge the bytes).
    if (image_under_launcher()) return;
    pack(s, "flash.bin", two_xip(), kForms[0]);
    const RunResult piped = run_image(s, {"edit", "flash.bin", "-o", "-", "--app2-status", "0"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == s.read("expected.bin"));
    EXPECT_TRUE(contains(piped.err, "B  standard output")) << piped.err;
}

TEST(ImageEdit, ReportsAsDiffDoesAndDryRunWritesNothing) {
    Scratch s;
    write_inputs(s);
    pack(s, "flash.bin", two_xip(), kForms[0]);
    pack(s, "flash.hex", two_xip(), kForms[1]);
    // The files named as diff names them: a records file by its own size
    // and SHA-256 beside the image its records give.
    for (const std::string extension : {".bin", ".hex"})
        for (const bool json : {false, true}) {
            SCOPED_TRACE(extension + (json ? " json" : " text"));
            const std::string image = "flash" + extension, result = "new" + extension;
            std::vector<std::string> words = {"edit", image, "-o", result, "--app2", "app2_new.bin"};
            if (json) words.push_back("--json");
            const RunResult edited = run_image(s, words);
            ASSERT_EQ(edited.status, 0) << edited.err;
            std::vector<std::string> diff = {"diff", image, result};
            if (json) diff.insert(diff.begin() + 1, "--json");
            const RunResult compared = run_image(s, diff);
            EXPECT_EQ(compared.status, 1);
            EXPECT_EQ(edited.out, compared.out);
        }
    const RunResult dry = run_image(s, {"edit", "flash.bin", "-o", "dry.bin", "--no-app2", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(contains(dry.out, "Result: different")) << dry.out;
    EXPECT_FALSE(s.exists("dry.bin"));
}

// Refusals: status, a message that says why, nothing written and the old
// output kept.
TEST(ImageEdit, RefusesWithNothingWritten) {
    Scratch s;
    write_inputs(s);
    s.write("big_app1.bin", bytes_from(8, 0x40000));
    s.write("big_boot2.bin", bytes_from(9, 0x2001));
    pack(s, "flash.bin", two_xip(), kForms[0]);
    pack(s, "one.bin", one_program(), kForms[0]);
    const std::string image = s.read("flash.bin");
    // A flipped program byte, a wrong ParamCrc32, a stray byte in the fill, a
    // foreign file, a short one.
    std::string flipped = image, sealed_wrong = image, stray = image;
    flipped[0x3010] = static_cast<char>(flipped[0x3010] ^ 0x01);
    sealed_wrong[0x20f0] = static_cast<char>(sealed_wrong[0x20f0] ^ 0x80);
    stray[0x8000] = 0x00;
    s.write("flipped.bin", flipped);
    s.write("sealed_wrong.bin", sealed_wrong);
    s.write("stray.bin", stray);
    s.write("foreign.bin", bytes_from(10, 0x6000));
    s.write("short.bin", image.substr(0, 0x12000));
    struct Case {
        const char* name;
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"flipped", {"flipped.bin", "--app2-status", "0"}, 1, "entry 0 (APP1) ACheck at 0x00002008"},
        {"sealed_wrong", {"sealed_wrong.bin"}, 1, "ParamCrc32 at 0x000020f0"},
        {"stray", {"stray.bin", "--app1-status", "0"}, 1, "do not give it back byte for byte"},
        {"foreign", {"foreign.bin", "--app1-status", "0"}, 1, "not a download image"},
        {"short", {"short.bin"}, 1, "runs past the end of the file"},
        {"app1_grows_into_app2", {"flash.bin", "--app1", "big_app1.bin"}, 1, "APP2 load address 0x11040000"},
        {"boot2_too_long", {"flash.bin", "--boot2", "big_boot2.bin"}, 1, "boot2"},
        {"app2_not_held", {"one.bin", "--app2-status", "0"}, 2, "--app2-status changes APP2, which the image"},
        {"third_not_held", {"one.bin", "--third", "third.bin"}, 2, "--third needs APP2"},
        {"move_not_held", {"one.bin", "--third-addr", "0x11100000"}, 2, "give --third to add one"},
        {"no_app2_and_app2", {"flash.bin", "--no-app2", "--app2-status", "0"}, 2, "--no-app2 takes out"},
        {"format_without_file", {"flash.bin", "--app1-format", "elf"}, 2, "--app1-format needs --app1"},
        {"over_an_input", {"flash.bin", "--app1", "old.bin"}, 1, "would overwrite its own input"},
        {"base_of_binary", {"flash.bin", "--base", "0x0"}, 2, "--base needs an Intel HEX or S-record output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.write("old.bin", "the old output");
        const RunResult edited = run_image(s, joined(joined({"edit"}, c.words), {"-o", "old.bin"}));
        EXPECT_EQ(edited.status, c.status) << edited.err;
        EXPECT_EQ(edited.out, "");
        EXPECT_TRUE(contains(edited.err, c.says)) << edited.err;
        EXPECT_EQ(s.read("old.bin"), "the old output");
    }
    const RunResult no_output = run_image(s, {"edit", "flash.bin", "--app2-status", "0"});
    EXPECT_EQ(no_output.status, 2);
    EXPECT_TRUE(contains(no_output.err, "edit needs --output")) << no_output.err;
}

}  // namespace

}  // namespace vantrel

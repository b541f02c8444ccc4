// vantrel_image's help: the usage lines, what each subcommand does, one line
// per option from the option table, and examples; the manual page tells more.
#include "vantrel_image/image_help.h"

#include <vector>

#include "request/options.h"
#include "request/synopsis.h"

namespace vantrel {

namespace {

// The text is appended after a blank line that the callers add, so it has no leading newline of
// its own. It closes the program's help and follows the exit statuses of a topic whose `numbers`
// is set. It is fixed prose that nothing here ties to the parser, so a change in how numbers are
// read has to be made here too.
const char kNumbers[] =
    "Addresses are hexadecimal: 0, or 0x (or 0X) and hexadecimal digits, at most\n"
    "32 bits. Digits without 0x are a usage error that offers the hexadecimal\n"
    "reading: 11003000 is never taken as a decimal number; write 0x11003000.\n"
    "Statuses are decimal, or hexadecimal after 0x or 0X, at most 255. Anything\n"
    "else is a usage error, never read some other way.\n";

// Opens with "as above" because it is printed directly under kNumbers with no blank line between
// them; a topic that sets `sizes` therefore needs `numbers` as well. The figures agree: 4M is 4 *
// 1048576 = 4194304, and 4096M is 4294967296, or 0x100000000, one more than a 32-bit address can
// hold.
const char kSizes[] =
    "A SIZE is a number as above, or decimal digits with a K (KiB) or M (MiB)\n"
    "suffix in upper case: 4M is 4194304 bytes. At most 4 GiB however it is\n"
    "written (4096M, 4294967296, 0x100000000).\n";

// Follows program_usage(), whose text ends in a newline, so the leading newline here makes a blank
// line. The subcommand list is written by hand beside kTopics and in the same order: a new
// subcommand needs a row there and a line here. The exit statuses condense the per-topic texts and
// have to agree with them.
const char kProgramHelp[] =
    "\n"
    "Builds, checks and unpacks the download image that is programmed into the\n"
    "device's flash: boot2 at 0x0, the boot message at 0x2000, APP1 at 0x3000\n"
    "and, with two programs, APP2 and a third image, each on a 4096-byte sector.\n"
    "\n"
    "Subcommands:\n"
    "  pack    build an image from boot2 and one or two programs\n"
    "  info    decode and verify an image, the report of vantrel_image_info\n"
    "  unpack  write an image's parts into a directory\n"
    "  diff    compare two images: the record's fields and the regions that differ\n"
    "  verify  check that an image holds exactly what pack's inputs give\n"
    "  edit    change a status or a program in an image and seal it again\n"
    "  apply   lay records (diff --changed's, pack --only's) over an image\n"
    "  layout  describe the flash once: a linker-script region for each part\n"
    "Run 'vantrel_image help SUBCOMMAND' for its options and examples.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this text (after a subcommand: that subcommand's text)\n"
    "  --version   show the version\n"
    "\n"
    "Example:\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000\n"
    "  vantrel_image info flash.bin\n"
    "\n"
    "Diagnostics go to standard error, one line each; standard input is never\n"
    "read. Exit status of pack, edit and apply: 0 done, 1 refused or failed (nothing\n"
    "written), 2 a usage error. info and unpack: 0 a valid image, 1 an image\n"
    "that is not valid, 2 a usage error, an image that cannot be read or parts\n"
    "that cannot be written. diff and verify: 0 the same image, 1 a different\n"
    "one, 2 a usage error or an image or input that cannot be read. Every\n"
    "command: 3 its report could not be written to standard output, all else\n"
    "done (an image or parts written stay written).\n";

// What a subcommand does, before its options.
const char kPackAbout[] =
    "\n"
    "Packs boot2 and one or two programs into a download image, exactly as\n"
    "vantrel_bootloader2_tool does, and prints a map of it. An XIP image (load\n"
    "address above 0x10FFFFFF) is placed at its address - 0x11000000; an XIP\n"
    "program is stored with its 32-bit words byte-reversed. Two-program mode is on\n"
    "exactly when --app2 is given. Each input may be a raw binary, an ELF file, an\n"
    "Intel HEX or S-record file, told apart by its content or named by its format\n"
    "option; text in no format is refused. The output is replaced whole, or left\n"
    "as it was when anything fails.\n";

// The doubled backslash prints as one at the line's end, the shell's continuation mark, so a long
// example can be pasted whole. The addresses obey the placement rule in kPackAbout: 0x11003000 -
// 0x11000000 is 0x3000, APP1's fixed place, and 0x11010000 gives 0x10000, which is on a 4096-byte
// sector. 0x00400000 is below the XIP range and shows a program loaded elsewhere.
const char kPackExamples[] =
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 --app2-status 2 \\\n"
    "      --third third.bin --third-addr 0x11020000 --json\n"
    "  vantrel_image pack --dry-run -o flash.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x00400000\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 app1.elf --app2 app2.hex --app2-status 2\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 text_app1.bin --app1-format raw --app1-addr "
    "0x11003000\n"
    "  vantrel_image pack -o flash.hex --boot2 boot2.bin --app1 app1.elf --flash-size 4M --pad-to 1M\n"
    "  vantrel_image pack -o flash.s37 --base 0x0 --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000\n";

// Status 3 is kept apart from 1 so that a script can tell a missing report from a missing image:
// after 3 the output file is there, after 1 it is not replaced.
const char kPackStatus[] =
    "Exit status: 0 the image was written (with --dry-run: it would be), 1 refused\n"
    "or failed, with nothing written and an existing OUT left as it was, 2 a usage\n"
    "error (a raw program without its address option among them), 3 the image\n"
    "was written but its report could not be written to standard output.\n";

// Promises the same report and status as another tool, so a change to either one's output has to
// keep this sentence true.
const char kInfoAbout[] =
    "\n"
    "Decodes and verifies a download image: the boot message with every checksum\n"
    "stored and recomputed, the map of the image's regions and everything that\n"
    "breaks the layout, each with its offset. The same report and exit status as\n"
    "'vantrel_image_info [--json] IMAGE'. IMAGE is the binary image, or the\n"
    "image as Intel HEX or S-records (told by its content, as pack --format\n"
    "writes them): bytes that no record covers read as erased flash, 0xFF.\n";

// Example lines carry their own two-space indent and final newline, since topic_help inserts them
// as they stand.
const char kInfoExamples[] =
    "  vantrel_image info flash.bin\n"
    "  vantrel_image info --json flash.bin\n"
    "  vantrel_image info --svg flash-map.svg flash.bin\n";

// Status 1 means the image was decoded and found wrong; a file that cannot be taken for an image
// at all gives 2, so that scripts do not mistake a wrong file name for a damaged image.
const char kInfoStatus[] =
    "Exit status: 0 a valid image, 1 read but not valid, 2 a usage error, an\n"
    "image that cannot be read, or a file that cannot be a download image at all\n"
    "(an ELF or Intel HEX file, text, a file too small or with no boot message at\n"
    "0x2000), which is named for what it is, 3 the report could not be written\n"
    "to standard output.\n";

// The programs come back exactly because the boot message records their lengths. Boot2 and the
// third image have no such length and are cut after their last byte that is not 0xFF: a boot2 of
// 0x1000 bytes ending in sixteen 0xFF bytes comes out as 0xFF0 bytes. Undoing the word reversal
// turns stored bytes 04 03 02 01 back into 01 02 03 04.
const char kUnpackAbout[] =
    "\n"
    "Writes the parts of a download image into DIR (created if missing) and\n"
    "prints the report of 'info' with the list of files: app1.bin and app2.bin,\n"
    "the programs with their recorded lengths and the word reversal of XIP\n"
    "programs undone (the inputs of pack, byte for byte); boot2.bin and\n"
    "third.bin up to their last byte that is not 0xFF. The same output and exit\n"
    "status as 'vantrel_image_info --extract DIR [--json] IMAGE'.\n";

const char kUnpackExamples[] = "  vantrel_image unpack -d parts flash.bin\n";

const char kUnpackStatus[] =
    "Exit status: 0 a valid image, 1 read but not valid, 2 a usage error, an\n"
    "image that cannot be read, a file that cannot be a download image at all, or\n"
    "parts that cannot be written, 3 the parts were written but the report could\n"
    "not be written to standard output.\n";

// Whole sectors are written for --changed because an erase clears the full 4096 bytes: if only the
// byte at 0x3010 differs, all of 0x3000 to 0x3FFF has to be in the records, or the rest of that
// sector would be left as 0xFF.
const char kDiffAbout[] =
    "\n"
    "Compares two download images byte for byte and tells what differs in the\n"
    "image's own terms: each image's size, format and SHA-256; each word of the\n"
    "boot message that differs, with both values; and for each region of the\n"
    "layout how many bytes differ, the first and last of them and the first four\n"
    "runs, then the bytes that one image has past the end of the other. The\n"
    "images are read a window at a time: memory does not grow with their size.\n"
    "With --changed, the 4096-byte sectors in which B differs from A are also\n"
    "written whole into OUT as Intel HEX or S-records: programmed over a device\n"
    "that holds A, by a programmer that erases each sector it writes (and not\n"
    "the whole chip), they leave exactly B.\n";

const char kDiffExamples[] =
    "  vantrel_image diff flash.bin release.bin\n"
    "  vantrel_image diff --json flash.bin release.bin\n"
    "  vantrel_image diff flash.bin release.bin --changed update.hex\n";

// A difference is a result, not a failure, hence 1; 2 says that no comparison could be made.
const char kDiffStatus[] =
    "Exit status: 0 the images are identical, 1 they differ, 2 a usage error or\n"
    "an image that cannot be read, 3 the report could not be written to standard\n"
    "output.\n";

// The allowance for trailing 0xFF goes one way, for IMAGE only: a 4M read-back of a device holding
// a shorter image passes if the remainder is erased flash, while an IMAGE shorter than the packed
// one does not.
const char kVerifyAbout[] =
    "\n"
    "Packs the inputs in memory exactly as 'vantrel_image pack' would, with the\n"
    "same options and checks, writes nothing, and compares the result with\n"
    "IMAGE: the report of 'diff', IMAGE as A. IMAGE may be longer than the\n"
    "packed image when every byte past it is 0xFF, as a read-back of the whole\n"
    "flash is; that is reported and is not a difference.\n";

const char kVerifyExamples[] =
    "  vantrel_image verify flash.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 \\\n"
    "      --third third.bin --third-addr 0x11020000\n"
    "  vantrel_image verify readback.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 \\\n"
    "      --third third.bin --third-addr 0x11020000 --json\n";

// Inputs that pack would refuse with status 1 give 2 here, because 1 is reserved for an IMAGE that
// was compared and found different.
const char kVerifyStatus[] =
    "Exit status: 0 IMAGE is what the inputs give (followed by nothing or by\n"
    "0xFF only), 1 it is not, 2 a usage error, an image or input that cannot be\n"
    "read, or inputs that pack refuses, 3 the report could not be written to\n"
    "standard output.\n";

// The repacking check comes before the changes because new checksums would otherwise make a
// damaged image look valid. As the result is defined as what pack gives, a change to pack's
// placement or sealing changes what edit accepts and writes.
const char kEditAbout[] =
    "\n"
    "Changes an image without its build tree: a program's status, a part\n"
    "replaced by a new build, or APP2 and the third image taken out. The result\n"
    "is exactly the image 'vantrel_image pack' gives for the image's own parts\n"
    "(those unpack writes, at the addresses and with the statuses the image\n"
    "holds; the third image where it stands) with the changes applied, its\n"
    "checksums sealed again. Before anything changes, the parts are packed\n"
    "again and must give IMAGE back byte for byte (erased sectors past the last\n"
    "part are kept, as --pad-to leaves them): a damaged or foreign image is\n"
    "refused, never sealed. A new part is read as pack reads it; without its\n"
    "address option or an address in the file it goes where the old one was,\n"
    "and without its status option it keeps the old status. An address or a\n"
    "status given alone changes that part. The output keeps IMAGE's form\n"
    "(binary, or Intel HEX or S-records of the same type at the same base)\n"
    "unless --format or OUT's name (*.bin, *.hex, *.srec ...) says another; OUT\n"
    "may be IMAGE itself, which is replaced whole. The report is diff's between\n"
    "IMAGE and the result; --dry-run prints it and writes nothing.\n";

// The first example names one file as both input and output, which works because the output is
// replaced whole.
const char kEditExamples[] =
    "  vantrel_image edit flash.bin -o flash.bin --app2-status 0\n"
    "  vantrel_image edit flash.bin -o switched.bin --app1-status 0 --app2-status 1\n"
    "  vantrel_image edit flash.bin -o new.bin --app2 app2.bin\n"
    "  vantrel_image edit flash.bin -o one.hex --no-app2 --dry-run\n";

// An IMAGE that cannot be read is status 1 here but 2 in diff and verify: edit writes an image as
// pack does and follows pack's statuses.
const char kEditStatus[] =
    "Exit status: 0 the image was written (with --dry-run: it would be), 1\n"
    "refused: IMAGE cannot be read, is no download image or does not come back\n"
    "from its parts, or pack refuses the changed parts (a part that no longer\n"
    "fits), with nothing written and an existing OUT left as it was, 2 a usage\n"
    "error (a change to a part the image does not hold among them), 3 the image\n"
    "was written but its report could not be written to standard output.\n";

// The base turns record addresses into offsets: with the default 0x11000000, a record at
// 0x11010000 covers BASE's bytes from 0x10000 on.
const char kApplyAbout[] =
    "\n"
    "Lays the records of CHANGES (Intel HEX or S-records, such as those diff\n"
    "--changed and pack --only write) over BASE, a download image held as its\n"
    "bytes or as records, and writes what a device that holds BASE holds once\n"
    "they are programmed: each record's bytes at its address, every other byte\n"
    "BASE's. BASE's first byte is at --base (0x11000000 unless given) when BASE\n"
    "holds its bytes, where its records put it otherwise. Records outside BASE\n"
    "are refused, unless --grow lets those past its end make the image longer\n"
    "(0xFF between, to the end of a sector). The output keeps BASE's form\n"
    "unless --format or OUT's name says another; the report is diff's between\n"
    "BASE and the result.\n";

// The two commands belong together: the first writes the records that the second lays over the
// same flash.bin.
const char kApplyExamples[] =
    "  vantrel_image diff flash.bin release.bin --changed update.hex\n"
    "  vantrel_image apply flash.bin update.hex -o flash-updated.bin\n";

const char kApplyStatus[] =
    "Exit status: 0 the image was written (with --dry-run: it would be), 1\n"
    "refused: BASE or CHANGES cannot be read, a record is malformed or lies\n"
    "outside BASE, with nothing written, 2 a usage error, 3 the image was\n"
    "written but its report could not be written to standard output.\n";

// With APP2 at 0x11010000 and the third image at 0x11020000, APP1's region runs from 0x3000 to
// 0x10000, which is 0xD000 bytes, and APP2's holds 0x10000 bytes. The bounds are what make an
// oversized program fail at link time instead of when it is packed.
const char kLayoutAbout[] =
    "\n"
    "Describes the whole flash once, from the format's own offsets and the\n"
    "places chosen for APP2 and the third image, and writes it as the files a\n"
    "firmware build reads: a linker-script include with a bounded memory region\n"
    "for each part (VANTREL_BOOT2, VANTREL_APP1 up to APP2, VANTREL_APP2 up to\n"
    "the third image, VANTREL_THIRD up to the flash's end) and symbols of each\n"
    "origin and length, for GNU ld and ld.lld; a C header of the same numbers as\n"
    "defines; the same as CMake variables. A program that grows past its region\n"
    "then fails its link. Parts that overlap, start off a sector or lie outside\n"
    "the XIP window (or past --flash-size) are refused here. Prints the table of\n"
    "regions; reads no file.\n";

const char kLayoutExamples[] =
    "  vantrel_image layout --app2-addr 0x11010000 --third-addr 0x11020000\n"
    "  vantrel_image layout --app2-addr 0x11010000 --third-addr 0x11020000 --third-size 4K \\\n"
    "      --flash-size 4M --linker-script flash.ld --header flash.h --cmake flash.cmake\n";

const char kLayoutStatus[] =
    "Exit status: 0 the layout was written, 1 refused (parts that overlap or leave\n"
    "the flash) or a file that cannot be written, 2 a usage error, 3 the table\n"
    "could not be written to standard output.\n";

// A subcommand's help: its usage, what it does, then one line per option
// from the option table, its examples, its exit statuses.
struct Topic {
    // Matched exactly, case included, by find_topic, and printed after the program's name in the
    // usage line.
    const char* name;
    // Selects this subcommand's options, both for the usage lines and for the option list, so the
    // two are drawn from the same command value.
    unsigned command;
    std::vector<std::string> before;  // the operands before its options, and after them
    std::vector<std::string> after;
    // Starts with a newline, which separates it from the usage lines above it.
    const char* about;
    const char* examples;
    const char* status;
    bool numbers;  // it reads addresses and statuses
    bool sizes;    // it reads sizes
};

// Row order is the order of the usage lines in the program's help. The rows are filled by
// position, and `about`, `examples` and `status` share a type, as do the two flags, so swapped
// entries still compile. The string vectors are built at program start, so help must not be asked
// for from another file's static initializer.
const Topic kTopics[] = {
    {"pack", kPackCommand, {}, {}, kPackAbout, kPackExamples, kPackStatus, true, true},
    {"info", kInfoCommand, {}, {"IMAGE"}, kInfoAbout, kInfoExamples, kInfoStatus, false, false},
    {"unpack", kUnpackCommand, {}, {"IMAGE"}, kUnpackAbout, kUnpackExamples, kUnpackStatus, false, false},
    {"diff", kDiffCommand, {}, {"A", "B"}, kDiffAbout, kDiffExamples, kDiffStatus, false, false},
    {"verify", kVerifyCommand, {"IMAGE"}, {}, kVerifyAbout, kVerifyExamples, kVerifyStatus, true, false},
    {"edit", kEditCommand, {"IMAGE"}, {}, kEditAbout, kEditExamples, kEditStatus, true, true},
    {"apply", kApplyCommand, {"BASE", "CHANGES"}, {}, kApplyAbout, kApplyExamples, kApplyStatus, true, true},
    {"layout", kLayoutCommand, {}, {}, kLayoutAbout, kLayoutExamples, kLayoutStatus, true, true},
};

// Feeds the usage lines alone; the texts above and the closing line of topic_help spell the name
// out themselves.
constexpr char kProgram[] = "vantrel_image";

// The topic's usage lines, led by "usage:" or, below another's, by as many
// spaces.
std::string topic_usage(const Topic& topic, bool first) {
    // Both leads are seven characters wide, so the program names line up under each other. The
    // std::string around the choice is needed because two character pointers cannot be joined with
    // +.
    const std::string lead = std::string(first ? "usage: " : "       ") + kProgram + " " + topic.name;
    return usage_lines(lead, topic.command, topic.before, topic.after);
}

// Every subcommand's usage, then the program's own.
std::string program_usage() {
    std::string text;
    // The text is empty for the first row alone, so that row gets "usage:" and the later ones get
    // the spaces.
    for (const Topic& topic : kTopics) text += topic_usage(topic, text.empty());
    return text + "       " + kProgram + " --help | --version | help SUBCOMMAND\n";
}

// The result points into kTopics and stays valid for the whole run. Null covers both "" and an
// unknown name, and the callers take either as a request for the program's own text.
const Topic* find_topic(const std::string& name) {
    for (const Topic& topic : kTopics)
        if (name == topic.name) return &topic;
    return nullptr;
}

std::string topic_help(const Topic& topic) {
    // Starts with the same text that usage_text gives for this name, so the short and the full
    // help cannot drift apart.
    std::string text = topic_usage(topic, true) + topic.about + "\nOptions:\n";
    for (const OptionRow* row : options_of(topic.command)) text += option_help_line(*row);
    text += "Every option takes its value as the next word or after '=' (--app1=app1.bin).\n";
    // The newline before the status text makes a blank line, since the examples already end their
    // own last line.
    text += std::string("\nExamples:\n") + topic.examples + "\n" + topic.status;
    // Has to come before the sizes, which refer back to it.
    if (topic.numbers) text += std::string("\n") + kNumbers;
    if (topic.sizes) text += kSizes;
    return text + "The manual page vantrel_image(1) tells every option in full.\n";
}

}  // namespace

// An unknown name is not reported: it gives the whole program's usage, just as "" does, so a
// caller that must reject a mistyped subcommand has to find that out itself.
std::string usage_text(const std::string& name) {
    const Topic* topic = find_topic(name);
    return topic ? topic_usage(*topic, true) : program_usage();
}

// Falls back as usage_text does. A topic's help takes its option lines from the table, while the
// program's help is fixed text apart from the usage lines.
std::string help_text(const std::string& name) {
    const Topic* topic = find_topic(name);
    if (topic) return topic_help(*topic);
    // The sizes are left out because this text lists no option that takes one; they appear under
    // the topics that do.
    return program_usage() + kProgramHelp + "\n" + kNumbers;
}

}  // namespace vantrel

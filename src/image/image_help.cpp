// vantrel_image's help: the usage lines and the full text of the program and
// of each subcommand, every option with an example.
#include "image/image_help.h"

namespace {

const char kPackUsage[] =
    "usage: vantrel_image pack -o OUT --boot2 FILE [--boot2-format F]\n"
    "                          --app1 FILE [--app1-addr N] [--app1-status N] [--app1-format F]\n"
    "                          [--app2 FILE [--app2-addr N] [--app2-status N] [--app2-format F]\n"
    "                           [--third FILE [--third-addr N] [--third-format F]]]\n"
    "                          [--format bin|ihex|srec] [--base ADDR] [--flash-size SIZE]\n"
    "                          [--pad-to SIZE] [--dry-run] [--json]\n";
const char kInfoUsage[] = "usage: vantrel_image info [--json] [--svg FILE] IMAGE\n";
const char kUnpackUsage[] = "usage: vantrel_image unpack -d DIR [--json] IMAGE\n";
const char kDiffUsage[] = "usage: vantrel_image diff [--json] A B\n";
const char kVerifyUsage[] =
    "usage: vantrel_image verify IMAGE --boot2 FILE [--boot2-format F]\n"
    "                            --app1 FILE [--app1-addr N] [--app1-status N] [--app1-format F]\n"
    "                            [--app2 FILE [--app2-addr N] [--app2-status N] [--app2-format F]\n"
    "                             [--third FILE [--third-addr N] [--third-format F]]] [--json]\n";

const char kProgramUsage[] =
    "usage: vantrel_image pack -o OUT --boot2 FILE [--boot2-format F]\n"
    "                          --app1 FILE [--app1-addr N] [--app1-status N] [--app1-format F]\n"
    "                          [--app2 FILE [--app2-addr N] [--app2-status N] [--app2-format F]\n"
    "                           [--third FILE [--third-addr N] [--third-format F]]]\n"
    "                          [--format bin|ihex|srec] [--base ADDR] [--flash-size SIZE]\n"
    "                          [--pad-to SIZE] [--dry-run] [--json]\n"
    "       vantrel_image info [--json] [--svg FILE] IMAGE\n"
    "       vantrel_image unpack -d DIR [--json] IMAGE\n"
    "       vantrel_image diff [--json] A B\n"
    "       vantrel_image verify IMAGE --boot2 FILE --app1 FILE [pack's other input options] [--json]\n"
    "       vantrel_image --help | --version | help SUBCOMMAND\n";

// Closes the whole program's help, and follows the exit statuses of a topic whose numbers flag is
// set.
const char kNumbers[] =
    "Addresses are hexadecimal: 0, or 0x (or 0X) and hexadecimal digits, at most\n"
    "32 bits. Digits without 0x are a usage error that offers the hexadecimal\n"
    "reading: 11003000 is never taken as a decimal number; write 0x11003000.\n"
    "Statuses are decimal, or hexadecimal after 0x or 0X, at most 255. Anything\n"
    "else is a usage error, never read some other way.\n";

const char kSizes[] =
    "A SIZE is a number as above, or decimal digits with a K (KiB) or M (MiB)\n"
    "suffix: 4M is 4194304 bytes.\n";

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
    "read. Exit status of pack: 0 done, 1 refused or failed (nothing written),\n"
    "2 a usage error. info and unpack: 0 a valid image, 1 an image that is not\n"
    "valid, 2 a usage error, an image that cannot be read or parts that cannot\n"
    "be written. diff and verify: 0 the same image, 1 a different one, 2 a usage\n"
    "error or an image or input that cannot be read.\n";

const char kPackHelp[] =
    "\n"
    "Packs boot2 and one or two programs into a download image, exactly as\n"
    "vantrel_bootloader2_tool does, and prints a map of it. An XIP image (load\n"
    "address above 0x10FFFFFF) is placed at its address - 0x11000000 with 0xFF\n"
    "fill sectors in front of it; an XIP program is stored with its 32-bit words\n"
    "byte-reversed. Two-program mode is on exactly when --app2 is given.\n"
    "\n"
    "Each input may be a raw binary, an ELF executable or an Intel HEX file,\n"
    "told apart by its content, never by its name, or named by its format\n"
    "option. ELF and Intel HEX are packed as the bytes 'objcopy -O binary' gives\n"
    "for them: the loaded contents from the lowest load address to the end of\n"
    "the highest, gaps filled with 0; so are S-records (S1, S2 and S3 data, S5\n"
    "and S6 counts checked, S7, S8 or S9 end), told by an 'S' and a record's\n"
    "digits. Intel HEX may open with a UTF-8 byte-order\n"
    "mark and blank lines and have blanks at either end of a line. A file that\n"
    "claims to be ELF or Intel HEX but is malformed is refused with the offset\n"
    "or line of the fault, never packed as raw bytes. So is one whose contents\n"
    "spread over more than 64 MiB (code in flash, data loaded at its RAM\n"
    "address), and so is text in no format (notes, a HEX file saved as UTF-16):\n"
    "a raw program that merely looks like text needs its format option set to\n"
    "raw.\n"
    "\n"
    "A program's address option may be left out when its file is ELF or Intel\n"
    "HEX: the file's lowest load address is used. Given both, they must be the\n"
    "same when either is an XIP address, or the program would not boot; a\n"
    "program linked for a non-XIP address (run from RAM) may be given another\n"
    "non-XIP address to be copied to. A raw program needs its address option.\n"
    "The address in a boot2 file is not used: boot2 always stands at 0x0.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   the download image to write. It is replaced whole, or\n"
    "                     left as it was when anything fails; it may not be one\n"
    "                     of the inputs. '-' writes it to standard output (not\n"
    "                     a terminal), and the map or JSON to standard error\n"
    "  --boot2 FILE       second-stage bootloader, at 0x0; at most 0x2000 bytes\n"
    "  --app1 FILE        first program, at 0x3000; it may not be empty\n"
    "  --app1-addr N      APP1's load address; an XIP address must be 0x11003000.\n"
    "                     Default: the address an ELF or Intel HEX APP1 carries\n"
    "  --app1-status N    0 marks APP1 invalid, 1 to 255 active (default 1); on an\n"
    "                     XIP program 2 to 127 also set the version flag\n"
    "                     (SoftVer 0x8000)\n"
    "  --app2 FILE        second program; it may not be empty\n"
    "  --app2-addr N      APP2's load address; an XIP address must lie on a\n"
    "                     sector after APP1; a non-XIP APP2 follows APP1.\n"
    "                     Default: the address an ELF or Intel HEX APP2 carries\n"
    "  --app2-status N    as --app1-status, for APP2 (default 1)\n"
    "  --third FILE       third image (needs --app2), after APP2; it has no entry\n"
    "                     in the boot message. Without it the third image is empty\n"
    "  --third-addr N     the third image's load address; an XIP address must lie\n"
    "                     on a sector after APP2's region. Default: the address\n"
    "                     an ELF or Intel HEX third image carries\n"
    "  --boot2-format F   how boot2's, APP1's, APP2's or the third image's file is\n"
    "  --app1-format F    read: raw, elf, ihex or srec (S-record), or auto (the\n"
    "  --app2-format F    default) to tell by its content. A named format is read\n"
    "  --third-format F   as that format or refused; raw packs the bytes whatever\n"
    "                     they look like\n"
    "  --format FORMAT    bin (the image's bytes), ihex (Intel HEX) or srec\n"
    "                     (S-record: S0 header, S3 data, S7 end). Default: told by\n"
    "                     OUT's extension: .hex and .ihex Intel HEX; .srec, .s19,\n"
    "                     .s28, .s37 and .mot S-record; anything else bin\n"
    "  --base ADDR        the address of the image's first byte in an Intel HEX or\n"
    "                     S-record OUT (default 0x11000000, where the device sees\n"
    "                     the flash through its XIP window); base plus the image's\n"
    "                     size must fit in 32 bits\n"
    "  --flash-size SIZE  refuse an image larger than the flash\n"
    "  --pad-to SIZE      fill the image with 0xFF up to SIZE (whole 4096-byte\n"
    "                     sectors); refused when the image is larger\n"
    "  --dry-run          plan, check and read everything and print the result,\n"
    "                     but write nothing; refused, as the write would be,\n"
    "                     where OUT cannot be written\n"
    "  --json             print the result as the JSON object that\n"
    "                     'vantrel_image info --json OUT' prints for the image,\n"
    "                     with one member more, \"inputs\": each input's file,\n"
    "                     format and where that came from (\"content\" or\n"
    "                     \"option\"), size and load address and where that came\n"
    "                     from (\"option\" or \"file\")\n"
    "  -h, --help         show this text\n"
    "Every option takes its value as the next word or after '=' (--app1=app1.bin).\n"
    "\n"
    "Examples:\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 --app2-status 2 \\\n"
    "      --third third.bin --third-addr 0x11020000 --json\n"
    "  vantrel_image pack --dry-run -o flash.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x00400000\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 app1.elf --app2 app2.hex --app2-status 2\n"
    "  vantrel_image pack -o flash.bin --boot2 boot2.bin --app1 text_app1.bin --app1-format raw --app1-addr 0x11003000\n"
    "  vantrel_image pack -o flash.hex --boot2 boot2.bin --app1 app1.elf --flash-size 4M --pad-to 1M\n"
    "  vantrel_image pack -o flash.s37 --base 0x0 --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000\n"
    "\n"
    "Exit status: 0 the image was written (with --dry-run: it would be), 1 refused\n"
    "or failed, with nothing written and an existing OUT left as it was, 2 a usage\n"
    "error (a raw program without its address option among them).\n";

const char kInfoHelp[] =
    "\n"
    "Decodes and verifies a download image: the boot message with every checksum\n"
    "stored and recomputed, the map of the image's regions and everything that\n"
    "breaks the layout, each with its offset. The same report and exit status as\n"
    "'vantrel_image_info [--json] IMAGE'.\n"
    "\n"
    "Options:\n"
    "  --json      print the same facts as one JSON object\n"
    "  --svg FILE  also draw the map of the image, to scale, as an SVG picture\n"
    "              in FILE, with each region named and each problem marked\n"
    "  -h, --help  show this text\n"
    "\n"
    "Examples:\n"
    "  vantrel_image info flash.bin\n"
    "  vantrel_image info --json flash.bin\n"
    "  vantrel_image info --svg flash-map.svg flash.bin\n"
    "\n"
    "Exit status: 0 a valid image, 1 read but not valid, 2 a usage error, an\n"
    "image that cannot be read, or a file that cannot be a download image at all\n"
    "(an ELF or Intel HEX file, text, a file too small or with no boot message at\n"
    "0x2000), which is named for what it is.\n";

const char kUnpackHelp[] =
    "\n"
    "Writes the parts of a download image into DIR (created if missing) and\n"
    "prints the report of 'info' with the list of files: app1.bin and app2.bin,\n"
    "the programs with their recorded lengths and the word reversal of XIP\n"
    "programs undone (the inputs of pack, byte for byte); boot2.bin and\n"
    "third.bin up to their last byte that is not 0xFF. The same output and exit\n"
    "status as 'vantrel_image_info --extract DIR [--json] IMAGE'.\n"
    "\n"
    "Options:\n"
    "  -d, --directory DIR  the directory to write the parts into\n"
    "  --json               print the report as one JSON object\n"
    "  -h, --help           show this text\n"
    "\n"
    "Example:\n"
    "  vantrel_image unpack -d parts flash.bin\n"
    "\n"
    "Exit status: 0 a valid image, 1 read but not valid, 2 a usage error, an\n"
    "image that cannot be read, a file that cannot be a download image at all, or\n"
    "parts that cannot be written.\n";

const char kDiffHelp[] =
    "\n"
    "Compares two download images byte for byte and tells what differs in the\n"
    "image's own terms: each image's size, format and SHA-256; each word of the\n"
    "boot message that differs, with both values; and for each region of the\n"
    "layout (boot2, the boot message, each program, the fill, the third image)\n"
    "how many bytes differ, the first and last of them and the first four runs,\n"
    "then the bytes that one image has past the end of the other. Where the two\n"
    "layouts part (a program grew) a region is named by both. The images are\n"
    "read a window at a time: memory does not grow with their size.\n"
    "\n"
    "Options:\n"
    "  --json      print the same facts as one JSON object\n"
    "  -h, --help  show this text\n"
    "\n"
    "Examples:\n"
    "  vantrel_image diff flash.bin release.bin\n"
    "  vantrel_image diff --json flash.bin release.bin\n"
    "\n"
    "Exit status: 0 the images are identical, 1 they differ, 2 a usage error or\n"
    "an image that cannot be read.\n";

const char kVerifyHelp[] =
    "\n"
    "Packs the inputs in memory exactly as 'vantrel_image pack' would, with the\n"
    "same options and checks, writes nothing, and compares the result with\n"
    "IMAGE: the report of 'diff', IMAGE as A. IMAGE may be longer than the\n"
    "packed image when every byte past it is 0xFF, as a read-back of the whole\n"
    "flash is; that is reported and is not a difference.\n"
    "\n"
    "Options (those of pack but -o and --dry-run; see 'vantrel_image help pack'):\n"
    "  --boot2 FILE       second-stage bootloader\n"
    "  --app1 FILE        first program\n"
    "  --app1-addr N      APP1's load address (default: an ELF or Intel HEX file's)\n"
    "  --app1-status N    APP1's status (default 1)\n"
    "  --app2 FILE        second program: two-program mode\n"
    "  --app2-addr N      APP2's load address\n"
    "  --app2-status N    APP2's status (default 1)\n"
    "  --third FILE       third image (needs --app2)\n"
    "  --third-addr N     the third image's load address\n"
    "  --boot2-format F   how each file is read: raw, elf, ihex or auto (the\n"
    "  --app1-format F    default, told by its content), as for pack\n"
    "  --app2-format F\n"
    "  --third-format F\n"
    "  --json             print the report as one JSON object\n"
    "  -h, --help         show this text\n"
    "\n"
    "Examples:\n"
    "  vantrel_image verify flash.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 \\\n"
    "      --third third.bin --third-addr 0x11020000\n"
    "  vantrel_image verify readback.bin --boot2 boot2.bin \\\n"
    "      --app1 app1.bin --app1-addr 0x11003000 \\\n"
    "      --app2 app2.bin --app2-addr 0x11010000 \\\n"
    "      --third third.bin --third-addr 0x11020000 --json\n"
    "\n"
    "Exit status: 0 IMAGE is what the inputs give (followed by nothing or by\n"
    "0xFF only), 1 it is not, 2 a usage error, an image or input that cannot be\n"
    "read, or inputs that pack refuses.\n";

}  // namespace

std::string usage_text(const std::string& topic) {
    if (topic == "pack") return kPackUsage;
    if (topic == "info") return kInfoUsage;
    if (topic == "unpack") return kUnpackUsage;
    if (topic == "diff") return kDiffUsage;
    if (topic == "verify") return kVerifyUsage;
    return kProgramUsage;
}

std::string help_text(const std::string& topic) {
    if (topic == "pack") return kPackUsage + std::string(kPackHelp) + "\n" + kNumbers + kSizes;
    if (topic == "info") return kInfoUsage + std::string(kInfoHelp);
    if (topic == "unpack") return kUnpackUsage + std::string(kUnpackHelp);
    if (topic == "diff") return kDiffUsage + std::string(kDiffHelp);
    if (topic == "verify") return kVerifyUsage + std::string(kVerifyHelp) + "\n" + kNumbers;
    return kProgramUsage + std::string(kProgramHelp) + "\n" + kNumbers;
}

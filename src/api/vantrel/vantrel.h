/* libvantrel: the download image packed, inspected, unpacked, compared,
 * verified, edited and converted over bytes in memory, with the same requests,
 * refusals, messages and reports as vantrel_image.
 *
 *   vantrel_request* request = vantrel_request_new(VANTREL_PACK);
 *   vantrel_request_input(request, "--boot2", "boot2.bin", boot2, boot2_size);
 *   vantrel_request_input(request, "--app1", "app1.bin", app1, app1_size);
 *   vantrel_request_set(request, "--app1-addr", "0x11003000");
 *   vantrel_result* result = vantrel_run(request);
 *   if (vantrel_result_status(result) != VANTREL_OK)
 *       fprintf(stderr, "%s\n", vantrel_result_message(result));
 *   size_t size;
 *   const uint8_t* image = vantrel_result_data(result, &size);
 *   ...
 *   vantrel_result_free(result);
 *   vantrel_request_free(request);
 *
 * One convention for every failure: a status, the one vantrel_image ends
 * with for the same request, and a message of one line, the one it prints
 * after "vantrel_image: error: ". Strings are UTF-8 and end with a 0 byte.
 * Nothing is global: each request and result is its own, and may be used by
 * one thread at a time; different ones by different threads at once. No
 * function prints, ends the process or lets a C++ exception out. Files are
 * read only through the calls that take a path (vantrel_request_input_file,
 * vantrel_request_image_file) and written only by vantrel_result_save, by
 * vantrel_image's own rules: an input that is no regular file is refused,
 * an image of 2 GiB or more is refused, an output is replaced whole or left
 * as it was. Every other call takes and gives bytes in memory.
 */
#ifndef VANTREL_VANTREL_H
#define VANTREL_VANTREL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VANTREL_BUILDING_LIBRARY)
#define VANTREL_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(VANTREL_STATIC)
#define VANTREL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VANTREL_API __attribute__((visibility("default")))
#else
#define VANTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The statuses, as vantrel_image ends:
 *   pack, convert,  0 done, 1 refused (edit: an image that is not one, or
 *   edit            that its parts do not give back byte for byte), 2 a
 *                   mistake in the request
 *   inspect, unpack 0 a valid image, 1 an image with problems (the report
 *                   tells them), 2 bytes that cannot be read as an image,
 *                   or a mistake in the request
 *   diff, verify    0 the images match, 1 they differ, 2 the comparison
 *                   could not run (an image unreadable, pack's refusal of
 *                   verify's inputs, a mistake in the request) */
#define VANTREL_OK 0
#define VANTREL_FAILED 1
#define VANTREL_USAGE 2

/* What a request asks: vantrel_image's subcommands, and convert, an image
 * given as its bytes or as Intel HEX or S-records turned into another of
 * those forms. Edit is `vantrel_image edit`: the image's parts with the
 * changes applied, packed again; apply is `vantrel_image apply`, records
 * laid over an image. */
typedef enum vantrel_command {
    VANTREL_PACK = 0,
    VANTREL_INSPECT = 1, /* vantrel_image info */
    VANTREL_UNPACK = 2,
    VANTREL_DIFF = 3,
    VANTREL_VERIFY = 4,
    VANTREL_CONVERT = 5,
    VANTREL_EDIT = 6,
    VANTREL_APPLY = 7
} vantrel_command;

/* Whose words messages and pack's map are in: vantrel_image's, which name
 * options ("--app1-addr '11003000' is not hexadecimal ..."), or the page
 * vantrel_image.html's, a form with a field for each option, which name the
 * fields ("APP1 address '11003000' is not hexadecimal ..."). */
typedef enum vantrel_wording {
    VANTREL_WORDS_COMMAND_LINE = 0,
    VANTREL_WORDS_PAGE = 1
} vantrel_wording;

typedef struct vantrel_request vantrel_request;
typedef struct vantrel_result vantrel_result;

/* The library's version, "1.1.0": the version of vantrel_image it matches. */
VANTREL_API const char* vantrel_version(void);

/* ---- Requests ----------------------------------------------------------- */

/* An empty request for `command`; null when memory cannot be had. */
VANTREL_API vantrel_request* vantrel_request_new(vantrel_command command);
VANTREL_API void vantrel_request_free(vantrel_request* request);

/* One option of vantrel_image's command, with its value as it would be typed
 * after it ("--app1-addr", "0x11003000"; "--pad-to", "4M"), or null for an
 * option that takes none ("--omit-erased"). Options are read when the
 * request runs, by the command line's own reader, in the order given: an
 * unknown option, a value that is no address, an option given twice ... are
 * refused then with vantrel_image's message and status 2. A file option's
 * value is the name of the bytes that vantrel_request_input gives.
 *   pack:    the options of `vantrel_image pack` (--output only names the
 *            image, "flash.bin" when not given, and its extension picks the
 *            form of the result's data, as it picks the file's format)
 *   inspect, unpack: --base, for an image given as Intel HEX or S-records
 *   diff:    --changed NAME (and --format, --base): the sectors where B
 *            differs from A kept as records, in the form NAME's name or
 *            --format asks for: vantrel_result_data gives them and
 *            vantrel_result_save writes them; --json changes nothing here
 *   verify:  the inputs' options of `vantrel_image verify`
 *   convert: --format bin|ihex|srec, --base, --omit-erased, --output (the
 *            name whose extension picks the format when --format is not
 *            given), read by the same reader as pack's
 *   apply:   the options of `vantrel_image apply` but --dry-run, the image
 *            (BASE) and the records laid over it (CHANGES) given as two
 *            images, in that order; --output as for edit
 *   pack, edit, verify: --only PART, once for each part
 *   edit:    the options of `vantrel_image edit` but --dry-run: the
 *            changes (--app2-status, --no-app2, --app1-addr ...; a new part's
 *            file with vantrel_request_input or _input_file) and the
 *            output's (--output names the result, the image's own name when
 *            not given, so that it keeps the image's form)
 * An input's file option given here is never read: the run refuses it
 * (give the file with vantrel_request_input_file, or its bytes with
 * vantrel_request_input), as it refuses the options of files vantrel_image
 * writes (--svg, --directory, --dry-run: the result holds what they would
 * write, and vantrel_result_save writes pack's and convert's image).
 * Returns 0, or 2 when `option` is null or empty, 1 when memory runs out. */
VANTREL_API int vantrel_request_set(vantrel_request* request, const char* option, const char* value);

/* The bytes of one of pack's or verify's inputs: `option` is its file
 * option ("--boot2", "--app1", "--app2", "--third"), `name` what messages
 * and reports call it (null: the option's name, "app1"). The bytes are the
 * caller's: they are not copied, and must stay as they are until the last
 * vantrel_run of this request has returned. Returns 0, or 2 for an option
 * that is no input's or null bytes of a size above 0, 1 when memory runs out. */
VANTREL_API int vantrel_request_input(vantrel_request* request, const char* option, const char* name,
                                      const uint8_t* bytes, size_t size);

/* One of pack's or verify's inputs as a file: `path` (bytes as the system
 * takes them, not necessarily UTF-8) is opened, sized and read when the
 * request runs, exactly as vantrel_image reads `--app1 PATH`, and names the
 * input in messages and reports. Returns as vantrel_request_input. */
VANTREL_API int vantrel_request_input_file(vantrel_request* request, const char* option, const char* path);

/* The bytes of the image a command reads (inspect, unpack, verify, edit and
 * convert one, diff two: A, then B; apply BASE, then CHANGES), named `name` (null: "image", or "A" and
 * "B"), and kept as vantrel_request_input keeps them. Returns as it does. */
VANTREL_API int vantrel_request_image(vantrel_request* request, const char* name, const uint8_t* bytes,
                                      size_t size);

/* The image a command reads, as a file opened and read when the request
 * runs, as vantrel_image reads its IMAGE argument (diff: A, then B). */
VANTREL_API int vantrel_request_image_file(vantrel_request* request, const char* path);

/* The words of the request's messages, its reports' and its refusals'
 * (VANTREL_WORDS_COMMAND_LINE until this is called). In the page's words
 * pack takes no default for --output: the page's field for the name must be
 * given ("Pack needs output name"), and a file that is no image is told to
 * be packed "in the Pack view". Returns 0, or 2 for no such wording. */
VANTREL_API int vantrel_request_wording(vantrel_request* request, vantrel_wording wording);

/* ---- Running -------------------------------------------------------------- */

/* Reads one option with its value (null for none) as vantrel_run reads it
 * among the request's, in the request's words, before what it needs beside
 * it is asked for; it is not added to the request. For a form that checks
 * each field as it is filled. A result whose status is 0 when the command
 * takes the option and value, or 2 with the message and with
 * vantrel_result_option naming the option. */
VANTREL_API vantrel_result* vantrel_check_option(const vantrel_request* request, const char* option,
                                                 const char* value);

/* pack: the input given for `option` ("--boot2", "--app1", "--app2",
 * "--third") judged alone, as pack reads it with the request's options but
 * before the other inputs are known: a file that cannot be read, an empty
 * program, boot2 too long, APP1 linked for another XIP address, an address
 * that contradicts the file. The result's JSON tells what pack will read:
 *   {"format": "raw" | "ELF" | "Intel HEX" | "S-record", "size": bytes to
 *    pack, "file_address": the lowest load address an ELF, Intel HEX or
 *    S-record file gives, or null, "note": what pack notes of it (a third
 *    image that looks like text is packed byte for byte), or null,
 *    "problem": why pack would refuse the input
 *    on its own, or null, "field": the option it stands at, or null}
 * and its status is 0, or pack's status with the problem as its message and
 * the field as its option. A mistake among the request's other options, or
 * inputs still missing, do not count here. Status 2 with a message when the
 * request is no pack's or has no input for `option`. */
VANTREL_API vantrel_result* vantrel_judge_input(const vantrel_request* request, const char* option);


/* Runs the request; the request may be changed and run again afterwards.
 * Null only when memory for the result itself cannot be had. */
VANTREL_API vantrel_result* vantrel_run(const vantrel_request* request);
VANTREL_API void vantrel_result_free(vantrel_result* result);

/* The status, and its message: why the run failed, or the verdict that
 * follows the report ("flash.bin: not a valid download image (2 problems)",
 * "flash.bin: not the image these inputs give"); "" when there is none. The
 * message is one line of UTF-8 as vantrel_image shows it: a control
 * character or a byte of a name that is not UTF-8 is written as an escape
 * ("\xff"), as are the warnings'. */
VANTREL_API int vantrel_result_status(const vantrel_result* result);
VANTREL_API const char* vantrel_result_message(const vantrel_result* result);

/* The option a failure stands at ("--app1-addr"; "--boot2" for boot2's file),
 * so that a form shows the message under that option's field; "" when it
 * stands at none. */
VANTREL_API const char* vantrel_result_option(const vantrel_result* result);

/* What vantrel_image prints as warnings or notes beside the report ("not
 * extracted: ..."; pack's note that a third image which looks like text is
 * packed byte for byte), one line each. */
VANTREL_API size_t vantrel_result_warning_count(const vantrel_result* result);
VANTREL_API const char* vantrel_result_warning(const vantrel_result* result, size_t index);

/* The reports, as vantrel_image prints them: the JSON object of --json (which
 * the caller parses) and the text without it: pack's map; info's report;
 * diff's and verify's; edit's, diff's report between the image and the
 * result. The SVG map is info --svg's drawing (inspect and
 * unpack). Made when first asked for, so a result that is read from two
 * threads must have them asked for once first. "" when the command has none
 * or the run failed, or when memory runs out making them. */
VANTREL_API const char* vantrel_result_json(vantrel_result* result);
VANTREL_API const char* vantrel_result_text(vantrel_result* result);
VANTREL_API const char* vantrel_result_svg(vantrel_result* result);

/* The bytes the command line would write: pack's output file (the image, or
 * its Intel HEX or S-records when the output asks for them), edit's,
 * convert's.
 * The result owns them until vantrel_result_free; null with *size 0 when
 * there are none. `size` may be null. */
VANTREL_API const uint8_t* vantrel_result_data(const vantrel_result* result, size_t* size);

/* pack, edit and apply: the binary image, whatever the output's form (with a binary
 * output, the same bytes as vantrel_result_data); null for the other
 * commands. */
VANTREL_API const uint8_t* vantrel_result_image(const vantrel_result* result, size_t* size);

/* pack and edit: lets go of the image the result holds, for a caller that copied it
 * out and keeps the copy: vantrel_result_image gives null afterwards, and
 * vantrel_result_data too when it gave the image. The result's other parts
 * stay; its JSON, when not made before, is then made from the copy given to
 * vantrel_result_json_of. Nothing for the other commands. */
VANTREL_API void vantrel_result_release_image(vantrel_result* result);

/* pack: vantrel_result_json, made from `image`, the bytes of the result's
 * image as the caller kept them: for a result whose image was released
 * before its JSON was asked for. The JSON tells of the bytes given, which
 * must be the image's for it to be pack's; "" when their size is not the
 * image's. Once made, the JSON is the result's, as vantrel_result_json's. */
VANTREL_API const char* vantrel_result_json_of(vantrel_result* result, const uint8_t* image, size_t size);

/* Writes what vantrel_image would write for the result's request to
 * `path`, by the rules of `vantrel_image pack -o PATH`: pack's image (in the
 * form PATH's name or the request's --format asks for, with its --base and
 * --omit-erased), convert's image, edit's (kept in the image's own form when
 * PATH's name and the request name none). The file is replaced whole or left as it
 * was: a new file beside it takes its name once written, keeping the old
 * one's mode and owner; a device or FIFO is written through, never replaced;
 * a symbolic link's target is written; a read-only file is refused; an
 * output that is one of the request's input files is refused.
 * With VANTREL_SAVE_DRY_RUN nothing is written and the same refusals are
 * made. With VANTREL_SAVE_RELEASE the caller is done with the image: its
 * memory goes back to the system as it is written, as vantrel_image's does,
 * and the result holds no image afterwards (as after
 * vantrel_result_release_image: its JSON, when not asked for before, is then
 * made only by vantrel_result_json_of), whether the save succeeded or not.
 * A result whose status is 0, or 1 with vantrel_image's message
 * ("cannot write the output 'x.bin': Permission denied"), or 2 when the
 * result holds nothing to save. Null only when memory runs out. */
#define VANTREL_SAVE_DRY_RUN 1
#define VANTREL_SAVE_RELEASE 2
VANTREL_API vantrel_result* vantrel_result_save(vantrel_result* result, const char* path, unsigned flags);

/* unpack: the files vantrel_image unpack writes, in its order ("boot2.bin",
 * "app1.bin", "app2.bin", "third.bin"). */
VANTREL_API size_t vantrel_result_part_count(const vantrel_result* result);
VANTREL_API const char* vantrel_result_part_name(const vantrel_result* result, size_t index);
VANTREL_API const uint8_t* vantrel_result_part_data(const vantrel_result* result, size_t index, size_t* size);

/* ---- The option table -------------------------------------------------- */

/* Every option of every command, in vantrel_image's table order, for a
 * binding that spells them in its language ("--app1-addr" as app1_address).
 * index < vantrel_option_count(); an index past the end gives "" and 0. */
VANTREL_API size_t vantrel_option_count(void);
/* "--app1-addr" */
VANTREL_API const char* vantrel_option_name(size_t index);
/* What its value is: "none" (a flag), "file", "directory", "address",
 * "status", "format", "output-format", "image-format" or "size". */
VANTREL_API const char* vantrel_option_value(size_t index);
/* The words its value may be, space-separated, for the options whose value
 * is one of a list ("auto raw elf ihex srec"); "" for the others. */
VANTREL_API const char* vantrel_option_choices(size_t index);
/* The commands that take it, as bits: 1u << VANTREL_PACK, ... */
VANTREL_API unsigned vantrel_option_commands(size_t index);
/* Its help line's text, and the label of the page's field for it. */
VANTREL_API const char* vantrel_option_help(size_t index);
VANTREL_API const char* vantrel_option_field(size_t index);

/* ---- The checksum ------------------------------------------------------ */

/* The image's own checksum (each program's ACheck, the boot message's seal):
 * CRC-32 with the IEEE 802.3 polynomial, reflected, and nothing inverted,
 * neither the start value nor the result. `crc` is the running value: 0 for
 * a new checksum, as this tool starts it, or the last result to continue it,
 * so that pieces fed in turn give the value of the whole. Any size; bytes
 * may be null when size is 0. Check value: the nine bytes "123456789" from 0
 * give 0x2DFD2D88 (not the 0xCBF43926 of zip's CRC-32). Takes the fastest
 * route this CPU runs, the scalar one with VANTREL_SIMD=off. */
VANTREL_API uint32_t vantrel_crc32(uint32_t crc, const uint8_t* bytes, size_t size);

#ifdef __cplusplus
}
#endif

#endif

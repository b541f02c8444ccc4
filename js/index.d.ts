// vantrel-image: libvantrel's calls over bytes in memory and, in Node.js, files.

/** Bytes as every call takes them; a Blob (a browser's File among them) is
 * read with arrayBuffer(), and a File is named by its name. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | Blob;
/** Node.js only: a file's path, or a URL whose protocol is file:. The
 * library opens, sizes and reads the file itself, as vantrel_image does,
 * and its path names it in messages and reports; in a browser a path is a
 * TypeError. */
export type Path = string | URL;
/** Bytes with the name messages and reports give them ("app1.bin"). A path
 * names its own file. */
export interface NamedBytes {
  name: string;
  data: Bytes;
}
/** What every call takes as an input or an image (diff's Changes: its records). */
export type Input = Bytes | Path | NamedBytes | PackedImage | Changes;
/** An address, a status or a size: a number (an address is written as
 * "0x..." for the option reader), or text as the command line takes it
 * ("4M"). A boolean is a TypeError, and so is text with a 0 character. */
export type NumberOption = number | bigint | string;
/** A part of an image, as --only names it. */
export type Part = "boot2" | "app1" | "app2" | "third";
/** --only's parts: one, or an array of them (each given as one --only). */
export type Parts = Part | Part[];
/** An input's format: "auto", "raw", "elf", "ihex" or "srec". */
export type Format = "auto" | "raw" | "elf" | "ihex" | "srec" | (string & {});

/** A refusal: vantrel_image's message (without "vantrel_image: error: ") and
 * the status it ends with for the same request (1 refused, 2 a mistake in the
 * request or bytes that cannot be read as an image). */
export class VantrelError extends Error {
  readonly status: number;
  /** The option the refusal stands at ("--app1-addr"), or "". */
  readonly option: string;
  constructor(message: string, status: number, option?: string);
}

/** What holds memory until freed: free() lets go of it at once, as does a
 * `using` declaration; otherwise the garbage collector does. */
export interface Freeable {
  free(): void;
  [Symbol.dispose](): void;
}

/** The inputs and options of `vantrel_image pack` and `verify`: each key is
 * an option (app1Address is --app1-addr). */
export interface InputOptions {
  boot2: Input;
  app1: Input;
  app2?: Input;
  third?: Input;
  boot2Format?: Format;
  app1Address?: NumberOption;
  app1Status?: NumberOption;
  app1Format?: Format;
  app2Address?: NumberOption;
  app2Status?: NumberOption;
  app2Format?: Format;
  thirdAddress?: NumberOption;
  thirdFormat?: Format;
}

export interface PackOptions extends InputOptions {
  flashSize?: NumberOption;
  padTo?: NumberOption;
  /** Names the image in the map and report: "flash.bin" when not given. */
  output?: string;
  /** The form save() writes: "bin", "ihex" or "srec" (default: from the saved file's name). */
  format?: "bin" | "ihex" | "srec";
  /** The address of the image's first byte in Intel HEX or S-records save() writes. */
  base?: NumberOption;
  /** Leaves runs of erased sectors out of the records save() writes. */
  omitErased?: boolean;
  /** Only these parts' sectors and the boot message's: the records save()
   * writes (an Intel HEX or S-record output); `data` stays the binary image.
   * The result then stays in the WebAssembly memory until free(). */
  only?: Parts;
  /** The file save() writes the image's provenance statement into (an
   * in-toto Statement of SLSA Provenance), once the image is written. */
  provenance?: string;
}

export interface VerifyOptions extends InputOptions {
  /** The name of the image checked, in messages ("image" when not given). */
  name?: string;
  /** The address of byte 0, for an image given as Intel HEX or S-records. */
  base?: NumberOption;
  /** How to read the image: "auto" (by content) or a format. */
  imageFormat?: string;
  /** Compares only these parts' sectors and the boot message's; a warning
   * says the rest was not compared. */
  only?: Parts;
}

export interface RecordOptions {
  /** The address of the image's first byte: 0x11000000 when not given. */
  base?: NumberOption;
  /** Leaves out runs of erased (0xFF) bytes. */
  omitErased?: boolean;
}

/** The JSON reports are vantrel_image's --json objects, parsed. */
export type Report = { [key: string]: any };

/** An image pack built. The WebAssembly memory holds the last image packed
 * until another call needs it; then the image moves to JavaScript's memory. */
export class PackedImage implements Freeable {
  /** The image's bytes, copied out of the WebAssembly memory when first read. */
  readonly data: Uint8Array;
  /** What `vantrel_image pack --json` prints, made when first read. */
  readonly report: Report;
  /** The map `vantrel_image pack` prints without --json. */
  readonly map: string;
  /** The notes vantrel_image prints after "note: " or "warning: ". */
  readonly warnings: string[];
  /** The image as Intel HEX: the bytes `vantrel_image pack -o flash.hex` writes. */
  toIhex(options?: RecordOptions): Promise<Uint8Array>;
  /** The image as S-records: the bytes `vantrel_image pack -o flash.srec` writes. */
  toSrec(options?: RecordOptions): Promise<Uint8Array>;
  /** Node.js only: writes the image to the file `path` as `vantrel_image
   * pack -o PATH` writes it, in the form its name asks (.hex/.ihex, .srec,
   * .s19, .s28, .s37, .mot, else binary) or pack's `format`: a file replaced
   * whole or left as it was, a device or FIFO written through, a symbolic
   * link's target written, hard links kept, a read-only file refused. With
   * `dryRun`, nothing is written and the same refusals are made. Rejects
   * with VantrelError carrying the command line's message. */
  save(path: Path, options?: { dryRun?: boolean }): Promise<void>;
  /** Lets go of the image's memory; `data` and `report` read before stay. */
  free(): void;
  [Symbol.dispose](): void;
}

/** What `vantrel_image info` tells of an image: copied out of the
 * WebAssembly memory, which holds nothing of it; free() drops its reports. */
export interface Inspection extends Freeable {
  /** 0 a valid image, 1 an image with problems. */
  status: number;
  valid: boolean;
  /** The line info ends with when the image is not valid, else "". */
  verdict: string;
  /** The notes vantrel_image prints (unpack's "not extracted: ..."). */
  warnings: string[];
  /** info --json. */
  report: Report;
  /** info's report. */
  text: string;
  /** info --svg's map. */
  svg: string;
}

export interface Unpacked extends Inspection {
  /** The files `vantrel_image unpack` writes, in its order ("boot2.bin", "app1.bin", ...). */
  parts: { [name: string]: Uint8Array };
}

/** What `vantrel_image diff` or `verify` tells; free() drops its reports. */
export interface Comparison extends Freeable {
  /** 0 the images match, 1 they differ. */
  status: number;
  matches: boolean;
  /** verify's verdict when the image is not the one the inputs give, else "". */
  verdict: string;
  /** The notes vantrel_image prints (verify's "... erase the image's whole range ..."). */
  warnings: string[];
  /** --json's report. */
  report: Report;
  /** The report without --json. */
  text: string;
}

export interface InspectOptions {
  /** The address of byte 0, for an image given as Intel HEX or S-records. */
  base?: NumberOption;
  /** How to read the image: "auto" (by content) or a format. */
  imageFormat?: string;
  /** The image's name in messages ("image" when not given; a path names itself). */
  name?: string;
}

/** Packs the image `vantrel_image pack` packs from the same inputs and options. */
export function pack(options: PackOptions): Promise<PackedImage>;
/** Inspects an image (its bytes, Intel HEX or S-records) as `vantrel_image info` does. */
export function inspect(data: Input, options?: InspectOptions): Promise<Inspection>;
/** The files `vantrel_image unpack` writes, with info's report. */
export function unpack(data: Input, options?: InspectOptions): Promise<Unpacked>;
export interface DiffOptions {
  /** The names of bytes given for A and B, in messages and the report. */
  names?: [string, string];
  /** The address of byte 0, for images given as Intel HEX or S-records. */
  base?: NumberOption;
  /** How to read the images: "auto" (by content) or a format. */
  imageFormat?: string;
  /** The name of the changed records ("update.hex"): the result is then a
   * Changes, which holds them; nothing is written until its save(). */
  changed?: string;
  /** The changed records' form when `changed`'s name does not say it. */
  format?: "ihex" | "srec";
}

/** diff with `changed`: a Comparison whose report has the `changed`
 * object, and the records of the sectors where B differs from A, held in
 * the WebAssembly memory until free(). */
export class Changes implements Comparison {
  status: number;
  matches: boolean;
  verdict: string;
  warnings: string[];
  report: Report;
  text: string;
  /** The records (B's bytes, whole sectors, as Intel HEX or S-records),
   * copied out when first read; there also when the images differ. */
  readonly data: Uint8Array;
  /** Node.js only: writes the records to `path` as `vantrel_image diff
   * --changed PATH` writes them, by pack -o's rules; rejects with VantrelError. */
  save(path: Path, options?: { dryRun?: boolean }): Promise<void>;
  /** Frees the records and drops the reports. */
  free(): void;
  [Symbol.dispose](): void;
}

/** Compares two images as `vantrel_image diff A B` does; with `changed`,
 * also makes the records of what changed, as `diff --changed` does. */
export function diff(a: Input, b: Input, options: DiffOptions & { changed: string }): Promise<Changes>;
export function diff(a: Input, b: Input, options?: DiffOptions): Promise<Comparison>;
/** Checks that `image` is the image these inputs give, as `vantrel_image verify` does. */
export function verify(image: Input, options: VerifyOptions): Promise<Comparison>;
/** What convert made: held in the WebAssembly memory as a packed image is. */
export class ConvertedImage implements Freeable {
  /** The bytes, copied out of the WebAssembly memory when first read. */
  readonly data: Uint8Array;
  /** The notes vantrel_image prints. */
  readonly warnings: string[];
  /** Node.js only: writes the bytes to `path` by `vantrel_image pack -o`'s
   * rules, as PackedImage's save() does; rejects with VantrelError. */
  save(path: Path, options?: { dryRun?: boolean }): Promise<void>;
  /** Lets go of its memory; `data` read before stays. */
  free(): void;
  [Symbol.dispose](): void;
}

/** An image (its bytes, Intel HEX or S-records) in another of those forms:
 * `format`, or the one `output`'s name asks for. */
export function convert(data: Input, options: RecordOptions & {
  format?: "bin" | "ihex" | "srec"; output?: string; imageFormat?: string; name?: string }): Promise<ConvertedImage>;
/** The changes and options of `vantrel_image edit`: each key is an option
 * (app2Status is --app2-status, noApp2 --no-app2). A part given without
 * its address keeps the image's; without its status, the entry's. */
export interface EditOptions extends RecordOptions {
  boot2?: Input;
  app1?: Input;
  app2?: Input;
  third?: Input;
  boot2Format?: Format;
  app1Address?: NumberOption;
  app1Status?: NumberOption;
  app1Format?: Format;
  app2Address?: NumberOption;
  app2Status?: NumberOption;
  app2Format?: Format;
  thirdAddress?: NumberOption;
  thirdFormat?: Format;
  /** Drops APP2 and the third image. */
  noApp2?: boolean;
  /** Only these parts' sectors and the boot message's, as Intel HEX or
   * S-records; the result then stays in the WebAssembly memory until free(). */
  only?: Parts;
  /** The file save() writes the result's provenance statement into. */
  provenance?: string;
  flashSize?: NumberOption;
  padTo?: NumberOption;
  /** The form of `data` and of what save() writes: "bin", "ihex" or "srec"
   * (default: `output`'s name, else the image's own form). */
  format?: "bin" | "ihex" | "srec";
  /** Names the result in the report, and its form: the image's name when not given. */
  output?: string;
  /** How to read the image: "auto" (by content) or a format. */
  imageFormat?: string;
  /** The image's name in messages ("image" when not given; a path names itself). */
  name?: string;
}

/** What edit or apply made: held in the WebAssembly memory as a packed image
 * is (apply's, and one of --only, until free()). */
export class EditedImage implements Freeable {
  /** The bytes `vantrel_image edit -o OUT` writes, copied out when first read. */
  readonly data: Uint8Array;
  /** The binary image, whatever the form of `data`, copied out when first read. */
  readonly image: Uint8Array;
  /** `vantrel_image edit --json`'s report: diff's, the image (a) against the result (b). */
  readonly report: Report;
  /** The report without --json. */
  readonly text: string;
  /** The notes vantrel_image prints. */
  readonly warnings: string[];
  /** Node.js only: writes the result to `path` as `vantrel_image edit -o
   * PATH` writes it (the form `format` or the path's name asks, else the
   * image's own), by pack -o's rules; rejects with VantrelError. Once
   * another call has moved it out of the WebAssembly memory, a path whose
   * name says no form gets the form of `data`. */
  save(path: Path, options?: { dryRun?: boolean }): Promise<void>;
  /** Lets go of its memory; `data` and `image` read before stay. */
  free(): void;
  [Symbol.dispose](): void;
}

/** Changes parts of an image and packs it again, as `vantrel_image edit` does. */
export function edit(image: Input, options?: EditOptions): Promise<EditedImage>;

/** The options of `vantrel_image apply`: each key is an option. */
export interface ApplyOptions extends RecordOptions {
  /** Lets records past the image's end make it longer (0xFF between). */
  grow?: boolean;
  /** The result's form: "bin", "ihex" or "srec" (default: `output`'s name, else the image's own). */
  format?: "bin" | "ihex" | "srec";
  /** Names the result in the report, and its form: the image's name when not given. */
  output?: string;
  /** How to read the image and the changes: "auto" (by content) or a format. */
  imageFormat?: string;
  /** The names of bytes given for the image and the changes, in messages and the report. */
  names?: [string, string];
}

/** Lays the records of `changes` (Intel HEX or S-records, or diff's
 * Changes) over `image`, as `vantrel_image apply IMAGE CHANGES` does: an
 * EditedImage whose report is diff's between the image and the result,
 * held in the WebAssembly memory until free(). */
export function apply(image: Input, changes: Input, options?: ApplyOptions): Promise<EditedImage>;
/** The version of the libvantrel inside the package ("1.1.0"). */
export function libraryVersion(): Promise<string>;
/** The image's own checksum of `data` (bytes, or a result's bytes), as each
 * program's ACheck holds it: CRC-32 with the IEEE 802.3 polynomial,
 * reflected, nothing inverted, continuing from `crc` (0 for a new one).
 * crc32(new TextEncoder().encode("123456789")) is 0x2DFD2D88. */
export function crc32(data: Uint8Array | ArrayBuffer | ArrayBufferView | Blob | PackedImage | ConvertedImage | EditedImage,
                      crc?: number): Promise<number>;
/** The keys each call takes, made from the library's option table, with
 * the option each stands for: { pack: { app1Address: "--app1-addr", ... }, ... }.
 * A key is the option's name without "--" in camelCase, "-addr" spelled
 * "Address"; a call takes every option of its command but those that only
 * steer what vantrel_image prints or where it writes. */
export function optionKeys(): Promise<{ [command in Command]: { [key: string]: string } }>;

/** A command of libvantrel's C API. */
export type Command = "pack" | "inspect" | "unpack" | "diff" | "verify" | "convert" | "edit" | "apply";

/** A field's refusal as vantrel_check_option gives it: status 0 when the
 * option and value are taken, else 2 with the message and the option it
 * stands at ("" when none). */
export interface OptionCheck {
  status: number;
  message: string;
  option: string;
}

/** pack's input judged alone (vantrel_judge_input). */
export interface InputSummary {
  format: "raw" | "ELF" | "Intel HEX" | "S-record";
  size: number;
  file_address: number | null;
  note: string | null;
  problem: string | null;
  field: string | null;
}

/** One request of libvantrel's C API itself (vantrel/vantrel.h), for a
 * caller that keeps a result in the module's memory and reads it a piece at
 * a time, as the page vantrel_image.html does. Free it with free(). */
export class Request {
  /** A request for `command`, in vantrel_image's words ("--app1-addr ...") or
   * the page's, which name its fields ("APP1 address ..."); in the page's
   * words pack takes no default output name. */
  static open(command: Command, options?: { wording?: "command line" | "page" }): Promise<Request>;
  /** An option as vantrel_image's command line takes it, its value as typed (null for none). */
  set(option: string, value: string | null): void;
  /** One of pack's or verify's input files ("--app1"), named in messages. */
  input(option: string, name: string, data: Uint8Array): void;
  /** Node.js only: one of pack's or verify's inputs as a file the library reads. */
  inputFile(option: string, path: string): void;
  /** The image a command reads; a pack's Result gives the image it built without a copy. */
  image(name: string, data: Uint8Array | Result): void;
  /** Node.js only: the image as a file the library reads. */
  imageFile(path: string): void;
  /** One option read alone, as running the request would read it. */
  checkOption(option: string, value: string | null): OptionCheck;
  /** One of pack's inputs judged alone, with the request's options. */
  judgeInput(option: string): InputSummary;
  /** Runs the request; the Result holds what it made until its free(). */
  result(): Result;
  free(): void;
  [Symbol.dispose](): void;
}

/** What a Request's run made, held in the module's memory until free(). */
export class Result {
  readonly status: number;
  /** Why the run failed, or the verdict that follows the report; "" when none. */
  readonly message: string;
  /** The option the failure stands at ("--app1-addr"), or "". */
  readonly option: string;
  /** A report: "json" (the --json object's text), "text" or "svg". */
  string(name: "json" | "text" | "svg"): string;
  /** The --json report, parsed; null when there is none. */
  json(): Report | null;
  warnings(): string[];
  /** The bytes the command line would write (pack's output, convert's), copied out. */
  data(): Uint8Array;
  /** pack's binary image, copied out. */
  image(): Uint8Array;
  /** unpack's parts, by name, copied out. */
  parts(): { [name: string]: Uint8Array };
  /** unpack's parts' names and sizes, in order, without their bytes. */
  partList(): { name: string; size: number }[];
  /** One of unpack's parts, copied out. */
  part(index: number): Uint8Array;
  /** The refusal the result tells, as a VantrelError. */
  error(): VantrelError;
  /** Node.js only: writes what vantrel_image would write for the result, by
   * `pack -o`'s rules (vantrel_result_save); throws VantrelError. */
  save(path: string, options?: { dryRun?: boolean }): void;
  free(): void;
  [Symbol.dispose](): void;
}

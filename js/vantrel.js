// vantrel-image: pack, inspect, unpack, compare, verify and edit download images,
// and lay the records of what changed over an image, in Node.js and in browsers. The calls bind libvantrel's C API
// (vantrel/vantrel.h) built to WebAssembly, the library vantrel_image is
// built on: the same requests give the same images, reports, verdicts and
// refusals. In a browser the module (VantrelWasm, above this script in
// index.js, its WebAssembly inline) takes and gives bytes only. In Node.js
// the package loads the library's build over Node.js's file system
// (vantrel-node.cjs and vantrel-node.wasm beside index.js): a file's path
// goes to the library, which opens, sizes, reads, refuses and replaces files
// itself, by the command line's rules and in its words. Either is started
// on the first call.

// The C API's commands (vantrel_command).
const COMMANDS = { pack: 0, inspect: 1, unpack: 2, diff: 3, verify: 4, convert: 5, edit: 6, apply: 7 };
const WORDINGS = { "command line": 0, page: 1 };

/** A refusal: vantrel_image's message, the status it ends with for the same
 * request (1 refused, 2 a mistake in the request or bytes that cannot be
 * read as an image) and the option the refusal stands at ("" when none). */
class VantrelError extends Error {
  constructor(message, status, option = "") {
    super(message);
    this.name = "VantrelError";
    this.status = status;
    this.option = option;
  }
}

// The symbol of `using` declarations, where the language has it.
const disposeSymbol = typeof Symbol.dispose === "symbol" ? Symbol.dispose : Symbol.for("Symbol.dispose");

function isNode() {
  return typeof process === "object" && typeof process.versions?.node === "string";
}

let started = null;

// Where the Node.js build lies (vantrel-node.cjs beside index.js), set at the
// module's end; null where this text runs as a script, as in the page.
let nodeBuild = null;

// Node.js's own module, loaded when first asked for: nothing of Node.js is
// asked for where it is not (a browser, the page).
function builtin(name) {
  return process.getBuiltinModule?.(name) ?? import(name);
}

// The Node.js build: the library over Node.js's file system, its
// WebAssembly read from vantrel-node.wasm. Null where it is not beside
// index.js (index.js copied alone): that module then takes bytes only.
async function nodeCore() {
  const [module, fs, url] = await Promise.all([builtin("node:module"), builtin("node:fs"), builtin("node:url")]);
  const glue = url.fileURLToPath(nodeBuild);
  if (!fs.existsSync(glue)) return null;
  const start = module.createRequire(glue)(glue);
  const wasm = await start({ wasmBinary: fs.readFileSync(new URL("vantrel-node.wasm", nodeBuild)) });
  wasm.fileUrl = url.fileURLToPath;
  return wasm;
}

function core() {
  if (!started) {
    started = (nodeBuild && isNode() ? nodeCore() : Promise.resolve(null))
      .then((wasm) => wasm ?? VantrelWasm({}))
      .then((wasm) => {
        wasm.options = optionTable(wasm);
        return wasm;
      });
  }
  return started;
}

/** The version of the libvantrel inside the package ("1.1.0"). */
async function libraryVersion() {
  const wasm = await core();
  return wasm.UTF8ToString(wasm._vantrel_version());
}

/** The image's own checksum of `data` (vantrel_crc32): CRC-32 with the IEEE
 * 802.3 polynomial, reflected, nothing inverted, continuing from `crc` (0 for
 * a new one). crc32(bytes of "123456789") is 0x2DFD2D88. */
async function crc32(data, crc = 0) {
  if (!Number.isInteger(crc)) throw new TypeError(`crc32: crc must be an integer, not ${typeof crc}`);
  if (crc < 0 || crc > 0xffffffff) throw new RangeError(`crc32: crc must be from 0 to 0xFFFFFFFF, not ${crc}`);
  if (data instanceof PackedImage || data instanceof ConvertedImage || data instanceof EditedImage) data = data.data;
  let bytes = viewOf(data);
  if (!bytes && isBlob(data)) bytes = new Uint8Array(await data.arrayBuffer());
  if (!bytes) throw new TypeError("crc32: expected a Uint8Array, an ArrayBuffer, a view of one, a Blob or a result");
  const wasm = await core();
  // Through the module's memory a piece at a time, so that a large buffer
  // needs no copy of its size there.
  const piece = Math.min(bytes.length, 16 << 20);
  const at = piece ? wasm._malloc(piece) : 0;
  if (piece && !at) throw new RangeError(`no memory for ${piece} bytes in the WebAssembly module`);
  try {
    for (let from = 0; from < bytes.length; from += piece) {
      const part = bytes.subarray(from, from + piece);
      wasm.HEAPU8.set(part, at >>> 0);
      crc = wasm._vantrel_crc32(crc, at, part.length) >>> 0;
    }
  } finally {
    if (at) wasm._free(at);
  }
  return crc;
}

// ---- The option table ---------------------------------------------------------

// A key of the package's calls for one of the library's options: the name
// without its "--", in camelCase, with "-addr" spelled out ("--app1-addr" is
// app1Address, "--omit-erased" omitErased, "--boot2" boot2).
function keyOf(option) {
  return option.replace(/^--/, "").replace(/-addr$/, "-address").replace(/-([a-z0-9])/g, (_, c) => c.toUpperCase());
}

// The options of the library's table (vantrel_option_*) that a call of the
// package takes, by key, for each command: every option of the command but
// those that only steer what vantrel_image prints or where it writes, which a
// call's result carries or its own arguments say (the flags both pack and
// inspect take: --json, --help, --version; a folder; a file other than
// pack's inputs and the names of what a result holds, its output, diff's
// changed records and the provenance statement save() writes beside it;
// --dry-run, which save() takes as dryRun; --digest, whose SHA-256 and CRC-32
// every report carries as "sha256" and "crc32"; --check-options,
// vantrel_image's check before a build has its inputs).
// Each row: { option, value (what its value is), choices, input (one of
// pack's input files) }.
function optionTable(wasm) {
  const text = (at) => wasm.UTF8ToString(at);
  const rows = [];
  const count = wasm._vantrel_option_count();
  for (let index = 0; index < count; index++) {
    rows.push({
      option: text(wasm._vantrel_option_name(index)),
      value: text(wasm._vantrel_option_value(index)),
      choices: text(wasm._vantrel_option_choices(index)).split(" ").filter(Boolean),
      commands: wasm._vantrel_option_commands(index) >>> 0,
    });
  }
  const printing = (1 << COMMANDS.pack) | (1 << COMMANDS.inspect);
  const byCommand = {};
  for (const [command, number] of Object.entries(COMMANDS)) {
    const keys = new Map();
    for (const row of rows) {
      if (!(row.commands & (1 << number))) continue;
      if (row.value === "none" && (row.commands & printing) === printing) continue;
      if (row.value === "directory" || row.option === "--dry-run" || row.option === "--digest" ||
          row.option === "--check-options")
        continue;
      const input = row.value === "file" && (row.commands & (1 << COMMANDS.verify)) !== 0;
      const held = row.option === "--output" || row.option === "--changed" || row.option === "--provenance";
      if (row.value === "file" && !input && !held) continue;
      keys.set(keyOf(row.option), { option: row.option, value: row.value, choices: row.choices, input });
    }
    byCommand[command] = keys;
  }
  return byCommand;
}

/** The keys each call takes, from the library's option table: { pack:
 * { app1Address: "--app1-addr", ... }, ... }, for a caller that checks its
 * own spelling. */
async function optionKeys() {
  const wasm = await core();
  return Object.fromEntries(Object.entries(wasm.options).map(([command, keys]) =>
    [command, Object.fromEntries([...keys].map(([key, row]) => [key, row.option]))]));
}

// ---- Values -------------------------------------------------------------------

// Text handed to the library: a string without a 0 byte, which would end it there.
function textOf(value, what) {
  if (typeof value !== "string") throw new TypeError(`${what}: expected a string`);
  if (value.includes("\0")) throw new TypeError(`${what}: a string with a 0 character in it`);
  return value;
}

// A number as the option reader reads it: an address in hexadecimal
// ("0x11003000"), any other number in decimal; a string as it is. A boolean
// is no number: false does not leave the option out, nor true give 1.
function numberText(value, address, what) {
  if (typeof value === "string") return textOf(value, what);
  if (typeof value === "bigint" || (typeof value === "number" && Number.isInteger(value))) {
    return address && value >= 0 ? "0x" + value.toString(16) : value.toString();
  }
  if (typeof value === "number") return String(value);
  throw new TypeError(`${what}: expected a number or a string, not ${value === null ? "null" : typeof value}`);
}

// The option's values as texts for vantrel_request_set, one call each: a
// part's name or an array of them (--only, repeated), or the one value.
function valueTexts(row, value, key) {
  if (row.value !== "part" || typeof value === "string" || value === undefined || value === null) {
    const text = valueText(row, value, key);
    return text === undefined ? [] : [text];
  }
  if (!Array.isArray(value)) throw new TypeError(`${key}: expected a part's name or an array of them`);
  if (value.length === 0) throw new TypeError(`${key}: names no part`);
  return value.map((part) => textOf(part, key));
}

// The option's value as text for vantrel_request_set (null for a flag given),
// or undefined when the option is left out.
function valueText(row, value, key) {
  if (value === undefined || value === null) return undefined;
  if (row.value === "none") {
    if (typeof value !== "boolean") throw new TypeError(`${key}: expected true or false`);
    return value ? null : undefined;
  }
  if (row.value === "address" || row.value === "status" || row.value === "size") {
    return numberText(value, row.value === "address", key);
  }
  return textOf(value, key);
}

// Refuses the keys of `options` that the call does not take: its options
// (`keys`, from the table) and the call's own (`own`).
function checkKeys(options, keys, own, call) {
  if (options === undefined) return {};
  if (options === null || typeof options !== "object") throw new TypeError(`${call}: expected an object of options`);
  for (const key of Object.keys(options)) {
    if (!keys.has(key) && !own.includes(key)) throw new TypeError(`${call}: unknown option '${key}'`);
  }
  return options;
}

// ---- What a call is given -------------------------------------------------------

// The bytes of a Uint8Array, an ArrayBuffer or any other view of one, as a
// Uint8Array over the same memory; undefined for anything else.
function viewOf(value) {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return undefined;
}

function isBlob(value) {
  return typeof Blob === "function" && value instanceof Blob;
}

function isPath(value) {
  return typeof value === "string" || (typeof URL === "function" && value instanceof URL);
}

// An input or image as given, made ready before the module is used (a
// Blob's bytes read): { packed } (pack's image), { path }, or { name, bytes }.
// A path names its file; a Blob with a name (a File) is named by it.
async function given(value, defaultName, what) {
  if (value instanceof PackedImage) return { packed: value, name: defaultName };
  if (value instanceof Changes) return given(value.data, defaultName, what);  // its records
  if (isPath(value)) return { path: value, name: defaultName };
  const view = viewOf(value);
  if (view) return { name: defaultName, bytes: view };
  if (isBlob(value)) {
    return { name: typeof value.name === "string" && value.name ? value.name : defaultName,
      bytes: new Uint8Array(await value.arrayBuffer()) };
  }
  if (value !== null && typeof value === "object" && "data" in value) {
    const name = textOf(value.name, `${what}'s name`);
    const inner = await given(value.data, name, what);
    if (inner.path !== undefined) throw new TypeError(`${what}: a path names its file; give { name, data } bytes`);
    return { ...inner, name };
  }
  throw new TypeError(`${what}: expected a Uint8Array, an ArrayBuffer, a view of one, a Blob or a file's path`);
}

// A path as the library takes it, in the Node.js build; a TypeError where
// files are not read (a browser, the page).
function pathText(wasm, path, what) {
  if (!wasm.fileUrl) throw new TypeError(`${what}: a file's path is read only in Node.js; give the file's bytes`);
  if (typeof path === "string") return textOf(path, what);
  if (path.protocol !== "file:") throw new TypeError(`${what}: a URL of a file (file:) is read, not '${path.href}'`);
  return wasm.fileUrl(path);
}

// ---- Requests -------------------------------------------------------------

/** One request of libvantrel's C API (vantrel/vantrel.h) itself, for a caller
 * that keeps results in the module's memory and reads them a piece at a
 * time, as the page vantrel_image.html does: options as vantrel_image takes
 * them, inputs and images copied into the module's memory, all freed with
 * free(). */
class Request {
  /** A request for `command` ("pack", "inspect", "unpack", "diff", "verify",
   * "convert", "edit"), in vantrel_image's words or, with wording "page", the page's. */
  static async open(command, { wording = "command line" } = {}) {
    if (!(command in COMMANDS)) throw new TypeError(`no such command '${command}'`);
    if (!(wording in WORDINGS)) throw new TypeError(`no such wording '${wording}'`);
    const request = new Request(await core(), COMMANDS[command]);
    request.check(request.wasm._vantrel_request_wording(request.handle, WORDINGS[wording]));
    return request;
  }

  constructor(wasm, command, keep = null) {
    // The module's memory is this request's now: a packed image held there
    // is moved out first, unless it is the one `keep` the request reads.
    makeRoom(keep);
    this.wasm = wasm;
    this.blocks = [];
    this.handle = wasm._vantrel_request_new(command);
    if (!this.handle) throw new RangeError("no memory for a request");
  }

  free() {
    if (this.handle) this.wasm._vantrel_request_free(this.handle);
    this.handle = 0;
    for (const block of this.blocks) this.wasm._free(block);
    this.blocks = [];
  }

  [disposeSymbol]() {
    this.free();
  }

  allocate(size) {
    const block = this.wasm._malloc(Math.max(size, 1));
    if (!block) throw new RangeError(`no memory for ${size} bytes in the WebAssembly module`);
    this.blocks.push(block);
    return block;
  }

  text(value) {
    if (value === null || value === undefined) return 0;
    const size = this.wasm.lengthBytesUTF8(value) + 1;
    const block = this.allocate(size);
    this.wasm.stringToUTF8(value, block, size);
    return block;
  }

  bytes(data) {
    if (data.length === 0) return 0;
    const block = this.allocate(data.length);
    // The heap is read anew each time: it moves when memory grows.
    this.wasm.HEAPU8.set(data, block >>> 0);
    return block;
  }

  check(status) {
    if (status === 1) throw new RangeError("no memory for the request");
    if (status !== 0) throw new TypeError("the library refused the request");
  }

  set(option, value) {
    this.check(this.wasm._vantrel_request_set(this.handle, this.text(option), this.text(value)));
  }

  /** One of pack's or verify's inputs ("--app1") as bytes, named in messages. */
  input(option, name, data) {
    this.check(this.wasm._vantrel_request_input(this.handle, this.text(option), this.text(name),
                                                this.bytes(data), data.length));
  }

  /** Node.js: one of pack's or verify's inputs as a file, which the library
   * opens and reads when the request runs, as vantrel_image reads it. */
  inputFile(option, path) {
    this.check(this.wasm._vantrel_request_input_file(this.handle, this.text(option), this.text(path)));
  }

  /** An image as vantrel_request_image takes it; a Result of pack is given
   * as the image it built, without a copy (it must outlive this request). */
  image(name, data) {
    if (data instanceof Result) {
      const [at, size] = data.span((sizeAt) => this.wasm._vantrel_result_image(data.handle, sizeAt));
      this.check(this.wasm._vantrel_request_image(this.handle, this.text(name), at, size));
      return;
    }
    this.check(this.wasm._vantrel_request_image(this.handle, this.text(name), this.bytes(data), data.length));
  }

  /** Node.js: the image as a file, which the library opens and reads when
   * the request runs, as vantrel_image reads its IMAGE argument. */
  imageFile(path) {
    this.check(this.wasm._vantrel_request_image_file(this.handle, this.text(path)));
  }

  /** One option with its value (null for none) read alone, as running the
   * request would read it: { status, message, option } (vantrel_check_option). */
  checkOption(option, value) {
    const result = this.wasm._vantrel_check_option(this.handle, this.text(option), this.text(value));
    if (!result) throw new RangeError("no memory for a result");
    try {
      const read = new Result(this.wasm, result);
      return { status: read.status, message: read.message, option: read.option };
    } finally {
      this.wasm._vantrel_result_free(result);
    }
  }

  /** pack's input of `option` ("--app1") judged alone (vantrel_judge_input):
   * { format, size, file_address, note, problem, field }; throws VantrelError when
   * the request has no such input. */
  judgeInput(option) {
    const result = this.wasm._vantrel_judge_input(this.handle, this.text(option));
    if (!result) throw new RangeError("no memory for a result");
    try {
      const read = new Result(this.wasm, result);
      const summary = read.json();
      if (!summary) throw read.error();
      return summary;
    } finally {
      this.wasm._vantrel_result_free(result);
    }
  }

  /** Runs the request (vantrel_run): a Result that holds what it made in the
   * module's memory until its free(). */
  result() {
    const handle = this.wasm._vantrel_run(this.handle);
    if (!handle) throw new RangeError("no memory for a result");
    return new Result(this.wasm, handle);
  }

  // Runs the request and reads what `read` takes from the result; a status
  // of `failing` or above throws with the result's message.
  run(failing, read) {
    const result = this.result();
    try {
      if (result.status >= failing) throw result.error();
      return read(result);
    } finally {
      result.free();
    }
  }
}

/** A result of the C API, read while it lives: every string and byte copied
 * out. `status`, `message` and `option` (the option the failure stands at, or ""). */
class Result {
  constructor(wasm, handle) {
    this.wasm = wasm;
    this.handle = handle;
    this.status = wasm._vantrel_result_status(handle);
    this.message = wasm.UTF8ToString(wasm._vantrel_result_message(handle));
    this.option = wasm.UTF8ToString(wasm._vantrel_result_option(handle));
  }

  /** Frees the result and everything it holds. */
  free() {
    if (this.handle) this.wasm._vantrel_result_free(this.handle);
    this.handle = 0;
  }

  [disposeSymbol]() {
    this.free();
  }

  /** The refusal the result tells, as a VantrelError. */
  error() {
    return new VantrelError(this.message, this.status, this.option);
  }

  /** The names and sizes of unpack's parts, in order. */
  partList() {
    const list = [];
    const count = this.wasm._vantrel_result_part_count(this.handle);
    for (let index = 0; index < count; index++) {
      const name = this.wasm.UTF8ToString(this.wasm._vantrel_result_part_name(this.handle, index));
      const [, size] = this.span((sizeAt) => this.wasm._vantrel_result_part_data(this.handle, index, sizeAt));
      list.push({ name, size });
    }
    return list;
  }

  /** One of unpack's parts, copied out. */
  part(index) {
    return this.copied((size) => this.wasm._vantrel_result_part_data(this.handle, index, size));
  }

  string(name) {
    return this.wasm.UTF8ToString(this.wasm["_vantrel_result_" + name](this.handle));
  }

  json() {
    const text = this.string("json");
    return text ? JSON.parse(text) : null;
  }

  warnings() {
    const count = this.wasm._vantrel_result_warning_count(this.handle);
    const warnings = [];
    for (let index = 0; index < count; index++) {
      warnings.push(this.wasm.UTF8ToString(this.wasm._vantrel_result_warning(this.handle, index)));
    }
    return warnings;
  }

  // Where the bytes lie that a function gives as a pointer with their size
  // through `size_t*`: [pointer, size].
  span(get) {
    const wasm = this.wasm;
    const sizeAt = wasm._malloc(4);
    if (!sizeAt) throw new RangeError("no memory in the WebAssembly module");
    try {
      const at = get(sizeAt) >>> 0;
      return [at, at ? wasm.HEAPU32[sizeAt >>> 2] : 0];
    } finally {
      wasm._free(sizeAt);
    }
  }

  // Those bytes copied out.
  copied(get) {
    const [at, size] = this.span(get);
    return size ? this.wasm.HEAPU8.slice(at, at + size) : new Uint8Array(0);
  }

  data() {
    return this.copied((size) => this.wasm._vantrel_result_data(this.handle, size));
  }

  image() {
    return this.copied((size) => this.wasm._vantrel_result_image(this.handle, size));
  }

  parts() {
    const parts = {};
    const count = this.wasm._vantrel_result_part_count(this.handle);
    for (let index = 0; index < count; index++) {
      const name = this.wasm.UTF8ToString(this.wasm._vantrel_result_part_name(this.handle, index));
      parts[name] = this.copied((size) => this.wasm._vantrel_result_part_data(this.handle, index, size));
    }
    return parts;
  }

  /** Writes what vantrel_image would write for the result to `path`
   * (vantrel_result_save), by `pack -o`'s rules; throws VantrelError with
   * the command line's message when it cannot. */
  save(path, { dryRun = false } = {}) {
    const wasm = this.wasm;
    const size = wasm.lengthBytesUTF8(path) + 1;
    const at = wasm._malloc(size);
    if (!at) throw new RangeError("no memory in the WebAssembly module");
    let handle = 0;
    try {
      wasm.stringToUTF8(path, at, size);
      handle = wasm._vantrel_result_save(this.handle, at, dryRun ? 1 : 0);
    } finally {
      wasm._free(at);
    }
    if (!handle) throw new RangeError("no memory for a result");
    const saved = new Result(wasm, handle);
    saved.free();
    if (saved.status !== 0) throw saved.error();
  }
}

// ---- Pack's images ------------------------------------------------------------

// The one packed image whose bytes the module's memory holds (the last one
// packed, until another call needs the module), or null. However many
// images a caller keeps, the module holds at most one: the others live in
// JavaScript's memory, which the garbage collector frees as it frees any.
let resident = null;

// Before a call uses the module: the image held there, unless it is the
// one `keep` (a PackedImage the call reads), is moved out.
function makeRoom(keep) {
  if (resident && resident.image !== keep) resident.moveOut();
}

// What a PackedImage holds, by image: pack's Result (its map and report,
// and while resident its image) and, once moved out or read, the image's bytes.
const heldBy = new WeakMap();

// Pack's results never freed, freed when their image is collected: by then
// the result holds only its map and report, the image having been moved out.
const leftovers = typeof FinalizationRegistry === "function" ?
  new FinalizationRegistry((result) => result.free()) : null;

class Held {
  constructor(image, result, recordOptions, pinned = false) {
    this.image = image;
    this.result = result;
    this.bytes = null;
    // pack's options that convert takes too (--format, --base, --omit-erased),
    // as [option, value]: the form a moved-out image is saved in.
    this.recordOptions = recordOptions;
    // A pinned result is never moved out: it stays in the module's memory
    // until freed, because what it writes can be written only from there
    // (--only's partial records, apply's image, diff's changed records).
    this.pinned = pinned;
  }

  get resident() {
    return this.pinned ? this.result !== null : resident === this;
  }

  // The image's bytes copied out, the module's copy let go.
  moveOut() {
    if (this.bytes === null) this.bytes = this.result.image();
    this.wasm._vantrel_result_release_image(this.result.handle);
    if (resident === this) resident = null;
  }

  get wasm() {
    return this.result.wasm;
  }

  alive(what) {
    if (!this.result) throw new TypeError(`${what}: the image was freed`);
  }

  data() {
    this.alive("data");
    if (this.bytes === null) this.bytes = this.result.image();
    return this.bytes;
  }

  // The report: from the image held, or from the bytes copied back for it
  // (vantrel_result_json_of) once moved out.
  report() {
    this.alive("report");
    if (this.resident) return this.result.json();
    const wasm = this.wasm;
    makeRoom(this.image);
    const data = this.bytes;
    const at = data.length ? wasm._malloc(data.length) : 0;
    if (data.length && !at) throw new RangeError(`no memory for ${data.length} bytes in the WebAssembly module`);
    try {
      wasm.HEAPU8.set(data, at >>> 0);
      const text = wasm.UTF8ToString(wasm._vantrel_result_json_of(this.result.handle, at, data.length));
      return text ? JSON.parse(text) : null;
    } finally {
      if (at) wasm._free(at);
    }
  }

  // The image as `request`'s image named `name`, from the module without a
  // copy while resident (the request must be made with this image kept).
  give(request, name) {
    this.alive("image");
    if (this.resident) request.image(name, this.result);
    else request.image(name, this.bytes);
  }

  free() {
    if (!this.result) return;
    if (resident === this) resident = null;
    leftovers?.unregister(this);
    this.result.free();
    this.result = null;
    this.bytes = null;
  }
}

// save() of a result: from the module's memory while the result is there,
// else its bytes given back to the library as the image of a request of
// `command` (convert's unless said: `give` puts them and their options into
// the request) and saved from there, by the library's rules in both cases.
async function saveHeld(owner, path, options, give, command = COMMANDS.convert) {
  const wasm = await core();
  const { dryRun } = checkKeys(options, new Map(), ["dryRun"], "save");
  if (dryRun !== undefined && typeof dryRun !== "boolean") throw new TypeError("dryRun: expected true or false");
  const file = pathText(wasm, path, "save");
  const held = heldBy.get(owner);
  held.alive("save");
  if (held.resident) return held.result.save(file, { dryRun });
  const request = new Request(wasm, command);
  try {
    give(request, wasm, held, file);
    const result = request.result();
    try {
      if (result.status !== 0) throw result.error();
      result.save(file, { dryRun });
    } finally {
      result.free();
    }
  } finally {
    request.free();
  }
}

/** A download image that pack built: `data` its bytes, `report` what
 * `vantrel_image pack --json` prints, `map` the map it prints without --json,
 * `warnings` its notes. `data` is copied out of the module's memory and
 * `report` made when first read. */
class PackedImage {
  constructor(result, recordOptions, pinned = false) {
    const held = new Held(this, result, recordOptions, pinned);
    heldBy.set(this, held);
    later(this, "data", () => held.data());
    later(this, "report", () => held.report());
    this.map = result.string("text");
    this.warnings = result.warnings();
    holdResident(held);
    leftovers?.register(this, result, held);
  }

  /** The image as Intel HEX, its first byte at `base` (0x11000000 by
   * default): the bytes `vantrel_image pack -o flash.hex` writes. */
  toIhex(options) {
    return records(this, options, "ihex", "toIhex");
  }

  /** The image as S-records, as `vantrel_image pack -o flash.srec` writes them. */
  toSrec(options) {
    return records(this, options, "srec", "toSrec");
  }

  /** Node.js: writes the image to the file `path` (a string or a file: URL)
   * as `vantrel_image pack -o PATH` writes it, in the form its name asks
   * (.hex, .srec ... else binary) or pack's `format`, by its rules: a file
   * replaced whole or left as it was, a device or FIFO written through, a
   * link's target written, a read-only file refused. With `dryRun` nothing
   * is written and the same refusals are made. Rejects with VantrelError
   * (the command line's message, naming `path`). */
  async save(path, options = {}) {
    return saveHeld(this, path, options, (request, wasm, held, file) => {
      // Moved out: the bytes given back to the library as convert's image,
      // in the form the path's name or pack's options ask.
      held.give(request, "image");
      // Read as the binary image it is, whatever its first bytes look like.
      if (wasm.options.convert.get("imageFormat")?.choices.includes("bin")) request.set("--image-format", "bin");
      request.set("--output", file);
      for (const [option, value] of held.recordOptions) request.set(option, value);
    });
  }

  /** Frees what the image holds in the module's memory; `data` and
   * `report` read before stay, unread ones can no longer be read. */
  free() {
    heldBy.get(this).free();
  }

  [disposeSymbol]() {
    this.free();
  }
}

// convert's result: its bytes in the module's memory while resident (the
// result itself, freed once they are moved out), and the call's options,
// which convert the moved-out bytes again for a save: the same options read
// the output they made as the same image and write it the same way.
class HeldConversion {
  constructor(image, result, options, pinned = false) {
    this.image = image;
    this.result = result;
    this.options = options;
    this.bytes = null;
    this.freed = false;
    this.pinned = pinned;  // as Held's
  }

  get resident() {
    return this.pinned ? !this.freed : resident === this;
  }

  moveOut() {
    if (this.bytes === null) this.bytes = this.result.data();
    leftovers?.unregister(this);
    this.result.free();
    this.result = null;
    if (resident === this) resident = null;
  }

  alive(what) {
    if (this.freed) throw new TypeError(`${what}: the image was freed`);
  }

  data() {
    this.alive("data");
    if (this.bytes === null) this.bytes = this.result.data();
    return this.bytes;
  }

  free() {
    if (this.freed) return;
    if (resident === this) resident = null;
    leftovers?.unregister(this);
    this.result?.free();
    this.result = null;
    this.bytes = null;
    this.freed = true;
  }
}

/** What convert made: `data` its bytes (copied out of the module's memory
 * when first read), `warnings` its notes, and save(path), which writes them
 * by `vantrel_image pack -o`'s rules. */
class ConvertedImage {
  constructor(result, options) {
    const held = new HeldConversion(this, result, options);
    heldBy.set(this, held);
    later(this, "data", () => held.data());
    this.warnings = result.warnings();
    holdResident(held);
    leftovers?.register(this, result, held);
  }

  /** Node.js: writes the bytes to the file `path` as PackedImage's save()
   * writes an image; rejects with VantrelError. */
  async save(path, options = {}) {
    return saveHeld(this, path, options, (request, wasm, held) => {
      request.image("image", held.bytes);
      giveOptions(request, wasm, held.options, wasm.options.convert, [], "save");
    });
  }

  /** Frees what it holds in the module's memory; `data` read before stays. */
  free() {
    heldBy.get(this).free();
  }

  [disposeSymbol]() {
    this.free();
  }
}

// edit's result: held as convert's is, with the binary image beside the
// output's bytes, both copied out when moved out.
class HeldEdit extends HeldConversion {
  constructor(image, result, options, pinned = false) {
    super(image, result, options, pinned);
    this.binary = null;
  }

  moveOut() {
    if (this.binary === null) this.binary = this.result.image();
    super.moveOut();
  }

  imageBytes() {
    this.alive("image");
    if (this.binary === null) this.binary = this.result.image();
    return this.binary;
  }

  free() {
    super.free();
    this.binary = null;
  }
}

/** What edit or apply made: `data` the bytes `vantrel_image edit -o OUT` (or
 * `apply ... -o OUT`) writes (in the image's own form unless `format` or
 * `output` asks another), `image` the binary image (both copied out of the
 * module's memory when first read), `report` and `text` diff's report
 * between the image given (A) and the result (B), with --json and without,
 * `warnings` its notes, and save(path), which writes it by edit's rule. */
class EditedImage {
  constructor(result, recordOptions, pinned = false) {
    const held = new HeldEdit(this, result, recordOptions, pinned);
    heldBy.set(this, held);
    later(this, "data", () => held.data());
    later(this, "image", () => held.imageBytes());
    this.report = result.json();
    this.text = result.string("text");
    this.warnings = result.warnings();
    holdResident(held);
    leftovers?.register(this, result, held);
  }

  /** Node.js: writes the result to the file `path` as `vantrel_image edit
   * -o PATH` writes it: in the form edit's `format` or the path's name asks
   * for, else the image's own, by pack -o's rules of replacing a file.
   * Rejects with VantrelError. */
  async save(path, options = {}) {
    // Moved out: the bytes edited again with no change, which gives them
    // back (an image its parts reproduce), and saved from that result. Its
    // own form is then that of `data`: a path whose name says no form gets
    // `output`'s form where `output` named another than the image's (the C
    // API keeps no image's form once its image is let go).
    return saveHeld(this, path, options, (request, wasm, held) => {
      request.image("image", held.bytes);
      for (const [option, value] of held.options) request.set(option, value);
    }, COMMANDS.edit);
  }

  /** Frees what it holds in the module's memory; `data` and `image` read
   * before stay. */
  free() {
    heldBy.get(this).free();
  }

  [disposeSymbol]() {
    this.free();
  }
}

// A new result's held bytes become the one the module's memory holds (the
// one held before moved out); a pinned one stays beside it.
function holdResident(held) {
  if (held.pinned) return;
  makeRoom(null);
  resident = held;
}

// Sets `object[key]` to what `make` gives when the key is first read.
function later(object, key, make) {
  const settle = (target, made) =>
    Object.defineProperty(target, key, { value: made, enumerable: true, writable: true, configurable: true });
  Object.defineProperty(object, key, {
    enumerable: true,
    configurable: true,
    get() {
      const made = make();
      settle(this, made);
      return made;
    },
    set(made) {
      settle(this, made);
    },
  });
}

async function records(image, options, format, call) {
  const wasm = await core();
  checkKeys(options, wasm.options.convert, [], call);
  if (options && "format" in options) throw new TypeError(`${call}: unknown option 'format'`);
  return converted(wasm, { packed: image, name: "image" }, { ...options, format });
}

// ---- Results of the other commands ---------------------------------------------

/** What a call other than pack tells: all of it copied out of the module's
 * memory, which it no longer holds. free() lets go of its bytes and reports. */
class Outcome {
  free() {
    // Values only: a getter of bytes not read yet is not run to be dropped.
    for (const [key, own] of Object.entries(Object.getOwnPropertyDescriptors(this))) {
      if ("value" in own && typeof own.value === "object") this[key] = null;
    }
  }

  [disposeSymbol]() {
    this.free();
  }
}

/** What `vantrel_image info` tells of an image. */
class Inspection extends Outcome {
  constructor(result) {
    super();
    this.status = result.status;
    this.valid = result.status === 0;
    this.verdict = result.message;
    this.warnings = result.warnings();
    this.report = result.json();
    this.text = result.string("text");
    this.svg = result.string("svg");
  }
}

/** The files `vantrel_image unpack` writes, with info's report. */
class Unpacked extends Inspection {
  constructor(result) {
    super(result);
    this.parts = result.parts();
  }
}

/** What `vantrel_image diff` or `verify` tells. */
class Comparison extends Outcome {
  constructor(result) {
    super();
    this.status = result.status;
    this.matches = result.status === 0;
    this.verdict = result.message;
    this.warnings = result.warnings();
    this.report = result.json();
    this.text = result.string("text");
  }
}

/** What `vantrel_image diff A B --changed OUT` tells and makes: a Comparison
 * whose report has the `changed` object, with `data`, the records of the
 * sectors where B differs from A (copied out when first read), also when
 * the images differ, and save(path), which writes them as diff writes OUT.
 * The records stay in the module's memory until free(). apply() takes it as
 * its changes. */
class Changes extends Comparison {
  constructor(result) {
    super(result);
    const held = new HeldConversion(this, result, [], true);
    heldBy.set(this, held);
    later(this, "data", () => held.data());
    leftovers?.register(this, result, held);
  }

  /** Node.js: writes the records to the file `path` as `vantrel_image diff
   * --changed PATH` writes them, by pack -o's rules; rejects with VantrelError. */
  async save(path, options = {}) {
    return saveHeld(this, path, options, null);
  }

  /** Frees the records and drops the reports. */
  free() {
    heldBy.get(this).free();
    super.free();
  }
}

// ---- The commands -------------------------------------------------------------

// The inputs of pack or verify in `options`, made ready (given), in the
// table's order: [[row, input]].
async function inputsOf(options, keys, call) {
  const ready = [];
  for (const [key, row] of keys) {
    if (!row.input) continue;
    const value = options[key];
    if (value === undefined || value === null) continue;
    ready.push([row, await given(value, key, call)]);
  }
  return ready;
}

// Gives `request` the inputs made ready, then every other option of
// `options` that the table has, in the caller's order.
function giveOptions(request, wasm, options, keys, ready, call) {
  for (const [row, input] of ready) {
    if (input.path !== undefined) request.inputFile(row.option, pathText(wasm, input.path, call));
    else request.input(row.option, input.name, input.packed ? input.packed.data : input.bytes);
  }
  for (const [key, value] of Object.entries(options)) {
    const row = keys.get(key);
    if (!row || row.input) continue;
    for (const text of valueTexts(row, value, key)) request.set(row.option, text);
  }
}

// An image made ready (given) as `request`'s image.
function giveImage(request, wasm, image, what) {
  if (image.packed) heldBy.get(image.packed).give(request, image.name);
  else if (image.path !== undefined) request.imageFile(pathText(wasm, image.path, what));
  else request.image(image.name, image.bytes);
}

// The packed image among images made ready, which the request reads from
// the module's memory.
const keptOf = (images) => images.find((image) => image.packed)?.packed ?? null;

/** Packs the image `vantrel_image pack` packs from the same inputs and
 * options. Throws VantrelError with pack's message and status when it refuses. */
async function pack(options) {
  const wasm = await core();
  const keys = wasm.options.pack;
  checkKeys(options ?? null, keys, [], "pack");
  const ready = await inputsOf(options, keys, "pack");
  const request = new Request(wasm, COMMANDS.pack);
  try {
    giveOptions(request, wasm, options, keys, ready, "pack");
    const result = request.result();
    if (result.status !== 0) {
      result.free();
      throw result.error();
    }
    return new PackedImage(result, recordOptionsOf(wasm, options, keys), partial(options));
  } finally {
    request.free();
  }
}

// The options of a call that convert takes too and that say how an image is
// written (--format, --base, --omit-erased), as [option, value]: the form a
// result moved out of the module is saved in.
function recordOptionsOf(wasm, options, keys) {
  const convertKeys = wasm.options.convert;
  const recordOptions = [];
  for (const [key, value] of Object.entries(options)) {
    const row = keys.get(key);
    if (row && !row.input && row.option !== "--output" && row.option !== "--image-format" && convertKeys.has(key)) {
      const text = valueText(row, value, key);
      if (text !== undefined) recordOptions.push([row.option, text]);
    }
  }
  return recordOptions;
}

// Whether the call asks for a partial image (--only), whose records only the
// result that made them writes.
const partial = (options) => options.only !== undefined && options.only !== null;

// One image's command (inspect, unpack, convert): `read` takes what it
// tells from the result; a status of `failing` or more throws.
async function oneImage(command, data, options, failing, read) {
  const wasm = await core();
  const keys = wasm.options[command];
  const { name } = checkKeys(options, keys, ["name"], command);
  const image = await given(data, name ?? "image", "image");
  if (name !== undefined) textOf(name, "name");
  if (name !== undefined && image.path !== undefined) throw new TypeError(`${command}: a path names its file`);
  const request = new Request(wasm, COMMANDS[command], keptOf([image]));
  try {
    giveImage(request, wasm, image, "image");
    giveOptions(request, wasm, options ?? {}, keys, []);
    return request.run(failing, read);
  } finally {
    request.free();
  }
}

function converted(wasm, image, options) {
  const request = new Request(wasm, COMMANDS.convert, keptOf([image]));
  try {
    giveImage(request, wasm, image, "image");
    giveOptions(request, wasm, options, wasm.options.convert, []);
    return request.run(1, (result) => result.data());
  } finally {
    request.free();
  }
}

/** Inspects an image (its bytes, Intel HEX or S-records) as `vantrel_image
 * info` does. An image with problems is reported, not thrown; bytes that
 * cannot be an image at all throw VantrelError with info's message. */
function inspect(data, options) {
  return oneImage("inspect", data, options, 2, (result) => new Inspection(result));
}

/** The files `vantrel_image unpack` writes, in memory, with info's report. */
function unpack(data, options) {
  return oneImage("unpack", data, options, 2, (result) => new Unpacked(result));
}

/** An image (its bytes, Intel HEX or S-records) in another of those forms:
 * a ConvertedImage, whose `data` are the bytes and save(path) writes them. */
async function convert(data, options) {
  const wasm = await core();
  const keys = wasm.options.convert;
  const { name, ...rest } = checkKeys(options, keys, ["name"], "convert");
  if (name !== undefined) textOf(name, "name");
  const image = await given(data, name ?? "image", "image");
  if (name !== undefined && image.path !== undefined) throw new TypeError("convert: a path names its file");
  const request = new Request(wasm, COMMANDS.convert, keptOf([image]));
  try {
    giveImage(request, wasm, image, "image");
    giveOptions(request, wasm, rest, keys, [], "convert");
    const result = request.result();
    if (result.status !== 0) {
      result.free();
      throw result.error();
    }
    return new ConvertedImage(result, rest);
  } finally {
    request.free();
  }
}

// diff's and apply's two images, made ready (given), named by `names` or
// by `defaults`.
async function twoImages(call, first, second, names, defaults) {
  if (names !== undefined && !(Array.isArray(names) && names.length === 2)) {
    throw new TypeError(`${call}: names: expected two names`);
  }
  const images = [await given(first, names?.[0] ?? defaults[0], defaults[0]),
    await given(second, names?.[1] ?? defaults[1], defaults[1])];
  names?.forEach((name, index) => {
    textOf(name, "names");
    if (images[index].path !== undefined) throw new TypeError(`${call}: a path names its file`);
  });
  return images;
}

/** Compares two images as `vantrel_image diff A B` does. With `changed` (a
 * file's name, "update.hex"), also makes the records of the sectors where B
 * differs from A, as `diff --changed` does: the result is then a Changes,
 * whose `data` are the records and save(path) writes them. */
async function diff(a, b, options) {
  const wasm = await core();
  const keys = wasm.options.diff;
  const { names, ...rest } = checkKeys(options, keys, ["names"], "diff");
  const images = await twoImages("diff", a, b, names, ["A", "B"]);
  const request = new Request(wasm, COMMANDS.diff, keptOf(images));
  try {
    images.forEach((image, index) => giveImage(request, wasm, image, index ? "B" : "A"));
    giveOptions(request, wasm, rest, keys, []);
    if (rest.changed === undefined || rest.changed === null) return request.run(2, (result) => new Comparison(result));
    const result = request.result();
    if (result.status >= 2) {
      result.free();
      throw result.error();
    }
    return new Changes(result);
  } finally {
    request.free();
  }
}

/** Checks that `image` (or a read-back of the whole flash) is the image
 * these inputs give, as `vantrel_image verify` does. A mismatch is a result
 * whose `matches` is false; pack's refusal of the inputs throws VantrelError. */
async function verify(image, options) {
  const wasm = await core();
  const keys = wasm.options.verify;
  const { name } = checkKeys(options ?? null, keys, ["name"], "verify");
  const checked = await given(image, name ?? "image", "image");
  if (name !== undefined && checked.path !== undefined) throw new TypeError("verify: a path names its file");
  const ready = await inputsOf(options, keys, "verify");
  const request = new Request(wasm, COMMANDS.verify, keptOf([checked]));
  try {
    // The image read first, as the command line reads it.
    giveImage(request, wasm, checked, "image");
    giveOptions(request, wasm, options, keys, ready, "verify");
    return request.run(2, (result) => new Comparison(result));
  } finally {
    request.free();
  }
}

/** Changes parts of `image` (its bytes, Intel HEX or S-records, or a path
 * in Node.js) as `vantrel_image edit` does: a new part's file (boot2, app1,
 * app2, third), address or status put in, or APP2 and the third image
 * dropped (noApp2), and the image packed again. Throws VantrelError with
 * edit's message and status: 1 when the image cannot be changed (its parts
 * do not give it back byte for byte, or pack refuses the changed parts), 2
 * for a mistake in the request. */
async function edit(image, options) {
  const wasm = await core();
  const keys = wasm.options.edit;
  const { name, ...rest } = checkKeys(options, keys, ["name"], "edit");
  if (name !== undefined) textOf(name, "name");
  const edited = await given(image, name ?? "image", "image");
  if (name !== undefined && edited.path !== undefined) throw new TypeError("edit: a path names its file");
  const ready = await inputsOf(rest, keys, "edit");
  const request = new Request(wasm, COMMANDS.edit, keptOf([edited]));
  try {
    giveImage(request, wasm, edited, "image");
    giveOptions(request, wasm, rest, keys, ready, "edit");
    const result = request.result();
    if (result.status !== 0) {
      result.free();
      throw result.error();
    }
    return new EditedImage(result, recordOptionsOf(wasm, rest, keys), partial(rest));
  } finally {
    request.free();
  }
}

/** Lays the records of `changes` (Intel HEX or S-records: bytes, a path in
 * Node.js, or diff's Changes) over `image` (its bytes, Intel HEX or
 * S-records, or a path) as `vantrel_image apply IMAGE CHANGES` does: what a
 * device that holds the image holds once the records are programmed.
 * Records past the image's end are refused unless `grow`. An EditedImage,
 * whose report is diff's between the image and the result, held in the
 * module's memory until free(). Throws VantrelError with apply's message and
 * status: 1 refused, 2 a mistake in the request. */
async function apply(image, changes, options) {
  const wasm = await core();
  const keys = wasm.options.apply;
  const { names, ...rest } = checkKeys(options, keys, ["names"], "apply");
  const images = await twoImages("apply", image, changes, names, ["image", "changes"]);
  const request = new Request(wasm, COMMANDS.apply, keptOf(images));
  try {
    images.forEach((ready, index) => giveImage(request, wasm, ready, index ? "changes" : "image"));
    giveOptions(request, wasm, rest, keys, [], "apply");
    const result = request.result();
    if (result.status !== 0) {
      result.free();
      throw result.error();
    }
    return new EditedImage(result, recordOptionsOf(wasm, rest, keys), true);
  } finally {
    request.free();
  }
}

// ---- The module's end ------------------------------------------------------
// A page that cannot load a module (one opened from file://) runs this text
// as a script without what follows this line (src/web/inline_page.cmake):
// where the Node.js build lies, and the package's names in one statement.
nodeBuild = new URL("vantrel-node.cjs", import.meta.url);
export { VantrelError, libraryVersion, crc32, optionKeys, Request, Result, PackedImage, ConvertedImage, EditedImage, Changes,
  pack, inspect, unpack, diff, verify, convert, edit, apply };

// vantrel-image: pack, inspect, unpack, compare and verify download images
// in memory, in Node.js and in browsers. The calls bind libvantrel's C API
// (vantrel/vantrel.h) built to WebAssembly, the library vantrel_image is
// built on: the same requests give the same images, reports, verdicts and
// refusals. The module (VantrelWasm, above this script in index.js) carries
// its WebAssembly inline; it is started on the first call.

const PACK = 0;
const INSPECT = 1;
const UNPACK = 2;
const DIFF = 3;
const VERIFY = 4;
const CONVERT = 5;

/** A refusal: vantrel_image's message and the status it ends with for the
 * same request (1 refused, 2 a mistake in the request or bytes that cannot
 * be read as an image). */
class VantrelError extends Error {
  constructor(message, status) {
    super(message);
    this.name = "VantrelError";
    this.status = status;
  }
}

let started = null;

// Where the module's WebAssembly lies as a file of its own (vantrel.wasm,
// beside index.js), set at the module's end; null where this text runs as a
// script, as in the page.
let wasmFile = null;

// In Node.js, the WebAssembly read from vantrel.wasm: quicker than decoding
// the copy inlined above, which a browser uses; null when it cannot be read.
function wasmBinaryBeside() {
  if (!wasmFile || typeof process !== "object" || !process.versions?.node) return null;
  try {
    const fs = process.getBuiltinModule?.("node:fs");
    return fs ? fs.readFileSync(wasmFile) : null;
  } catch {
    return null;
  }
}

function core() {
  if (!started) {
    const wasmBinary = wasmBinaryBeside();
    started = VantrelWasm(wasmBinary ? { wasmBinary } : {});
  }
  return started;
}

/** The version of the libvantrel inside the package ("1.1.0"). */
async function libraryVersion() {
  const wasm = await core();
  return wasm.UTF8ToString(wasm._vantrel_version());
}

// ---- Requests -------------------------------------------------------------

// The bytes of a Uint8Array, an ArrayBuffer, any other view of one, or a
// packed image, as a Uint8Array over the same memory.
function bytesOf(value, what) {
  if (value instanceof PackedImage) return value.data;
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new TypeError(`${what}: expected a Uint8Array, an ArrayBuffer, a view of one or a file's path`);
}

// A file's path: a string, or a URL whose protocol is file:.
function isPath(value) {
  return typeof value === "string" || (typeof URL === "function" && value instanceof URL);
}

function isNode() {
  return typeof process === "object" && typeof process.versions?.node === "string";
}

let builtins = null;

// Node.js's modules that read and write files, loaded when a path is first
// given: nothing of them is asked for where no path is (a browser, the page).
function nodeFiles(what) {
  if (!isNode()) {
    return Promise.reject(new TypeError(`${what}: a file's path is read only in Node.js; give the file's bytes`));
  }
  if (!builtins) {
    const load = (name) => process.getBuiltinModule?.(name) ?? import(name);
    builtins = Promise.all([load("node:fs"), load("node:url"), load("node:util"), load("node:path")])
      .then(([fs, url, util, path]) => ({ fs, url, util, path }));
  }
  return builtins;
}

// Replaces the file at `path` (through a link, the file it names) with the
// bytes `write(fd)` writes: they go to a new file beside it, which then
// takes its name once they are all written (as pack -o puts its output in
// place), so that a failed write leaves the file as it was
// and never half written. The new file keeps the old one's permissions.
function replaceFile(files, path, write) {
  const { fs } = files;
  let target = path;
  try {
    target = fs.realpathSync(path);
  } catch {
    // no such file yet (or a dangling link): the name itself is written
  }
  let mode = 0o666;
  try {
    mode = fs.statSync(target).mode & 0o7777;
  } catch {
    // a new file: the usual permissions, less the process's umask
  }
  const folder = files.path.dirname(target);
  const base = files.path.basename(target);
  for (let attempt = 0; ; attempt++) {
    const temporary = files.path.join(folder, `.${base}.${process.pid}.${Math.random().toString(36).slice(2)}.tmp`);
    let fd;
    try {
      fd = fs.openSync(temporary, "wx", mode);
    } catch (error) {
      if (error.code === "EEXIST" && attempt < 16) continue;
      throw error;
    }
    try {
      write(fd);
      if (mode !== 0o666) fs.fchmodSync(fd, mode);
      fs.closeSync(fd);
      fd = undefined;
      fs.renameSync(temporary, target);
    } catch (error) {
      if (fd !== undefined) fs.closeSync(fd);
      fs.rmSync(temporary, { force: true });
      throw error;
    }
    return;
  }
}

// Writes all of `bytes` to the open file `fd`.
function writeAll(fs, fd, bytes) {
  for (let done = 0; done < bytes.length;) done += fs.writeSync(fd, bytes, done, bytes.length - done);
}

// `value`'s path as a string, in Node.js's modules `files`.
function pathOf(files, value, what) {
  if (typeof value === "string") return value;
  if (value.protocol !== "file:") throw new TypeError(`${what}: a URL of a file (file:) is read, not '${value.href}'`);
  return files.url.fileURLToPath(value);
}

// Node.js's modules when one of `values` (inputs as given, or { name, data })
// is a path, else null; rejects outside Node.js when one is.
async function filesFor(values, what) {
  const path = values.some((value) => isPath(value) || (value !== null && typeof value === "object" &&
    !ArrayBuffer.isView(value) && !(value instanceof PackedImage) && isPath(value.data)));
  return path ? nodeFiles(what) : null;
}

// An input as given: its bytes, a file's path (in Node.js, `files`), or
// { name, data } to name it in messages and reports. A path names the file.
function given(value, defaultName, what, files) {
  if (isPath(value)) {
    const path = pathOf(files, value, what);
    return { name: path, path };
  }
  if (value !== null && typeof value === "object" && !ArrayBuffer.isView(value) && !(value instanceof ArrayBuffer) &&
      !(value instanceof PackedImage)) {
    if (typeof value.name !== "string") throw new TypeError(`${what}: expected bytes, a path or { name, data }`);
    return { ...given(value.data, value.name, what, files), name: value.name };
  }
  return { name: defaultName, bytes: bytesOf(value, what) };
}

// How a file that cannot be read is told: as the command line tells it of
// one of pack's inputs ("boot2") or of an image (role null).
function fileFault(role, path) {
  const file = `${role} file '${path}'`;
  return role ? {
    open: (reason) => `cannot open ${file}: ${reason}`,
    irregular: () => `${file} is not a regular file`,
    read: (reason) => `cannot read ${file}: ${reason}`,
  } : {
    open: (reason) => `${path}: cannot open it: ${reason}`,
    irregular: () => `${path}: it is not a regular file`,
    read: (reason) => `${path}: cannot read it: ${reason}`,
  };
}

// The system's reason for a failed call of Node.js's: its libuv words with
// their first letter raised ("No such file or directory", "Permission
// denied", as the C library words the common ones).
function systemReason(files, error) {
  const words = files.util.getSystemErrorMap?.().get(error.errno)?.[1] ?? error.code ?? String(error);
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// A number as the command line's option reader reads it: an address in
// hexadecimal ("0x11003000"), any other number in decimal; text as it is.
function numberText(value, address, what) {
  if (typeof value === "string") return value;
  if (typeof value === "bigint" || (typeof value === "number" && Number.isInteger(value))) {
    return address && value >= 0 ? "0x" + value.toString(16) : value.toString();
  }
  if (typeof value === "number") return String(value);
  throw new TypeError(`${what}: expected a number or a string`);
}

// Pack's and verify's options: the key, its option, and how its value is written.
// Pack's and verify's inputs: the key, its option, and what messages call its file.
const INPUTS = [["boot2", "--boot2", "boot2"], ["app1", "--app1", "APP1"], ["app2", "--app2", "APP2"],
  ["third", "--third", "third image"]];
const VALUES = {
  boot2Format: ["--boot2-format", "text"],
  app1Address: ["--app1-addr", "address"],
  app1Status: ["--app1-status", "number"],
  app1Format: ["--app1-format", "text"],
  app2Address: ["--app2-addr", "address"],
  app2Status: ["--app2-status", "number"],
  app2Format: ["--app2-format", "text"],
  thirdAddress: ["--third-addr", "address"],
  thirdFormat: ["--third-format", "text"],
};
const PACK_ONLY = {
  flashSize: ["--flash-size", "number"],
  padTo: ["--pad-to", "number"],
  output: ["--output", "text"],
};

const COMMANDS = { pack: PACK, inspect: INSPECT, unpack: UNPACK, diff: DIFF, verify: VERIFY, convert: CONVERT };
const WORDINGS = { "command line": 0, page: 1 };

/** One request of libvantrel's C API (vantrel/vantrel.h) itself, for a caller
 * that keeps results in the module's memory and reads them a piece at a
 * time, as the page vantrel_image.html does: options as vantrel_image takes
 * them, inputs and images copied into the module's memory, all freed with
 * free(). */
class Request {
  /** A request for `command` ("pack", "inspect", "unpack", "diff", "verify",
   * "convert"), in vantrel_image's words or, with wording "page", the page's. */
  static async open(command, { wording = "command line" } = {}) {
    if (!(command in COMMANDS)) throw new TypeError(`no such command '${command}'`);
    if (!(wording in WORDINGS)) throw new TypeError(`no such wording '${wording}'`);
    const request = new Request(await core(), COMMANDS[command]);
    request.check(request.wasm._vantrel_request_wording(request.handle, WORDINGS[wording]));
    return request;
  }

  constructor(wasm, command) {
    this.wasm = wasm;
    this.blocks = [];
    this.handle = wasm._vantrel_request_new(command);
    if (!this.handle) throw new RangeError("no memory for a request");
  }

  free() {
    this.wasm._vantrel_request_free(this.handle);
    for (const block of this.blocks) this.wasm._free(block);
    this.blocks = [];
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

  input(option, name, data) {
    this.inputAt(option, name, this.bytes(data), data.length);
  }

  inputAt(option, name, at, size) {
    this.check(this.wasm._vantrel_request_input(this.handle, this.text(option), this.text(name), at, size));
  }

  // An input as given() gives it, in the module's memory: [at, size]. A
  // file's path is read there; one that cannot be read throws VantrelError
  // with `fault`'s words (fileFault) and `status`.
  place(input, files, fault, status) {
    if (input.path === undefined) return [this.bytes(input.bytes), input.bytes.length];
    return this.file(files, input.path, fault, status);
  }

  // A file's bytes read straight into the module's memory with Node.js's
  // `files`, no copy of them made in JavaScript: [at, size].
  file(files, path, fault, status) {
    const { fs } = files;
    const refuse = (words) => new VantrelError(words, status);
    // Looked at before it is opened, as the command line does: opening a
    // pipe or a device may wait, or do something.
    let seen = null;
    try {
      seen = fs.statSync(path);
    } catch {
      // opening it tells why
    }
    if (seen && !seen.isFile()) throw refuse(fault.irregular());
    let fd;
    try {
      fd = fs.openSync(path, "r");
    } catch (error) {
      throw refuse(fault.open(systemReason(files, error)));
    }
    try {
      const stats = fs.fstatSync(fd);
      if (!stats.isFile()) throw refuse(fault.irregular());
      const at = this.allocate(stats.size);
      let done = 0;
      while (done < stats.size) {
        // The heap is taken after the allocation: it moves when memory grows.
        const got = fs.readSync(fd, this.wasm.HEAPU8, (at >>> 0) + done, stats.size - done, done);
        if (got === 0) break;
        done += got;
      }
      return [at, done];
    } catch (error) {
      if (error instanceof VantrelError || error instanceof RangeError) throw error;
      throw refuse(fault.read(systemReason(files, error)));
    } finally {
      fs.closeSync(fd);
    }
  }

  /** An image as vantrel_request_image takes it; a Result of pack is given
   * as the image it built, without a copy (it must outlive this request). */
  image(name, data) {
    if (data instanceof Result) {
      const [at, size] = data.span((sizeAt) => this.wasm._vantrel_result_image(data.handle, sizeAt));
      this.check(this.wasm._vantrel_request_image(this.handle, this.text(name), at, size));
      return;
    }
    this.imageAt(name, this.bytes(data), data.length);
  }

  imageAt(name, at, size) {
    this.check(this.wasm._vantrel_request_image(this.handle, this.text(name), at, size));
  }

  // An image as given() gives it (a path read into the module's memory),
  // refused as the command line refuses an image file it cannot read.
  givenImage(name, image, files) {
    const [at, size] = this.place(image, files, fileFault(null, image.path), 2);
    this.imageAt(name, at, size);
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
      if (!summary) throw new VantrelError(read.message, read.status);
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
    const wasm = this.wasm;
    const handle = wasm._vantrel_run(this.handle);
    if (!handle) throw new RangeError("no memory for a result");
    try {
      const result = new Result(wasm, handle);
      if (result.status >= failing) throw new VantrelError(result.message, result.status);
      return read(result);
    } finally {
      wasm._vantrel_result_free(handle);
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
}

// Pack's and verify's inputs, then their options, into `request`; an input
// file that cannot be read throws VantrelError with `status`.
function packRequest(request, options, table, files, status) {
  for (const [key, option, role] of INPUTS) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    const input = given(value, key, key, files);
    const [at, size] = request.place(input, files, fileFault(role, input.path), status);
    request.inputAt(option, input.name, at, size);
  }
  for (const [key, value] of Object.entries(options)) {
    if (INPUTS.some(([input]) => input === key)) continue;
    const row = table[key];
    if (!row) throw new TypeError(`unknown option '${key}'`);
    if (value === undefined || value === null || value === false) continue;
    const [option, kind] = row;
    if (value === true) request.set(option, null);
    else if (kind === "text") request.set(option, String(value));
    else request.set(option, numberText(value, kind === "address", key));
  }
}

// Node.js's file modules when an input, or one of `others`, is a path (filesFor).
function requireInputs(options, call, others = []) {
  if (options === null || typeof options !== "object") throw new TypeError(`${call}: expected an object of options`);
  for (const key of ["boot2", "app1"]) {
    if (options[key] === undefined || options[key] === null) throw new TypeError(`${call}: '${key}' is required`);
  }
  return filesFor([...others, ...INPUTS.map(([key]) => options[key])], call);
}

// ---- Results ----------------------------------------------------------------

// Sets `object[key]` to `value` or, when `value` is a function, to what it
// gives (called with `object`) when the key is first read.
function later(object, key, value) {
  if (typeof value !== "function") {
    object[key] = value;
    return;
  }
  const settle = (target, made) =>
    Object.defineProperty(target, key, { value: made, enumerable: true, writable: true, configurable: true });
  Object.defineProperty(object, key, {
    enumerable: true,
    configurable: true,
    get() {
      const made = value(this);
      settle(this, made);
      return made;
    },
    set(made) {
      settle(this, made);
    },
  });
}

/** A download image that pack built: `data` its bytes, `report` what
 * `vantrel_image pack --json` prints, `map` the map it prints without --json.
 * `data` and `report` may each be given as a function of the image that
 * makes it, called when it is first read. */
class PackedImage {
  // pack's: the image where the module holds it, until `data` is first read.
  #held;

  constructor(data, report, map, warnings, held = null) {
    later(this, "data", data);
    later(this, "report", report);
    this.map = map;
    this.warnings = warnings;
    this.#held = held;
  }

  /** The image as Intel HEX, its first byte at `base` (0x11000000 by
   * default): the bytes `vantrel_image pack -o flash.hex` writes. */
  toIhex(options = {}) {
    return this.#records({ ...options, format: "ihex" });
  }

  /** The image as S-records, as `vantrel_image pack -o flash.srec` writes them. */
  toSrec(options = {}) {
    return this.#records({ ...options, format: "srec" });
  }

  /** Node.js: writes the image's bytes to the file `path` (a string or a
   * file: URL), replacing it once the new image is whole; from the
   * module's memory while the image is
   * there, so that `data` is never made for it. */
  async save(path) {
    const files = await nodeFiles("save");
    const file = pathOf(files, path, "save");
    replaceFile(files, file, (fd) => writeAll(files.fs, fd, this.#held?.holds() ? this.#held.bytes() : this.data));
  }

  // Records of the image: converted from pack's result while it holds the
  // image (taken once the module is there, with nothing awaited after).
  async #records(options) {
    const wasm = await core();
    return converted(wasm, this.#held?.holds() ? this.#held.result : this.data, null, options);
  }
}

// Pack's results whose image or report was never read, freed when their
// PackedImage is collected.
const heldResults = typeof FinalizationRegistry === "function" ?
  new FinalizationRegistry((result) => result.free()) : null;

// pack's result, which holds the image it built in the module's memory
// until the image is first read (copied out: the module then lets go of its
// own) and its report until first read; freed when both are done.
class HeldImage {
  constructor(result) {
    this.result = result;
    this.released = false;
    this.reported = false;
  }

  // Frees the result when `packed` is collected before both are read.
  keepFor(packed) {
    heldResults?.register(packed, this.result, this);
  }

  holds() {
    return !this.released && this.result.handle !== 0;
  }

  // The image's bytes, copied out of the module's memory.
  take() {
    const data = this.result.image();
    this.wasm._vantrel_result_release_image(this.result.handle);
    this.released = true;
    this.settle();
    return data;
  }

  get wasm() {
    return this.result.wasm;
  }

  // The report: from the image held, or, once released, from `image.data`
  // copied back for it (vantrel_result_json_of).
  report(image) {
    if (!this.result.handle) return null;
    try {
      if (!this.released) return this.result.json();
      const data = image.data;
      const wasm = this.wasm;
      const at = data.length ? wasm._malloc(data.length) : 0;
      if (data.length && !at) throw new RangeError(`no memory for ${data.length} bytes in the WebAssembly module`);
      try {
        wasm.HEAPU8.set(data, at >>> 0);
        const text = wasm.UTF8ToString(wasm._vantrel_result_json_of(this.result.handle, at, data.length));
        return text ? JSON.parse(text) : null;
      } finally {
        if (at) wasm._free(at);
      }
    } finally {
      this.reported = true;
      this.settle();
    }
  }

  // A view of the image held, in the module's memory: valid until the
  // module next allocates.
  bytes() {
    const [at, size] = this.result.span((sizeAt) => this.wasm._vantrel_result_image(this.result.handle, sizeAt));
    return this.wasm.HEAPU8.subarray(at, at + size);
  }

  settle() {
    if (!this.released || !this.reported) return;
    heldResults?.unregister(this);
    this.result.free();
  }
}

async function convert(data, options) {
  const files = await filesFor([data], "image");
  return converted(await core(), data, files, options);
}

// convert's request, over bytes, a path (with Node.js's `files`) or pack's Result.
function converted(wasm, data, files, { format, base, omitErased } = {}) {
  const request = new Request(wasm, CONVERT);
  try {
    if (data instanceof Result) request.image("image", data);
    else {
      const image = given(data, "image", "image", files);
      request.givenImage(image.name, image, files);
    }
    request.set("--format", format);
    if (base !== undefined && base !== null) request.set("--base", numberText(base, true, "base"));
    if (omitErased) request.set("--omit-erased", null);
    return request.run(1, (result) => result.data());
  } finally {
    request.free();
  }
}

function inspection(result) {
  return {
    status: result.status,
    valid: result.status === 0,
    verdict: result.message,
    warnings: result.warnings(),
    report: result.json(),
    text: result.string("text"),
    svg: result.string("svg"),
  };
}

function comparison(result) {
  return {
    status: result.status,
    matches: result.status === 0,
    verdict: result.message,
    report: result.json(),
    text: result.string("text"),
  };
}

// ---- The commands -------------------------------------------------------------

/** Packs the image `vantrel_image pack` packs from the same inputs and
 * options. Throws VantrelError with pack's message and status when it refuses. */
async function pack(options) {
  const files = await requireInputs(options, "pack");
  const wasm = await core();
  const request = new Request(wasm, PACK);
  let result = null;
  try {
    packRequest(request, options, { ...VALUES, ...PACK_ONLY }, files, 1);
    // The image itself, whatever the output's name says: toIhex and toSrec give records.
    request.set("--format", "bin");
    result = request.result();
    if (result.status >= 1) throw new VantrelError(result.message, result.status);
    const held = new HeldImage(result);
    const packed = new PackedImage(() => held.take(), (image) => held.report(image), result.string("text"),
                                   result.warnings(), held);
    held.keepFor(packed);
    result = null;  // the image's until it and its report are read
    return packed;
  } finally {
    result?.free();
    request.free();
  }
}
async function inspectAs(command, data, { base, name } = {}, read) {
  const files = await filesFor([data], "image");
  const wasm = await core();
  const request = new Request(wasm, command);
  try {
    const image = given(data, name ?? "image", "image", files);
    request.givenImage(name ?? image.name, image, files);
    if (base !== undefined && base !== null) request.set("--base", numberText(base, true, "base"));
    return request.run(2, read);
  } finally {
    request.free();
  }
}

/** Inspects an image (its bytes, Intel HEX or S-records) as `vantrel_image
 * info` does. An image with problems is reported, not thrown; bytes that
 * cannot be an image at all throw VantrelError with info's message. */
function inspect(data, options) {
  return inspectAs(INSPECT, data, options, inspection);
}

/** The files `vantrel_image unpack` writes, in memory, with info's report. */
function unpack(data, options) {
  return inspectAs(UNPACK, data, options, (result) => ({ ...inspection(result), parts: result.parts() }));
}

/** Compares two images as `vantrel_image diff A B` does. */
async function diff(a, b, { names } = {}) {
  const files = await filesFor([a, b], "diff");
  const wasm = await core();
  const request = new Request(wasm, DIFF);
  try {
    [[a, "A"], [b, "B"]].forEach(([value, fallback], index) => {
      const image = given(value, fallback, fallback, files);
      request.givenImage(names?.[index] ?? image.name, image, files);
    });
    return request.run(2, comparison);
  } finally {
    request.free();
  }
}

/** Checks that `image` (or a read-back of the whole flash) is the image
 * these inputs give, as `vantrel_image verify` does. A mismatch is a result
 * whose `matches` is false; pack's refusal of the inputs throws VantrelError. */
async function verify(image, options) {
  const files = await requireInputs(options, "verify", [image]);
  const { name, ...rest } = options;
  const wasm = await core();
  const request = new Request(wasm, VERIFY);
  try {
    // The image read first, as the command line reads it.
    const checked = given(image, name ?? "image", "image", files);
    request.givenImage(name ?? checked.name, checked, files);
    packRequest(request, rest, VALUES, files, 2);
    return request.run(2, comparison);
  } finally {
    request.free();
  }
}

// ---- The module's end ------------------------------------------------------
// A page that cannot load a module (one opened from file://) runs this text
// as a script without what follows this line (src/web/inline_page.cmake):
// the WebAssembly's own file, and the package's names in one statement.
wasmFile = new URL("vantrel.wasm", import.meta.url);
export { VantrelError, libraryVersion, Request, Result, PackedImage, pack, inspect, unpack, diff, verify, convert };

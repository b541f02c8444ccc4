// The worker that runs the core, off the page's thread: it reads the files
// the page hands it, gives their bytes to libvantrel's C API through the
// package vantrel-image (its Request and Result, inlined above this script:
// the worker runs the two as one script) and answers with what the library says, in
// the page's words. Jobs run one after another, in the order asked. Every
// check, image and message comes from the library; none is made here.

// The options of pack's input files, by the page's slot.
const INPUT_OPTIONS = ["--boot2", "--app1", "--app2", "--third"];
// The files chosen for pack's inputs, by slot: { name, bytes }, or null.
const inputs = [null, null, null, null];
// The last image inspected (its parts are offered beside its report) and the
// last image packed (to be downloaded), each a Result held until replaced.
let inspected = null;
let packed = null;
// The last image edited, held until the next edit.
let edited = null;
// The last comparison, whose changed sectors are offered, held until the next.
let compared = null;
// The last verification, held until the next.
let verified = null;

function read(file) {
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
}

function pageRequest(command) {
  return Request.open(command, { wording: "page" });
}

// Gives the request the input of each slot in `slots` that has a file.
function giveInputs(request, slots) {
  for (const slot of slots)
    if (inputs[slot]) request.input(INPUT_OPTIONS[slot], inputs[slot].name, inputs[slot].bytes);
}

// Each field read alone; the ones refused, with why. The others join the request.
function giveFields(request, fields) {
  const refused = [];
  for (const [option, value] of fields) {
    const alone = request.checkOption(option, value);
    if (alone.status !== 0) refused.push({ option: alone.option || option, message: alone.message });
    else request.set(option, value);
  }
  return refused;
}

// The request's fields given, then its result: { refusal } as the page
// shows one when a field is refused, or when the result's status is above
// `kept` (the result freed: its status, and the message at the option it
// stands at); else { result }, to keep.
function answer(request, fields, kept = 1) {
  const problems = giveFields(request, fields);
  if (problems.length) return { refusal: { status: 2, problems } };
  const result = request.result();
  if (result.status <= kept) return { result };
  const refusal = { status: result.status, problems: [{ option: result.option, message: result.message }] };
  result.free();
  return { refusal };
}

// What a failure to hand the library the bytes says: its memory is full.
const memoryProblem = (failure) => ({ option: "", message: failure.message });

const jobs = {
  async inspect({ file }) {
    const bytes = read(file);
    const request = await pageRequest("unpack");
    try {
      if (inspected) inspected.free();
      inspected = null;
      request.image(file.name, bytes);
      const result = request.result();
      inspected = result;
      if (result.status === 2) return { status: 2, error: result.message, parts: [] };
      return {
        status: result.status, error: "", json: result.string("json"), text: result.string("text"),
        svg: result.string("svg"), parts: result.partList(),
      };
    } catch (failure) {
      return { status: 2, error: file.name + ": " + failure.message, parts: [] };
    } finally {
      request.free();
    }
  },

  part({ index }) {
    if (!inspected) return { error: "no image inspected" };
    const bytes = inspected.part(index);
    return { bytes, transfer: [bytes.buffer] };
  },

  // Keeps the file chosen for `slot` (or forgets it), read once.
  input({ slot, file }) {
    inputs[slot] = file ? { name: file.name, bytes: read(file) } : null;
    return {};
  },

  // The input of `slot` judged alone, with its own fields.
  async judge({ slot, fields }) {
    if (!inputs[slot]) return { summary: null };
    const request = await pageRequest("pack");
    try {
      giveInputs(request, [slot]);
      giveFields(request, fields);
      return { summary: request.judgeInput(INPUT_OPTIONS[slot]) };
    } catch (failure) {
      return { summary: { problem: failure.message, field: null } };
    } finally {
      request.free();
    }
  },

  // One field of `command`'s read alone.
  async field({ command = "pack", option, value }) {
    const request = await pageRequest(command);
    try {
      const refused = giveFields(request, [[option, value]]);
      return { problem: refused.length ? refused[0] : null };
    } finally {
      request.free();
    }
  },

  // Every field, then the whole request (unless a field is refused). On a
  // refusal each input is judged alone too, so that every field with a
  // problem is marked at once, the first refusal first.
  async pack({ fields }) {
    const request = await pageRequest("pack");
    try {
      if (packed) packed.free();
      packed = null;
      try {
        giveInputs(request, [0, 1, 2, 3]);
      } catch (failure) {
        return { status: 1, problems: [memoryProblem(failure)] };
      }
      const problems = giveFields(request, fields);
      let status = 2;
      let ms = 0;
      if (problems.length !== 0) {
        // What the fields that were read leave to find is found now too,
        // such as a raw program's missing address: not at the next Pack.
        const result = request.result();
        if (result.status !== 0 && !problems.some((p) => p.option === result.option))
          problems.push({ option: result.option, message: result.message });
        result.free();
      } else {
        const started = performance.now();
        const result = request.result();
        ms = performance.now() - started;
        status = result.status;
        if (status === 0) {
          packed = result;
          const name = new Map(fields).get("--output");
          return {
            status, ms, map: result.string("text"), report: result.string("json"), size: dataSize(result),
            ...(await described(result, name)),
          };
        }
        problems.push({ option: result.option, message: result.message });
        result.free();
      }
      for (let slot = 0; slot < inputs.length; ++slot) {
        if (!inputs[slot]) continue;
        const summary = request.judgeInput(INPUT_OPTIONS[slot]);
        if (summary.problem && !problems.some((p) => p.message === summary.problem))
          problems.push({ option: summary.field || "", message: summary.problem });
      }
      return { status, problems };
    } finally {
      request.free();
    }
  },

  // The image `image` (a File) changed: the files chosen for its parts by
  // slot (null where none), then the fields. A refusal, with the option it
  // stands at, or diff's report between the image and the result, which is
  // kept for the download.
  async edit({ image, files, fields }) {
    if (edited) edited.free();
    edited = null;
    const request = await pageRequest("edit");
    try {
      try {
        if (image) request.image(image.name, read(image));
        files.forEach((file, slot) => {
          if (file) request.input(INPUT_OPTIONS[slot], file.name, read(file));
        });
      } catch (failure) {
        return { status: 1, problems: [memoryProblem(failure)] };
      }
      // Edit keeps only an image it made: status 1 is a refusal too.
      const { refusal, result } = answer(request, fields, 0);
      if (refusal) return refusal;
      edited = result;
      return { status: 0, text: result.string("text"), json: result.string("json"), size: dataSize(result) };
    } finally {
      request.free();
    }
  },

  // The file the last edit made.
  edited() {
    const bytes = edited ? edited.data() : new Uint8Array(0);
    return { bytes, transfer: [bytes.buffer] };
  },

  // diff between `images` (Files: the old image, then the new one) with
  // `fields` (the update's name and format): a refusal, with the option it
  // stands at, or diff's report, status 0 (identical) or 1 (they differ),
  // with the changed sectors' records kept for the download.
  async diff({ images, fields }) {
    if (compared) compared.free();
    compared = null;
    const request = await pageRequest("diff");
    try {
      try {
        for (const image of images) request.image(image.name, read(image));
      } catch (failure) {
        return { status: 2, problems: [memoryProblem(failure)] };
      }
      const { refusal, result } = answer(request, fields);
      if (refusal) return refusal;
      compared = result;
      return { status: result.status, text: result.string("text"), json: result.string("json"), size: dataSize(result) };
    } finally {
      request.free();
    }
  },

  // `image` (a File) against pack's inputs and `fields` (their options and
  // verify's own), as verify compares them: a refusal, with the option it
  // stands at, or verify's report, status 0 (what the inputs give) or 1.
  async verify({ image, fields }) {
    if (verified) verified.free();
    verified = null;
    const request = await pageRequest("verify");
    try {
      try {
        if (image) request.image(image.name, read(image));
        giveInputs(request, [0, 1, 2, 3]);
      } catch (failure) {
        return { status: 2, problems: [memoryProblem(failure)] };
      }
      const { refusal, result } = answer(request, fields);
      if (refusal) return refusal;
      verified = result;
      return { status: result.status, message: result.message, text: result.string("text"), json: result.string("json") };
    } finally {
      request.free();
    }
  },

  // The changed sectors of the last comparison, as records.
  changes() {
    const bytes = compared ? compared.data() : new Uint8Array(0);
    return { bytes, transfer: [bytes.buffer] };
  },

  // `length` bytes from `offset` of what a result kept (`what`: "packed",
  // "edited", "compared") would save: a piece of a file saved as it is made.
  piece({ what, offset, length }) {
    const result = held(what);
    if (!result) return { bytes: new Uint8Array(0) };
    const [at, size] = result.span((sizeAt) => result.wasm._vantrel_result_data(result.handle, sizeAt));
    const end = Math.min(size, offset + length);
    const bytes = result.wasm.HEAPU8.slice(at + Math.min(offset, end), at + end);
    return { bytes, transfer: [bytes.buffer] };
  },

  // The form of the file pack writes under `name` when the output format is
  // left to the name ("bin", "ihex" or "srec"), as the core tells it: a
  // small image converted under that name; null when it writes none.
  async nameForm({ name }) {
    if (!formOf.has(name)) formOf.set(name, await formFromName(name));
    return { form: formOf.get(name) };
  },

  // Lets go of what a view's result holds ("inspected", "packed", ...), and
  // says how much memory the core has taken and whether it holds anything.
  async release({ what }) {
    const result = held(what);
    if (result) result.free();
    if (what === "inspected") inspected = null;
    if (what === "packed") packed = null;
    if (what === "edited") edited = null;
    if (what === "compared") compared = null;
    if (what === "verified") verified = null;
    const request = await pageRequest("pack");
    try {
      return { heap: request.wasm.HEAPU8.length, holding: Boolean(inspected || packed || edited || compared || verified) };
    } finally {
      request.free();
    }
  },

  // The file the last pack built.
  packed() {
    const bytes = packed ? packed.data() : new Uint8Array(0);
    return { bytes, transfer: [bytes.buffer] };
  },
};

function held(what) {
  return { inspected, packed, edited, compared, verified }[what] || null;
}

// The size of what a result would save, not copied.
function dataSize(result) {
  return result.span((sizeAt) => result.wasm._vantrel_result_data(result.handle, sizeAt))[1];
}

const formOf = new Map();  // output name -> the form it names
let smallImage = null;  // an image of two one-byte programs, made once
async function formFromName(name) {
  if (!smallImage) {
    const request = await pageRequest("pack");
    try {
      request.input("--boot2", "boot2", new Uint8Array([0]));
      request.input("--app1", "app1", new Uint8Array([0]));
      request.set("--app1-addr", "0x11003000");
      request.set("--output", "small.bin");
      const result = request.result();
      smallImage = result.status === 0 ? result.image() : new Uint8Array(0);
      result.free();
    } finally {
      request.free();
    }
  }
  const request = await pageRequest("convert");
  try {
    request.image("small.bin", smallImage);
    request.set("--output", name);
    const result = request.result();
    try {
      if (result.status !== 0) return null;
      const first = result.data()[0];
      return first === 0x3a ? "ihex" : first === 0x53 ? "srec" : "bin";  // ':' and 'S' begin the records
    } finally {
      result.free();
    }
  } finally {
    request.free();
  }
}

// info's report of the image pack built, under the name it was given.
async function described(built, name) {
  const request = await pageRequest("inspect");
  try {
    request.image(name, built);
    const result = request.result();
    try {
      return { json: result.string("json"), svg: result.string("svg") };
    } finally {
      result.free();
    }
  } finally {
    request.free();
  }
}

// Jobs run in the order asked, each after the last has answered.
let queue = Request.open("pack").then((request) => request.free());

self.onmessage = (event) => {
  const { id, job, args } = event.data;
  queue = queue.then(() => jobs[job](args || {})).then((result) => {
    const transfer = result.transfer || [];
    delete result.transfer;
    self.postMessage({ id, result }, transfer);
  }, (failure) => self.postMessage({ id, failure: String(failure) }));
};
queue.then(() => self.postMessage({ ready: true }),
  (failure) => self.postMessage({ ready: false, failure: String(failure) }));

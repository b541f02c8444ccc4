// The worker that runs the core, off the page's thread: it reads the files
// the page hands it, gives their bytes to the core (web_api.h) and answers
// with what the core says. Jobs run one after another, in the order asked.
// Every check, image and message comes from the core; none is made here.
"use strict";

(function () {
  let core = null;
  let api = null;
  // The files chosen for pack's inputs, by slot: { name, bytes }, or null.
  const inputs = [null, null, null, null];

  function bind(module) {
    const call = (name, result, args) => module.cwrap("vantrel_" + name, result, args);
    return {
      imageBuffer: call("image_buffer", "number", ["number"]),
      inspect: call("inspect", "number", ["string"]),
      reportText: call("report_text", "string", []),
      reportJson: call("report_json", "string", []),
      reportSvg: call("report_svg", "string", []),
      error: call("error", "string", []),
      errorOption: call("error_option", "string", []),
      partCount: call("part_count", "number", []),
      partName: call("part_name", "string", ["number"]),
      partSize: call("part_size", "number", ["number"]),
      partBytes: call("part_bytes", "number", ["number"]),
      packClear: call("pack_clear", null, []),
      packInput: call("pack_input", "number", ["number", "string", "number"]),
      packOption: call("pack_option", "number", ["string", "string"]),
      packInputSummary: call("pack_input_summary", "string", ["number"]),
      pack: call("pack", "number", []),
      packMap: call("pack_map", "string", []),
      packedBytes: call("packed_bytes", "number", []),
      packedSize: call("packed_size", "number", []),
    };
  }

  // Copies `bytes` into the core's memory at `pointer` (the heap is read
  // anew each time: it moves when memory grows).
  function copyIn(pointer, bytes) {
    core.HEAPU8.set(bytes, pointer >>> 0);
  }

  function copyOut(pointer, size) {
    const at = pointer >>> 0;
    return core.HEAPU8.slice(at, at + size);
  }

  function read(file) {
    return new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
  }

  // Gives the core the input of `slot`; false when it has no room.
  function giveInput(slot) {
    const input = inputs[slot];
    if (!input) return true;
    const pointer = api.packInput(slot, input.name, input.bytes.length);
    if (!pointer) return false;
    copyIn(pointer, input.bytes);
    return true;
  }

  // Each field given to the core; the ones it refuses, with why.
  function giveFields(fields) {
    const refused = [];
    for (const [option, value] of fields)
      if (api.packOption(option, value) !== 0) refused.push({ option: api.errorOption() || option, message: api.error() });
    return refused;
  }

  const jobs = {
    inspect({ file }) {
      const bytes = read(file);
      const pointer = api.imageBuffer(bytes.length);
      if (!pointer) return { status: 2, error: file.name + ": " + api.error() };
      copyIn(pointer, bytes);
      const status = api.inspect(file.name);
      const parts = [];
      for (let i = 0; i < api.partCount(); ++i) parts.push({ name: api.partName(i), size: api.partSize(i) });
      return {
        status, error: api.error(), json: api.reportJson(), text: api.reportText(), svg: api.reportSvg(), parts,
      };
    },

    part({ index, size }) {
      const pointer = api.partBytes(index);
      if (!pointer) return { error: api.error() };
      const bytes = copyOut(pointer, size);
      return { bytes, transfer: [bytes.buffer] };
    },

    // Keeps the file chosen for `slot` (or forgets it), read once.
    input({ slot, file }) {
      inputs[slot] = file ? { name: file.name, bytes: read(file) } : null;
      return {};
    },

    // The input of `slot` judged alone, with its own fields.
    judge({ slot, fields }) {
      if (!inputs[slot]) return { summary: null };
      api.packClear();
      if (!giveInput(slot)) return { summary: { problem: api.error(), field: null } };
      giveFields(fields);
      return { summary: JSON.parse(api.packInputSummary(slot)) };
    },

    // One field read alone.
    field({ option, value }) {
      api.packClear();
      const refused = giveFields([[option, value]]);
      return { problem: refused.length ? refused[0] : null };
    },

    // Every field, then the whole request (unless a field is refused). On a
    // refusal each input is judged alone too, so that every field with a
    // problem is marked at once, the first refusal first.
    pack({ fields }) {
      api.packClear();
      for (let slot = 0; slot < inputs.length; ++slot)
        if (!giveInput(slot)) return { status: 1, problems: [{ option: "", message: api.error() }] };
      const problems = giveFields(fields);
      let status = 2;
      let ms = 0;
      if (problems.length === 0) {
        const started = performance.now();
        status = api.pack();
        ms = performance.now() - started;
        if (status === 0) return { status, ms, json: api.reportJson(), svg: api.reportSvg(), map: api.packMap() };
        problems.push({ option: api.errorOption(), message: api.error() });
      }
      for (let slot = 0; slot < inputs.length; ++slot) {
        if (!inputs[slot]) continue;
        const summary = JSON.parse(api.packInputSummary(slot));
        if (summary.problem && !problems.some((p) => p.message === summary.problem))
          problems.push({ option: summary.field || "", message: summary.problem });
      }
      return { status, problems };
    },

    // The file the last pack built.
    packed() {
      const bytes = copyOut(api.packedBytes(), api.packedSize());
      return { bytes, transfer: [bytes.buffer] };
    },
  };

  const ready = VantrelCore().then((module) => {
    core = module;
    api = bind(module);
  });

  self.onmessage = (event) => {
    const { id, job, args } = event.data;
    ready.then(() => {
      const result = jobs[job](args || {});
      const transfer = result.transfer || [];
      delete result.transfer;
      self.postMessage({ id, result }, transfer);
    }).catch((failure) => self.postMessage({ id, failure: String(failure) }));
  };
  ready.then(() => self.postMessage({ ready: true }),
    (failure) => self.postMessage({ ready: false, failure: String(failure) }));
})();

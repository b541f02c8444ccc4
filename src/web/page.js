// The page's glue: files read from the choosers and drops into the core's
// buffers, the core's reports shown, its bytes offered as downloads. Every
// check, image and message comes from the core (web_api.h); none is made here.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const SLOTS = ["boot2", "app1", "app2", "third"];  // the core's input slots, in order
  const PROGRAM = "vantrel_image";

  let core = null;  // the WebAssembly module, once loaded
  let api = null;   // its functions

  // ---- Talking to the core ------------------------------------------------

  function bind(module) {
    const call = (name, result, args) => module.cwrap("vantrel_" + name, result, args);
    return {
      imageBuffer: call("image_buffer", "number", ["number"]),
      inspect: call("inspect", "number", ["string"]),
      reportText: call("report_text", "string", []),
      reportJson: call("report_json", "string", []),
      reportSvg: call("report_svg", "string", []),
      error: call("error", "string", []),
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
      packJson: call("pack_json", "string", []),
      packedBytes: call("packed_bytes", "number", []),
      packedSize: call("packed_size", "number", []),
    };
  }

  // Copies `bytes` into the core's memory at `pointer` (read the heap anew:
  // it moves when memory grows).
  function copyIn(pointer, bytes) {
    core.HEAPU8.set(bytes, pointer >>> 0);
  }

  function copyOut(pointer, size) {
    const at = pointer >>> 0;
    return core.HEAPU8.slice(at, at + size);
  }

  function readFile(file) {
    return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }

  // Offers `bytes` as a file called `name`, from memory: nothing is sent anywhere.
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // ---- Showing results ------------------------------------------------------

  const hex = (n) => "0x" + (n >>> 0).toString(16).padStart(8, "0");

  function showError(element, message) {
    element.textContent = message;
    element.hidden = !message;
  }

  function showMap(element, svg) {
    element.innerHTML = svg.replace(/^<\?xml[^>]*>\s*/, "");
  }

  function checksumCell(check) {
    const cell = document.createElement("td");
    const verdict = check.computed === null ? "not checked"
      : check.valid ? "valid" : "invalid, computed " + hex(check.computed);
    cell.textContent = hex(check.stored) + "  " + verdict;
    cell.className = "value " + (check.valid ? "valid" : "invalid");
    return cell;
  }

  function row(table, name, value, note) {
    const tr = table.insertRow();
    const th = document.createElement("th");
    th.textContent = name;
    tr.appendChild(th);
    if (value instanceof HTMLElement) {
      tr.appendChild(value);
    } else {
      const td = tr.insertCell();
      td.className = "value";
      td.textContent = value + (note ? "  " + note : "");
    }
  }

  function showRecord(element, report) {
    element.textContent = "";
    const message = report.boot_message;
    if (!message.present) {
      element.textContent = "not in the file";
      return;
    }
    const table = document.createElement("table");
    table.className = "record";
    row(table, "ParamCrc32", checksumCell(message.ParamCrc32));
    for (const entry of message.entries) {
      const heading = table.insertRow().appendChild(document.createElement("th"));
      heading.colSpan = 2;
      heading.textContent = "entry " + entry.index + (entry.program ? " (" + entry.program + ")" : "");
      row(table, "Status", hex(entry.Status), entry.status_name || "not a STATUS_T value");
      row(table, "SoftVer", hex(entry.SoftVer), entry.version_flag ? "version flag 0x8000 set" : "");
      for (const copy of [entry.A, entry.B]) {
        if (!copy) continue;
        const s = copy.ACheck ? "A" : "B";
        row(table, s + "Check", checksumCell(copy[s + "Check"]));
        row(table, s + "Addr", hex(copy[s + "Addr"]));
        row(table, s + "Len", hex(copy[s + "Len"]), copy[s + "Len"] + " bytes, " + copy.sectors +
            (copy.sectors === 1 ? " sector" : " sectors"));
        row(table, s + "LoadAddr", hex(copy[s + "LoadAddr"]), copy.xip ? "XIP" : "not XIP");
      }
    }
    element.appendChild(table);
    if (message.entries.length === 0) element.appendChild(document.createTextNode("every entry is empty"));
  }

  function showProblems(element, report) {
    element.textContent = "";
    element.classList.toggle("none", report.problems.length === 0);
    if (report.problems.length === 0) {
      element.appendChild(document.createElement("li")).textContent = "none";
      return;
    }
    for (const problem of report.problems) {
      const item = element.appendChild(document.createElement("li"));
      item.appendChild(document.createElement("code")).textContent = hex(problem.offset);
      item.appendChild(document.createTextNode("  " + problem.message));
    }
  }

  function showParts(element) {
    element.textContent = "";
    const count = api.partCount();
    for (let i = 0; i < count; ++i) {
      const name = api.partName(i), size = api.partSize(i);
      const item = element.appendChild(document.createElement("li"));
      const button = item.appendChild(document.createElement("button"));
      button.type = "button";
      button.textContent = "Download " + name;
      button.dataset.part = name;
      button.addEventListener("click", () => serial(() => {
        const pointer = api.partBytes(i);
        if (!pointer) return showError($("inspect-error"), PROGRAM + ": error: " + api.error());
        download(name, copyOut(pointer, size));
      }));
      item.appendChild(document.createTextNode(size + " bytes"));
    }
    if (count === 0) element.appendChild(document.createElement("li")).textContent = "no parts to unpack";
  }

  // The line `vantrel_image info` ends an invalid image with, or the verdict.
  function verdictOf(name, report) {
    if (report.valid) return name + ": a valid download image";
    const n = report.problems.length;
    return name + ": not a valid download image (" + n + (n === 1 ? " problem)" : " problems)");
  }

  function showVerdict(element, name, report) {
    element.textContent = verdictOf(name, report);
    element.className = "verdict " + (report.valid ? "valid" : "invalid");
  }

  // ---- Inspect --------------------------------------------------------------

  async function inspect(file) {
    const result = $("inspect-result");
    result.hidden = false;
    showError($("inspect-error"), "");
    const bytes = await readFile(file);
    const pointer = api.imageBuffer(bytes.length);
    let status = 2;
    if (pointer) {
      copyIn(pointer, bytes);
      status = api.inspect(file.name);
    }
    const json = api.reportJson();
    const report = json ? JSON.parse(json) : null;
    document.body.dataset.inspectStatus = String(status);
    $("inspect-report").hidden = !report;
    if (!report) {
      $("inspect-verdict").textContent = "";
      showError($("inspect-error"), PROGRAM + ": error: " + (pointer ? "" : file.name + ": ") + api.error());
      $("inspect-verdict").className = "verdict";
      for (const id of ["inspect-map", "inspect-problems", "inspect-record", "inspect-parts", "inspect-text"])
        $(id).textContent = "";
      return;
    }
    showVerdict($("inspect-verdict"), file.name, report);
    showMap($("inspect-map"), api.reportSvg());
    showProblems($("inspect-problems"), report);
    showRecord($("inspect-record"), report);
    showParts($("inspect-parts"));
    $("inspect-text").textContent = api.reportText();
  }

  // ---- Pack -----------------------------------------------------------------

  function outputName() {
    return $("output").value || "flash.bin";
  }

  function packStale() {
    $("download").disabled = true;
    $("pack-result").hidden = true;
    showError($("pack-error"), "");
    $("pack-time").textContent = "";
  }

  // Gives the core the file chosen for `slot`; false when it has no room.
  async function giveInput(slot) {
    const file = $(SLOTS[slot]).files[0];
    if (!file) return true;
    const bytes = await readFile(file);
    const pointer = api.packInput(slot, file.name, bytes.length);
    if (!pointer) return false;
    copyIn(pointer, bytes);
    return true;
  }

  // Says what a chosen file is, as pack will read it, and offers an ELF or
  // Intel HEX program's own address where its address is left empty.
  async function describeInput(slot) {
    const name = SLOTS[slot];
    const note = $(name + "-note");
    note.textContent = "";
    note.classList.remove("bad");
    const address = $(name + "-addr");
    if (address) address.placeholder = name === "app1" ? "0x11003000" : "";
    if (!$(name).files[0]) return;
    api.packClear();
    if (!(await giveInput(slot))) {
      note.textContent = api.error();
      note.classList.add("bad");
      return;
    }
    const summary = JSON.parse(api.packInputSummary(slot));
    if (summary.problem) {
      note.textContent = summary.problem;
      note.classList.add("bad");
      return;
    }
    note.textContent = summary.format + ", " + summary.size + " bytes" +
      (summary.file_address !== null ? ", linked at " + hex(summary.file_address) : "");
    if (address && summary.file_address !== null) address.placeholder = hex(summary.file_address) + " from the file";
  }

  // The fields of the form and the options of pack they stand for. The core
  // reads them as the command line reads its options: a field left empty is
  // an option not given.
  const FIELDS = [
    ["output", "--output"], ["app1-addr", "--app1-addr"], ["app1-status", "--app1-status"],
    ["app2-addr", "--app2-addr"], ["app2-status", "--app2-status"], ["third-addr", "--third-addr"],
    ["base", "--base"],
  ];

  async function pack() {
    packStale();
    const started = performance.now();
    api.packClear();
    for (let slot = 0; slot < SLOTS.length; ++slot)
      if (!(await giveInput(slot))) return refuse(1);
    for (const [id, option] of FIELDS) {
      const value = $(id).value;
      if (value !== "" && api.packOption(option, value) !== 0) return refuse(2);
    }
    const format = $("format").value;
    if (format !== "auto" && api.packOption("--format", format) !== 0) return refuse(2);
    const packing = performance.now();
    const status = api.pack();
    const packed = performance.now();
    document.body.dataset.packMs = (packed - packing).toFixed(1);
    if (status !== 0) return refuse(status);
    const report = JSON.parse(api.reportJson());
    $("pack-result").hidden = false;
    showVerdict($("pack-verdict"), outputName(), report);
    showMap($("pack-map"), api.reportSvg());
    $("pack-text").textContent = api.packMap();
    $("pack-time").textContent = "packed in " + (packed - packing).toFixed(1) + " ms (" +
      (packed - started).toFixed(1) + " ms with reading the files)";
    $("download").disabled = false;
    document.body.dataset.packStatus = "0";
  }

  function refuse(status) {
    document.body.dataset.packStatus = String(status);
    showError($("pack-error"), api.error());
  }

  // ---- Wiring -----------------------------------------------------------------

  // The core holds one set of inputs and one report: each job that uses it
  // runs after the one before has finished, however fast the clicks come.
  let queue = Promise.resolve();
  function serial(job) {
    const run = queue.then(job, job);
    queue = run.catch((failure) => console.error(failure));
    return run;
  }

  function showView(name) {
    for (const view of ["inspect", "pack"]) {
      $("tab-" + view).setAttribute("aria-selected", String(view === name));
      $("view-" + view).hidden = view !== name;
    }
  }

  function wire() {
    $("tab-inspect").addEventListener("click", () => showView("inspect"));
    $("tab-pack").addEventListener("click", () => showView("pack"));

    $("image").addEventListener("change", (event) => {
      const file = event.target.files[0];
      if (file) serial(() => inspect(file));
    });
    SLOTS.forEach((name, slot) => $(name).addEventListener("change", () => serial(() => describeInput(slot))));
    const drop = $("view-inspect");
    drop.addEventListener("dragover", (event) => {
      event.preventDefault();
      $("drop").classList.add("over");
    });
    drop.addEventListener("dragleave", () => $("drop").classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      event.preventDefault();
      $("drop").classList.remove("over");
      const file = event.dataTransfer.files[0];
      if (!file) return;
      $("image").value = "";  // the chooser no longer names the image shown
      serial(() => inspect(file));
    });

    $("pack-form").addEventListener("submit", (event) => {
      event.preventDefault();
      serial(pack);
    });
    $("pack-form").addEventListener("input", packStale);
    // A base is an address in records; the name follows the format chosen.
    $("format").addEventListener("change", () => {
      const format = $("format").value;
      $("base").disabled = format === "bin";
      if (format === "auto") return;
      const extension = { bin: ".bin", ihex: ".hex", srec: ".srec" }[format];
      $("output").value = $("output").value.replace(/\.(bin|hex|ihex|srec|s19|s28|s37|mot)$/i, "") + extension;
    });
    $("download").addEventListener("click", () =>
      serial(() => download(outputName(), copyOut(api.packedBytes(), api.packedSize()))));
    $("clear").addEventListener("click", () => {
      $("pack-form").reset();
      $("base").disabled = false;
      SLOTS.forEach((name, slot) => serial(() => describeInput(slot)));
      packStale();
    });
  }

  wire();
  // A drop outside the drop area must not open the file in place of the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());

  VantrelCore().then((module) => {
    core = module;
    api = bind(module);
    $("loading").hidden = true;
    document.body.dataset.ready = "true";
  }, (failure) => {
    showError($("loading"), "The packer could not be loaded: " + failure);
  });
})();

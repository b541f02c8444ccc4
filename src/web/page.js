// The page's glue: files and fields handed to the core, which runs in a worker
// started from the page's own text (the package vantrel-image, then
// page_worker.js, as one script), and the core's answers shown where they
// belong. Every check, image and message comes from libvantrel's C API
// (vantrel/vantrel.h); none is made here.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const SLOTS = ["boot2", "app1", "app2", "third"];  // the core's input slots, in order
  const BUSY_AFTER_MS = 200;  // a job that takes longer shows the busy sign

  // ---- The worker ----------------------------------------------------------

  // One script: a page from file:// can start no module worker.
  const workerScript = URL.createObjectURL(new Blob(
    ["(() => {\n", $("worker-core").textContent, "\n", $("worker-script").textContent, "\n})();\n"],
    { type: "text/javascript" }));
  let worker = null;
  let workers = 0;  // how many have been started
  function startWorker() {
    worker = new Worker(workerScript);
    worker.onmessage = answered;
    document.body.dataset.workers = String(++workers);
  }
  // Ends the worker and all it holds, and starts a new one; nothing may be
  // waiting for it.
  function restart() {
    worker.terminate();
    startWorker();
  }
  const waiting = new Map();  // job id -> { resolve, reject }
  let nextId = 1;
  let busyTimer = null;
  let busyWords = "";

  function setPending(count) {
    document.body.dataset.pending = String(count);
    if (count === 0) {
      clearTimeout(busyTimer);
      busyTimer = null;
      $("busy").textContent = "";
      document.body.removeAttribute("aria-busy");
    } else if (!busyTimer) {
      busyTimer = setTimeout(() => {
        $("busy").textContent = busyWords || "Working…";
        document.body.setAttribute("aria-busy", "true");
      }, BUSY_AFTER_MS);
    }
  }

  // Runs `job` in the worker; its answer, in the order jobs were asked.
  function call(job, args, words) {
    const id = nextId++;
    if (words) busyWords = words;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      setPending(waiting.size);
      worker.postMessage({ id, job, args });
    });
  }

  function answered(event) {
    const message = event.data;
    if (message.ready !== undefined) return started(message);
    const job = waiting.get(message.id);
    waiting.delete(message.id);
    setPending(waiting.size);
    if (message.failure !== undefined) job.reject(new Error(message.failure));
    else job.resolve(message.result);
  }

  function started(message) {
    if (!message.ready) {
      $("loading").textContent = "The packer could not be loaded: " + message.failure;
      $("loading").className = "error";
      return;
    }
    $("loading").hidden = true;
    document.body.dataset.ready = "true";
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

  // A file larger than this is not offered as one download from memory:
  // the browser may cancel it without a word (a 577 MB Intel HEX file was).
  // The page test saves a binary image of 256 MiB and more this way.
  const DOWNLOAD_LIMIT = 320 * 1024 * 1024;
  const PIECE = 16 * 1024 * 1024;  // what is handed over at a time when a file is saved as it is made
  // Where the browser lets the page write a file the user names, a large
  // one is saved a piece at a time, never whole in the page's memory.
  const canStream = () => typeof window.showSaveFilePicker === "function";
  const mebibytes = (n) => Math.floor(n / (1024 * 1024)) + " MiB";

  // The words of a file too large to save here.
  function tooLarge(name, size) {
    return name + ": " + size + " bytes (" + mebibytes(size) + "). " + wordsOf("download-limit", { limit: mebibytes(DOWNLOAD_LIMIT) });
  }

  // Saves what the worker keeps as `what` ("packed", "edited", "compared"),
  // `size` bytes, under `name`: a download from memory (`job` gives the
  // bytes), or, when larger, a file the user names, written a piece at a
  // time. Failures are told in `problem`.
  async function save(what, job, name, size, problem) {
    showError(problem, "");
    if (size <= DOWNLOAD_LIMIT) {
      const answer = await call(job, {}, "Preparing the download…");
      download(name, answer.bytes);
      return;
    }
    if (!canStream()) return showError(problem, tooLarge(name, size));
    let writable = null;
    try {
      const handle = await window.showSaveFilePicker({ suggestedName: name });
      writable = await handle.createWritable();
      for (let offset = 0; offset < size; offset += PIECE) {
        const piece = await call("piece", { what, offset, length: PIECE }, "Saving " + name + "…");
        await writable.write(piece.bytes);
      }
      await writable.close();
      writable = null;
      document.body.dataset.saved = name;
    } catch (failure) {
      if (writable) await writable.abort().catch(() => {});
      if (failure.name !== "AbortError") showError(problem, name + ": " + failure.message);
    }
  }

  // Offers a JSON report as a file.
  function downloadReport(name, json) {
    download(name, new TextEncoder().encode(json.endsWith("\n") ? json : json + "\n"));
  }

  // ---- Showing results ------------------------------------------------------

  const hex = (n) => "0x" + (n >>> 0).toString(16).padStart(8, "0");

  function showError(element, message) {
    element.textContent = message;
    element.hidden = !message;
  }

  // ---- File controls ----------------------------------------------------------

  // The file each file control stands for, by the control's id. A control
  // is emptied as soon as its file is taken, so that choosing a file again,
  // under the same name or not, is always a new choice and is read anew;
  // the name stands beside the control instead.
  const chosen = new Map();
  const chosenFile = (id) => chosen.get(id) || null;

  function showChosen(control) {
    const file = chosenFile(control.id);
    let note = $(control.id + "-chosen");
    if (!note) {
      note = document.createElement("p");
      note.id = control.id + "-chosen";
      note.className = "chosen";
      control.insertAdjacentElement("afterend", note);
      control.setAttribute("aria-describedby", (note.id + " " + (control.getAttribute("aria-describedby") || "")).trim());
    }
    note.textContent = file ? file.name + " (" + file.size + " bytes)" : "";
  }

  // Takes the file `control` holds (or `file`, dropped on it) as its choice.
  function take(control, file = control.files[0]) {
    if (!file) return false;
    chosen.set(control.id, file);
    control.value = "";
    showChosen(control);
    return true;
  }

  // Whether `event` (a drag or a drop) is over a file control, which takes
  // a dropped file by itself.
  const onFileControl = (event) => event.target instanceof HTMLInputElement && event.target.type === "file";

  // Empties every file control of `form`.
  function forgetFiles(form) {
    for (const control of form.querySelectorAll('input[type="file"]')) forget(control);
  }

  function forget(control) {
    chosen.delete(control.id);
    control.value = "";
    showChosen(control);
  }

  // The core's map, its title given an id of this place so that two maps on
  // the page never share one.
  // Beside it, in the list the map points to (its id and "-facts"), each
  // region's offset and the map's own words for it, for a screen reader and
  // for a screen too narrow for the drawing's labels.
  function showMap(element, svg) {
    element.innerHTML = svg.replace(/^<\?xml[^>]*>\s*/, "");
    const drawing = element.querySelector("svg");
    const facts = $(element.id + "-facts");
    facts.textContent = "";
    const title = drawing && drawing.querySelector("title");
    if (!title) return;
    title.id = element.id + "-title";
    drawing.setAttribute("aria-labelledby", title.id);
    for (const region of drawing.querySelectorAll("g.region")) {
      const item = facts.appendChild(document.createElement("li"));
      item.appendChild(document.createElement("code")).textContent = region.dataset.offset;
      const words = region.querySelector("title");
      item.appendChild(document.createTextNode("  " + (words ? words.textContent : "")));
    }
  }

  // Tells `words` to a screen reader, politely, once.
  function announce(words) {
    const region = $("announce");
    region.textContent = "";
    setTimeout(() => { region.textContent = words; }, 50);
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
    th.scope = "row";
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
      heading.scope = "colgroup";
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
    const box = document.createElement("div");
    box.className = "record-box";
    box.appendChild(table);
    element.appendChild(box);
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

  function showParts(element, parts) {
    element.textContent = "";
    parts.forEach(({ name, size }, index) => {
      const item = element.appendChild(document.createElement("li"));
      const button = item.appendChild(document.createElement("button"));
      button.type = "button";
      button.textContent = "Download " + name;
      button.dataset.part = name;
      button.addEventListener("click", async () => {
        const part = await call("part", { index, size }, "Taking " + name + " out of the image…");
        if (part.error) return showError($("inspect-error"), part.error);
        download(name, part.bytes);
      });
      item.appendChild(document.createTextNode(size + " bytes"));
    });
    if (parts.length === 0) element.appendChild(document.createElement("li")).textContent = "no parts to unpack";
  }

  // The line an invalid image is told with, or the verdict.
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

  // The one line an image opens with beside its verdict: which programs it
  // holds and their statuses, as the boot message names them, and the
  // image's digest, as info's text report (`text`) gives it.
  function summaryOf(report, text) {
    const words = [];
    const entries = report.boot_message.present ? report.boot_message.entries : [];
    for (const entry of entries)
      words.push((entry.program || "entry " + entry.index) + " " + (entry.status_name || hex(entry.Status)));
    if (!report.boot_message.present) words.push("no boot message");
    // The digest as the text report words it ("SHA-256 ..., CRC-32 0x...").
    const digest = text.split("\n").find((line) => line.startsWith("Digest "));
    if (digest) words.push(digest.slice("Digest ".length).trim());
    return words.join(" · ");
  }

  let inspectedName = "";  // the image whose report is shown
  let inspectedJson = "";  // its JSON report

  async function inspect(file) {
    showError($("inspect-error"), "");
    inspectedName = "";
    inspectedJson = "";
    const answer = await call("inspect", { file }, "Reading " + file.name + "…");
    $("inspect-result").hidden = false;
    const report = answer.json ? JSON.parse(answer.json) : null;
    $("inspect-report").hidden = !report;
    $("inspect-parts-warning").hidden = !report || report.valid || answer.parts.length === 0;
    if (!report) {
      $("inspect-verdict").textContent = "";
      $("inspect-verdict").className = "verdict";
      $("inspect-summary").textContent = "";
      showError($("inspect-error"), answer.error);
      for (const id of ["inspect-map", "inspect-map-facts", "inspect-problems", "inspect-record", "inspect-parts", "inspect-text"])
        $(id).textContent = "";
    } else {
      showVerdict($("inspect-verdict"), file.name, report);
      $("inspect-summary").textContent = summaryOf(report, answer.text);
      showMap($("inspect-map"), answer.svg);
      showProblems($("inspect-problems"), report);
      showRecord($("inspect-record"), report);
      showParts($("inspect-parts"), answer.parts);
      $("inspect-text").textContent = answer.text;
      inspectedName = file.name;
      inspectedJson = answer.json;
    }
    document.body.dataset.inspectStatus = String(answer.status);
  }

  // ---- Fields and their messages ---------------------------------------------

  // The control of `form` that stands for `option` ("--app1-addr"), or null.
  function fieldOf(option, form = $("pack-form")) {
    return option ? form.querySelector('[data-option="' + option + '"]') : null;
  }

  function labelOf(control) {
    const label = document.querySelector('label[for="' + control.id + '"]');
    return label ? label.textContent : control.id;
  }

  // Marks `control` with `message` under it (none: unmarks it); a message
  // that appears as a field is filled in is told to a screen reader too,
  // unless `quiet` (Pack's summary, an alert, tells them all).
  function setFieldError(control, message, quiet = false) {
    const element = $(control.id + "-error");
    const fresh = message && (element.hidden || element.textContent !== message);
    showError(element, message);
    if (message) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
    if (fresh && !quiet) announce(labelOf(control) + ": " + message);
  }

  // The fields as the core takes them: each control with a value, under the
  // option it stands for; a field left empty (or automatic) is not given.
  function fieldsOf(controls) {
    const fields = [];
    for (const control of controls) {
      if (control.type === "file") continue;
      if (control.type === "checkbox") {
        if (control.checked) fields.push([control.dataset.option, null]);
        continue;
      }
      const value = control.value;
      if (value === "" || value === "auto") continue;
      fields.push([control.dataset.option, value]);
    }
    return fields;
  }

  const allFields = () => fieldsOf(document.querySelectorAll("#pack-form [data-option]"));

  // The controls of input `slot`: its format and address.
  const slotControls = (slot) => [$(SLOTS[slot] + "-format"), $(SLOTS[slot] + "-addr")].filter(Boolean);

  // Says what the file chosen for `slot` is and what is wrong with it alone,
  // under the field that is to fix.
  const judged = [0, 0, 0, 0];  // the latest judgement asked, by slot
  async function judge(slot) {
    const name = SLOTS[slot];
    const ask = ++judged[slot];
    const file = chosenFile(name);
    const answer = file ? await call("judge", { slot, fields: fieldsOf(slotControls(slot)) }, "Reading " + file.name + "…")
      : { summary: null };
    if (ask !== judged[slot]) return;
    const summary = answer.summary;
    const note = $(name + "-note");
    const address = $(name + "-addr");
    setFieldError($(name), "");
    for (const control of slotControls(slot)) if (control.dataset.judged) {
      setFieldError(control, "");
      delete control.dataset.judged;
    }
    if (address) address.placeholder = "";
    note.textContent = "";
    if (!summary) return;
    note.textContent = summary.format + ", " + summary.size + " bytes" +
      (summary.file_address !== null ? ", linked at " + hex(summary.file_address) : "") +
      (summary.note ? "; " + summary.note : "");
    if (address && summary.file_address !== null) address.placeholder = hex(summary.file_address) + " from the file";
    if (summary.problem) {
      const control = fieldOf(summary.field) || $(name);
      if (control !== $(name)) control.dataset.judged = "true";
      setFieldError(control, summary.problem);
    }
  }

  // Reads a typed field alone, as the core reads it, and says at once what
  // is wrong with it.
  // Packs, Edits and Compares pressed: what one finds replaces what its
  // fields' own checks asked before it.
  const pressed = { pack: 0, edit: 0, diff: 0 };
  async function checkField(control, command = "pack") {
    const value = control.value;
    if (value === "" || value === "auto") return setFieldError(control, "");
    const asked = pressed[command];
    const answer = await call("field", { command, option: control.dataset.option, value });
    if (control.value !== value || asked !== pressed[command]) return;
    setFieldError(control, answer.problem ? answer.problem.message : "");
  }

  // ---- Pack -----------------------------------------------------------------

  function outputName() {
    return $("output").value || "flash.bin";
  }

  // The result shown is the one of the files and fields as they stand:
  // every change to the form takes it away, and an answer to settings
  // changed since it was asked is dropped.
  let packAsked = 0;  // the settings' generation
  let packedName = "";  // the name the image shown is downloaded under

  function packStale() {
    ++packAsked;
    packedName = "";
    packedReport = "";
    $("download").disabled = true;
    $("pack-json").disabled = true;
    showError($("download-problem"), "");
    $("pack-result").hidden = true;
    showError($("pack-error"), "");
    $("pack-time").textContent = "";
  }

  // Every problem under its field, and a summary that names the fields to
  // fix; `form`'s own, `box` the summary, `verb` its button's word, `view`
  // the view's name in the status the page keeps (data-pack-status).
  function refuse(status, problems, form = $("pack-form"), box = $("pack-error"), verb = "Pack",
                  view = verb.toLowerCase()) {
    box.textContent = "";
    const fields = [];
    const loose = [];
    for (const problem of problems) {
      const control = fieldOf(problem.option, form);
      if (control) {
        if (!fields.includes(control)) fields.push(control);
        setFieldError(control, problem.message, true);
      } else {
        loose.push(problem.message);
      }
    }
    for (const message of loose) box.appendChild(document.createElement("p")).textContent = message;
    // In the order the fields stand on the page.
    fields.sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
    if (fields.length) {
      const head = box.appendChild(document.createElement("p"));
      head.textContent = verb + " needs " + (fields.length === 1 ? "this field" : "these fields") + " fixed:";
      const list = box.appendChild(document.createElement("ul"));
      for (const control of fields) {
        const link = list.appendChild(document.createElement("li")).appendChild(document.createElement("a"));
        link.href = "#" + control.id;
        link.textContent = labelOf(control);
        link.addEventListener("click", (event) => {
          event.preventDefault();
          control.focus();
        });
      }
    }
    box.hidden = false;
    document.body.dataset[view + "Status"] = String(status);
  }

  // The words of a page's own note in the HTML (its data-words), with each
  // {key} filled in.
  function wordsOf(id, fills) {
    return $(id).dataset.words.replace(/\{([a-z]+)\}/g, (all, key) => fills[key]);
  }

  // What the output name names when it names records but the format chosen
  // is another (binary bytes as flash.hex): the problem to show at the name,
  // or "" (the name follows the format, or writing the format under it is
  // confirmed).
  async function nameProblem(name) {
    const format = $("format").value;
    $("output-confirm-field").hidden = true;
    if (format === "auto" || !name) return "";
    const { form } = await call("nameForm", { name });
    if (!form || form === "bin" || form === format) return "";  // records under a binary name are the name's affair
    $("output-confirm-field").hidden = false;
    if ($("output-confirm").checked) return "";
    const word = (value) => $("format").querySelector('option[value="' + value + '"]').textContent;
    return wordsOf("output-mismatch-words", { name, named: word(form), chosen: word(format) });
  }

  let packedSize = 0;  // the bytes Download saves
  let packedReport = "";  // pack's JSON report of the image shown

  async function pack() {
    packStale();
    for (const control of document.querySelectorAll("#pack-form [data-option]")) setFieldError(control, "");
    ++pressed.pack;
    for (let slot = 0; slot < SLOTS.length; ++slot) judged[slot]++;  // what Pack finds replaces them
    const asked = packAsked;
    const name = outputName();
    const started = performance.now();
    const answer = await call("pack", { fields: allFields() }, "Packing…");
    const mismatch = await nameProblem($("output").value);
    if (asked !== packAsked) return;  // the form changed meanwhile: not this result
    if (answer.status !== 0 || mismatch) {
      const problems = answer.status !== 0 ? answer.problems : [];
      if (mismatch) problems.push({ option: "--output", message: mismatch });
      return refuse(answer.status !== 0 ? answer.status : 2, problems);
    }
    document.body.dataset.packMs = answer.ms.toFixed(1);
    const report = JSON.parse(answer.json);
    $("pack-result").hidden = false;
    showVerdict($("pack-verdict"), name, report);
    showMap($("pack-map"), answer.svg);
    $("pack-text").textContent = answer.map;
    $("pack-time").textContent = "Packed in " + answer.ms.toFixed(1) + " ms (" +
      (performance.now() - started).toFixed(1) + " ms in all).";
    packedName = name;
    packedSize = answer.size;
    packedReport = answer.report;
    $("pack-json").disabled = false;
    const saveable = answer.size <= DOWNLOAD_LIMIT || canStream();
    $("download").disabled = !saveable;
    showError($("download-problem"), saveable ? "" : tooLarge(name, answer.size));
    document.body.dataset.packStatus = "0";
  }

  // ---- Edit -----------------------------------------------------------------

  // The result shown is the one of the fields as they stand: every change
  // to the form takes it away, and an answer to fields changed since it was
  // asked is dropped.
  let editAsked = 0;  // the settings' generation: each change to the form counts one
  let editedName = "";  // the name the result shown is downloaded under
  let editedSize = 0;  // its bytes
  const EDIT_SLOTS = SLOTS.map((name) => "edit-" + name);

  function editStale() {
    showError($("edit-save-problem"), "");
    ++editAsked;
    editedName = "";
    $("edit-download").disabled = true;
    $("edit-result").hidden = true;
    showError($("edit-error"), "");
  }

  // The image's name, or the one typed: the result is downloaded under it.
  function editOutputName() {
    const image = chosenFile("edit-image");
    return $("edit-output").value || (image ? image.name : "");
  }

  // The few facts of diff's report that say what the result is.
  function showEditFacts(element, report) {
    element.textContent = "";
    const fact = (words) => { element.appendChild(document.createElement("li")).textContent = words; };
    if (report.identical) fact("The result is the image itself: no byte changes.");
    const changed = report.regions.reduce((sum, region) => sum + region.differing_bytes, 0);
    if (changed) fact(changed + (changed === 1 ? " byte changes" : " bytes change") + " where both images hold it.");
    for (const field of report.boot_message.fields)
      fact((field.program ? field.program + " " : "") + field.field + ": " + hex(field.a) + " becomes " + hex(field.b));
    fact("Size: " + report.a.size + " bytes before, " + report.b.size + " bytes after.");
    fact("SHA-256 of the image as the flash holds it: " + report.b.sha256);
  }

  async function edit() {
    editStale();
    const form = $("edit-form");
    for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
    ++pressed.edit;
    const asked = editAsked;
    const name = editOutputName();
    const image = chosenFile("edit-image");
    const answer = await call("edit", {
      image, files: EDIT_SLOTS.map(chosenFile),
      fields: fieldsOf(form.querySelectorAll("[data-option]")),
    }, image ? "Changing " + image.name + "…" : "");
    if (asked !== editAsked) return;  // the form changed meanwhile: not this result
    if (answer.status !== 0) return refuse(answer.status, answer.problems, form, $("edit-error"), "Edit");
    const report = JSON.parse(answer.json);
    $("edit-result").hidden = false;
    $("edit-verdict").textContent = name + ": changed, ready to download";
    $("edit-verdict").className = "verdict valid";
    showEditFacts($("edit-facts"), report);
    $("edit-text").textContent = answer.text;
    editedName = name;
    editedSize = answer.size;
    $("edit-download").disabled = false;
    document.body.dataset.editStatus = "0";
  }


  // ---- Diff -----------------------------------------------------------------

  // As in Edit, the result shown is the one of the files and fields as they
  // stand: every change takes it away, and an answer to settings changed
  // since it was asked is dropped.
  let diffAsked = 0;  // the settings' generation
  let diffName = "";  // the name the update shown is downloaded under
  let diffJson = "";  // diff's JSON report of the comparison shown
  let diffSize = 0;  // the bytes of the update

  function diffStale() {
    showError($("diff-save-problem"), "");
    ++diffAsked;
    diffName = "";
    diffJson = "";
    $("diff-json").disabled = true;
    $("diff-download").disabled = true;
    $("diff-result").hidden = true;
    showError($("diff-error"), "");
  }

  const plural = (n, one, many) => n + " " + (n === 1 ? one : many);

  // What diff's JSON report says of the update: whether the images differ,
  // and how many sectors and bytes the update holds.
  function showDiffSummary(report) {
    const changed = report.changed;
    const verdict = $("diff-verdict");
    verdict.textContent = report.identical ? "The images are identical: nothing to program."
      : "The images differ: " + (changed.sectors ? plural(changed.sectors, "sector", "sectors") : "no sector") +
        " to program.";
    verdict.className = "verdict";
    const facts = $("diff-facts");
    facts.textContent = "";
    const fact = (words) => { facts.appendChild(document.createElement("li")).textContent = words; };
    const differing = report.regions.reduce((sum, region) => sum + region.differing_bytes, 0);
    if (differing) fact(plural(differing, "byte differs", "bytes differ") + " where both images hold it.");
    fact(changed.sectors === 0 ? changed.file + " (" + changed.format + ") holds no sector."
      : changed.file + " (" + changed.format + ") holds " + plural(changed.sectors, "sector", "sectors") + ", " +
        plural(changed.bytes, "byte", "bytes") + " of the new image's " + report.b.size + ", in " +
        plural(changed.count, "run", "runs") + ".");
    if (changed.left_past_b)
      fact("The old image runs " + plural(changed.left_past_b.length, "byte", "bytes") + " past the new one's end, from " +
        hex(changed.left_past_b.offset) + ": the update leaves them as they are.");
  }

  async function diff() {
    diffStale();
    const form = $("diff-form");
    for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
    ++pressed.diff;
    const asked = diffAsked;
    const name = $("diff-changed").value;
    const images = [chosenFile("diff-old"), chosenFile("diff-new")].filter(Boolean);
    // The update's name is always given, so that an empty one is refused as
    // the library refuses it; the format only when one is chosen.
    const fields = [["--changed", name]].concat(fieldsOf([$("diff-format")]));
    const answer = await call("diff", { images, fields },
      images.length === 2 ? "Comparing " + images[0].name + " with " + images[1].name + "…" : "");
    if (asked !== diffAsked) return;  // the form changed meanwhile: not this result
    if (answer.status > 1) return refuse(answer.status, answer.problems, form, $("diff-error"), "Compare", "diff");
    const report = JSON.parse(answer.json);
    $("diff-result").hidden = false;
    showDiffSummary(report);
    $("diff-text").textContent = answer.text;
    diffName = name;
    diffSize = answer.size;
    diffJson = answer.json;
    $("diff-json").disabled = false;
    $("diff-download").disabled = false;
    document.body.dataset.diffStatus = String(answer.status);
  }

  // ---- Verify ---------------------------------------------------------------

  // An image against the files and fields of the Pack view, as `vantrel_image
  // verify` compares them. As in Edit, the result shown is the one of the
  // settings as they stand: a change here or in the Pack view takes it away.
  let verifyAsked = 0;
  let verifiedName = "";
  let verifiedJson = "";

  function verifyStale() {
    ++verifyAsked;
    verifiedName = "";
    verifiedJson = "";
    $("verify-json").disabled = true;
    $("verify-result").hidden = true;
    showError($("verify-error"), "");
  }

  // The Pack view's fields that verify takes: those of its inputs.
  const inputFields = () => allFields().filter(([option]) => /^--(boot2|app1|app2|third)-/.test(option));

  // verify's report, region by region, in the table: the rows of its text
  // report's "Regions" table, in its words, cut where its heading's words
  // begin; a row is marked as a difference by the JSON `report` (a region
  // with differing bytes, or an end only one image holds that is not all 0xFF).
  function showRegions(body, text, report) {
    body.textContent = "";
    const lines = text.split("\n");
    const at = lines.indexOf("Regions");
    if (at < 0) return;
    const heading = lines[at + 1];
    const starts = ["Offset", "Length", "Region", "Differing bytes"].map((word) => heading.indexOf(word));
    if (starts.includes(-1)) return;
    const differs = report.regions.map((region) => region.differing_bytes > 0);
    if (report.only_in_one) differs.push(report.only_in_one.not_ff > 0);
    for (const [index, line] of lines.slice(at + 2).entries()) {
      if (!line.trim()) break;
      const cells = starts.map((start, i) => line.slice(start, i + 1 < starts.length ? starts[i + 1] : undefined).trim());
      const tr = body.insertRow();
      cells.forEach((words, i) => {
        const cell = tr.insertCell();
        cell.textContent = words;
        cell.className = i < 2 ? "value" : i === 3 ? (differs[index] ? "invalid" : "valid") : "";
      });
    }
  }

  async function verify() {
    verifyStale();
    const form = $("verify-form");
    for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
    const asked = verifyAsked;
    const image = chosenFile("verify-image");
    const answer = await call("verify", { image, fields: inputFields().concat(fieldsOf(form.querySelectorAll("[data-option]"))) },
      image ? "Verifying " + image.name + "…" : "");
    if (asked !== verifyAsked) return;
    if (answer.status > 1) return refuse(answer.status, answer.problems, form, $("verify-error"), "Verify");
    const report = JSON.parse(answer.json);
    $("verify-result").hidden = false;
    // The verdict is the report's own last line.
    const verdict = answer.text.trimEnd().split("\n").pop().replace(/^Result: /, "");
    $("verify-verdict").textContent = image.name + ": " + verdict;
    $("verify-verdict").className = "verdict " + (answer.status === 0 ? "valid" : "invalid");
    showRegions($("verify-regions").tBodies[0], answer.text, report);
    $("verify-text").textContent = answer.text;
    verifiedName = image.name;
    verifiedJson = answer.json;
    $("verify-json").disabled = false;
    document.body.dataset.verifyStatus = String(answer.status);
  }

  // The Pack view's files, as the Verify view lists them: each under its
  // field's label.
  function showVerifyInputs() {
    const list = $("verify-inputs-chosen");
    list.textContent = "";
    for (const name of SLOTS) {
      const file = chosenFile(name);
      if (file) list.appendChild(document.createElement("li")).textContent = labelOf($(name)) + ": " + file.name;
    }
    if (!list.children.length) list.appendChild(document.createElement("li")).textContent = "none";
  }

  function wireVerify() {
    $("tab-verify").addEventListener("click", showVerifyInputs);
    $("tab-verify").addEventListener("focus", showVerifyInputs);
    const form = $("verify-form");
    for (const control of form.querySelectorAll('input[type="text"]')) {
      control.addEventListener("input", () => setFieldError(control, ""));
      control.addEventListener("change", () => checkField(control, "verify"));
    }
    const drop = $("view-verify");
    drop.addEventListener("dragover", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("verify-drop").classList.add("over");
    });
    drop.addEventListener("dragleave", () => $("verify-drop").classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("verify-drop").classList.remove("over");
      if (!event.dataTransfer.files.length) return;
      take($("verify-image"), event.dataTransfer.files[0]);
      verifyStale();
    });
    form.addEventListener("input", verifyStale);
    form.addEventListener("change", verifyStale);
    // The inputs are the Pack view's: a change there is a change here.
    $("pack-form").addEventListener("input", verifyStale);
    $("pack-form").addEventListener("change", verifyStale);
    $("clear").addEventListener("click", verifyStale);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      verify();
    });
    $("verify-json").addEventListener("click", () => {
      if (verifiedJson) downloadReport(verifiedName + ".verify.json", verifiedJson);
    });
    $("verify-clear").addEventListener("click", () => {
      form.reset();
      forgetFiles(form);
      for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
      verifyStale();
      release("verified");
    });
  }

  // ---- Memory -------------------------------------------------------------------

  // Lets the worker free what a view no longer shows. WebAssembly's memory
  // only grows: once nothing is held, a worker that took much of it for a
  // large image is ended, which gives it all back, and a new one started,
  // given the Pack view's files again.
  const RECYCLE_ABOVE = 256 * 1024 * 1024;
  async function release(what) {
    const answer = await call("release", { what });
    if (answer.holding || answer.heap <= RECYCLE_ABOVE || waiting.size) return;
    restart();
    SLOTS.forEach((name, slot) => { if (chosenFile(name)) call("input", { slot, file: chosenFile(name) }); });
  }

  // ---- Wiring -----------------------------------------------------------------

  const TABS = ["inspect", "pack", "verify", "diff", "edit"];

  function showView(name, focus) {
    for (const view of TABS) {
      const tab = $("tab-" + view);
      tab.setAttribute("aria-selected", String(view === name));
      tab.tabIndex = view === name ? 0 : -1;
      $("view-" + view).hidden = view !== name;
    }
    if (focus) $("tab-" + name).focus();
  }

  // Tabs move with the arrow keys, Home and End, as a tab list does.
  function tabKeys(event) {
    const at = TABS.indexOf(event.target.id.replace("tab-", ""));
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: TABS.length - 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    showView(TABS[(to + TABS.length) % TABS.length], true);
  }

  function wire() {
    for (const view of TABS) {
      $("tab-" + view).addEventListener("click", () => showView(view, false));
      $("tab-" + view).addEventListener("keydown", tabKeys);
    }

    // Every file control: its file taken when chosen (or dropped on it),
    // before any other listener reads it.
    for (const control of document.querySelectorAll('input[type="file"]')) {
      control.addEventListener("change", (event) => {
        if (!take(control)) event.stopImmediatePropagation();
      });
    }

    $("image").addEventListener("change", () => inspect(chosenFile("image")));
    const drop = $("view-inspect");
    drop.addEventListener("dragover", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("drop").classList.add("over");
    });
    drop.addEventListener("dragleave", () => $("drop").classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("drop").classList.remove("over");
      const file = event.dataTransfer.files[0];
      if (!file) return;
      take($("image"), file);
      inspect(file);
    });

    SLOTS.forEach((name, slot) => {
      $(name).addEventListener("change", () => {
        call("input", { slot, file: chosenFile(name) });
        judge(slot);
      });
      $(name + "-format").addEventListener("change", () => judge(slot));
    });
    for (const control of document.querySelectorAll('#pack-form input[type="text"]')) {
      control.addEventListener("input", () => setFieldError(control, ""));
      control.addEventListener("change", () => {
        const slot = SLOTS.findIndex((name) => control.id === name + "-addr");
        const asked = pressed.pack;
        if (slot >= 0 && chosenFile(SLOTS[slot])) judge(slot).then(() => {
          if (!control.getAttribute("aria-invalid") && asked === pressed.pack) checkField(control);
        });
        else checkField(control);
      });
    }
    $("format").addEventListener("change", () => {
      checkField($("base"));
      setFieldError($("format"), "");
    });

    $("pack-form").addEventListener("submit", (event) => {
      event.preventDefault();
      pack();
    });
    $("pack-form").addEventListener("input", packStale);
    $("pack-form").addEventListener("change", packStale);
    $("download").addEventListener("click", async () => {
      if (!packedName) return;
      const asked = packAsked;
      await save("packed", "packed", packedName, packedSize, $("download-problem"));
      // A large image saved is let go of at once: its memory is given back.
      if (packedSize > DOWNLOAD_LIMIT && document.body.dataset.saved === packedName && asked === packAsked) {
        $("download").disabled = true;
        release("packed");
      }
    });
    $("pack-json").addEventListener("click", () => {
      if (packedReport) downloadReport(packedName + ".json", packedReport);
    });
    // An image inspected is let go of once its report is closed.
    $("inspect-clear").addEventListener("click", () => {
      $("inspect-result").hidden = true;
      inspectedName = "";
      inspectedJson = "";
      for (const id of ["inspect-map", "inspect-map-facts", "inspect-problems", "inspect-record", "inspect-parts", "inspect-text"])
        $(id).textContent = "";
      forget($("image"));
      release("inspected");
    });
    $("inspect-json").addEventListener("click", () => {
      if (inspectedJson) downloadReport(inspectedName + ".json", inspectedJson);
    });
    if (!canStream()) {
      $("download-limit").textContent = wordsOf("download-limit", { limit: mebibytes(DOWNLOAD_LIMIT) });
      $("download-limit").hidden = false;
    }
    wireEdit();
    wireDiff();
    wireVerify();
    $("clear").addEventListener("click", () => {
      $("pack-form").reset();
      forgetFiles($("pack-form"));
      $("output-confirm-field").hidden = true;
      SLOTS.forEach((name, slot) => {
        call("input", { slot, file: null });
        judge(slot);
      });
      for (const control of document.querySelectorAll("#pack-form [data-option]")) setFieldError(control, "");
      packStale();
      release("packed");
    });
  }

  function wireEdit() {
    const form = $("edit-form");
    // A new image names the result after itself, unless another name was typed.
    let imageName = "";
    $("edit-image").addEventListener("change", () => {
      const image = chosenFile("edit-image");
      if ($("edit-output").value === imageName) $("edit-output").value = image ? image.name : "";
      imageName = image ? image.name : "";
      checkField($("edit-output"), "edit");
    });
    for (const control of form.querySelectorAll('input[type="text"]')) {
      control.addEventListener("input", () => setFieldError(control, ""));
      control.addEventListener("change", () => checkField(control, "edit"));
    }
    for (const control of form.querySelectorAll("select[data-option], input[type='file'][data-option], input[type='checkbox']"))
      control.addEventListener("change", () => setFieldError(control, ""));
    // An image dropped on the view is the one chosen.
    const drop = $("view-edit");
    drop.addEventListener("dragover", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("edit-drop").classList.add("over");
    });
    drop.addEventListener("dragleave", () => $("edit-drop").classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      if (onFileControl(event)) return;
      event.preventDefault();
      $("edit-drop").classList.remove("over");
      if (!event.dataTransfer.files.length) return;
      const chosen = new DataTransfer();
      chosen.items.add(event.dataTransfer.files[0]);
      $("edit-image").files = chosen.files;
      $("edit-image").dispatchEvent(new Event("input", { bubbles: true }));
      $("edit-image").dispatchEvent(new Event("change", { bubbles: true }));
    });
    form.addEventListener("input", editStale);
    form.addEventListener("change", editStale);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      edit();
    });
    $("edit-download").addEventListener("click", async () => {
      const name = editedName;
      const asked = editAsked;
      if (!name || asked !== editAsked) return;
      await save("edited", "edited", name, editedSize, $("edit-save-problem"));
    });
    $("edit-clear").addEventListener("click", () => {
      form.reset();
      forgetFiles(form);
      imageName = "";
      for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
      editStale();
      release("edited");
    });
  }

  function wireDiff() {
    const form = $("diff-form");
    // The library refuses a binary file of the changed sectors (it cannot
    // leave their gaps): the menu offers only the forms it writes them in.
    for (const choice of [...$("diff-format").options]) if (choice.value === "bin") choice.remove();
    for (const control of form.querySelectorAll('input[type="text"]')) {
      control.addEventListener("input", () => setFieldError(control, ""));
      control.addEventListener("change", () => checkField(control, "diff"));
    }
    $("diff-format").addEventListener("change", () => setFieldError($("diff-format"), ""));
    // An image dropped on its box is the one chosen there.
    for (const which of ["old", "new"]) {
      const box = $("diff-" + which + "-drop");
      box.addEventListener("dragover", (event) => {
        if (onFileControl(event)) return;
        event.preventDefault();
        box.classList.add("over");
      });
      box.addEventListener("dragleave", () => box.classList.remove("over"));
      box.addEventListener("drop", (event) => {
        if (onFileControl(event)) return;
        event.preventDefault();
        box.classList.remove("over");
        if (!event.dataTransfer.files.length) return;
        const chosen = new DataTransfer();
        chosen.items.add(event.dataTransfer.files[0]);
        const input = $("diff-" + which);
        input.files = chosen.files;
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.dispatchEvent(new Event("change", { bubbles: true }));
      });
    }
    form.addEventListener("input", diffStale);
    form.addEventListener("change", diffStale);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      diff();
    });
    $("diff-json").addEventListener("click", () => {
      if (diffJson) downloadReport(diffName + ".json", diffJson);
    });
    $("diff-download").addEventListener("click", async () => {
      const name = diffName;
      const asked = diffAsked;
      if (!name || asked !== diffAsked) return;
      await save("compared", "changes", name, diffSize, $("diff-save-problem"));
    });
    $("diff-clear").addEventListener("click", () => {
      form.reset();
      forgetFiles(form);
      for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
      diffStale();
      release("compared");
    });
  }

  $("loading").hidden = false;
  startWorker();
  wire();
  setPending(0);
  // A drop outside the drop areas must not open the file in place of the
  // page; one on a file control is the control's own.
  window.addEventListener("dragover", (event) => { if (!onFileControl(event)) event.preventDefault(); });
  window.addEventListener("drop", (event) => { if (!onFileControl(event)) event.preventDefault(); });
})();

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
  const worker = new Worker(URL.createObjectURL(new Blob(
    ["(() => {\n", $("worker-core").textContent, "\n", $("worker-script").textContent, "\n})();\n"],
    { type: "text/javascript" })));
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

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.ready !== undefined) return started(message);
    const job = waiting.get(message.id);
    waiting.delete(message.id);
    setPending(waiting.size);
    if (message.failure !== undefined) job.reject(new Error(message.failure));
    else job.resolve(message.result);
  };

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

  // ---- Showing results ------------------------------------------------------

  const hex = (n) => "0x" + (n >>> 0).toString(16).padStart(8, "0");

  function showError(element, message) {
    element.textContent = message;
    element.hidden = !message;
  }

  // The core's map, its title given an id of this place so that two maps on
  // the page never share one.
  function showMap(element, svg) {
    element.innerHTML = svg.replace(/^<\?xml[^>]*>\s*/, "");
    const drawing = element.querySelector("svg");
    const title = drawing && drawing.querySelector("title");
    if (!title) return;
    title.id = element.id + "-title";
    drawing.setAttribute("aria-labelledby", title.id);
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

  async function inspect(file) {
    showError($("inspect-error"), "");
    const answer = await call("inspect", { file }, "Reading " + file.name + "…");
    $("inspect-result").hidden = false;
    const report = answer.json ? JSON.parse(answer.json) : null;
    $("inspect-report").hidden = !report;
    if (!report) {
      $("inspect-verdict").textContent = "";
      $("inspect-verdict").className = "verdict";
      showError($("inspect-error"), answer.error);
      for (const id of ["inspect-map", "inspect-problems", "inspect-record", "inspect-parts", "inspect-text"])
        $(id).textContent = "";
    } else {
      showVerdict($("inspect-verdict"), file.name, report);
      showMap($("inspect-map"), answer.svg);
      showProblems($("inspect-problems"), report);
      showRecord($("inspect-record"), report);
      showParts($("inspect-parts"), answer.parts);
      $("inspect-text").textContent = answer.text;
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

  function setFieldError(control, message) {
    showError($(control.id + "-error"), message);
    if (message) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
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
    const file = $(name).files[0];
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

  function packStale() {
    $("download").disabled = true;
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
        setFieldError(control, problem.message);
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

  async function pack() {
    packStale();
    for (const control of document.querySelectorAll("#pack-form [data-option]")) setFieldError(control, "");
    ++pressed.pack;
    for (let slot = 0; slot < SLOTS.length; ++slot) judged[slot]++;  // what Pack finds replaces them
    const started = performance.now();
    const answer = await call("pack", { fields: allFields() }, "Packing…");
    if (answer.status !== 0) return refuse(answer.status, answer.problems);
    document.body.dataset.packMs = answer.ms.toFixed(1);
    const report = JSON.parse(answer.json);
    $("pack-result").hidden = false;
    showVerdict($("pack-verdict"), outputName(), report);
    showMap($("pack-map"), answer.svg);
    $("pack-text").textContent = answer.map;
    $("pack-time").textContent = "Packed in " + answer.ms.toFixed(1) + " ms (" +
      (performance.now() - started).toFixed(1) + " ms in all).";
    $("download").disabled = false;
    document.body.dataset.packStatus = "0";
  }

  // ---- Edit -----------------------------------------------------------------

  // The result shown is the one of the fields as they stand: every change
  // to the form takes it away, and an answer to fields changed since it was
  // asked is dropped.
  let editAsked = 0;  // the settings' generation: each change to the form counts one
  let editedName = "";  // the name the result shown is downloaded under
  const EDIT_SLOTS = SLOTS.map((name) => "edit-" + name);

  function editStale() {
    ++editAsked;
    editedName = "";
    $("edit-download").disabled = true;
    $("edit-result").hidden = true;
    showError($("edit-error"), "");
  }

  // The image's name, or the one typed: the result is downloaded under it.
  function editOutputName() {
    const image = $("edit-image").files[0];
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
    const image = $("edit-image").files[0] || null;
    const answer = await call("edit", {
      image, files: EDIT_SLOTS.map((id) => $(id).files[0] || null),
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
    $("edit-download").disabled = false;
    document.body.dataset.editStatus = "0";
  }


  // ---- Diff -----------------------------------------------------------------

  // As in Edit, the result shown is the one of the files and fields as they
  // stand: every change takes it away, and an answer to settings changed
  // since it was asked is dropped.
  let diffAsked = 0;  // the settings' generation
  let diffName = "";  // the name the update shown is downloaded under

  function diffStale() {
    ++diffAsked;
    diffName = "";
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
    const images = [$("diff-old").files[0], $("diff-new").files[0]].filter(Boolean);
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
    $("diff-download").disabled = false;
    document.body.dataset.diffStatus = String(answer.status);
  }

  // ---- Wiring -----------------------------------------------------------------

  const TABS = ["inspect", "pack", "edit", "diff"];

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

    $("image").addEventListener("change", (event) => {
      const file = event.target.files[0];
      if (file) inspect(file);
    });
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
      inspect(file);
    });

    SLOTS.forEach((name, slot) => {
      $(name).addEventListener("change", () => {
        call("input", { slot, file: $(name).files[0] || null });
        judge(slot);
      });
      $(name + "-format").addEventListener("change", () => judge(slot));
    });
    for (const control of document.querySelectorAll('#pack-form input[type="text"]')) {
      control.addEventListener("input", () => setFieldError(control, ""));
      control.addEventListener("change", () => {
        const slot = SLOTS.findIndex((name) => control.id === name + "-addr");
        const asked = pressed.pack;
        if (slot >= 0 && $(SLOTS[slot]).files[0]) judge(slot).then(() => {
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
    $("download").addEventListener("click", async () => {
      const packed = await call("packed", {}, "Preparing the download…");
      download(outputName(), packed.bytes);
    });
    wireEdit();
    wireDiff();
    $("clear").addEventListener("click", () => {
      $("pack-form").reset();
      SLOTS.forEach((name, slot) => {
        call("input", { slot, file: null });
        judge(slot);
      });
      for (const control of document.querySelectorAll("#pack-form [data-option]")) setFieldError(control, "");
      packStale();
    });
  }

  function wireEdit() {
    const form = $("edit-form");
    // A new image names the result after itself, unless another name was typed.
    let imageName = "";
    $("edit-image").addEventListener("change", () => {
      const image = $("edit-image").files[0];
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
      event.preventDefault();
      $("edit-drop").classList.add("over");
    });
    drop.addEventListener("dragleave", () => $("edit-drop").classList.remove("over"));
    drop.addEventListener("drop", (event) => {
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
      const edited = await call("edited", {}, "Preparing the download…");
      if (!name || asked !== editAsked) return;
      download(name, edited.bytes);
    });
    $("edit-clear").addEventListener("click", () => {
      form.reset();
      imageName = "";
      for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
      editStale();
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
        event.preventDefault();
        box.classList.add("over");
      });
      box.addEventListener("dragleave", () => box.classList.remove("over"));
      box.addEventListener("drop", (event) => {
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
    $("diff-download").addEventListener("click", async () => {
      const name = diffName;
      const asked = diffAsked;
      const changes = await call("changes", {}, "Preparing the download…");
      if (!name || asked !== diffAsked) return;
      download(name, changes.bytes);
    });
    $("diff-clear").addEventListener("click", () => {
      form.reset();
      for (const control of form.querySelectorAll("[data-option]")) setFieldError(control, "");
      diffStale();
    });
  }

  wire();
  setPending(0);
  // A drop outside the drop area must not open the file in place of the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
})();

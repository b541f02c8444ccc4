// Drives the page vantrel_image.html in Debian's Chromium, headless, and holds
// what it does against vantrel_image itself: every image the page packs is
// the CLI's byte for byte, every refusal is pack's own line in the page's
// words under the field to fix, an inspected image shows info's verdict and
// problems, its parts are unpack's files, an image edited is
// `vantrel_image edit`'s result byte for byte beside edit's report (its
// refusals the CLI's lines, and no download), the changed sectors of two
// images compared are `vantrel_image diff --changed`'s file byte for byte
// beside diff's report, an image verified shows `vantrel_image verify`'s
// verdict and report region by region, each JSON report downloaded is the
// CLI's, and the page asks for nothing beyond file:, data: and blob:. A file
// chosen again under the same name through the file chooser is read again;
// any change of a setting takes a result away; binary bytes under a records
// name need a confirmation; every problem that can be known is shown at once;
// a 200 MiB image as Intel HEX is saved a piece at a time where the browser
// lets the page write a file, and is said to be too large where it does not.
// Invalid fields keep a focus ring and are announced; the maps point to lists
// of their regions; a file dropped on any file control is its own. At a
// desktop's and a phone's width (and the Edit, Diff and Verify views' at 320
// px too) every state the page is driven through is judged by axe-core, no
// control lies beyond the screen and no heading's word is broken; a 64 MiB
// image is inspected while the page answers keys.
//
//   node page_test.js --page PAGE --program VANTREL_IMAGE --out DIR [--firmware DIR]
//
// DIR receives a screenshot of each view (PNG) and the measured timings.
// FIRMWARE is the built firmware fixture (ELF and Intel HEX files from the
// real toolchain); without it the rows that need it fail.
"use strict";

const assert = require("assert");
const crypto = require("crypto");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");
const puppeteer = require("puppeteer-core");
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// ---- Arguments and scratch space ---------------------------------------------

function argument(name, fallback) {
  const at = process.argv.indexOf("--" + name);
  if (at < 0 || at + 1 >= process.argv.length) {
    if (fallback !== undefined) return fallback;
    console.error("usage: node page_test.js --page PAGE --program VANTREL_IMAGE --out DIR [--firmware DIR]");
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}

const PAGE = argument("page");
const PROGRAM = argument("program");
const OUT = argument("out");
const FIRMWARE = argument("firmware", "");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-page-"));
const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);
fs.mkdirSync(OUT, { recursive: true });

// `size` bytes that follow from `seed`.
function bytes(size, seed) {
  const out = Buffer.alloc(size);
  let block = Buffer.alloc(0);
  for (let i = 0, counter = 0; i < size; i += block.length, ++counter) {
    block = crypto.createHash("sha256").update(seed + ":" + counter).digest();
    block.copy(out, i, 0, Math.min(block.length, size - i));
  }
  return out;
}

// Inputs live in the scratch directory, where the CLI runs, and are named
// there by their base name, as the page names them.
function file(name, contents) {
  fs.writeFileSync(path.join(work, name), contents);
  return name;
}

function firmware(name) {
  return file(name, fs.readFileSync(path.join(FIRMWARE, name)));
}

// ---- The CLI, the judge -------------------------------------------------------

// Runs vantrel_image in the scratch directory (or `cwd`): { status, stdout, stderr }.
function cli(args, cwd = work) {
  const run = spawnSync(PROGRAM, args, { cwd, encoding: "latin1", stdio: ["ignore", "pipe", "pipe"] });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// The arguments of `vantrel_image pack` for a layout of the table below.
function packArguments(layout, output) {
  const args = ["pack", "-o", output];
  for (const [slot, option] of [["boot2", "--boot2"], ["app1", "--app1"], ["app2", "--app2"], ["third", "--third"]]) {
    const input = layout[slot];
    if (!input) continue;
    if (input.file) args.push(option, input.file);
    if (input.format) args.push(option + "-format", input.format);
    if (input.address !== undefined) args.push(option + "-addr", input.address);
    if (input.status !== undefined) args.push(option + "-status", input.status);
  }
  if (layout.format) args.push("--format", layout.format);
  if (layout.base) args.push("--base", layout.base);
  return args;
}

// ---- The layouts ------------------------------------------------------------

const boot2 = file("boot2.bin", bytes(6000, "boot2"));
const app1 = file("app1.bin", bytes(20000, "app1"));
const app2 = file("app2.bin", bytes(10000, "app2"));
const third = file("third.bin", bytes(5000, "third"));
const bigBoot2 = file("big_boot2.bin", bytes(0x2001, "big boot2"));
const empty = file("empty.bin", Buffer.alloc(0));
// A raw program whose bytes happen to read as text.
const textApp1 = file("text_app1.bin", Buffer.from("MOVS R0, #1\nBX LR\n".repeat(200), "latin1"));

// Each row packs in the page and with the CLI; `refused` rows must show the
// CLI's error line instead of an image.
const LAYOUTS = [
  {
    what: "the demo layout: two XIP programs and a third image",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
    app2: { file: app2, address: "0x11010000", status: "2" }, third: { file: third, address: "0x11020000" },
  },
  {
    what: "the demo layout as Intel HEX from the default base", format: "ihex",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
    app2: { file: app2, address: "0x11010000" }, third: { file: third, address: "0x11020000" },
  },
  {
    what: "one program as S-record from base 0", format: "srec", base: "0",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000", status: "3" },
  },
  {
    what: "records from a base where the image would pass 0xFFFFFFFF", refused: 1, format: "ihex", base: "0xFFFFF000",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
  },
  { what: "a base of 33 bits", refused: 2, format: "srec", base: "0x100000000", boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" } },
  { what: "one program loaded into RAM, status 0", boot2: { file: boot2 }, app1: { file: app1, address: "0x00800000", status: "0" } },
  {
    what: "two programs, APP2 not XIP, status 255",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000", status: "255" },
    app2: { file: app2, address: "0x08000000", status: "0x7f" },
  },
  {
    what: "the firmware's ELF and Intel HEX files, addresses from the files",
    boot2: { file: boot2 }, app1: { file: firmware("xip_app1.elf") }, app2: { file: firmware("xip_app2.hex") },
  },
  {
    what: "an ELF file for APP1 with its address given as well",
    boot2: { file: boot2 }, app1: { file: firmware("xip_app1.elf"), address: "0x11003000" },
  },
  { what: "APP1 at an XIP address other than 0x11003000", refused: 1, boot2: { file: boot2 }, app1: { file: app1, address: "0x11004000" } },
  { what: "boot2 one byte too long", refused: 1, boot2: { file: bigBoot2 }, app1: { file: app1, address: "0x11003000" } },
  { what: "a raw APP1 without its address", refused: 2, boot2: { file: boot2 }, app1: { file: app1 } },
  { what: "an address of 33 bits", refused: 2, boot2: { file: boot2 }, app1: { file: app1, address: "0x110030000" } },
  { what: "a status above 255", refused: 2, boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000", status: "256" } },
  { what: "an empty APP1", refused: 1, boot2: { file: boot2 }, app1: { file: empty, address: "0x11003000" } },
  {
    what: "APP2 inside APP1", refused: 1, boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
    app2: { file: app2, address: "0x11005000" },
  },
  {
    what: "a malformed Intel HEX APP1", refused: 1, boot2: { file: boot2 },
    app1: { file: file("broken.hex", ":04000000DEADBEEF00\n:00000001FF\n") },
  },
  {
    what: "an output named .hex with the format left to the name", output: "named.hex",
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
  },
  { what: "an address typed without 0x", refused: 2, boot2: { file: boot2 }, app1: { file: app1, address: "11003000" } },
  { what: "a base typed without 0x", refused: 2, format: "ihex", base: "11000000", boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" } },
  {
    what: "an APP2 address and status without an APP2 file", refused: 2, boot2: { file: boot2 },
    app1: { file: app1, address: "0x11003000" }, app2: { address: "0x11010000", status: "2" },
  },
  {
    what: "a third image without APP2", refused: 2, boot2: { file: boot2 },
    app1: { file: app1, address: "0x11003000" }, third: { file: third, address: "0x11020000" },
  },
  {
    what: "a raw program that reads as text, packed with its format set to raw",
    boot2: { file: boot2 }, app1: { file: textApp1, address: "0x11003000", format: "raw" },
  },
  {
    what: "a raw program that reads as text, with its format automatic", refused: 1,
    boot2: { file: boot2 }, app1: { file: textApp1, address: "0x11003000" },
  },
  {
    what: "an ELF file for APP1 read as Intel HEX", refused: 1,
    boot2: { file: boot2 }, app1: { file: firmware("xip_app1.elf"), format: "ihex" },
  },
  {
    what: "the firmware's S-records for APP2 with the format named", boot2: { file: boot2 },
    app1: { file: app1, address: "0x11003000" }, app2: { file: firmware("xip_app2.srec"), format: "srec" },
  },
  {
    what: "an ELF APP2 given another XIP address than its own", refused: 1, boot2: { file: boot2 },
    app1: { file: app1, address: "0x11003000" }, app2: { file: firmware("xip_app2.elf"), address: "0x11050000" },
  },
];

// ---- The browser ------------------------------------------------------------

const requests = [];  // every URL the page asked for
const consoleErrors = [];  // what the page logged as errors, and its uncaught exceptions
let browser, page, session;

async function open() {
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: "new",
    userDataDir: path.join(work, "profile"),
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
  await newPage();
  await load();
}

// A new tab, judged as the first: its errors and requests kept, its
// downloads saved in the scratch space.
async function newPage() {
  page = await browser.newPage();
  await page.setViewport({ width: 1360, height: 900 });
  page.on("pageerror", (error) => consoleErrors.push("page error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const url = request.url();
    requests.push(url);
    if (/^(file|data|blob):/.test(url)) request.continue();
    else request.abort();
  });
  session = await page.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
}

// Opens the page anew, empty, and waits for its core.
async function load() {
  await page.goto("file://" + PAGE);
  await page.waitForSelector("body[data-ready='true']", { timeout: 60000 });
}

// Waits until the worker has answered every job asked of it.
async function settled() {
  await page.waitForFunction(() => document.body.dataset.pending === "0", { timeout: 120000 });
}

// Clicks `selector` and waits for the file it downloads; returns its bytes.
async function downloadOf(selector, name) {
  const target = path.join(downloads, name);
  fs.rmSync(target, { force: true });
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no download of " + name)), 120000);
    const listener = (event) => {
      if (event.state === "completed") {
        clearTimeout(timer);
        session.off("Browser.downloadProgress", listener);
        resolve();
      } else if (event.state === "canceled") {
        clearTimeout(timer);
        reject(new Error("download of " + name + " canceled"));
      }
    };
    session.on("Browser.downloadProgress", listener);
  });
  await page.click(selector);
  await done;
  return fs.readFileSync(target);
}

async function text(selector) {
  return page.$eval(selector, (element) => element.textContent);
}

async function showView(name) {
  await page.click("#tab-" + name);
  await page.waitForSelector("#view-" + name + ":not([hidden])");
}

// Fills the pack form with `layout` and presses Pack; returns the status shown.
async function packInPage(layout, output) {
  await showView("pack");
  await page.click("#clear");
  await page.select("#format", layout.format || "auto");
  await page.$eval("#output", (field, name) => { field.value = name; }, output);
  if (layout.base) await page.type("#base", layout.base);
  for (const slot of ["boot2", "app1", "app2", "third"]) {
    const input = layout[slot];
    if (!input) continue;
    if (input.format) await page.select("#" + slot + "-format", input.format);
    if (input.file) await (await page.$("#" + slot)).uploadFile(path.join(work, input.file));
    if (input.address !== undefined) await page.type("#" + slot + "-addr", input.address);
    if (input.status !== undefined) await page.type("#" + slot + "-status", input.status);
  }
  await page.$eval("body", (body) => { delete body.dataset.packStatus; });
  await page.click("#pack");
  await page.waitForSelector("body[data-pack-status]", { timeout: 120000 });
  return Number(await page.$eval("body", (body) => body.dataset.packStatus));
}

// Chooses `where` in the Inspect view, or drops it there when `drop`.
async function inspectInPage(where, drop) {
  await showView("inspect");
  await page.$eval("body", (body) => { delete body.dataset.inspectStatus; });
  if (drop) {
    const contents = fs.readFileSync(where).toString("base64");
    await page.evaluate((name, base64) => {
      const raw = atob(base64);
      const data = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; ++i) data[i] = raw.charCodeAt(i);
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name));
      document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, path.basename(where), contents);
  } else {
    const chooser = await page.$("#image");
    await chooser.uploadFile(where);
  }
  await page.waitForSelector("body[data-inspect-status]", { timeout: 120000 });
  return Number(await page.$eval("body", (body) => body.dataset.inspectStatus));
}

// The texts of the problems the Pack view shows: under each field, and in its
// summary where a problem stands at no field.
async function shownProblems() {
  return page.$$eval("#pack-form .field-error:not([hidden]), #pack-error > p", (all) =>
    all.map((element) => element.textContent));
}

// The fields the Pack view's summary says to fix, by their labels.
async function fieldsToFix() {
  return page.$$eval("#pack-error li a", (all) => all.map((link) => link.textContent));
}

async function screenshot(name) {
  await page.screenshot({ path: path.join(OUT, name + ".png"), fullPage: true });
}

// ---- The checks -----------------------------------------------------------------

const failures = [];
async function check(what, body) {
  try {
    await body();
    console.log("ok    " + what);
  } catch (error) {
    failures.push(what);
    console.log("FAIL  " + what + "\n      " + String(error.stack || error).split("\n").join("\n      "));
  }
}

// The page shows pack's refusal as the CLI's first line on standard error.
function firstLine(stderr) {
  return stderr.split("\n")[0];
}

// The page's fields, by the option each stands for: the page names its
// fields where the CLI names its options.
const FIELD_WORDS = [
  ["--app1-addr", "APP1 address"], ["--app1-status", "APP1 status"], ["--app2-addr", "APP2 address"],
  ["--app2-status", "APP2 status"], ["--third-addr", "third image address"], ["--output", "output name"],
  ["--format", "output format"], ["--base", "base address"], ["--app2", "APP2"], ["--third", "third image"],
  ["--boot2", "boot2"], ["--app1", "APP1"], ["--changed", "changed sectors file"], ["--flash-size", "flash size"],
  ["--pad-to", "pad to"],
];

// The CLI's refusal as the page words it: the same message, with each option
// called by its field's name, pack by the page's button and a format named by
// choosing it.
function inPageWords(stderr) {
  let line = firstLine(stderr).replace(/^vantrel_image: error: /, "").replace(/^pack needs /, "Pack needs ");
  const input = { app1: "APP1", app2: "APP2", boot2: "boot2", third: "third image" };
  line = line.replace(/give --(app1|app2|boot2|third)-format raw/, (all, slot) => "choose raw as " + input[slot] + " format");
  line = line.replace(/--(app1|app2|boot2|third)-format [a-z]+\)/, (all, slot) => "the " + input[slot] + " format chosen)");
  line = line.replace(/--(app1|app2|boot2|third)-format can name another\)/, (all, slot) => input[slot] + " format can name another)");
  for (const [option, field] of FIELD_WORDS) line = line.split(option).join(field);
  return line;
}

// pack's map as the page words it: an option that gave a format or an
// address is named as the page's field.
function mapInPageWords(stdout) {
  const fields = { "--app1-addr": "APP1 address", "--app2-addr": "APP2 address", "--third-addr": "third image address",
    "--boot2-format": "boot2 format", "--app1-format": "APP1 format", "--app2-format": "APP2 format",
    "--third-format": "third image format" };
  return stdout.replace(/--[a-z0-9]+-(addr|format)/g, (option) => "the " + fields[option] + " field");
}

// info's refusal of a file that is no image, as the page words it.
function inspectInPageWords(stderr) {
  return firstLine(stderr).replace(/^vantrel_image: error: /, "")
    .replace("use 'vantrel_image pack'", "pack it in the Pack view");
}

async function checkLayouts() {
  for (const [index, layout] of LAYOUTS.entries()) {
    await check("pack: " + layout.what, async () => {
      const output = layout.output || "layout" + index + ".bin";
      const expected = cli(packArguments(layout, output));
      const status = await packInPage(layout, output);
      if (layout.refused) {
        assert.strictEqual(expected.status, layout.refused, "the CLI: " + expected.stderr);
        assert.strictEqual(status, layout.refused);
        const shown = await shownProblems();
        const wanted = inPageWords(expected.stderr);
        assert.ok(shown.includes(wanted), "pack's refusal " + JSON.stringify(wanted) + " is not among " +
          JSON.stringify(shown));
        for (const problem of shown) assert.ok(!/--[a-z]/.test(problem), "the page names no option: " + problem);
        // A problem under a field is named in Pack's summary by the field's label.
        const marked = await page.$$eval("#pack-form .field-error:not([hidden])", (all) => all.map((error) => {
          const control = document.getElementById(error.id.replace(/-error$/, ""));
          return [document.querySelector("label[for='" + control.id + "']").textContent,
            control.getAttribute("aria-invalid"), control.getAttribute("aria-describedby").split(" ").includes(error.id)];
        }));
        assert.deepStrictEqual(await fieldsToFix(), marked.map(([label]) => label));
        for (const [label, invalid, described] of marked)
          assert.ok(invalid === "true" && described, label + " is marked invalid and described by its message");
        assert.ok(await page.$eval("#download", (button) => button.disabled), "Download stays off after a refusal");
        return;
      }
      assert.strictEqual(expected.status, 0, "the CLI refused: " + expected.stderr);
      assert.strictEqual(status, 0, "the page refused: " + (await shownProblems()).join("; "));
      assert.strictEqual(await text("#pack-text"), mapInPageWords(expected.stdout), "the map pack prints");
      assert.ok(!/--[a-z]/.test(await text("#pack-text")), "the map names no option");
      const downloaded = await downloadOf("#download", output);
      const image = fs.readFileSync(path.join(work, output));
      assert.ok(downloaded.equals(image), "the download is not the CLI's image (" + downloaded.length + " vs " +
        image.length + " bytes)");
      // The map is the image's, whatever form its file takes.
      const groups = await page.$$eval("#pack-map svg g.region", (all) => all.length);
      const binary = cli(packArguments(Object.assign({}, layout, { format: "bin", base: undefined }), "binary.bin"));
      assert.strictEqual(binary.status, 0, binary.stderr);
      const report = JSON.parse(cli(["info", "--json", "binary.bin"]).stdout);
      assert.strictEqual(groups, report.regions.length, "the map draws every region");
    });
  }
}

// Damages the demo image: APP1's checksum and the fill between the programs.
function damagedImage() {
  const image = Buffer.from(fs.readFileSync(path.join(work, "layout0.bin")));
  image[0x3010] ^= 0x5a;
  image.write("AB", 0x9000, "latin1");
  return file("damaged.bin", image);
}

async function checkInspection(where, drop) {
  const name = path.basename(where);
  const expected = cli(["info", "--json", name]);
  const status = await inspectInPage(where, drop);
  assert.strictEqual(status, expected.status);
  if (expected.status === 2) {
    // Not an image at all: info's line, and no report.
    assert.strictEqual(await text("#inspect-error"), inspectInPageWords(expected.stderr));
    assert.strictEqual(await page.$$eval("#inspect-map svg", (all) => all.length), 0);
    return null;
  }
  const report = JSON.parse(expected.stdout);
  const verdict = await text("#inspect-verdict");
  if (report.valid) assert.strictEqual(verdict, name + ": a valid download image");
  else assert.strictEqual("vantrel_image: error: " + verdict, firstLine(expected.stderr));
  const problems = await page.$$eval("#inspect-problems li", (items) => items.map((item) => item.textContent));
  const wanted = report.problems.map((p) => "0x" + p.offset.toString(16).padStart(8, "0") + "  " + p.message);
  assert.deepStrictEqual(problems, wanted.length ? wanted : ["none"]);
  const text_report = cli(["info", name]).stdout;
  assert.strictEqual(await text("#inspect-text"), text_report, "the text report is info's");
  const groups = await page.$$eval("#inspect-map svg g.region", (all) => all.length);
  assert.strictEqual(groups, report.regions.length);
  return report;
}

async function checkInspect() {
  await check("inspect: the demo image chosen shows info's verdict, and its parts are unpack's", async () => {
    await checkInspection(path.join(work, "layout0.bin"), false);
    await screenshot("inspect-valid");
    const unpacked = path.join(work, "unpacked");
    assert.strictEqual(cli(["unpack", "-d", unpacked, "layout0.bin"]).status, 0);
    for (const name of fs.readdirSync(unpacked)) {
      const downloaded = await downloadOf("button[data-part='" + name + "']", name);
      assert.ok(downloaded.equals(fs.readFileSync(path.join(unpacked, name))), name + " is not unpack's");
    }
  });
  await check("inspect: the demo image as Intel HEX and as S-records reads as info reads it", async () => {
    // GNU objcopy writes the records here, so that the page's reader is not
    // judged by the tool's own writer alone.
    for (const [name, format] of [["layout0.hex", "ihex"], ["layout0.srec", "srec"]]) {
      execFileSync("objcopy", ["-I", "binary", "-O", format, "--change-addresses", "0x11000000",
                               "layout0.bin", name], { cwd: work });
      const report = await checkInspection(path.join(work, name), false);
      assert.ok(report && report.valid, name + " reads as a valid image");
    }
    await screenshot("inspect-records");
  });
  await check("inspect: a damaged image dropped shows every problem info --json lists", async () => {
    const report = await checkInspection(path.join(work, damagedImage()), true);
    assert.strictEqual(report.problems.length, 2);
    await screenshot("inspect-damaged");
  });
  await check("inspect: files that cannot be an image are named for what they are", async () => {
    for (const name of [file("short.bin", bytes(100, "short")), firmware("xip_app1.elf"), file("empty.bin", "")])
      assert.strictEqual(await checkInspection(path.join(work, name), false), null, name);
    await screenshot("inspect-not-an-image");
  });
}

// ---- Edit ---------------------------------------------------------------------

const newApp1 = file("new_app1.bin", bytes(12000, "new app1"));
const newApp2 = file("new_app2.bin", bytes(8000, "new app2"));
const newThird = file("new_third.bin", bytes(3000, "new third"));
const grownApp1 = file("grown_app1.bin", bytes(60000, "grown app1"));

// Each row changes an image in the Edit view and with `vantrel_image edit`;
// `output` is the name typed (else the page keeps the image's own), and
// `refused` rows must show the CLI's error line instead of a result.
const EDITS = [
  { what: "APP2's status set to 0 in the demo image", image: "layout0.bin", app2: { status: "0" }, output: "status0.bin" },
  { what: "APP1's status set to 2, the result named as the image", image: "layout0.bin", app1: { status: "2" } },
  { what: "a new APP2 file in place of the demo image's", image: "layout0.bin", app2: { file: newApp2 }, output: "new_app2_image.bin" },
  {
    what: "new APP1, third image and boot2 files at once, APP1 with a status", image: "layout0.bin",
    app1: { file: newApp1, status: "0" }, third: { file: newThird }, boot2: { file: boot2 }, output: "all_new.bin",
  },
  { what: "a new APP2 at another address", image: "layout0.bin", app2: { file: newApp2, address: "0x11014000" }, output: "moved.bin" },
  { what: "one program only: APP2 and the third image taken out", image: "layout0.bin", noApp2: true, output: "one.bin" },
  { what: "the demo image as Intel HEX keeps its form", image: "layout0.hex", app2: { status: "0" } },
  { what: "S-records under a name that names no form keep their form", image: "layout0_records.img", app2: { status: "0" } },
  { what: "the demo image as S-records written as Intel HEX by the output format", image: "layout0.srec",
    app1: { status: "0" }, format: "ihex", output: "from_srec.hex" },
  { what: "APP2's status in an image of one program", refused: 2, image: "layout5.bin", app2: { status: "0" } },
  { what: "a status above 255", refused: 2, image: "layout0.bin", app1: { status: "256" } },
  { what: "a new APP1 that grows into APP2", refused: 1, image: "layout0.bin", app1: { file: grownApp1 } },
  { what: "a damaged image, which its parts do not give back", refused: 1, image: "damaged.bin", app1: { status: "0" } },
  { what: "a file that is no image", refused: 1, image: "xip_app1.elf", app1: { status: "0" } },
  { what: "no image chosen", refused: 2, app1: { status: "0" }, output: "nothing.bin" },
];

// The demo image's S-records (checkInspect has objcopy write them) under a
// name whose ending names no form.
function recordsWithoutEnding() {
  fs.copyFileSync(path.join(work, "layout0.srec"), path.join(work, "layout0_records.img"));
}

// The arguments of `vantrel_image edit` for a row of EDITS.
function editArguments(change) {
  const args = ["edit", ...(change.image ? [change.image] : []), "-o", change.output || change.image];
  for (const slot of ["boot2", "app1", "app2", "third"]) {
    const input = change[slot];
    if (!input) continue;
    if (input.file) args.push("--" + slot, input.file);
    if (input.format) args.push("--" + slot + "-format", input.format);
    if (input.address !== undefined) args.push("--" + slot + "-addr", input.address);
    if (input.status !== undefined) args.push("--" + slot + "-status", input.status);
  }
  if (change.noApp2) args.push("--no-app2");
  if (change.format) args.push("--format", change.format);
  return args;
}

// Runs the row with the CLI in a folder of its own, which holds copies of
// the image and of the files it names, so that the result may take the
// image's own name: { status, stdout, stderr, output } (the bytes written).
function editWithCli(change, index, extra = []) {
  const folder = path.join(work, "edit" + index);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder);
  const args = editArguments(change).concat(extra);
  for (const name of [change.image, ...["boot2", "app1", "app2", "third"].map((slot) => change[slot]?.file)])
    if (name) fs.copyFileSync(path.join(work, name), path.join(folder, name));
  const run = cli(args, folder);
  const written = path.join(folder, change.output || change.image);
  const output = run.status === 0 ? fs.readFileSync(written) : null;
  if (run.status !== 0 && change.output) assert.ok(!fs.existsSync(written), "the CLI wrote nothing on a refusal");
  if (run.status !== 0 && !change.output) {
    const image = fs.readFileSync(path.join(folder, change.image));
    assert.ok(image.equals(fs.readFileSync(path.join(work, change.image))), "the CLI left the image as it was");
  }
  return Object.assign(run, { output });
}

// Fills the Edit view with the row and presses Edit; returns the status shown.
async function editInPage(change) {
  await showView("edit");
  await page.click("#edit-clear");
  if (change.image) {
    await (await page.$("#edit-image")).uploadFile(path.join(work, change.image));
    await page.waitForFunction((name) => document.getElementById("edit-output").value === name, {}, change.image);
  }
  if (change.output) {
    await page.$eval("#edit-output", (field) => { field.value = ""; });
    await page.type("#edit-output", change.output);
  }
  if (change.format) await page.select("#edit-format", change.format);
  for (const slot of ["boot2", "app1", "app2", "third"]) {
    const input = change[slot];
    if (!input) continue;
    if (input.format) await page.select("#edit-" + slot + "-format", input.format);
    if (input.file) await (await page.$("#edit-" + slot)).uploadFile(path.join(work, input.file));
    if (input.address !== undefined) await page.type("#edit-" + slot + "-addr", input.address);
    if (input.status !== undefined) await page.type("#edit-" + slot + "-status", input.status);
  }
  if (change.noApp2) await page.click("#edit-no-app2");
  await settled();
  await page.$eval("body", (body) => { delete body.dataset.editStatus; });
  await page.click("#edit");
  await page.waitForSelector("body[data-edit-status]", { timeout: 120000 });
  return Number(await page.$eval("body", (body) => body.dataset.editStatus));
}

// The texts of the problems the Edit view shows: under each field, and in
// its summary where a problem stands at no field.
async function shownEditProblems() {
  return page.$$eval("#edit-form .field-error:not([hidden]), #edit-error > p", (all) =>
    all.map((element) => element.textContent));
}

const hex = (n) => "0x" + (n >>> 0).toString(16).padStart(8, "0");
const downloadOff = () => page.$eval("#edit-download", (button) => button.disabled);

async function checkEdits() {
  recordsWithoutEnding();
  for (const [index, change] of EDITS.entries()) {
    await check("edit: " + change.what, async () => {
      const expected = editWithCli(change, index);
      const status = await editInPage(change);
      const name = change.output || change.image;
      if (change.refused) {
        assert.strictEqual(expected.status, change.refused, "the CLI: " + expected.stderr);
        assert.strictEqual(status, change.refused);
        const shown = await shownEditProblems();
        const wanted = inPageWords(expected.stderr).replace("use 'vantrel_image pack'", "pack it in the Pack view");
        assert.ok(shown.includes(wanted), "edit's refusal " + JSON.stringify(wanted) + " is not among " +
          JSON.stringify(shown));
        for (const problem of shown) assert.ok(!/--[a-z]/.test(problem), "the page names no option: " + problem);
        // A problem under a field is named in the summary by the field's label.
        const marked = await page.$$eval("#edit-form .field-error:not([hidden])", (all) => all.map((error) => {
          const control = document.getElementById(error.id.replace(/-error$/, ""));
          return [document.querySelector("label[for='" + control.id + "']").textContent,
            control.getAttribute("aria-invalid"), control.getAttribute("aria-describedby").split(" ").includes(error.id)];
        }));
        assert.deepStrictEqual(await page.$$eval("#edit-error li a", (all) => all.map((link) => link.textContent)),
          marked.map(([label]) => label));
        for (const [label, invalid, described] of marked)
          assert.ok(invalid === "true" && described, label + " is marked invalid and described by its message");
        assert.ok(await downloadOff(), "Download stays off after a refusal");
        assert.ok(await page.$eval("#edit-result", (result) => result.hidden), "no result is shown");
        return;
      }
      assert.strictEqual(expected.status, 0, "the CLI refused: " + expected.stderr);
      assert.strictEqual(status, 0, "the page refused: " + (await shownEditProblems()).join("; "));
      assert.strictEqual(await text("#edit-text"), expected.stdout, "the report is edit's");
      assert.strictEqual(await text("#edit-verdict"), name + ": changed, ready to download");
      // The facts beside it are those of edit --json's report.
      const report = JSON.parse(editWithCli(change, index + "-json", ["--json"]).stdout);
      const facts = await page.$$eval("#edit-facts li", (all) => all.map((item) => item.textContent));
      for (const wanted of ["Size: " + report.a.size + " bytes before, " + report.b.size + " bytes after.",
        "SHA-256 of the image as the flash holds it: " + report.b.sha256,
        ...report.boot_message.fields.map((field) => (field.program ? field.program + " " : "") + field.field + ": " +
          hex(field.a) + " becomes " + hex(field.b))])
        assert.ok(facts.includes(wanted), JSON.stringify(wanted) + " is not among the facts " + JSON.stringify(facts));
      // A binary result is the image itself.
      const sha256 = crypto.createHash("sha256").update(expected.output).digest("hex");
      if (/\.bin$/.test(name) && !change.format) assert.strictEqual(report.b.sha256, sha256, "a binary result's SHA-256");
      const downloaded = await downloadOf("#edit-download", name);
      assert.ok(downloaded.equals(expected.output), "the download is not the CLI's result (" + downloaded.length +
        " vs " + expected.output.length + " bytes)");
    });
  }
}

// The result shown is taken away, and its download with it, by any change
// to the form: a field typed, a menu, a box ticked, a file chosen, the name.
async function checkEditStale() {
  const changes = [
    ["a status typed", () => page.type("#edit-app1-status", "0")],
    ["an address typed", () => page.type("#edit-third-addr", "0x11020000")],
    ["the output name", () => page.type("#edit-output", "x")],
    ["a format chosen", () => page.select("#edit-app2-format", "raw")],
    ["the output format chosen", () => page.select("#edit-format", "srec")],
    ["one program only ticked", () => page.click("#edit-no-app2")],
    ["a new part's file chosen", async () => (await page.$("#edit-app2")).uploadFile(path.join(work, newApp2))],
    ["another image chosen", async () => (await page.$("#edit-image")).uploadFile(path.join(work, "layout5.bin"))],
  ];
  for (const [what, change] of changes) {
    await check("edit: the result is taken away by " + what, async () => {
      assert.strictEqual(await editInPage(EDITS[0]), 0);
      assert.ok(!(await downloadOff()), "Download is on for the result");
      await change();
      assert.ok(await downloadOff(), "Download is off once the form changed");
      assert.ok(await page.$eval("#edit-result", (result) => result.hidden), "the result is no longer shown");
      await settled();
      assert.ok(await downloadOff(), "Download stays off");
    });
  }
  await check("edit: a status typed above 255 is refused under its field when it is left", async () => {
    await showView("edit");
    await page.click("#edit-clear");
    await page.type("#edit-app2-status", "300");
    await page.keyboard.press("Tab");
    await settled();
    const refusal = cli(["edit", "layout0.bin", "-o", "x.bin", "--app2-status", "300"]);
    assert.strictEqual(refusal.status, 2);
    assert.strictEqual(await text("#edit-app2-status-error"), inPageWords(refusal.stderr));
    assert.strictEqual(await page.$eval("#edit-app2-status", (field) => field.getAttribute("aria-invalid")), "true");
    await page.type("#edit-app2-status", "0");
    assert.strictEqual(await page.$eval("#edit-app2-status", (field) => field.getAttribute("aria-invalid")), null);
  });
  await check("edit: the answer to settings changed while it ran is dropped", async () => {
    const layout = { boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
      app2: { file: app2, address: "0x15000000" } };
    assert.strictEqual(cli(packArguments(layout, "large_edit.bin")).status, 0);
    await showView("edit");
    await page.click("#edit-clear");
    await (await page.$("#edit-image")).uploadFile(path.join(work, "large_edit.bin"));
    await settled();
    await page.$eval("body", (body) => { delete body.dataset.editStatus; });
    await page.click("#edit");
    await page.type("#edit-app1-status", "0");
    assert.ok(Number(await page.$eval("body", (body) => body.dataset.pending)) > 0,
      "the field was typed while the edit ran");
    await settled();
    assert.ok(await downloadOff(), "no download for the settings as they were");
    assert.ok(await page.$eval("#edit-result", (result) => result.hidden), "no result shown for them");
    assert.strictEqual(await page.$eval("body", (body) => body.dataset.editStatus), undefined);
  });
  await check("edit: an image dropped on the view is the one changed", async () => {
    await showView("edit");
    await page.click("#edit-clear");
    const contents = fs.readFileSync(path.join(work, "layout0.hex")).toString("base64");
    await page.evaluate((base64) => {
      const raw = atob(base64);
      const data = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; ++i) data[i] = raw.charCodeAt(i);
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], "layout0.hex"));
      document.getElementById("edit-drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, contents);
    assert.strictEqual(await page.$eval("#edit-output", (field) => field.value), "layout0.hex");
    await page.type("#edit-app1-status", "0");
    await page.$eval("body", (body) => { delete body.dataset.editStatus; });
    await page.click("#edit");
    await page.waitForSelector("body[data-edit-status]");
    const expected = editWithCli({ image: "layout0.hex", app1: { status: "0" } }, "-dropped");
    assert.strictEqual(expected.status, 0, expected.stderr);
    assert.ok((await downloadOf("#edit-download", "layout0.hex")).equals(expected.output), "the dropped image's result");
  });
  await check("edit: choosing an image names the result after it, unless a name was typed", async () => {
    await showView("edit");
    await page.click("#edit-clear");
    await (await page.$("#edit-image")).uploadFile(path.join(work, "layout0.bin"));
    assert.strictEqual(await page.$eval("#edit-output", (field) => field.value), "layout0.bin");
    await (await page.$("#edit-image")).uploadFile(path.join(work, "layout0.hex"));
    assert.strictEqual(await page.$eval("#edit-output", (field) => field.value), "layout0.hex");
    await page.type("#edit-output", "-mine.hex");
    await (await page.$("#edit-image")).uploadFile(path.join(work, "layout5.bin"));
    assert.strictEqual(await page.$eval("#edit-output", (field) => field.value), "layout0.hex-mine.hex");
  });
}

// ---- Diff ---------------------------------------------------------------------

// Each row compares two images in the Diff view and with `vantrel_image diff
// OLD NEW --changed NAME`; `changed` is the update's name typed (else the
// page's update.hex), and `refused` rows must show the CLI's error line
// instead of a result, with nothing to download.
const DIFFS = [
  { what: "a new APP2: its sectors and the boot message's as Intel HEX", old: "layout0.bin", new: "diff_app2.bin" },
  { what: "a new APP2 as S-records, by the update's name", old: "layout0.bin", new: "diff_app2.bin", changed: "update.srec" },
  { what: "S-records by the output format, whatever the name", old: "layout0.bin", new: "diff_app2.bin", format: "srec" },
  { what: "the old image as Intel HEX, the new one binary", old: "layout0.hex", new: "diff_app2.bin", changed: "from_hex.hex" },
  { what: "a new image shorter than the old one", old: "layout0.bin", new: "diff_shorter.bin" },
  { what: "an image and its copy: identical, an update with no sector", old: "layout0.bin", new: "layout0_copy.bin" },
  { what: "a binary update, which cannot leave gaps", refused: 2, old: "layout0.bin", new: "diff_app2.bin", changed: "update.bin" },
  { what: "an empty update name", refused: 2, old: "layout0.bin", new: "diff_app2.bin", changed: "" },
  { what: "a new image that is no image", refused: 2, old: "layout0.bin", new: "xip_app1.elf" },
  { what: "an old image that is no image", refused: 2, old: "short.bin", new: "diff_app2.bin" },
  { what: "no new image chosen", refused: 2, old: "layout0.bin" },
];

// The new images of the rows: the demo image with another APP2, without its
// third image, and a copy.
function diffImages() {
  const layout = LAYOUTS[0];
  assert.strictEqual(cli(packArguments(Object.assign({}, layout,
    { app2: Object.assign({}, layout.app2, { file: newApp2 }) }), "diff_app2.bin")).status, 0);
  assert.strictEqual(cli(packArguments(Object.assign({}, layout, { third: undefined }), "diff_shorter.bin")).status, 0);
  fs.copyFileSync(path.join(work, "layout0.bin"), path.join(work, "layout0_copy.bin"));
}

const updateName = (row) => (row.changed === undefined ? "update.hex" : row.changed);

// Runs the row with the CLI in a folder of its own: { status, stdout,
// stderr, output } (the update written, or null).
function diffWithCli(row, index, extra = []) {
  const folder = path.join(work, "diff" + index);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder);
  const images = [row.old, row.new].filter(Boolean);
  for (const name of images) fs.copyFileSync(path.join(work, name), path.join(folder, name));
  const args = ["diff", ...images, "--changed", updateName(row), ...(row.format ? ["--format", row.format] : []), ...extra];
  const run = cli(args, folder);
  const written = path.join(folder, updateName(row));
  const output = run.status < 2 ? fs.readFileSync(written) : null;
  if (run.status >= 2 && updateName(row)) assert.ok(!fs.existsSync(written), "the CLI wrote nothing on a refusal");
  return Object.assign(run, { output });
}

// Fills the Diff view with the row and presses Compare; returns the status shown.
async function diffInPage(row) {
  await showView("diff");
  await page.click("#diff-clear");
  if (row.old) await (await page.$("#diff-old")).uploadFile(path.join(work, row.old));
  if (row.new) await (await page.$("#diff-new")).uploadFile(path.join(work, row.new));
  if (row.changed !== undefined) {
    await page.$eval("#diff-changed", (field) => { field.value = ""; });
    await page.type("#diff-changed", row.changed);
  }
  if (row.format) await page.select("#diff-format", row.format);
  await settled();
  await page.$eval("body", (body) => { delete body.dataset.diffStatus; });
  await page.click("#diff");
  await page.waitForSelector("body[data-diff-status]", { timeout: 120000 });
  return Number(await page.$eval("body", (body) => body.dataset.diffStatus));
}

async function shownDiffProblems() {
  return page.$$eval("#diff-form .field-error:not([hidden]), #diff-error > p", (all) =>
    all.map((element) => element.textContent));
}

const diffDownloadOff = () => page.$eval("#diff-download", (button) => button.disabled);
const plural = (n, one, many) => n + " " + (n === 1 ? one : many);

async function checkDiffs() {
  diffImages();
  await check("diff: the output format menu offers the forms of records alone", async () => {
    await showView("diff");
    assert.deepStrictEqual(await page.$$eval("#diff-format option", (all) => all.map((option) => option.value)),
      ["auto", "ihex", "srec"]);
    assert.strictEqual(await page.$eval("#diff-changed", (field) => field.value), "update.hex");
  });
  for (const [index, row] of DIFFS.entries()) {
    await check("diff: " + row.what, async () => {
      const expected = diffWithCli(row, index);
      const status = await diffInPage(row);
      assert.strictEqual(status, expected.status, "the status is diff's: " + expected.stderr);
      if (row.refused) {
        assert.strictEqual(expected.status, row.refused, "the CLI: " + expected.stderr);
        const shown = await shownDiffProblems();
        // The page's words for diff: the Compare view where the command line
        // names its subcommand.
        const wanted = inPageWords(expected.stderr).replace(/^diff needs /, "Compare needs ")
          .replace("use 'vantrel_image pack'", "pack it in the Pack view");
        assert.ok(shown.includes(wanted), "diff's refusal " + JSON.stringify(wanted) + " is not among " +
          JSON.stringify(shown));
        for (const problem of shown) assert.ok(!/--[a-z]/.test(problem), "the page names no option: " + problem);
        const marked = await page.$$eval("#diff-form .field-error:not([hidden])", (all) => all.map((error) => {
          const control = document.getElementById(error.id.replace(/-error$/, ""));
          return [document.querySelector("label[for='" + control.id + "']").textContent,
            control.getAttribute("aria-invalid"), control.getAttribute("aria-describedby").split(" ").includes(error.id)];
        }));
        assert.deepStrictEqual(await page.$$eval("#diff-error li a", (all) => all.map((link) => link.textContent)),
          marked.map(([label]) => label));
        for (const [label, invalid, described] of marked)
          assert.ok(invalid === "true" && described, label + " is marked invalid and described by its message");
        assert.ok(await diffDownloadOff(), "nothing to download after a refusal");
        assert.ok(await page.$eval("#diff-result", (result) => result.hidden), "no result is shown");
        return;
      }
      assert.ok(expected.status === 0 || expected.status === 1, "the CLI refused: " + expected.stderr);
      assert.strictEqual(await text("#diff-text"), expected.stdout, "the report is diff's");
      // The summary is that of diff --json's report.
      const report = JSON.parse(diffWithCli(row, index + "-json", ["--json"]).stdout);
      const changed = report.changed;
      assert.strictEqual(report.identical, expected.status === 0);
      assert.strictEqual(await text("#diff-verdict"), report.identical ? "The images are identical: nothing to program."
        : "The images differ: " + (changed.sectors ? plural(changed.sectors, "sector", "sectors") : "no sector") + " to program.");
      const facts = await page.$$eval("#diff-facts li", (all) => all.map((item) => item.textContent));
      const wanted = [changed.sectors === 0 ? changed.file + " (" + changed.format + ") holds no sector."
        : changed.file + " (" + changed.format + ") holds " + plural(changed.sectors, "sector", "sectors") + ", " +
          plural(changed.bytes, "byte", "bytes") + " of the new image's " + report.b.size + ", in " +
          plural(changed.count, "run", "runs") + "."];
      if (changed.left_past_b) wanted.push("The old image runs " + plural(changed.left_past_b.length, "byte", "bytes") +
        " past the new one's end, from " + hex(changed.left_past_b.offset) + ": the update leaves them as they are.");
      for (const fact of wanted)
        assert.ok(facts.includes(fact), JSON.stringify(fact) + " is not among the facts " + JSON.stringify(facts));
      // Without its third image the demo image only ends sooner: they differ,
      // and no sector is to be programmed.
      if (row.new === "diff_shorter.bin") assert.ok(changed.left_past_b && changed.sectors === 0, JSON.stringify(changed));
      if (report.identical) assert.strictEqual(changed.sectors, 0);
      const downloaded = await downloadOf("#diff-download", updateName(row));
      assert.ok(downloaded.equals(expected.output), "the download is not the CLI's update (" + downloaded.length +
        " vs " + expected.output.length + " bytes)");
      // The update holds records of the form asked (an identical pair's, no data record).
      const records = downloaded.toString("latin1");
      if (row.format === "srec" || /\.srec$/.test(updateName(row))) assert.match(records, /^S0/);
      else assert.match(records, /^:/);
      if (report.identical) assert.doesNotMatch(records, /(^|\n)(:10|S[123])/, "no data record");
    });
  }
  await check("diff: the erase warning stands beside the download", async () => {
    await showView("diff");
    const warning = await text("#diff-warning");
    assert.match(warning, /erase each sector/);
    assert.match(warning, /do not let it erase the whole chip/);
    assert.ok((await page.$eval("#diff-download", (button) => button.getAttribute("aria-describedby")))
      .split(" ").includes("diff-warning"), "the download button is described by the warning");
  });
}

// The result shown is taken away, and its download with it, by any change
// to the form: an image chosen, the update's name, its format.
async function checkDiffStale() {
  const changes = [
    ["another old image chosen", async () => (await page.$("#diff-old")).uploadFile(path.join(work, "layout5.bin"))],
    ["another new image chosen", async () => (await page.$("#diff-new")).uploadFile(path.join(work, "diff_shorter.bin"))],
    ["the update's name typed", () => page.type("#diff-changed", "x")],
    ["the output format chosen", () => page.select("#diff-format", "srec")],
  ];
  for (const [what, change] of changes) {
    await check("diff: the result is taken away by " + what, async () => {
      assert.strictEqual(await diffInPage(DIFFS[0]), 1);
      assert.ok(!(await diffDownloadOff()), "Download is on for the result");
      await change();
      assert.ok(await diffDownloadOff(), "Download is off once the form changed");
      assert.ok(await page.$eval("#diff-result", (result) => result.hidden), "the result is no longer shown");
      await settled();
      assert.ok(await diffDownloadOff(), "Download stays off");
    });
  }
  await check("diff: the answer to settings changed while it ran is dropped", async () => {
    await showView("diff");
    await page.click("#diff-clear");
    await (await page.$("#diff-old")).uploadFile(path.join(work, "large_edit.bin"));
    await (await page.$("#diff-new")).uploadFile(path.join(work, "large_edit.bin"));
    await settled();
    await page.$eval("body", (body) => { delete body.dataset.diffStatus; });
    await page.click("#diff");
    await page.type("#diff-changed", "x");
    assert.ok(Number(await page.$eval("body", (body) => body.dataset.pending)) > 0,
      "the name was typed while the comparison ran");
    await settled();
    assert.ok(await diffDownloadOff(), "no download for the settings as they were");
    assert.ok(await page.$eval("#diff-result", (result) => result.hidden), "no result shown for them");
    assert.strictEqual(await page.$eval("body", (body) => body.dataset.diffStatus), undefined);
  });
  await check("diff: images dropped on their boxes are the ones compared", async () => {
    await showView("diff");
    await page.click("#diff-clear");
    for (const [box, name] of [["diff-old-drop", "layout0.hex"], ["diff-new-drop", "diff_app2.bin"]]) {
      const contents = fs.readFileSync(path.join(work, name)).toString("base64");
      await page.evaluate((id, name, base64) => {
        const raw = atob(base64);
        const data = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) data[i] = raw.charCodeAt(i);
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], name));
        document.getElementById(id).dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, box, name, contents);
    }
    // Each control is emptied once its file is taken; the name stands beside it.
    assert.deepStrictEqual(await page.evaluate(() => ["diff-old", "diff-new"].map((id) =>
      document.getElementById(id + "-chosen").textContent.split(" (")[0])), ["layout0.hex", "diff_app2.bin"]);
    await page.$eval("body", (body) => { delete body.dataset.diffStatus; });
    await page.click("#diff");
    await page.waitForSelector("body[data-diff-status]");
    const expected = diffWithCli({ old: "layout0.hex", new: "diff_app2.bin" }, "-dropped");
    assert.strictEqual(expected.status, 1, expected.stderr);
    assert.ok((await downloadOf("#diff-download", "update.hex")).equals(expected.output), "the dropped images' update");
  });
}

// The bench's small layout, timed in the page (reported, never asserted).
async function measure() {
  const layout = {
    boot2: { file: file("bench_boot2.bin", bytes(6000, "b0")) },
    app1: { file: file("bench_app1.bin", bytes(300000, "b1")), address: "0x11003000" },
    app2: { file: file("bench_app2.bin", bytes(200000, "b2")), address: "0x11080000" },
    third: { file: file("bench_third.bin", bytes(100000, "b3")), address: "0x110c0000" },
  };
  const times = [];
  await check("pack: the bench's 0.85 MiB layout", async () => {
    for (let run = 0; run < 5; ++run) {
      assert.strictEqual(await packInPage(layout, "bench.bin"), 0);
      times.push(Number(await page.$eval("body", (body) => body.dataset.packMs)));
    }
  });
  return times;
}

// An image of more than 256 MiB: APP2 at the far end of the XIP window.
async function checkLarge() {
  const layout = {
    boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
    app2: { file: app2, address: "0x21000000" },
  };
  let ms = NaN;
  await check("pack and inspect an image of 256 MiB and more", async () => {
    const output = "large.bin";
    assert.strictEqual(cli(packArguments(layout, output)).status, 0);
    assert.strictEqual(await packInPage(layout, output), 0, await text("#pack-error"));
    ms = Number(await page.$eval("body", (body) => body.dataset.packMs));
    const downloaded = await downloadOf("#download", output);
    assert.ok(downloaded.equals(fs.readFileSync(path.join(work, output))), "the large download is not the CLI's");
    const status = await inspectInPage(path.join(work, output), false);
    assert.strictEqual(status, 0);
  });
  await check("inspect and pack: once the large images are closed and cleared, the worker that held them is replaced", async () => {
    const before = Number(await page.$eval("body", (body) => body.dataset.workers));
    await showView("inspect");
    await page.click("#inspect-clear");
    await settled();
    assert.strictEqual(Number(await page.$eval("body", (body) => body.dataset.workers)), before,
      "not while the packed image is still offered");
    await showView("pack");
    await page.click("#clear");
    await page.waitForFunction((n) => Number(document.body.dataset.workers) === n + 1, { timeout: 60000 }, before);
    // The new worker works.
    assert.strictEqual(await inspectInPage(path.join(work, "layout0.bin"), false), 0);
  });
  return ms;
}

// Choosing a file says what pack will read from it and offers its address.
async function checkChosenFiles() {
  await check("pack: a chosen ELF file is named as one, and its address offered", async () => {
    await showView("pack");
    await page.click("#clear");
    await (await page.$("#app1")).uploadFile(path.join(work, firmware("xip_app1.elf")));
    await page.waitForFunction(() => document.getElementById("app1-note").textContent !== "");
    const size = fs.statSync(path.join(work, firmware("xip_app1.bin"))).size;
    assert.strictEqual(await text("#app1-note"), "ELF, " + size + " bytes, linked at 0x11003000");
    assert.strictEqual(await page.$eval("#app1-addr", (field) => field.placeholder), "0x11003000 from the file");
    await (await page.$("#app2")).uploadFile(path.join(work, "broken.hex"));
    await page.waitForFunction(() => document.getElementById("app2-note").textContent !== "");
    const refusal = cli(["pack", "-o", "x.bin", "--boot2", boot2, "--app1", app1, "--app1-addr", "0x11003000",
      "--app2", "broken.hex"]);
    await settled();
    assert.strictEqual(await text("#app2-error"), inPageWords(refusal.stderr));
    assert.strictEqual(await page.$eval("#app2", (field) => field.getAttribute("aria-invalid")), "true");
    await screenshot("pack-files-chosen");
  });
}

// ---- Problems at their fields, at once ------------------------------------------

// A file is judged when it is chosen and a typed field when it is left: the
// message stands under its field before Pack is pressed.
async function checkAtOnce() {
  await check("pack: boot2 over 8 KiB is refused next to its field as soon as it is chosen", async () => {
    await showView("pack");
    await page.click("#clear");
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await (await page.$("#boot2")).uploadFile(path.join(work, bigBoot2));
    await settled();
    const refusal = cli(["pack", "-o", "x.bin", "--boot2", bigBoot2, "--app1", app1, "--app1-addr", "0x11003000"]);
    assert.strictEqual(refusal.status, 1);
    assert.strictEqual(await text("#boot2-error"), inPageWords(refusal.stderr));
    assert.deepStrictEqual(await page.$eval("#boot2", (field) =>
      [field.getAttribute("aria-invalid"), field.getAttribute("aria-describedby").split(" ").includes("boot2-error")]),
    ["true", true]);
    assert.strictEqual(await page.$eval("body", (body) => body.dataset.packStatus), undefined, "Pack was not pressed");
  });
  await check("pack: an address typed without 0x is refused under its field when it is left", async () => {
    await page.click("#clear");
    await page.type("#app1-addr", "11003000");
    await page.keyboard.press("Tab");
    await settled();
    const refusal = cli(["pack", "-o", "x.bin", "--boot2", boot2, "--app1", app1, "--app1-addr", "11003000"]);
    assert.strictEqual(refusal.status, 2);
    assert.strictEqual(await text("#app1-addr-error"), inPageWords(refusal.stderr));
    assert.strictEqual(await page.$eval("#app1-addr", (field) => field.getAttribute("aria-invalid")), "true");
    // Typing again takes the mark away until the field is read again.
    await page.type("#app1-addr", "0");
    assert.strictEqual(await page.$eval("#app1-addr", (field) => field.getAttribute("aria-invalid")), null);
  });
  await check("pack: a text-looking program is told to be raw at once, and accepted once its format is raw", async () => {
    await page.click("#clear");
    await (await page.$("#app1")).uploadFile(path.join(work, textApp1));
    await settled();
    const refusal = cli(["pack", "-o", "x.bin", "--boot2", boot2, "--app1", textApp1, "--app1-addr", "0x11003000"]);
    assert.strictEqual(await text("#app1-error"), inPageWords(refusal.stderr));
    await page.select("#app1-format", "raw");
    await settled();
    assert.strictEqual(await page.$eval("#app1-error", (error) => error.hidden), true);
    assert.strictEqual(await text("#app1-note"), "raw, " + fs.statSync(path.join(work, textApp1)).size + " bytes");
  });
}

// ---- Every state at a desktop's and a phone's width ---------------------------------

// axe-core's verdict on the page as it stands: no violation.
async function checkAxe(state) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE);
  const { passes, violations } = await page.evaluate(async () => {
    const result = await window.axe.run(document);
    return { passes: result.passes.length, violations: result.violations.map((v) => v.id + " (" + v.impact + "): " +
      v.help + " at " + v.nodes.map((node) => node.target.join(" ")).join(", ")) };
  });
  assert.ok(passes > 10, "axe-core ran its rules on " + state + " (" + passes + " passed)");
  assert.deepStrictEqual(violations, [], "axe-core on " + state);
}

// No control lies beyond the screen's width, and the page never scrolls
// sideways (a map may, in its own box).
async function checkFits(state) {
  const outside = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const found = [];
    if (document.documentElement.scrollWidth > width) found.push("the page is " + document.documentElement.scrollWidth + " px wide");
    for (const control of document.querySelectorAll("input, select, button, summary, a[href], [tabindex]")) {
      const box = control.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;  // not shown
      if (box.left < -0.5 || box.right > width + 0.5)
        found.push((control.id || control.textContent.trim()) + " spans " + box.left + " to " + box.right);
    }
    // No word of a heading, a table's heading, a legend or a label broken
    // across lines ("ParamCrc / 32").
    for (const element of document.querySelectorAll("h1, h2, th, legend, label")) {
      if (element.offsetParent === null && element.tagName !== "LEGEND") continue;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const match of node.data.matchAll(/\S+/g)) {
          const word = document.createRange();
          word.setStart(node, match.index);
          word.setEnd(node, match.index + match[0].length);
          const lines = new Set([...word.getClientRects()].map((rect) => Math.round(rect.top)));
          if (lines.size > 1) found.push("'" + match[0] + "' is broken across " + lines.size + " lines");
        }
      }
    }
    // Each tab's word on one line: none broken to fit.
    for (const tab of document.querySelectorAll("[role=tab]")) {
      const words = document.createRange();
      words.selectNodeContents(tab);
      const lines = new Set([...words.getClientRects()].map((rect) => Math.round(rect.top)));
      if (lines.size !== 1) found.push(tab.id + " takes " + lines.size + " lines");
    }
    return found;
  });
  assert.deepStrictEqual(outside, [], "controls beyond the screen in " + state);
}

// Every id on the page is one element's.
async function checkUniqueIds(state) {
  const repeated = await page.evaluate(() => {
    const seen = new Map();
    for (const element of document.querySelectorAll("[id]")) seen.set(element.id, (seen.get(element.id) || 0) + 1);
    return [...seen].filter(([, n]) => n > 1).map(([id]) => id);
  });
  assert.deepStrictEqual(repeated, [], "ids used more than once in " + state);
}

async function judgeState(width, state) {
  await checkAxe(state);
  await checkFits(state);
  await checkUniqueIds(state);
  await screenshot(width + "-" + state);
}

// Opens every <details> of the view shown, so that axe-core reads them too.
async function openExplanations() {
  await page.$$eval("details", (all) => all.forEach((details) => { details.open = true; }));
}

async function tour(width) {
  await check("at " + width + " px: every state passes axe-core, fits the screen and has unique ids", async () => {
    await page.setViewport({ width, height: width < 800 ? 844 : 768 });
    await load();
    await judgeState(width, "empty-inspect");
    await showView("pack");
    await judgeState(width, "empty-pack");
    await openExplanations();
    await judgeState(width, "explanations");
    await (await page.$("#boot2")).uploadFile(path.join(work, bigBoot2));
    await (await page.$("#app2")).uploadFile(path.join(work, "broken.hex"));
    await page.type("#app1-addr", "11003000");
    await page.type("#app2-status", "300");
    await page.keyboard.press("Tab");
    await settled();
    await judgeState(width, "field-errors");
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await page.click("#pack");
    await page.waitForSelector("body[data-pack-status]");
    // The fields typed wrong and the files refused, and what the fields that
    // were read leave to find (no APP1 chosen), all at once.
    assert.deepStrictEqual(await fieldsToFix(), ["boot2", "APP1", "APP1 address", "APP2", "APP2 status"],
      "Pack names the fields to fix, in the page's order");
    await judgeState(width, "pack-refused");
    assert.strictEqual(await packInPage(LAYOUTS[0], "flash.bin"), 0);
    await judgeState(width, "pack-result");
    assert.strictEqual(await inspectInPage(path.join(work, "layout0.bin"), false), 0);
    await openExplanations();
    await judgeState(width, "inspect-valid");
    assert.strictEqual(await inspectInPage(path.join(work, "damaged.bin"), false), 1);
    await judgeState(width, "inspect-damaged");
    assert.strictEqual(await inspectInPage(path.join(work, firmware("xip_app1.elf")), false), 2);
    await judgeState(width, "inspect-not-an-image");
  });
}

// The Edit view's states: empty, a result, a refusal under a field, a
// damaged image refused.
async function editTour(width) {
  await check("at " + width + " px: the Edit view's states pass axe-core, fit the screen and have unique ids", async () => {
    await page.setViewport({ width, height: width < 800 ? 844 : 768 });
    await load();
    await showView("edit");
    await judgeState(width, "empty-edit");
    assert.strictEqual(await editInPage(EDITS[0]), 0);
    await judgeState(width, "edit-result");
    assert.strictEqual(await editInPage(EDITS.find((change) => change.refused === 2)), 2);
    assert.deepStrictEqual(await page.$$eval("#edit-error li a", (all) => all.map((link) => link.textContent)),
      ["APP2 status"], "Edit names the field to fix");
    await judgeState(width, "edit-field-refused");
    assert.strictEqual(await editInPage(EDITS.find((change) => change.image === "damaged.bin")), 1);
    await judgeState(width, "edit-damaged");
  });
}

// The Diff view's states: empty, images that differ, an identical pair, a
// refusal under a field, a file that is no image.
async function diffTour(width) {
  await check("at " + width + " px: the Diff view's states pass axe-core, fit the screen and have unique ids", async () => {
    await page.setViewport({ width, height: width < 800 ? 844 : 768 });
    await load();
    await showView("diff");
    await judgeState(width, "empty-diff");
    assert.strictEqual(await diffInPage(DIFFS[0]), 1);
    await judgeState(width, "diff-result");
    assert.strictEqual(await diffInPage(DIFFS.find((row) => row.new === "layout0_copy.bin")), 0);
    await judgeState(width, "diff-identical");
    assert.strictEqual(await diffInPage(DIFFS.find((row) => row.changed === "update.bin")), 2);
    assert.deepStrictEqual(await page.$$eval("#diff-error li a", (all) => all.map((link) => link.textContent)),
      ["changed sectors file"], "Compare names the field to fix");
    await judgeState(width, "diff-field-refused");
    assert.strictEqual(await diffInPage(DIFFS.find((row) => row.new === "xip_app1.elf")), 2);
    await judgeState(width, "diff-not-an-image");
  });
}

async function checkTabs() {
  await check("tabs: the arrow keys, Home and End move between the views", async () => {
    await page.focus("#tab-inspect");
    await page.click("#tab-inspect");
    // The tab focused, the views shown, and each tab's place in the tab order.
    const VIEWS = ["inspect", "pack", "verify", "diff", "edit"];
    const state = () => page.evaluate((views) => [document.activeElement.id,
      ...views.filter((view) => !document.getElementById("view-" + view).hidden),
      ...views.map((view) => document.getElementById("tab-" + view).tabIndex)], VIEWS);
    // The state with view `at` shown and focused.
    const at = (index) => ["tab-" + VIEWS[index], VIEWS[index], ...VIEWS.map((view, i) => (i === index ? 0 : -1))];
    for (let index = 1; index <= VIEWS.length; ++index) {
      await page.keyboard.press("ArrowRight");
      assert.deepStrictEqual(await state(), at(index % VIEWS.length));
    }
    await page.keyboard.press("ArrowLeft");
    assert.deepStrictEqual(await state(), at(VIEWS.length - 1));
    await page.keyboard.press("Home");
    assert.deepStrictEqual(await state(), at(0));
    await page.keyboard.press("End");
    assert.deepStrictEqual(await state(), at(VIEWS.length - 1));
    await page.keyboard.press("Home");
  });
}

// A 64 MiB image inspected while keys are pressed: each key is handled
// while the worker reads, well within the loose bound below (a frozen page
// would hold them for the whole read).
const ANSWER_BOUND_MS = 500;
async function checkResponsive() {
  const measured = { keys: [], busySign: false, longestGapMs: NaN };
  await check("inspect: a 64 MiB image is read while the page answers keys", async () => {
    const layout = { boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
      app2: { file: app2, address: "0x15000000" } };
    const output = "large64.bin";
    assert.strictEqual(cli(packArguments(layout, output)).status, 0);
    assert.ok(fs.statSync(path.join(work, output)).size >= 64 << 20);
    await load();
    await showView("pack");
    await page.click("#output");
    await page.$eval("#output", (field) => { field.value = ""; });
    // The gaps between timer ticks: how long the page's thread is held.
    await page.evaluate(() => {
      window.gaps = { last: performance.now(), longest: 0 };
      window.gapTimer = setInterval(() => {
        const now = performance.now();
        window.gaps.longest = Math.max(window.gaps.longest, now - window.gaps.last);
        window.gaps.last = now;
      }, 10);
    });
    await (await page.$("#image")).uploadFile(path.join(work, output));
    let typed = "";
    while (await page.evaluate(() => document.body.dataset.inspectStatus === undefined)) {
      const started = Date.now();
      await page.keyboard.press("x");
      measured.keys.push(Date.now() - started);
      typed += "x";
      measured.busySign = measured.busySign || (await text("#busy")) !== "";
      if (typed.length > 2000) break;
    }
    measured.longestGapMs = await page.evaluate(() => {
      clearInterval(window.gapTimer);
      return window.gaps.longest;
    });
    assert.ok(measured.keys.length >= 1, "no key was pressed while the image was read");
    assert.strictEqual(await page.$eval("#output", (field) => field.value), typed, "every key reached the field");
    for (const ms of measured.keys) assert.ok(ms < ANSWER_BOUND_MS, "a key took " + ms + " ms while inspecting");
    assert.strictEqual(Number(await page.$eval("body", (body) => body.dataset.inspectStatus)), 0);
    assert.strictEqual(await text("#inspect-verdict"), output + ": a valid download image");
  });
  return measured;
}

// ---- Never stale, never silent ---------------------------------------------------

// Chooses `where` for the file control `selector` through the file chooser,
// as a person does: the control is clicked and the chooser answered.
async function chooseFile(selector, where) {
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), page.click(selector)]);
  await chooser.accept([where]);
}

// Drops the file `where` onto the element `selector` as a person drags it
// there from a file manager: the browser's own drag and drop, through CDP.
async function dropFile(selector, where) {
  const box = await (await page.$(selector)).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [where], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"])
    await session.send("Input.dispatchDragEvent", { type, ...at, data });
}

async function checkSameName() {
  const folder = path.join(work, "rebuilt");
  fs.mkdirSync(folder, { recursive: true });
  const rebuilt = path.join(folder, "app1.bin");
  await check("pack: the same name chosen again through the file chooser is read again", async () => {
    await load();
    await showView("pack");
    await page.$eval("#output", (field) => { field.value = "rebuilt.bin"; });
    await chooseFile("#boot2", path.join(work, boot2));
    await page.type("#app1-addr", "0x11003000");
    for (const [round, size] of [[1, 20000], [2, 30000]]) {
      fs.writeFileSync(rebuilt, bytes(size, "rebuilt app1 " + round));
      await chooseFile("#app1", rebuilt);
      await settled();
      assert.strictEqual(await text("#app1-note"), "raw, " + size + " bytes", "the build of round " + round + " is read");
      assert.strictEqual(await text("#app1-chosen"), "app1.bin (" + size + " bytes)");
      assert.ok(await page.$eval("#download", (button) => button.disabled), "a new choice takes the last result away");
      await page.$eval("body", (body) => { delete body.dataset.packStatus; });
      await page.click("#pack");
      await page.waitForSelector("body[data-pack-status]");
      const expected = cli(["pack", "-o", "rebuilt.bin", "--boot2", boot2, "--app1", rebuilt, "--app1-addr", "0x11003000"]);
      assert.strictEqual(expected.status, 0, expected.stderr);
      assert.ok((await downloadOf("#download", "rebuilt.bin")).equals(fs.readFileSync(path.join(work, "rebuilt.bin"))),
        "round " + round + " packs the file as it is now");
    }
    // Rebuilt again, for another XIP address, which pack refuses: no image.
    fs.copyFileSync(path.join(work, firmware("xip_app1.elf")), rebuilt);
    await page.$eval("#app1-addr", (field) => { field.value = ""; });
    await chooseFile("#app1", rebuilt);
    await settled();
    assert.match(await text("#app1-note"), /^ELF, /, "the ELF build is read under the old name");
  });
  await check("inspect: the same name chosen again through the file chooser is inspected again", async () => {
    const image = path.join(folder, "flash.bin");
    fs.copyFileSync(path.join(work, "layout0.bin"), image);
    await showView("inspect");
    await page.$eval("body", (body) => { delete body.dataset.inspectStatus; });
    await chooseFile("#image", image);
    await page.waitForSelector("body[data-inspect-status='0']");
    fs.copyFileSync(path.join(work, "damaged.bin"), image);
    await page.$eval("body", (body) => { delete body.dataset.inspectStatus; });
    await chooseFile("#image", image);
    await page.waitForSelector("body[data-inspect-status]");
    const expected = cli(["info", image]);
    assert.strictEqual(expected.status, 1);
    assert.strictEqual("vantrel_image: error: " + (await text("#inspect-verdict")),
      firstLine(expected.stderr).replace(image, "flash.bin"));
    assert.ok(!(await page.$eval("#inspect-parts-warning", (warning) => warning.hidden)),
      "the parts of a broken image are offered with a warning");
    await judgeState(1360, "inspect-broken-parts");
  });
}

// A layout whose image is about 64 MiB: packing it takes long enough to
// change a setting meanwhile.
const LARGE_LAYOUT = { boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
  app2: { file: app2, address: "0x15000000" } };

async function checkPackStale() {
  const changes = [
    ["the output format chosen", () => page.select("#format", "srec")],
    ["the output name typed", () => page.type("#output", "x")],
    ["an address typed", () => page.type("#app2-addr", "0")],
    ["a file chosen", () => chooseFile("#third", path.join(work, third))],
    ["leave out erased sectors ticked", () => page.click("#omit-erased")],
  ];
  for (const [what, change] of changes) {
    await check("pack: the result is taken away by " + what, async () => {
      assert.strictEqual(await packInPage(LAYOUTS[0], "flash.bin"), 0);
      assert.ok(!(await page.$eval("#download", (button) => button.disabled)), "Download is on for the result");
      await change();
      assert.ok(await page.$eval("#download", (button) => button.disabled), "Download is off once the form changed");
      assert.ok(await page.$eval("#pack-result", (result) => result.hidden), "the result is no longer shown");
      await settled();
      assert.ok(await page.$eval("#download", (button) => button.disabled), "Download stays off");
    });
  }
  await check("pack: the answer to settings changed while it ran is dropped", async () => {
    assert.strictEqual(cli(packArguments(LARGE_LAYOUT, "large_pack.bin")).status, 0);
    await packInPage(LAYOUTS[0], "flash.bin");  // a result on screen first
    await page.click("#clear");
    for (const slot of ["boot2", "app1", "app2"]) await (await page.$("#" + slot)).uploadFile(path.join(work, LARGE_LAYOUT[slot].file));
    await page.type("#app1-addr", "0x11003000");
    await page.type("#app2-addr", "0x15000000");
    await page.$eval("#output", (field) => { field.value = "large_pack.bin"; });
    await settled();
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await page.click("#pack");
    await page.select("#format", "ihex");
    assert.ok(Number(await page.$eval("body", (body) => body.dataset.pending)) > 0, "the format was chosen while Pack ran");
    await settled();
    assert.ok(await page.$eval("#download", (button) => button.disabled), "no download for the settings as they were");
    assert.ok(await page.$eval("#pack-result", (result) => result.hidden), "no result shown for them");
    assert.strictEqual(await page.$eval("body", (body) => body.dataset.packStatus), undefined);
  });
  await check("pack: binary bytes under a .hex name are written only once confirmed", async () => {
    const layout = Object.assign({}, LAYOUTS[5], { format: "bin" });
    assert.strictEqual(await packInPage(layout, "flash.hex"), 2);
    assert.deepStrictEqual(await fieldsToFix(), ["output name"]);
    assert.strictEqual(await text("#output-error"), "output name 'flash.hex' names Intel HEX, but the output format " +
      "chosen is binary: change the name, choose the output format from the output name, or tick the box to " +
      "write binary under this name all the same");
    assert.ok(await page.$eval("#download", (button) => button.disabled));
    await judgeState(1360, "pack-name-mismatch");
    await page.click("#output-confirm");
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await page.click("#pack");
    await page.waitForSelector("body[data-pack-status='0']");
    const expected = cli(packArguments(layout, "flash.hex"));
    assert.strictEqual(expected.status, 0, expected.stderr);
    assert.ok((await downloadOf("#download", "flash.hex")).equals(fs.readFileSync(path.join(work, "flash.hex"))),
      "once confirmed, the CLI's bytes");
    // Records under a binary name, and a name that follows the format, ask nothing.
    assert.strictEqual(await packInPage(Object.assign({}, layout, { format: "ihex" }), "flash.bin"), 0);
    assert.strictEqual(await packInPage(Object.assign({}, layout, { format: "srec" }), "flash.srec"), 0);
    assert.ok(await page.$eval("#output-confirm-field", (field) => field.hidden));
  });
  await check("pack: a refused field and a raw program's missing address are shown at once", async () => {
    const layout = { boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" }, app2: { file: app2, status: "300" } };
    assert.strictEqual(await packInPage(layout, "flash.bin"), 2);
    const status = cli(packArguments(layout, "x.bin"));
    const address = cli(packArguments(Object.assign({}, layout, { app2: { file: app2 } }), "x.bin"));
    assert.strictEqual(status.status, 2);
    assert.strictEqual(address.status, 2);
    assert.deepStrictEqual(await fieldsToFix(), ["APP2 address", "APP2 status"]);
    assert.strictEqual(await text("#app2-status-error"), inPageWords(status.stderr));
    assert.strictEqual(await text("#app2-addr-error"), inPageWords(address.stderr));
  });
  await check("pack: pad to, flash size and leave out erased sectors give the CLI's bytes", async () => {
    for (const [fields, output] of [[{ "pad-to": "4M" }, "padded.bin"], [{ "flash-size": "64K" }, "small_flash.bin"],
      [{ "omit-erased": true }, "omitted.hex"]]) {
      await showView("pack");
      await page.click("#clear");
      const args = packArguments(LAYOUTS[0], output);
      for (const [field, value] of Object.entries(fields)) {
        if (value === true) {
          await page.click("#" + field);
          args.push("--" + field);
        } else {
          await page.type("#" + field, value);
          args.push("--" + field, value);
        }
      }
      const expected = cli(args);
      await page.$eval("#output", (field, name) => { field.value = name; }, output);
      for (const slot of ["boot2", "app1", "app2", "third"]) {
        const input = LAYOUTS[0][slot];
        await (await page.$("#" + slot)).uploadFile(path.join(work, input.file));
        if (input.address) await page.type("#" + slot + "-addr", input.address);
        if (input.status) await page.type("#" + slot + "-status", input.status);
      }
      await page.$eval("body", (body) => { delete body.dataset.packStatus; });
      await page.click("#pack");
      await page.waitForSelector("body[data-pack-status]");
      const status = Number(await page.$eval("body", (body) => body.dataset.packStatus));
      assert.strictEqual(status, expected.status, JSON.stringify(fields) + ": " + expected.stderr);
      if (status !== 0) {
        assert.ok((await shownProblems()).includes(inPageWords(expected.stderr)), JSON.stringify(await shownProblems()));
        continue;
      }
      assert.ok((await downloadOf("#download", output)).equals(fs.readFileSync(path.join(work, output))), output);
    }
  });
  await check("pack and inspect: the JSON reports are the CLI's", async () => {
    assert.strictEqual(await packInPage(LAYOUTS[0], "flash.bin"), 0);
    const packJson = await downloadOf("#pack-json", "flash.bin.json");
    const expected = cli(["pack", "--json", ...packArguments(LAYOUTS[0], "flash.bin").slice(1)]);
    assert.strictEqual(expected.status, 0, expected.stderr);
    assert.deepStrictEqual(JSON.parse(packJson), JSON.parse(expected.stdout), "pack --json");
    assert.strictEqual(await inspectInPage(path.join(work, "layout0.bin"), false), 0);
    const infoJson = await downloadOf("#inspect-json", "layout0.bin.json");
    assert.deepStrictEqual(JSON.parse(infoJson), JSON.parse(cli(["info", "--json", "layout0.bin"]).stdout), "info --json");
  });
}

// ---- Large outputs ---------------------------------------------------------------

// A 200 MiB image saved as Intel HEX (about 577 MB): never a silent cancel.
async function checkLargeRecords() {
  const layout = { boot2: { file: boot2 }, app1: { file: app1, address: "0x11003000" },
    app2: { file: app2, address: "0x1d7f0000" }, format: "ihex" };
  const output = "large200.hex";
  const expected = cli(packArguments(layout, output));
  const written = path.join(work, output);
  await check("pack: a 200 MiB image as Intel HEX, with no save dialog, is told to be too large before and after Pack", async () => {
    assert.strictEqual(expected.status, 0, expected.stderr);
    assert.ok(fs.statSync(written).size > 500e6, "the records are over 500 MB");
    await page.evaluateOnNewDocument(() => { delete window.showSaveFilePicker; });
    await load();
    await showView("pack");
    assert.match(await text("#download-limit"), /^This browser can save at most 320 MiB from this page at once/);
    assert.ok(!(await page.$eval("#download-limit", (note) => note.hidden)), "said before Pack");
    assert.strictEqual(await packInPage(layout, output), 0);
    assert.ok(await page.$eval("#download", (button) => button.disabled), "Download is off");
    assert.strictEqual(await text("#download-problem"), output + ": " + fs.statSync(written).size + " bytes (" +
      Math.floor(fs.statSync(written).size / 1048576) + " MiB). " + (await text("#download-limit")));
    await judgeState(1360, "pack-too-large");
  });
  await check("pack: a 200 MiB image as Intel HEX is saved a piece at a time where the browser can, as the CLI writes it", async () => {
    // A new page: the save dialog, answered with a file whose pieces are kept.
    await page.close();
    await newPage();
    await page.evaluateOnNewDocument(() => {
      window.savedPieces = [];
      window.showSaveFilePicker = async ({ suggestedName }) => {
        window.savedName = suggestedName;
        return { createWritable: async () => ({
          write: async (bytes) => { window.savedPieces.push(new Blob([bytes])); },
          close: async () => { window.savedClosed = true; },
          abort: async () => {},
        }) };
      };
    });
    await load();
    assert.ok(await page.$eval("#download-limit", (note) => note.hidden), "no limit to tell where the page can save as it goes");
    assert.strictEqual(await packInPage(layout, output), 0);
    await page.click("#download");
    await page.waitForSelector("body[data-saved]", { timeout: 300000 });
    const pieces = await page.evaluate(async () => {
      const digests = [];
      for (const piece of window.savedPieces) {
        const digest = await crypto.subtle.digest("SHA-256", await piece.arrayBuffer());
        digests.push([piece.size, [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("")]);
      }
      return { name: window.savedName, closed: window.savedClosed, digests };
    });
    assert.strictEqual(pieces.name, output);
    assert.ok(pieces.closed, "the file was closed");
    const whole = fs.readFileSync(written);
    const wanted = [];
    for (let at = 0; at < whole.length; at += 16 << 20) {
      const piece = whole.subarray(at, Math.min(whole.length, at + (16 << 20)));
      wanted.push([piece.length, crypto.createHash("sha256").update(piece).digest("hex")]);
    }
    assert.deepStrictEqual(pieces.digests, wanted, "the pieces saved are the CLI's file");
    // Saved, the image is let go of, and the worker that held it is
    // replaced: its memory is given back.
    await page.evaluate(() => { window.savedPieces = []; });
    await page.waitForSelector("body[data-workers='2']", { timeout: 60000 });
    assert.ok(await page.$eval("#download", (button) => button.disabled));
    // The new worker has the files chosen: Pack packs them again.
    await page.select("#format", "bin");
    await page.$eval("#output", (field) => { field.value = "again.bin"; });
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await page.click("#pack");
    await page.waitForSelector("body[data-pack-status]", { timeout: 120000 });
    assert.strictEqual(await page.$eval("body", (body) => body.dataset.packStatus), "0", await text("#pack-error"));
  });
  fs.rmSync(written, { force: true });
}

// ---- Accessibility and phones ---------------------------------------------------------

async function checkAccessible() {
  await check("fields: an invalid field shows a focus ring of its own when focused, and its problem is announced", async () => {
    await load();
    await showView("pack");
    await page.type("#app1-addr", "11003000");
    await page.keyboard.press("Tab");
    await settled();
    const refusal = cli(["pack", "-o", "x.bin", "--boot2", boot2, "--app1", app1, "--app1-addr", "11003000"]);
    await page.waitForFunction(() => document.getElementById("announce").textContent !== "");
    assert.strictEqual(await text("#announce"), "APP1 address: " + inPageWords(refusal.stderr), "the live region tells it");
    assert.strictEqual(await page.$eval("#announce", (region) => region.getAttribute("aria-live")), "polite");
    const look = (selector) => page.$eval(selector, (field) => {
      const style = getComputedStyle(field);
      return [style.outlineStyle, style.outlineWidth, style.outlineColor, style.boxShadow].join(" | ");
    });
    const unfocused = await look("#app1-addr");
    await page.focus("#app1-addr");
    const focused = await look("#app1-addr");
    assert.notStrictEqual(focused, unfocused, "focus changes how an invalid field looks");
    assert.match(focused, /^solid \| 3px/, "a solid 3 px focus ring: " + focused);
    // Where the summary's link lands, too.
    await page.$eval("body", (body) => { delete body.dataset.packStatus; });
    await page.click("#pack");
    await page.waitForSelector("body[data-pack-status]");
    await page.click("#pack-error li a[href='#app1-addr']");
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), "app1-addr");
    assert.match(await look("#app1-addr"), /^solid \| 3px/);
  });
  await check("maps: the map points to a list of its regions, in the map's own words", async () => {
    assert.strictEqual(await inspectInPage(path.join(work, "layout0.bin"), false), 0);
    assert.strictEqual(await page.$eval("#inspect-map", (map) => map.getAttribute("aria-describedby")), "inspect-map-facts");
    const listed = await page.$$eval("#inspect-map-facts li", (all) => all.map((item) => item.textContent));
    assert.strictEqual(cli(["info", "--svg", "layout0.svg", "layout0.bin"]).status, 0);
    const svg = fs.readFileSync(path.join(work, "layout0.svg"), "utf8");
    const wanted = [...svg.matchAll(/<g class="region[^"]*" data-offset="(0x[0-9a-f]+)"[^>]*>\s*<title>([^<]*)<\/title>/g)]
      .map(([, offset, title]) => offset + "  " + title.replace(/&amp;/g, "&").replace(/&lt;/g, "<").replace(/&gt;/g, ">"));
    assert.strictEqual(wanted.length, JSON.parse(cli(["info", "--json", "layout0.bin"]).stdout).regions.length);
    assert.deepStrictEqual(listed, wanted);
    assert.strictEqual(await packInPage(LAYOUTS[0], "flash.bin"), 0);
    assert.strictEqual(await page.$$eval("#pack-map-facts li", (all) => all.length), wanted.length);
  });
  await check("drop: a file dropped on any file control is that control's", async () => {
    await load();
    await showView("pack");
    await dropFile("#app1", path.join(work, app1));
    await settled();
    assert.strictEqual(await text("#app1-chosen"), "app1.bin (20000 bytes)");
    assert.strictEqual(await text("#app1-note"), "raw, 20000 bytes");
    await showView("edit");
    await dropFile("#edit-app2", path.join(work, newApp2));
    assert.strictEqual(await text("#edit-app2-chosen"), "new_app2.bin (8000 bytes)");
    assert.strictEqual(await page.$eval("#edit-image-chosen", (note) => note.textContent).catch(() => ""), "",
      "a part's file is not taken as the image");
    await showView("verify");
    await dropFile("#verify-image", path.join(work, "layout0.bin"));
    assert.strictEqual(await text("#verify-image-chosen"), "layout0.bin (" + fs.statSync(path.join(work, "layout0.bin")).size + " bytes)");
  });
  await check("noscript: with JavaScript off the page says so, and never that it is loading", async () => {
    const other = await browser.newPage();
    await other.setJavaScriptEnabled(false);
    await other.goto("file://" + PAGE);
    const shown = await other.evaluate(() => [document.body.innerText.includes("This page needs JavaScript"),
      document.getElementById("loading").hidden]);
    await other.close();
    assert.deepStrictEqual(shown, [true, true]);
  });
}

// At 320 px: Inspect opens with its summary on the first screen, and the map,
// its list and "What went where" need no sideways scrolling.
async function checkPhone() {
  await check("at 320 px: Inspect's summary is on the first screen, and nothing needs sideways scrolling", async () => {
    await page.setViewport({ width: 320, height: 568 });
    await load();
    assert.strictEqual(await inspectInPage(path.join(work, "layout0.bin"), false), 0);
    const report = JSON.parse(cli(["info", "--json", "layout0.bin"]).stdout);
    const wanted = report.boot_message.entries.map((entry) => entry.program + " " + entry.status_name);
    assert.strictEqual(typeof report.sha256, "string", "info --json names the image by its SHA-256");
    wanted.push("SHA-256 " + report.sha256 + ", CRC-32 " + hex(report.crc32));
    assert.strictEqual(await text("#inspect-summary"), wanted.join(" · "));
    const bottom = await page.$eval("#inspect-summary", (line) => line.getBoundingClientRect().bottom);
    assert.ok(bottom <= 568, "the summary ends at " + bottom + " px, below the first screen");
    const wide = () => page.$$eval(".map, .scroll, .map-facts, .table-box", (all) => all
      .filter((box) => box.offsetParent !== null && box.scrollWidth > box.clientWidth + 1)
      .map((box) => (box.id || box.className) + " " + box.scrollWidth + " > " + box.clientWidth));
    assert.deepStrictEqual(await wide(), [], "boxes that scroll sideways in Inspect");
    await judgeState(320, "inspect-summary");
    assert.strictEqual(await packInPage(LAYOUTS[0], "flash.bin"), 0);
    assert.deepStrictEqual(await wide(), [], "boxes that scroll sideways in Pack");
    await judgeState(320, "pack-result");
    await page.setViewport({ width: 1360, height: 900 });
  });
}

// ---- Verify ----------------------------------------------------------------------------

// Each row verifies an image against LAYOUTS[0]'s inputs (or `layout`'s)
// in the Verify view and with `vantrel_image verify`.
const VERIFIES = [
  { what: "the image the inputs give", image: "layout0.bin" },
  { what: "a damaged image: the regions that differ", image: "damaged.bin" },
  { what: "the image as Intel HEX", image: "layout0.hex" },
  { what: "a read-back of the whole flash, 0xFF past the image", image: "readback.bin" },
  { what: "an image of other inputs", image: "layout5.bin" },
  { what: "a file that is no image", refused: 2, image: "xip_app1.elf" },
  { what: "no image chosen", refused: 2 },
  { what: "inputs pack refuses", refused: 2, image: "layout0.bin", layout: LAYOUTS.find((row) => row.what === "a raw APP1 without its address") },
];

function readback() {
  const image = fs.readFileSync(path.join(work, "layout0.bin"));
  file("readback.bin", Buffer.concat([image, Buffer.alloc(1 << 20, 0xff)]));
}

function verifyArguments(row) {
  return ["verify", ...(row.image ? [row.image] : []), ...packArguments(row.layout || LAYOUTS[0], "x").slice(3)];
}

// Fills the Pack view with the row's inputs, the Verify view with its image,
// and presses Verify; returns the status shown.
async function verifyInPage(row) {
  await packInPage(row.layout || LAYOUTS[0], "verify.bin");
  await showView("verify");
  await page.click("#verify-clear");
  if (row.image) await chooseFile("#verify-image", path.join(work, row.image));
  await settled();
  await page.$eval("body", (body) => { delete body.dataset.verifyStatus; });
  await page.click("#verify");
  await page.waitForSelector("body[data-verify-status]", { timeout: 120000 });
  return Number(await page.$eval("body", (body) => body.dataset.verifyStatus));
}

async function checkVerify() {
  readback();
  for (const row of VERIFIES) {
    await check("verify: " + row.what, async () => {
      const expected = cli(verifyArguments(row));
      const status = await verifyInPage(row);
      assert.strictEqual(status, expected.status, "verify's status: " + expected.stderr);
      if (row.refused) {
        assert.strictEqual(expected.status, row.refused);
        const shown = await page.$$eval("#verify-form .field-error:not([hidden]), #verify-error > p", (all) =>
          all.map((element) => element.textContent));
        // The core's page words for verify: the page's views where the
        // command line names its subcommands.
        const wanted = inPageWords(expected.stderr).replace(/^verify needs /, "Verify needs ")
          .replace("use 'vantrel_image pack'", "pack it in the Pack view");
        assert.ok(shown.includes(wanted), JSON.stringify(wanted) + " is not among " + JSON.stringify(shown));
        assert.ok(await page.$eval("#verify-result", (result) => result.hidden));
        assert.ok(await page.$eval("#verify-json", (button) => button.disabled));
        return;
      }
      assert.strictEqual(await text("#verify-text"), expected.stdout, "the report is verify's");
      const result = expected.stdout.trimEnd().split("\n").pop().replace(/^Result: /, "");
      assert.strictEqual(await text("#verify-verdict"), row.image + ": " + result);
      const report = JSON.parse(cli([...verifyArguments(row), "--json"]).stdout);
      const rows = await page.$$eval("#verify-regions tbody tr", (all) => all.map((tr) => [...tr.cells].map((td) => td.textContent)));
      // The regions both hold, then what only one holds (a read-back's
      // 0xFF past the image, or the longer image's end).
      const tail = report.only_in_one ? [hex(report.only_in_one.offset)] : [];
      assert.deepStrictEqual(rows.map((cells) => cells[0]), report.regions.map((region) => hex(region.offset)).concat(tail));
      assert.deepStrictEqual(rows.slice(0, report.regions.length).map((cells) => cells[3] === "none"),
        report.regions.map((region) => region.differing_bytes === 0));
      // A row is marked as a difference where the JSON report says it is one.
      const marked = await page.$$eval("#verify-regions tbody tr", (all) => all.map((tr) => tr.cells[3].className));
      assert.deepStrictEqual(marked, report.regions.map((region) => region.differing_bytes > 0)
        .concat(report.only_in_one ? [report.only_in_one.not_ff > 0] : []).map((differs) => (differs ? "invalid" : "valid")));
      // Each row is the report's line for that region, in its words.
      const lines = expected.stdout.split("\n");
      for (const cells of rows)
        assert.ok(lines.some((line) => line.startsWith("  " + cells[0]) && line.endsWith(cells[3])), cells.join(" | "));
      const json = await downloadOf("#verify-json", row.image + ".verify.json");
      assert.deepStrictEqual(JSON.parse(json), report, "verify --json");
    });
  }
  await check("verify: the view lists the Pack view's files it verifies against", async () => {
    await verifyInPage(VERIFIES[0]);
    assert.deepStrictEqual(await page.$$eval("#verify-inputs-chosen li", (all) => all.map((item) => item.textContent)),
      ["boot2: boot2.bin", "APP1: app1.bin", "APP2: app2.bin", "third image: third.bin"]);
  });
  await check("verify: a change in the Pack view takes the verdict away", async () => {
    assert.strictEqual(await verifyInPage(VERIFIES[0]), 0);
    await showView("pack");
    await page.type("#app2-status", "3");
    await showView("verify");
    assert.ok(await page.$eval("#verify-result", (result) => result.hidden));
  });
}

async function checkCompareJson() {
  await check("diff: the JSON report is diff's", async () => {
    assert.strictEqual(await diffInPage(DIFFS[0]), 1);
    const json = await downloadOf("#diff-json", "update.hex.json");
    assert.deepStrictEqual(JSON.parse(json), JSON.parse(diffWithCli(DIFFS[0], "json-download", ["--json"]).stdout));
  });
}

async function verifyTour(width) {
  await check("at " + width + " px: the Verify view's states pass axe-core, fit the screen and have unique ids", async () => {
    await page.setViewport({ width, height: width < 800 ? 844 : 768 });
    await load();
    await showView("verify");
    await judgeState(width, "empty-verify");
    assert.strictEqual(await verifyInPage(VERIFIES[0]), 0);
    await judgeState(width, "verify-match");
    assert.strictEqual(await verifyInPage(VERIFIES[1]), 1);
    await judgeState(width, "verify-differ");
    assert.strictEqual(await verifyInPage(VERIFIES.find((row) => row.what === "no image chosen")), 2);
    await judgeState(width, "verify-refused");
  });
}

async function main() {
  await open();
  await check("the page loads with no console error", async () => {
    assert.deepStrictEqual(consoleErrors, []);
  });
  await screenshot("start");
  await checkTabs();
  await checkAtOnce();
  await checkLayouts();
  // The views as a user leaves them: a packed image, and a refusal.
  await packInPage(LAYOUTS[0], "flash.bin");
  await screenshot("pack-result");
  await packInPage(LAYOUTS[LAYOUTS.length - 1], "flash.bin");
  await screenshot("pack-refused");
  await checkInspect();
  await checkChosenFiles();
  await checkEdits();
  await checkEditStale();
  await checkDiffs();
  await checkDiffStale();
  await check("inspect and pack: the two maps have ids of their own", () => checkUniqueIds("inspect then pack"));
  await checkSameName();
  await checkPackStale();
  await checkVerify();
  await checkCompareJson();
  await checkAccessible();
  await checkPhone();
  await verifyTour(1366);
  await verifyTour(390);
  await verifyTour(320);
  await tour(1366);
  await tour(390);
  await editTour(1366);
  await editTour(390);
  await editTour(320);
  await diffTour(1366);
  await diffTour(390);
  await diffTour(320);
  const responsive = await checkResponsive();
  await page.setViewport({ width: 1360, height: 900 });
  const times = await measure();
  const large = await checkLarge();
  await checkLargeRecords();
  await check("labels: every control is named by a visible label tied to it", async () => {
    const names = await page.$$eval("label[for]", (labels) =>
      labels.map((label) => [label.textContent, document.getElementById(label.htmlFor) !== null]));
    for (const [name, tied] of names) assert.ok(tied, "label " + name + " names no control");
    const labels = names.map(([name]) => name);
    for (const wanted of ["Download image", "boot2", "boot2 format", "APP1", "APP1 format", "APP1 address",
      "APP1 status", "APP2", "APP2 format", "APP2 address", "APP2 status", "third image", "third image format",
      "third image address", "output name", "output format", "base address", "Download image to change",
      "one program only", "old image", "new image", "changed sectors file"])
      assert.ok(labels.includes(wanted), "no label " + wanted);
    for (const button of ["Pack", "Download", "Inspect", "Verify", "Edit", "Compare", "Download only what changed",
      "Download the report (JSON)"])
      assert.ok(await page.$$eval("button", (all, b) => all.some((x) => x.textContent === b), button), "no button " + button);
  });
  await check("the page asked for nothing beyond file:, data: and blob:", async () => {
    const outside = requests.filter((url) => !/^(file|data|blob):/.test(url));
    assert.deepStrictEqual(outside, []);
  });
  await browser.close();

  const sorted = times.slice().sort((a, b) => a - b);
  const summary = "pack of the 0.85 MiB bench layout in the page, ms: " + times.join(" ") +
    (sorted.length ? " (median " + sorted[Math.floor(sorted.length / 2)] + ")" : "") +
    "\npack of the 256 MiB layout in the page, ms: " + large +
    "\nkeys pressed while a 64 MiB image was inspected, ms each: " + responsive.keys.join(" ") +
    "\nlongest the page's thread was held meanwhile, ms: " + Number(responsive.longestGapMs).toFixed(1) +
    "\nbusy sign seen meanwhile: " + responsive.busySign + "\n";
  fs.writeFileSync(path.join(OUT, "timings.txt"), summary);
  process.stdout.write(summary);
  fs.rmSync(work, { recursive: true, force: true });
  if (failures.length) {
    console.log(failures.length + " failed: " + failures.join("; "));
    process.exit(1);
  }
  console.log("page_test: all passed; screenshots in " + OUT);
}

main().catch((error) => {
  console.error(error);
  if (browser) browser.close();
  process.exit(1);
});

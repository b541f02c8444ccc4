// The JavaScript package against vantrel_image: the same inputs must give the
// same bytes, reports, verdicts and refusals. VANTREL_IMAGE names the
// program; the package is imported as a user imports it ("vantrel-image",
// installed from its tarball by run_tests.sh).
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, linkSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import * as vantrel from "vantrel-image";

const IMAGE_TOOL = process.env.VANTREL_IMAGE;

function runTool(...args) {
  const done = spawnSync(IMAGE_TOOL, args.map(String), { stdio: ["ignore", "pipe", "pipe"] });
  return { status: done.status, stdout: done.stdout, stderr: done.stderr.toString() };
}

// The message of vantrel_image's first error line.
function toolError(stderr) {
  const first = stderr.split("\n")[0];
  const prefix = "vantrel_image: error: ";
  assert.ok(first.startsWith(prefix), stderr);
  return first.slice(prefix.length);
}

// Bytes that look like nothing, the same for the same seed.
function noise(size, seed) {
  const bytes = new Uint8Array(size);
  let state = (seed * 2654435761 + 1) >>> 0;
  for (let i = 0; i < size; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

function scratch(t) {
  const dir = mkdtempSync(join(tmpdir(), "vantrel-js-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// boot2, two programs and a third image as raw files, named by their keys.
function files(dir) {
  const sizes = { boot2: 3000, app1: 70001, app2: 40003, third: 10007 };
  const found = {};
  Object.entries(sizes).forEach(([name, size], seed) => {
    found[name] = { path: join(dir, `${name}.bin`), data: noise(size, seed + 1) };
    writeFileSync(found[name].path, found[name].data);
  });
  return found;
}

// The layouts packed, as options and as vantrel_image's options.
const LAYOUTS = {
  "one program": [{ app1Address: 0x11003000 }, ["--app1-addr", "0x11003000"]],
  "statuses and padding": [
    { app1Address: 0x11003000, app1Status: 7, padTo: "1M" },
    ["--app1-addr", "0x11003000", "--app1-status", "7", "--pad-to", "1M"],
  ],
  "two programs and a third image": [
    { app1Address: 0x11003000, app2: "app2", app2Address: 0x11020000, third: "third", thirdAddress: 0x11030000 },
    ["--app1-addr", "0x11003000", "--app2", "app2", "--app2-addr", "0x11020000", "--third", "third",
      "--third-addr", "0x11030000"],
  ],
};

// A layout's options with the inputs' bytes (named by their paths, as the
// command line names them) and the command line's options with the paths.
function layout(given, name) {
  const [keys, options] = LAYOUTS[name];
  const held = {};
  for (const [key, value] of Object.entries(keys)) {
    held[key] = value in given ? { name: given[value].path, data: given[value].data } : value;
  }
  held.boot2 = { name: given.boot2.path, data: given.boot2.data };
  held.app1 = { name: given.app1.path, data: given.app1.data };
  const argv = options.map((o) => (o in given ? given[o].path : o));
  argv.push("--boot2", given.boot2.path, "--app1", given.app1.path);
  return [held, argv];
}

for (const name of Object.keys(LAYOUTS)) {
  test(`pack gives the image and report of the command line: ${name}`, async (t) => {
    const dir = scratch(t);
    const given = files(dir);
    const [held, argv] = layout(given, name);
    const output = join(dir, "flash.bin");
    const json = runTool("pack", "-o", output, "--json", ...argv);
    assert.equal(json.status, 0, json.stderr);
    const image = await vantrel.pack({ ...held, output });
    assert.ok(image.data instanceof Uint8Array);
    assert.deepEqual(Buffer.from(image.data), readFileSync(output));
    assert.deepEqual(image.report, JSON.parse(json.stdout));
    assert.equal(image.map, runTool("pack", "-o", output, ...argv).stdout.toString());
    // The same from bytes held in each form a caller may have them.
    const bare = { ...held, boot2: given.boot2.data.buffer, app1: Buffer.from(given.app1.data) };
    assert.deepEqual(Buffer.from((await vantrel.pack(bare)).data), readFileSync(output));
    bare.app1 = new DataView(given.app1.data.buffer);
    assert.deepEqual(Buffer.from((await vantrel.pack(bare)).data), readFileSync(output));
  });
}

test("pack's report is made when first read, from the image handed out", async (t) => {
  const dir = scratch(t);
  const given = files(dir);
  const [held, argv] = layout(given, Object.keys(LAYOUTS)[0]);
  const output = join(dir, "flash.bin");
  const json = JSON.parse(runTool("pack", "-o", output, "--json", ...argv).stdout);
  const images = [await vantrel.pack({ ...held, output }), await vantrel.pack({ ...held, output })];
  // Other calls in between leave the reports to be made as pack's.
  await vantrel.inspect(images[0].data);
  assert.deepEqual(Object.keys(images[0]), ["data", "report", "map", "warnings"]);
  for (const image of images) {
    const report = image.report;
    assert.deepEqual(report, json);
    assert.equal(image.report, report);  // made once
  }
  assert.deepEqual({ ...images[1] }.report, json);
});

// Node.js loads the library's build over its file system (vantrel-node.cjs
// and .wasm beside index.js); index.js alone, as a bundler may copy it,
// runs the browsers' build inlined in it: the same images from bytes, and a
// path refused as a browser refuses it.
test("index.js without the Node.js build beside it packs bytes and refuses paths", async (t) => {
  const home = join(process.env.VANTREL_JS_HOME, "node_modules", "vantrel-image");
  assert.ok(statSync(join(home, "vantrel-node.cjs")).isFile());
  assert.ok(statSync(join(home, "vantrel-node.wasm")).isFile());
  const dir = scratch(t);
  writeFileSync(join(dir, "index.js"), readFileSync(join(home, "index.js")));
  const alone = await import(join(dir, "index.js"));
  const given = files(dir);
  const [held] = layout(given, Object.keys(LAYOUTS)[0]);
  assert.deepEqual((await alone.pack(held)).data, (await vantrel.pack(held)).data);
  await assert.rejects(alone.inspect(given.app1.path), {
    name: "TypeError", message: "image: a file's path is read only in Node.js; give the file's bytes" });
});

for (const [format, suffix, options] of [
  ["ihex", "hex", []],
  ["srec", "srec", ["--base", "0x10000000"]],
  ["ihex", "hex", ["--omit-erased"]],
]) {
  test(`records are the command line's: ${format} ${options.join(" ")}`, async (t) => {
    const dir = scratch(t);
    const [held, argv] = layout(files(dir), "two programs and a third image");
    const output = join(dir, `flash.${suffix}`);
    assert.equal(runTool("pack", "-o", output, ...options, ...argv).status, 0);
    const image = await vantrel.pack(held);
    const asked = { base: options.includes("--base") ? 0x10000000 : undefined, omitErased: options.includes("--omit-erased") };
    const records = format === "ihex" ? await image.toIhex(asked) : await image.toSrec(asked);
    assert.deepEqual(Buffer.from(records), readFileSync(output));
  });
}

// Refusals: the options and the command line's options that make them.
const REFUSALS = {
  "no load address for a raw program": [{}, []],
  "a decimal-looking address": [{ app1Address: "11003000" }, ["--app1-addr", "11003000"]],
  "an address that is no number": [{ app1Address: 0.5 }, ["--app1-addr", "0.5"]],
  "a status above 255": [{ app1Address: 0x11003000, app1Status: 256 }, ["--app1-addr", "0x11003000", "--app1-status", "256"]],
  "an address inside boot2's place": [{ app1Address: 0x11000000 }, ["--app1-addr", "0x11000000"]],
  "a flash too small": [{ app1Address: 0x11003000, flashSize: "64K" }, ["--app1-addr", "0x11003000", "--flash-size", "64K"]],
  "a flash size in bytes too small": [{ app1Address: 0x11003000, flashSize: 65536 }, ["--app1-addr", "0x11003000", "--flash-size", "65536"]],
  "a third image without APP2": [{ app1Address: 0x11003000, third: "third" }, ["--app1-addr", "0x11003000", "--third", "third"]],
  "an unknown format": [{ app1Address: 0x11003000, app1Format: "zip" }, ["--app1-addr", "0x11003000", "--app1-format", "zip"]],
};

for (const [name, [keys, options]] of Object.entries(REFUSALS)) {
  test(`pack refuses as the command line does: ${name}`, async (t) => {
    const dir = scratch(t);
    const given = files(dir);
    const held = { boot2: { name: given.boot2.path, data: given.boot2.data }, app1: { name: given.app1.path, data: given.app1.data } };
    for (const [key, value] of Object.entries(keys)) {
      held[key] = value in given ? { name: given[value].path, data: given[value].data } : value;
    }
    const argv = options.map((o) => (o in given ? given[o].path : o));
    const tool = runTool("pack", "-o", join(dir, "flash.bin"), "--boot2", given.boot2.path, "--app1", given.app1.path, ...argv);
    assert.notEqual(tool.status, 0);
    await assert.rejects(vantrel.pack(held), (error) => {
      assert.ok(error instanceof vantrel.VantrelError);
      assert.deepEqual([error.status, error.message], [tool.status, toolError(tool.stderr)]);
      return true;
    });
  });
}

test("options the package does not know and inputs that are no bytes nor paths are type errors", async () => {
  const bytes = noise(100, 1);
  await assert.rejects(vantrel.pack({ boot2: bytes, app1: bytes, app1Adress: 0x11003000 }), TypeError);
  await assert.rejects(vantrel.pack({ boot2: bytes, app1: 1100, app1Address: 0x11003000 }), TypeError);
  // A missing input is the library's refusal, as on the command line.
  const tool = runTool("pack", "-o", "flash.bin", "--boot2", "boot2.bin");
  await assert.rejects(vantrel.pack({ boot2: bytes }), { name: "VantrelError", status: tool.status, message: toolError(tool.stderr) });
  await assert.rejects(vantrel.inspect(new URL("https://example.invalid/flash.bin")), /a URL of a file \(file:\)/);
  await assert.rejects(vantrel.verify(bytes, { boot2: bytes, app1: { name: "app1.bin", data: 7 } }), TypeError);
});

// Paths: Node.js reads the file into the module's memory, and the path
// names it, as the command line names it.
test("paths, file URLs and the same bytes give pack's image and report", async (t) => {
  const dir = scratch(t);
  const given = files(dir);
  const [held, argv] = layout(given, "two programs and a third image");
  const output = join(dir, "flash.bin");
  const json = runTool("pack", "-o", output, "--json", ...argv);
  assert.equal(json.status, 0, json.stderr);
  const fromBytes = await vantrel.pack({ ...held, output });
  const paths = { ...held, output, boot2: given.boot2.path, app1: pathToFileURL(given.app1.path),
    app2: given.app2.path, third: given.third.path };
  const fromPaths = await vantrel.pack(paths);
  assert.deepEqual(fromPaths.report, JSON.parse(json.stdout));
  assert.deepEqual(fromPaths.report, fromBytes.report);
  assert.equal(fromPaths.map, runTool("pack", "-o", output, ...argv).stdout.toString());
  assert.deepEqual(Buffer.from(fromPaths.data), readFileSync(output));
  // A path names its file in refusals; the library names it so, and takes no other name for it.
  const tool = runTool("pack", "-o", output, "--boot2", given.boot2.path, "--app1", given.app1.path);
  await assert.rejects(vantrel.pack({ boot2: given.boot2.path, app1: given.app1.path }),
    { status: tool.status, message: toolError(tool.stderr) });
  await assert.rejects(vantrel.pack({ ...paths, app1: { name: "renamed.bin", data: given.app1.path } }),
    { name: "TypeError", message: "pack: a path names its file; give { name, data } bytes" });
});

test("inspect, unpack, diff, verify and convert take paths as they take the bytes", async (t) => {
  const { dir, image, held, argv } = packed(t);
  const bytes = { name: image, data: readFileSync(image) };
  const damaged = damagedCopy(image, dir);
  for (const given of [image, pathToFileURL(image)]) {
    assert.deepEqual(await vantrel.inspect(given), await vantrel.inspect(bytes));
    assert.deepEqual(await vantrel.unpack(given), await vantrel.unpack(bytes));
    assert.deepEqual((await vantrel.convert(given, { format: "srec" })).data,
      (await vantrel.convert(bytes, { format: "srec" })).data);
  }
  const compared = await vantrel.diff(image, damaged);
  assert.deepEqual(compared.report, JSON.parse(runTool("diff", "--json", image, damaged).stdout));
  assert.deepEqual(compared, await vantrel.diff(bytes, { name: damaged, data: readFileSync(damaged) }));
  const inputs = { ...held, boot2: join(dir, "boot2.bin"), app1: join(dir, "app1.bin"), app2: join(dir, "app2.bin"),
    third: join(dir, "third.bin") };
  for (const path of [image, damaged]) {
    const tool = runTool("verify", "--json", ...argv, path);
    const verified = await vantrel.verify(path, inputs);
    assert.deepEqual([verified.status, verified.report], [tool.status, JSON.parse(tool.stdout)]);
  }
});

test("save writes pack's image to a path, from the module's memory or from data", async (t) => {
  const { dir, image, held, argv } = packed(t);
  const built = await vantrel.pack(held);
  const saved = join(dir, "saved.bin");
  await built.save(saved);
  assert.deepEqual(readFileSync(saved), readFileSync(image));
  // Records made while the module holds the image, then the image read out.
  assert.deepEqual(await built.toIhex(), (await vantrel.convert(readFileSync(image), { format: "ihex" })).data);
  assert.deepEqual(Buffer.from(built.data), readFileSync(image));
  rmSync(saved);
  await built.save(pathToFileURL(saved));
  assert.deepEqual(readFileSync(saved), readFileSync(image));
  const missing = join(dir, "no-such-folder", "flash.bin");
  const tool = runTool("pack", "-o", missing, ...argv);
  await assert.rejects(built.save(missing), { name: "VantrelError", status: tool.status, message: toolError(tool.stderr) });
});

// save replaces a file only with a whole image: the image goes to a new file
// that then takes the name, so a failed save leaves what was there and
// nothing beside it; a saved file keeps its permissions, and a link stays a
// link to the file it names.
test("save puts the image in place only when it is whole", async (t) => {
  const { dir, image, held } = packed(t);
  const built = await vantrel.pack(held);
  const folder = join(dir, "out");
  mkdirSync(folder);
  const occupied = join(folder, "flash.bin");
  mkdirSync(occupied);
  await assert.rejects(built.save(occupied));
  assert.ok(statSync(occupied).isDirectory());
  assert.deepEqual(readdirSync(folder), ["flash.bin"]);
  rmSync(occupied, { recursive: true });

  writeFileSync(occupied, "old");
  chmodSync(occupied, 0o640);
  const link = join(folder, "current.bin");
  symlinkSync("flash.bin", link);
  const old = statSync(occupied).ino;
  await built.save(link);
  assert.notEqual(statSync(occupied).ino, old, "a new file takes the name, the old one is not written over");
  assert.ok(lstatSync(link).isSymbolicLink());
  assert.deepEqual(readFileSync(occupied), readFileSync(image));
  assert.equal(statSync(occupied).mode & 0o777, 0o640);
  assert.deepEqual(readdirSync(folder).sort(), ["current.bin", "flash.bin"]);
});

// Where there is no Node.js (a browser, the page's worker), a path is
// refused before anything of Node.js's is asked for.
test("without Node.js a path is a type error", async () => {
  const home = join(process.env.VANTREL_JS_HOME, "node_modules", "vantrel-image", "index.js");
  const script = `
    const { pack, inspect } = await import(${JSON.stringify(pathToFileURL(home).href)});
    const bytes = new Uint8Array(16);
    const log = console.log;
    const hidden = globalThis.process;
    delete globalThis.process;
    const outcomes = [];
    for (const call of [() => pack({ boot2: "boot2.bin", app1: bytes }), () => inspect("flash.bin")]) {
      try { await call(); outcomes.push("done"); } catch (error) { outcomes.push(error.name + ": " + error.message); }
    }
    globalThis.process = hidden;
    log(JSON.stringify(outcomes));`;
  const done = spawnSync(process.execPath, ["--input-type=module", "-e", script], { stdio: ["ignore", "pipe", "pipe"] });
  assert.equal(done.status, 0, done.stderr.toString());
  assert.deepEqual(JSON.parse(done.stdout), [
    "TypeError: pack: a file's path is read only in Node.js; give the file's bytes",
    "TypeError: image: a file's path is read only in Node.js; give the file's bytes",
  ]);
});

// An image packed by vantrel_image from every input, and its options.
function packed(t) {
  const dir = scratch(t);
  const given = files(dir);
  const [held, argv] = layout(given, "two programs and a third image");
  const image = join(dir, "flash.bin");
  assert.equal(runTool("pack", "-o", image, ...argv).status, 0);
  return { dir, given, image, held, argv };
}

function damagedCopy(path, dir) {
  const data = readFileSync(path);
  data[0x4000] ^= 0xff; // inside APP1: its checksum no longer holds
  const copy = join(dir, "damaged.bin");
  writeFileSync(copy, data);
  return copy;
}

// The statuses, messages, notes and reports of every call against the
// command line's are the table of front-end cases' (tests/cases); here, how
// the package spells them, and the map drawn as SVG.
test("verdicts are spelt as properties, and the SVG map is info --svg's", async (t) => {
  const { dir, image, held } = packed(t);
  const damaged = damagedCopy(image, dir);
  const inspection = await vantrel.inspect({ name: damaged, data: readFileSync(damaged) });
  assert.equal(inspection.valid, false);
  assert.ok(inspection.verdict.endsWith("(1 problem)"), inspection.verdict);
  const svg = join(dir, "map.svg");
  runTool("info", "--svg", svg, damaged);
  assert.equal(inspection.svg, readFileSync(svg, "utf8"));
  assert.ok((await vantrel.inspect(image)).valid);
  const same = await vantrel.diff(readFileSync(image), readFileSync(image));
  assert.equal(same.matches, true);
  assert.equal((await vantrel.diff(readFileSync(image), readFileSync(damaged))).matches, false);
  assert.equal((await vantrel.verify(readFileSync(damaged), held)).matches, false);
});

test("inspect reads records with a base", async (t) => {
  const { dir, held } = packed(t);
  const hex = join(dir, "flash.hex");
  writeFileSync(hex, await (await vantrel.pack(held)).toIhex({ base: 0x20000000 }));
  const tool = runTool("info", "--json", "--base", "0x20000000", hex);
  assert.deepEqual((await vantrel.inspect({ name: hex, data: readFileSync(hex) }, { base: 0x20000000 })).report,
    JSON.parse(tool.stdout));
});

test("unpack gives the files unpack writes", async (t) => {
  const { dir, image } = packed(t);
  const parts = join(dir, "parts");
  assert.equal(runTool("unpack", "-d", parts, image).status, 0);
  const unpacked = await vantrel.unpack(readFileSync(image));
  assert.deepEqual(Object.keys(unpacked.parts), ["boot2.bin", "app1.bin", "app2.bin", "third.bin"]);
  assert.deepEqual(Object.keys(unpacked.parts).sort(), readdirSync(parts).sort());
  for (const [name, data] of Object.entries(unpacked.parts)) {
    assert.deepEqual(Buffer.from(data), readFileSync(join(parts, name)), name);
  }
});

test("an image packed here is taken by every call", async (t) => {
  const { image, held } = packed(t);
  const built = await vantrel.pack(held);
  assert.ok((await vantrel.inspect(built)).valid);
  assert.ok((await vantrel.diff(built, readFileSync(image))).matches);
  assert.ok((await vantrel.verify(built, held)).matches);
});

test("the version is the command line's", async () => {
  const words = runTool("--version").stdout.toString().trim().split(/\s+/);
  assert.deepEqual(words, ["vantrel_image", await vantrel.libraryVersion()]);
});

test("calls at once each get their own answer", async (t) => {
  const { held } = packed(t);
  const expected = Buffer.from((await vantrel.pack(held)).data);
  const results = await Promise.all(Array.from({ length: 6 }, () => vantrel.pack(held)));
  for (const result of results) assert.deepEqual(Buffer.from(result.data), expected);
});

// Every ```js block of the README, the guide and the package's README runs
// in a folder with boot2.bin and app1.bin, and writes vantrel_image's flash.hex.
const documents = ["README.md", "docs/guide.md", "js/README.md"];
for (const document of documents) {
  const lines = readFileSync(join(process.env.VANTREL_SOURCE_DIR, document), "utf8").split("\n");
  lines.forEach((line, index) => {
    if (line !== "```js") return;
    const end = lines.indexOf("```", index + 1);
    const code = lines.slice(index + 1, end).join("\n") + "\n";
    test(`the documented example runs: ${document}:${index + 1}`, (t) => {
      const dir = join(process.env.VANTREL_JS_HOME, `example-${document.replace(/\W/g, "-")}-${index + 1}`);
      rmSync(dir, { recursive: true, force: true });
      spawnSync("mkdir", ["-p", dir]);
      t.after(() => rmSync(dir, { recursive: true, force: true }));
      writeFileSync(join(dir, "boot2.bin"), noise(6000, 1));
      writeFileSync(join(dir, "app1.bin"), noise(20000, 2));
      writeFileSync(join(dir, "example.mjs"), code);
      const done = spawnSync(process.execPath, ["example.mjs"], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
      assert.equal(done.status, 0, done.stderr.toString());
      const expected = join(dir, "expected.hex");
      assert.equal(runTool("pack", "-o", expected, "--boot2", join(dir, "boot2.bin"), "--app1", join(dir, "app1.bin"),
        "--app1-addr", "0x11003000").status, 0);
      assert.deepEqual(readFileSync(join(dir, "flash.hex")), readFileSync(expected));
    });
  });
}

test("Request reads a field alone as the command line reads it", async (t) => {
  const dir = scratch(t);
  const request = await vantrel.Request.open("pack");
  t.after(() => request.free());
  for (const [option, value] of [["--app1-addr", "11003000"], ["--app2-status", "300"], ["--format", "hex"]]) {
    const tool = runTool("pack", "-o", join(dir, "flash.bin"), option, value);
    assert.equal(tool.status, 2);
    assert.deepEqual(request.checkOption(option, value), { status: 2, message: toolError(tool.stderr), option });
  }
  assert.deepEqual(request.checkOption("--app1-addr", "0x11003000"), { status: 0, message: "", option: "" });
});

test("Request keeps pack's result, whose image another request reads without a copy", async (t) => {
  const dir = scratch(t);
  const given = files(dir);
  const output = join(dir, "flash.bin");
  assert.equal(runTool("pack", "-o", output, "--boot2", given.boot2.path, "--app1", given.app1.path,
    "--app1-addr", "0x11003000").status, 0);
  const pack = await vantrel.Request.open("pack");
  pack.input("--boot2", "boot2.bin", given.boot2.data);
  pack.input("--app1", "app1.bin", given.app1.data);
  pack.set("--app1-addr", "0x11003000");
  const built = pack.result();
  t.after(() => { built.free(); pack.free(); });
  assert.equal(built.status, 0, built.message);
  assert.deepEqual(Buffer.from(built.data()), readFileSync(output));
  const inspect = await vantrel.Request.open("unpack");
  inspect.image(output, built);
  const inspected = inspect.result();
  t.after(() => { inspected.free(); inspect.free(); });
  const info = runTool("info", "--json", output);
  assert.deepEqual(inspected.json(), JSON.parse(info.stdout));
  assert.deepEqual(inspected.partList().map((part) => part.name), ["boot2.bin", "app1.bin"]);
  assert.deepEqual(inspected.part(1), given.app1.data);
});

test("Request in the page's words names the fields, and judges an input alone", async (t) => {
  const request = await vantrel.Request.open("pack", { wording: "page" });
  t.after(() => request.free());
  request.input("--boot2", "boot2.bin", noise(3000, 1));
  request.input("--app1", "app1.bin", new Uint8Array(0));
  const field = request.checkOption("--app1-addr", "11003000");
  assert.equal(field.option, "--app1-addr");
  assert.match(field.message, /^APP1 address '11003000' is not hexadecimal/);
  const { problem, ...look } = request.judgeInput("--app1");
  assert.deepEqual(look, { schema_version: 1, format: "raw", size: 0, file_address: null, note: null, field: "--app1" });
  assert.ok(problem.startsWith("APP1 file 'app1.bin' is empty: a program of 0 bytes is a broken build"), problem);
  const result = request.result();
  t.after(() => result.free());
  assert.deepEqual([result.status, result.message, result.option], [2, "Pack needs output name", "--output"]);
  await assert.rejects(vantrel.Request.open("pack", { wording: "shell" }), TypeError);
});

// ---- Files through the library, by the command line's rules ----------------------

// What is at `path` after a write, and at the other names of `dir`: kind,
// size, content, links and permissions, so that two runs can be compared.
function stateOf(dir, path) {
  const look = (name) => {
    let seen;
    try {
      seen = lstatSync(name);
    } catch {
      return "missing";
    }
    const kind = seen.isSymbolicLink() ? "link" : seen.isFile() ? "file" : seen.isDirectory() ? "folder" :
      seen.isCharacterDevice() ? "device" : seen.isFIFO() ? "fifo" : "other";
    const bytes = kind === "file" && (seen.mode & 0o444) ? readFileSync(name).toString("base64").slice(0, 64) : "";
    return `${kind} ${kind === "file" ? seen.size : ""} ${seen.nlink} ${(seen.mode & 0o7777).toString(8)} ${bytes}`;
  };
  const names = dir ? readdirSync(dir).sort().map((name) => `${name}: ${look(join(dir, name))}`) : [];
  return [`target: ${look(path)}`, ...names];
}

// The targets a save may meet, each made in an empty folder: the path to
// write (relative to the folder, or absolute).
const TARGETS = {
  "a new file": [() => {}, "flash.bin"],
  "a file of mode 0640": [(dir) => { writeFileSync(join(dir, "flash.bin"), "old"); chmodSync(join(dir, "flash.bin"), 0o640); }, "flash.bin"],
  "a read-only file": [(dir) => { writeFileSync(join(dir, "flash.bin"), "old"); chmodSync(join(dir, "flash.bin"), 0o444); }, "flash.bin"],
  "a file with a second link": [(dir) => { writeFileSync(join(dir, "flash.bin"), "old"); linkSync(join(dir, "flash.bin"), join(dir, "other.bin")); }, "flash.bin"],
  "a dangling symbolic link": [(dir) => symlinkSync("target.bin", join(dir, "flash.bin")), "flash.bin"],
  "a symbolic link to a file": [(dir) => { writeFileSync(join(dir, "target.bin"), "old"); symlinkSync("target.bin", join(dir, "flash.bin")); }, "flash.bin"],
  "a folder": [(dir) => mkdirSync(join(dir, "flash.bin")), "flash.bin"],
  "a path through a missing folder": [() => {}, join("missing", "flash.bin")],
  "an empty path": [() => {}, ""],
  "a device": [() => {}, "/dev/null"],
  "a hex file": [() => {}, "flash.hex"],
};

test("save meets every target as pack -o meets it", async (t) => {
  const { dir: home, held, argv } = packed(t);
  const abs = (dir, path) => (path === "" || path.startsWith("/") ? path : join(dir, path));
  for (const [name, [make, path]] of Object.entries(TARGETS)) {
    const outcomes = [];
    for (const side of ["command line", "package"]) {
      const dir = join(home, `${side === "package" ? "js" : "cli"}-${outcomes.length}-${Object.keys(TARGETS).indexOf(name)}`);
      mkdirSync(dir);
      make(dir);
      const target = abs(dir, path);
      let said;
      if (side === "command line") {
        const tool = runTool("pack", "-o", target, ...argv);
        said = tool.status === 0 ? "saved" : `${tool.status} ${toolError(tool.stderr)}`;
      } else {
        const image = await vantrel.pack(held);
        try {
          await image.save(target);
          said = "saved";
        } catch (error) {
          assert.ok(error instanceof vantrel.VantrelError, `${name}: ${error}`);
          said = `${error.status} ${error.message}`;
        }
      }
      outcomes.push([said.split(dir).join("DIR"), stateOf(dir, target)]);
    }
    assert.deepEqual(outcomes[1], outcomes[0], name);
  }
});

test("save with dryRun writes nothing and refuses what a save refuses", async (t) => {
  const { dir, held, argv } = packed(t);
  const image = await vantrel.pack(held);
  const target = join(dir, "dry.bin");
  await image.save(target, { dryRun: true });
  assert.throws(() => lstatSync(target), { code: "ENOENT" });
  const folder = join(dir, "a-folder");
  mkdirSync(folder);
  const tool = runTool("pack", "--dry-run", "-o", folder, ...argv);
  await assert.rejects(image.save(folder, { dryRun: true }), { status: tool.status, message: toolError(tool.stderr) });
  await assert.rejects(image.save(target, { dryRun: 1 }), TypeError);
  await assert.rejects(image.save(target, { dry: true }), TypeError);
});

test("save writes the provenance statement pack writes, beside the image", async (t) => {
  const { dir, held, argv } = packed(t);
  const expected = join(dir, "expected.bin");
  assert.equal(runTool("pack", "-o", expected, ...argv, "--provenance", join(dir, "expected.json")).status, 0);
  const image = await vantrel.pack({ ...held, provenance: join(dir, "flash.json") });
  assert.throws(() => lstatSync(join(dir, "flash.json")), { code: "ENOENT" });
  await image.save(expected);
  const statement = JSON.parse(readFileSync(join(dir, "flash.json"), "utf8"));
  const commandLine = JSON.parse(readFileSync(join(dir, "expected.json"), "utf8"));
  // The same statement but for the request's words, each front end's own.
  const words = statement.predicate.buildDefinition.externalParameters.arguments;
  delete statement.predicate.buildDefinition.externalParameters.arguments;
  delete commandLine.predicate.buildDefinition.externalParameters.arguments;
  assert.deepEqual(statement, commandLine);
  assert.ok(words.includes("--provenance") && words.includes(join(dir, "flash.json")), words.join(" "));
});

// ---- Notes, values and keys --------------------------------------------------------

// The notes vantrel_image prints ("vantrel_image: note: ...", "warning: ...").
function toolNotes(stderr) {
  return stderr.split("\n").filter((line) => /^vantrel_image: (note|warning): /.test(line))
    .map((line) => line.replace(/^vantrel_image: (note|warning): /, ""));
}

test("a boolean for a number, a 0 character in a value and unknown keys are type errors in every call", async (t) => {
  const { image, held } = packed(t);
  const keys = await vantrel.optionKeys();
  const numberKeys = ["app1Address", "app1Status", "app2Address", "app2Status", "thirdAddress", "flashSize", "padTo", "base"];
  for (const key of numberKeys) {
    assert.ok(key in keys.pack, key);
    for (const value of [false, true]) {
      await assert.rejects(vantrel.pack({ ...held, [key]: value }), TypeError, `${key}: ${value}`);
    }
  }
  await assert.rejects(vantrel.pack({ ...held, app1Address: "0x11003000\0garbage" }), TypeError);
  await assert.rejects(vantrel.pack({ ...held, app1Format: "raw\0" }), TypeError);
  await assert.rejects(vantrel.inspect(`${image}\0.bin`), TypeError);
  await assert.rejects(vantrel.inspect(image, { base: false }), TypeError);
  const built = await vantrel.pack(held);
  const unknown = { frobnicate: 1 };
  for (const call of [
    () => vantrel.pack({ ...held, ...unknown }),
    () => vantrel.inspect(image, unknown),
    () => vantrel.unpack(image, unknown),
    () => vantrel.diff(image, image, unknown),
    () => vantrel.verify(image, { ...held, ...unknown }),
    () => vantrel.convert(image, { format: "ihex", ...unknown }),
    () => vantrel.edit(image, { app2Status: 0, ...unknown }),
    () => built.toIhex(unknown),
    () => built.toSrec(unknown),
    () => built.save("flash.bin", unknown),
  ]) {
    await assert.rejects(call(), { name: "TypeError", message: /unknown option 'frobnicate'/ }, String(call));
  }
  // Options of another command are unknown here too.
  await assert.rejects(vantrel.inspect(image, { padTo: "1M" }), TypeError);
});

// The keys are the option table's, by one rule: the option's name without
// "--" in camelCase, "-addr" spelled "Address"; every option of the command
// but those that steer only what vantrel_image prints or where it writes.
test("each call's keys are its command's options in the table, spelled by the one rule", async () => {
  const keys = await vantrel.optionKeys();
  const notTaken = ["--json", "--help", "--version", "--dry-run", "--directory", "--svg", "--extract", "--check-options"];
  const spell = (option) => option.slice(2).replace(/-addr$/, "-address").replace(/-(.)/g, (_, c) => c.toUpperCase());
  for (const command of ["pack", "unpack", "diff", "verify", "edit", "apply"]) {
    const help = runTool("help", command).stdout.toString();
    const listed = [...new Set([...help.matchAll(/^ {2}(?:-., )?(--[a-z0-9-]+)/gm)].map((found) => found[1]))];
    assert.ok(listed.length > 0, help);
    const expected = Object.fromEntries(listed.filter((option) => !notTaken.includes(option))
      .map((option) => [spell(option), option]));
    assert.deepEqual(keys[command], expected, command);
  }
  assert.deepEqual(keys.inspect, keys.unpack);
  assert.deepEqual(Object.keys(keys.convert).sort(), ["base", "format", "imageFormat", "omitErased", "output"]);
});

// ---- Memory ----------------------------------------------------------------------

test("free and dispose let go of a result; what was read stays", async (t) => {
  const { image, held } = packed(t);
  const built = await vantrel.pack(held);
  const data = built.data;
  built.free();
  assert.deepEqual(Buffer.from(data), readFileSync(image));
  assert.throws(() => built.report, { name: "TypeError", message: "report: the image was freed" });
  await assert.rejects(built.save("flash.bin"), { name: "TypeError", message: "save: the image was freed" });
  await assert.rejects(built.toIhex(), TypeError);
  built.free();  // twice is harmless
  const other = await vantrel.pack(held);
  other[Symbol.dispose]();
  assert.throws(() => other.data, TypeError);
  const inspection = await vantrel.inspect(image);
  assert.equal(inspection.valid, true);
  inspection[Symbol.dispose]();
  assert.equal(inspection.report, null);
});

test("an image moved out of the module's memory by later calls still saves, reports and converts", async (t) => {
  const { dir, image, held, argv } = packed(t);
  const first = await vantrel.pack({ ...held, output: image });
  const second = await vantrel.pack({ ...held, app1Status: 3 });
  await vantrel.inspect(image);
  for (const suffix of ["bin", "hex", "srec"]) {
    const ours = join(dir, `moved.${suffix}`);
    const theirs = join(dir, `cli.${suffix}`);
    await first.save(ours);
    assert.equal(runTool("pack", "-o", theirs, ...argv).status, 0);
    assert.deepEqual(readFileSync(ours), readFileSync(theirs), suffix);
  }
  assert.deepEqual(first.report, JSON.parse(runTool("pack", "-o", image, "--json", ...argv).stdout));
  assert.deepEqual(Buffer.from(first.data), readFileSync(image));
  assert.deepEqual(Buffer.from(await first.toIhex()), readFileSync(join(dir, "cli.hex")));
  assert.equal(second.report.size, first.report.size);
});

test("Blobs and Files are taken where bytes are", async (t) => {
  const { image, given } = packed(t);
  const bytes = readFileSync(image);
  assert.deepEqual(await vantrel.inspect(new Blob([bytes]), { name: image }), await vantrel.inspect(image));
  const built = await vantrel.pack({ boot2: new Blob([given.boot2.data]),
    app1: new File([given.app1.data], "named.bin"), app1Address: 0x11003000 });
  assert.match(built.map, /  APP1  named\.bin, raw/);
});

// Packs and saves in a loop, without freeing and without a collection asked
// for: the module holds one image at most, so memory stays bounded.
test("5,000 packs of a 1 MiB program and 300 of 8 MiB, each saved, stay under 256 MiB", { timeout: 600000 }, async (t) => {
  const dir = scratch(t);
  writeFileSync(join(dir, "boot2.bin"), noise(3000, 1));
  const script = `
    import { pack } from "vantrel-image";
    const [app1, count, output] = process.argv.slice(1);
    let peak = 0;
    for (let i = 0; i < Number(count); i++) {
      const image = await pack({ boot2: ${JSON.stringify(join(dir, "boot2.bin"))}, app1, app1Address: 0x11003000 });
      await image.save(output);
      if (i % 25 === 0) peak = Math.max(peak, process.memoryUsage().rss);
    }
    console.log(Math.max(peak, process.memoryUsage().rss));`;
  for (const [size, count] of [[1 << 20, 5000], [8 << 20, 300]]) {
    const app1 = join(dir, `app1-${size}.bin`);
    writeFileSync(app1, noise(size, 2));
    const done = spawnSync(process.execPath, ["--input-type=module", "-e", script, app1, String(count), join(dir, "flash.bin")],
      { cwd: process.env.VANTREL_JS_HOME, stdio: ["ignore", "pipe", "pipe"] });
    assert.equal(done.status, 0, done.stderr.toString());
    const peak = Number(done.stdout.toString().trim());
    assert.ok(peak < 256 * 2 ** 20, `${count} packs of ${size} bytes: ${(peak / 2 ** 20).toFixed(0)} MiB`);
    assert.equal(statSync(join(dir, "flash.bin")).size, 0x3000 + Math.ceil(size / 4096) * 4096);
  }
});

// convert's bytes saved by pack -o's rules: from the module's memory, or
// once moved out by a later call, converted again from them alike.
test("convert gives bytes that save writes as pack -o writes that form", async (t) => {
  const { dir, image, held, argv } = packed(t);
  for (const [options, suffix, extra] of [
    [{ format: "ihex" }, "hex", []],
    [{ output: "x.srec", omitErased: true, base: 0x10000000 }, "srec", ["--omit-erased", "--base", "0x10000000"]],
  ]) {
    const theirs = join(dir, `cli.${suffix}`);
    assert.equal(runTool("pack", "-o", theirs, ...extra, ...argv).status, 0);
    const converted = await vantrel.convert(image, options);
    assert.deepEqual(converted.warnings, []);
    await converted.save(join(dir, `resident.${suffix}`));
    await vantrel.pack(held);  // the module is another's now
    await converted.save(join(dir, `moved.${suffix}`));
    assert.deepEqual(readFileSync(join(dir, `resident.${suffix}`)), readFileSync(theirs), suffix);
    assert.deepEqual(readFileSync(join(dir, `moved.${suffix}`)), readFileSync(theirs), suffix);
    assert.deepEqual(Buffer.from(converted.data), readFileSync(theirs), suffix);
    const folder = join(dir, `folder-${suffix}`);
    mkdirSync(folder);
    const tool = runTool("pack", "-o", folder, ...extra, ...argv);
    await assert.rejects(converted.save(folder), { name: "VantrelError", status: tool.status, message: toolError(tool.stderr) });
    converted.free();
    await assert.rejects(converted.save(join(dir, "after.bin")), TypeError);
  }
});

// ---- edit ------------------------------------------------------------------------

test("edit takes the image and a new part as bytes or paths, and gives edit -o's bytes and report", async (t) => {
  const { dir, given, image, held } = packed(t);
  const output = join(dir, "edited.bin");
  const tool = runTool("edit", "--json", image, "--app2-status", "0", "--app1", given.app2.path, "-o", output);
  assert.equal(tool.status, 0, tool.stderr);
  const expected = readFileSync(output);
  const text = runTool("edit", image, "--app2-status", "0", "--app1", given.app2.path, "-o", output).stdout.toString();
  for (const source of [image, pathToFileURL(image), readFileSync(image), await vantrel.pack(held)]) {
    for (const part of [given.app2.path, given.app2.data]) {
      const edited = await vantrel.edit(source, { app2Status: 0, app1: part, output });
      assert.deepEqual(Buffer.from(edited.data), expected);
      assert.deepEqual(edited.image, edited.data);
      assert.deepEqual(edited.warnings, []);
      // Bytes are named "image" in the report, a path by itself.
      if (typeof source === "string") {
        assert.deepEqual(edited.report, JSON.parse(tool.stdout));
        assert.equal(edited.text, text);
      }
      edited.free();
    }
  }
});

test("edit keeps the image's form and saves by edit's rule, from the module or moved out", async (t) => {
  const { dir, given, argv } = packed(t);
  const records = join(dir, "flash.hex");
  assert.equal(runTool("pack", "-o", records, "--base", "0x10000000", ...argv).status, 0);
  const reference = join(dir, "reference.hex");
  assert.equal(runTool("pack", "-o", reference, "--base", "0x10000000", "--boot2", given.boot2.path,
    "--app1", given.app1.path, "--app1-addr", "0x11003000").status, 0);
  const binary = await vantrel.edit(records, { noApp2: true, format: "bin" });
  assert.deepEqual(binary.data, binary.image);
  // The last result made is the one the module holds.
  const edited = await vantrel.edit(readFileSync(records), { noApp2: true });
  // Intel HEX at the image's base.
  assert.deepEqual(Buffer.from(edited.data), readFileSync(reference));
  for (const where of ["resident", "moved"]) {
    if (where === "moved") await vantrel.inspect(records);  // the module is another's now
    await edited.save(join(dir, `${where}`));
    await edited.save(join(dir, `${where}.bin`));
    assert.deepEqual(readFileSync(join(dir, where)), readFileSync(reference), where);
    assert.deepEqual(Buffer.from(readFileSync(join(dir, `${where}.bin`))), Buffer.from(binary.data), where);
  }
  assert.deepEqual(Buffer.from(edited.image), Buffer.from(binary.data));
  edited.free();
  await assert.rejects(edited.save(join(dir, "after.hex")), TypeError);
});

test("edit's refusals reject with the command line's status, message and option, and write nothing", async (t) => {
  const { dir, image, held } = packed(t);
  const damaged = damagedCopy(image, dir);
  const large = join(dir, "large.bin");
  writeFileSync(large, noise(120000, 5));
  const output = join(dir, "out.bin");
  for (const [source, options, words] of [
    [damaged, { app2Status: 0 }, ["--app2-status", "0"]],  // its parts do not give it back
    [image, { app1: large }, ["--app1", large]],  // APP1 grown into APP2
    [image, { app1Status: "seven" }, ["--app1-status", "seven"]],  // a mistake of the request
  ]) {
    const tool = runTool("edit", source, ...words, "-o", output);
    assert.ok(tool.status === 1 || tool.status === 2, tool.stderr);
    await assert.rejects(vantrel.edit(source, { ...options, output }),
      { name: "VantrelError", status: tool.status, message: toolError(tool.stderr) });
    assert.equal(fileBytesOrNull(output), null);
  }
  const one = await vantrel.pack({ ...held, app2: undefined, app2Address: undefined, third: undefined,
    thirdAddress: undefined });
  await assert.rejects(vantrel.edit(one, { app2Status: 0 }), { name: "VantrelError", status: 2, option: "--app2-status" });
  await assert.rejects(vantrel.edit(image, { noApp2: "yes" }), TypeError);
  await assert.rejects(vantrel.edit(image, { dryRun: true }), TypeError);
});

function fileBytesOrNull(path) {
  try {
    return readFileSync(path);
  } catch {
    return null;
  }
}

// ---- --only, diff's changed records and apply ------------------------------------
// That each answers as vantrel_image does for paths is the table's; here, the
// package's spelling: parts as a string or an array, the records a diff
// keeps, the images apply takes, and results that stay where they were made.

// A copy of the image with one byte of APP2 (at 0x20000) changed, and the
// command line's options for --only.
function withApp2Changed(image, dir) {
  const data = readFileSync(image);
  data[0x20100] ^= 1;
  const copy = join(dir, "app2-changed.bin");
  writeFileSync(copy, data);
  return copy;
}
const onlyWords = (parts) => [parts].flat().flatMap((part) => ["--only", part]);

test("only takes a part or an array of parts, and its records survive later calls", async (t) => {
  const { dir, image, held, argv } = packed(t);
  for (const parts of ["app2", ["app2"], ["app1", "third"]]) {
    const theirs = join(dir, "cli.hex");
    const tool = runTool("pack", "-o", theirs, ...onlyWords(parts), ...argv);
    assert.equal(tool.status, 0, tool.stderr);
    const built = await vantrel.pack({ ...held, only: parts, output: theirs });
    assert.deepEqual(built.warnings, toolNotes(tool.stderr));
    await vantrel.pack(held);  // the module is another's now: these records stay where they were made
    await built.save(join(dir, "ours.hex"));
    assert.deepEqual(readFileSync(join(dir, "ours.hex")), readFileSync(theirs), String(parts));
    built.free();
    const edited = join(dir, "edited.hex");
    assert.equal(runTool("edit", image, "--app2-status", "0", ...onlyWords(parts), "-o", edited).status, 0);
    const ours = await vantrel.edit(image, { app2Status: 0, only: parts, output: edited });
    assert.deepEqual(Buffer.from(ours.data), readFileSync(edited));
    await vantrel.inspect(image);
    await ours.save(join(dir, "edited-saved.hex"));
    assert.deepEqual(readFileSync(join(dir, "edited-saved.hex")), readFileSync(edited));
    ours.free();
  }
  for (const wrong of [2, ["app2", 3], [], { app2: true }]) {
    await assert.rejects(vantrel.pack({ ...held, only: wrong, output: "x.hex" }), TypeError, JSON.stringify(wrong));
  }
});

test("verify with only compares only those parts", async (t) => {
  const { dir, image, held, argv } = packed(t);
  const changed = withApp2Changed(image, dir);
  for (const [parts, matches] of [["app1", true], [["app1", "third"], true], [["app2"], false]]) {
    const tool = runTool("verify", ...argv, ...onlyWords(parts), changed);
    const verified = await vantrel.verify(changed, { ...held, only: parts });
    assert.equal(verified.matches, matches, String(parts));
    assert.equal(verified.status, tool.status);
    assert.deepEqual(verified.warnings, toolNotes(tool.stderr));
  }
});

// The packed image and one with APP2's status changed, and the records
// `vantrel_image diff --changed` writes of the change.
function changedPair(t) {
  const fixture = packed(t);
  const newer = join(fixture.dir, "new.bin");
  assert.equal(runTool("edit", fixture.image, "--app2-status", "0", "-o", newer).status, 0);
  const records = join(fixture.dir, "cli-update.hex");
  const tool = runTool("diff", "--json", fixture.image, newer, "--changed", records);
  assert.equal(tool.status, 1, tool.stderr);
  return { ...fixture, newer, records, report: JSON.parse(tool.stdout) };
}

test("diff with changed keeps the records until saved, in the module until freed", async (t) => {
  const { dir, image, held, newer, records, report } = changedPair(t);
  const named = join(dir, "update.hex");
  const changes = await vantrel.diff(image, newer, { changed: named });
  assert.ok(changes instanceof vantrel.Changes);
  assert.equal(changes.status, 1);
  assert.equal(changes.matches, false);
  assert.equal(fileBytesOrNull(named), null);  // named, not written
  assert.deepEqual(changes.report.changed, { ...report.changed, file: named });
  await vantrel.pack(held);  // another call between
  await changes.save(named);
  assert.deepEqual(readFileSync(named), readFileSync(records));
  assert.deepEqual(Buffer.from(changes.data), readFileSync(records));
  const srec = join(dir, "cli-update");
  assert.equal(runTool("diff", image, newer, "--changed", srec, "--format", "srec").status, 1);
  const asSrec = await vantrel.diff(readFileSync(image), readFileSync(newer), { changed: "update", format: "srec" });
  assert.deepEqual(Buffer.from(asSrec.data), readFileSync(srec));
  asSrec.free();  // what was read is dropped with the reports
  assert.equal(asSrec.report, null);
  assert.equal(asSrec.data, null);
  await assert.rejects(asSrec.save(join(dir, "after.srec")), TypeError);
  const unread = await vantrel.diff(image, newer, { changed: named });
  unread[Symbol.dispose]();
  assert.throws(() => unread.data, TypeError);
  const plain = await vantrel.diff(image, newer);
  assert.ok(!(plain instanceof vantrel.Changes) && !("changed" in plain.report));
  assert.equal((await vantrel.diff(image, image, { changed: "none.hex" })).report.changed.count, 0);
});

test("apply of diff's changed records over the old image gives the new one byte for byte", async (t) => {
  const { dir, image, held, newer, records } = changedPair(t);
  const changes = await vantrel.diff(image, newer, { changed: "update.hex" });
  const expected = readFileSync(newer);
  for (const base of [image, readFileSync(image), await vantrel.pack(held)]) {
    for (const given of [changes, changes.data, records]) {
      const applied = await vantrel.apply(base, given);
      assert.deepEqual(Buffer.from(applied.data), expected);
      assert.deepEqual(Buffer.from(applied.image), expected);
      applied.free();
    }
  }
  const output = join(dir, "applied.bin");
  const tool = runTool("apply", "--json", image, records, "-o", output);
  assert.equal(tool.status, 0, tool.stderr);
  rmSync(output);
  const applied = await vantrel.apply(image, records, { output });
  assert.deepEqual(applied.report, JSON.parse(tool.stdout));
  assert.equal(fileBytesOrNull(output), null);  // named, not written
  await vantrel.inspect(image);
  await applied.save(output);
  assert.deepEqual(readFileSync(output), expected);
  const asRecords = join(dir, "applied.srec");
  assert.equal(runTool("apply", image, records, "-o", asRecords).status, 0);
  const srec = await vantrel.apply(image, changes, { format: "srec" });
  assert.deepEqual(Buffer.from(srec.data), readFileSync(asRecords));
});

test("refusals of only and apply reject with the command line's status, message and option", async (t) => {
  const { dir, given, held, argv } = packed(t);
  let tool = runTool("pack", "-o", join(dir, "x.bin"), "--only", "app2", ...argv);
  await assert.rejects(vantrel.pack({ ...held, only: "app2" }),
    { name: "VantrelError", status: tool.status, message: toolError(tool.stderr), option: "--only" });
  tool = runTool("pack", "-o", join(dir, "x.hex"), "--only", "app3", ...argv);
  assert.equal(tool.status, 2);
  await assert.rejects(vantrel.pack({ ...held, only: ["app2", "app3"], output: "x.hex" }),
    { name: "VantrelError", status: 2, message: toolError(tool.stderr) });
  // Records of APP2's sectors past the end of an image of one program.
  const small = join(dir, "small.bin");
  assert.equal(runTool("pack", "-o", small, "--boot2", given.boot2.path, "--app1", given.app1.path,
    "--app1-addr", "0x11003000").status, 0);
  const update = join(dir, "update.hex");
  assert.equal(runTool("pack", "-o", update, "--only", "app2", ...argv).status, 0);
  const output = join(dir, "out.bin");
  tool = runTool("apply", small, update, "-o", output);
  assert.equal(tool.status, 1);
  await assert.rejects(vantrel.apply(small, update, { output }),
    { name: "VantrelError", status: 1, message: toolError(tool.stderr), option: "--grow" });
  assert.equal(runTool("apply", small, update, "--grow", "-o", output).status, 0);
  const grown = await vantrel.apply(readFileSync(small), readFileSync(update), { grow: true });
  assert.deepEqual(Buffer.from(grown.data), readFileSync(output));
  await assert.rejects(vantrel.apply(small, update, { grow: "yes" }), TypeError);
  await assert.rejects(vantrel.apply(small, update, { only: "app2" }), TypeError);
});

test("crc32 gives the check value and continues a running value", async () => {
  assert.equal(await vantrel.crc32(new TextEncoder().encode("123456789")), 0x2dfd2d88);
  assert.equal(await vantrel.crc32(new Uint8Array(0), 0x12345678), 0x12345678);
  const data = noise(100003, 9);
  const whole = await vantrel.crc32(data);
  for (const split of [0, 1, 64, 4097, data.length]) {
    assert.equal(await vantrel.crc32(data.subarray(split), await vantrel.crc32(data.subarray(0, split))), whole, `split ${split}`);
  }
  assert.equal(await vantrel.crc32(data.buffer), whole);
  assert.equal(await vantrel.crc32(Buffer.from(data)), whole);
  assert.equal(await vantrel.crc32(new Blob([data])), whole);
  // Larger than the piece the module's memory takes at a time.
  const large = noise((16 << 20) + 5, 10);
  const pieces = await vantrel.crc32(large.subarray(1 << 20), await vantrel.crc32(large.subarray(0, 1 << 20)));
  assert.equal(await vantrel.crc32(large), pieces);
});

test("crc32 of a program's stored bytes is the ACheck info reads", async (t) => {
  const { held, image: path } = packed(t);
  const bytes = readFileSync(path);
  const info = runTool("info", "--json", path);
  assert.equal(info.status, 0);
  const entry = JSON.parse(info.stdout.toString()).boot_message.entries[0].A;
  assert.equal(await vantrel.crc32(bytes.subarray(entry.AAddr, entry.AAddr + entry.ALen)), entry.ACheck.stored);
  // A result of this package is bytes too: its checksum is the file's.
  const image = await vantrel.pack(held);
  assert.equal(await vantrel.crc32(image), await vantrel.crc32(bytes));
  image.free();
});

test("crc32 refuses what is not bytes or a 32-bit value", async () => {
  await assert.rejects(vantrel.crc32("app1.bin"), TypeError);
  await assert.rejects(vantrel.crc32(new Uint8Array(3), -1), RangeError);
  await assert.rejects(vantrel.crc32(new Uint8Array(3), 2 ** 32), RangeError);
  await assert.rejects(vantrel.crc32(new Uint8Array(3), "0"), TypeError);
  await assert.rejects(vantrel.crc32(new Uint8Array(3), 1.5), TypeError);
});

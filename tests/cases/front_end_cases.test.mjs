// The table of front-end cases (front_end_cases.json) run against the
// JavaScript package in Node.js: each option in the package's spelling
// (--app1-addr is app1Address; one given twice, an array of its values),
// inputs and images as paths, the result of pack, edit, convert, apply and
// diff --changed saved with save(). Status, message, option, notes and
// bytes must be vantrel_image's. VANTREL_IMAGE names the program,
// VANTREL_SOURCE_DIR the checkout; the package is imported as a user imports
// it ("vantrel-image", installed from its tarball by tests/js/run_tests.sh).
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { spawnSync } from "node:child_process";
import { lstatSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import * as vantrel from "vantrel-image";

const IMAGE_TOOL = process.env.VANTREL_IMAGE;
const CASES_DIR = join(process.env.VANTREL_SOURCE_DIR, "tests", "cases");
const CASES = JSON.parse(readFileSync(join(CASES_DIR, "front_end_cases.json"), "utf8")).cases;
// The commands whose result is saved to the case's output (diff's: its
// --changed records), those that take its name as `output`, and those the
// command line gives -o OUT.
const SAVED = ["pack", "edit", "convert", "apply", "diff"];
const NAMED = ["pack", "edit", "convert", "apply"];
const WITH_OUTPUT = ["pack", "edit", "apply"];
const root = typeof process.geteuid === "function" && process.geteuid() === 0;

function makeFixtures(folder) {
  const done = spawnSync(join(CASES_DIR, "make_fixtures.sh"), [folder, IMAGE_TOOL], { stdio: ["ignore", "inherit", "inherit"] });
  assert.equal(done.status, 0, "make_fixtures.sh");
}

// The package's key for a command-line option: --app1-addr is app1Address.
function key(option) {
  const word = option.slice(2).replace(/-addr$/, "-address");
  return word.replace(/-([a-z0-9])/g, (_, letter) => letter.toUpperCase());
}

function valueOf(given) {
  if (given === null) return true;
  if (typeof given === "object" && "bool" in given) return given.bool;
  return given;
}

function skipReason(c) {
  const said = c.fronts?.js;
  if (typeof said === "string") return said.startsWith("cannot: ") ? said.slice(8) : said;
  if (c.needs === "non-root" && root) return "root reads and writes whatever the permissions say";
  if (c.needs === "root" && !root) return "only root makes a device node";
  return null;
}

function fileBytes(path) {
  try {
    return statSync(path).isFile() ? readFileSync(path) : null;
  } catch {
    return null;
  }
}

// Runs the case's call in the current folder, with the table's names: the
// result, or throws.
async function call(c) {
  const at = (name) => name;
  const images = c.images ?? [];
  const options = {};
  for (const [option, given] of c.options ?? []) {
    const name = key(option);
    const input = ["--boot2", "--app1", "--app2", "--third"].includes(option);
    const value = input ? at(given) : valueOf(given);
    // A repeated option (--only): the array of its values.
    options[name] = name in options ? [options[name], value].flat() : value;
  }
  const output = c.output === undefined ? undefined : at(c.output);
  if (output !== undefined && NAMED.includes(c.command)) options.output = c.output;
  let result;
  switch (c.command) {
    case "pack": result = await vantrel.pack(options); break;
    case "info": result = await vantrel.inspect(images[0], options); break;
    case "unpack": result = await vantrel.unpack(images[0], options); break;
    case "diff": result = await vantrel.diff(images[0], images[1], options); break;
    case "verify": result = await vantrel.verify(images[0], options); break;
    case "convert": result = await vantrel.convert(images[0], options); break;
    case "edit": result = await vantrel.edit(images[0], options); break;
    case "apply": result = await vantrel.apply(images[0], images[1], options); break;
    default: throw new Error(`no such command ${c.command}`);
  }
  if (output !== undefined && SAVED.includes(c.command)) {
    // convert may give its bytes rather than a result to save.
    if (result instanceof Uint8Array) writeFileSync(output, result);
    else await result.save(output);
  }
  return result;
}

function commandLineOutput(c) {
  const folder = mkdtempSync(join(tmpdir(), "vantrel-reference-"));
  try {
    makeFixtures(folder);
    let args, written;
    if (c.reference) {
      args = c.reference;
      written = args[args.indexOf("-o") + 1];
    } else {
      written = c.output;
      args = [c.command, ...(WITH_OUTPUT.includes(c.command) ? ["-o", written] : [])];
      for (const [option, given] of c.options ?? []) {
        args.push(option);
        if (given !== null) args.push(given);
      }
      args.push(...(c.images ?? []));
    }
    const done = spawnSync(IMAGE_TOOL, args, { cwd: folder, stdio: ["ignore", "ignore", "pipe"] });
    // diff --changed writes its records whether the images differ (1) or not.
    assert.equal(done.status, c.reference ? 0 : c.expect.status, done.stderr.toString());
    return readFileSync(join(folder, written));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// What vantrel_image prints on standard output for the case, with --json
// (parsed) and without, each in a folder of fresh fixtures.
function commandLineReports(c) {
  return [true, false].map((json) => {
    const folder = mkdtempSync(join(tmpdir(), "vantrel-report-"));
    try {
      makeFixtures(folder);
      const args = [c.command, ...(json ? ["--json"] : []), ...(WITH_OUTPUT.includes(c.command) ? ["-o", c.output] : [])];
      for (const [option, given] of c.options ?? []) {
        args.push(option);
        if (given !== null) args.push(given);
      }
      args.push(...(c.images ?? []));
      const done = spawnSync(IMAGE_TOOL, args, { cwd: folder, stdio: ["ignore", "pipe", "pipe"] });
      assert.ok(done.status <= 1, done.stderr.toString());
      return json ? JSON.parse(done.stdout.toString()) : done.stdout.toString();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

for (const c of CASES) {
  const reason = skipReason(c);
  test(c.name, { skip: reason ?? false, timeout: 60000 }, async () => {
    const folder = mkdtempSync(join(tmpdir(), "vantrel-case-"));
    const home = process.cwd();
    try {
      makeFixtures(folder);
      process.chdir(folder);
      const expect = c.expect;
      const own = c.fronts?.js;
      const output = c.output === undefined ? null : join(folder, c.output);
      const before = output ? fileBytes(output) : null;

      if (own && typeof own === "object") {
        const error = await call(c).then(() => null, (thrown) => thrown);
        assert.ok(error, "the call was refused");
        assert.ok(own.raises.includes(error.name) || own.raises.includes(error.constructor?.name),
          `${error.name}: ${error.message}`);
        if (error instanceof vantrel.VantrelError) assert.equal(error.status, 2);
      } else {
        let status, message, option, notes = [];
        try {
          const result = await call(c);
          status = result.status ?? 0;
          message = result.verdict ?? "";
          option = "";
          notes = [...result.warnings];
          if (expect.report) {
            const [report, text] = commandLineReports(c);
            assert.deepEqual(result.report, report, "the JSON report is not the command line's");
            assert.equal(c.command === "pack" ? result.map : result.text, text, "the text is not the command line's");
          }
        } catch (error) {
          if (!(error instanceof vantrel.VantrelError)) throw error;
          status = error.status;
          message = error.message;
          option = error.option;
        }
        assert.equal(status, expect.status, message);
        assert.equal(message, expect.message ?? "");
        assert.equal(option, expect.option ?? "");
        if (status < 2) {
          assert.deepEqual(notes,
            (expect.notes ?? []).map((note) => note.slice(note.indexOf(": ") + 2)));
        }
      }

      const now = output ? fileBytes(output) : null;
      if (expect.output === "unchanged") {
        assert.deepEqual(now, before);
      } else if (expect.output?.sha256) {
        assert.ok(now, `${c.output} was not written`);
        assert.equal(createHash("sha256").update(now).digest("hex"), expect.output.sha256);
      } else if (expect.output === "command line") {
        assert.ok(now, `${c.output} was not written`);
        assert.ok(Buffer.compare(now, commandLineOutput(c)) === 0, `${c.output} is not what vantrel_image writes`);
      }

      for (const condition of c.after ?? []) {
        if (condition.character_device) {
          assert.ok(lstatSync(join(folder, condition.character_device)).isCharacterDevice(),
            `${condition.character_device} is no longer a device node`);
        } else if (condition.hard_linked) {
          const [a, b] = condition.hard_linked.map((name) => statSync(join(folder, name)));
          assert.ok(a.ino === b.ino && a.dev === b.dev, `${condition.hard_linked.join(" and ")} are no longer one file`);
        } else if (condition.symbolic_link) {
          const [link, target] = condition.symbolic_link.map((name) => join(folder, name));
          assert.ok(lstatSync(link).isSymbolicLink(), `${condition.symbolic_link[0]} is no longer a symbolic link`);
          assert.notEqual(readFileSync(target).toString(), "old\n");
        } else {
          assert.fail(`no such condition ${JSON.stringify(condition)}`);
        }
      }
    } finally {
      process.chdir(home);
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

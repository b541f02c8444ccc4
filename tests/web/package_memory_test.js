// The package vantrel-image in Debian's Chromium, headless: a page imports
// its index.js as a module and packs in a loop, 5,000 times a 1 MiB program
// and 300 times an 8 MiB one, without asking for a garbage collection.
// Freeing each image (free(), as a `using` declaration does), the package
// makes no garbage and the renderer stays under 256 MiB. Dropping each image
// unread and unfreed, or reading each
// image's bytes into a Blob, as a page that offers it for download does, and
// freeing none, the module still holds one image at most: the WebAssembly
// memory stays at its first size and every pack succeeds; the bytes read out
// and the images moved out of the module are ordinary garbage, collected
// when V8 gets to it, and what the renderer reaches meanwhile is printed.
// The renderer's resident size is sampled from /proc while a loop runs; the
// last image must be the one Node.js packs from the same bytes.
//
//   node package_memory_test.js --package PACKAGE_DIR
"use strict";

const assert = require("assert");
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const at = process.argv.indexOf("--package");
if (at < 0 || at + 1 >= process.argv.length) {
  console.error("usage: node package_memory_test.js --package PACKAGE_DIR");
  process.exit(2);
}
const PACKAGE = path.resolve(process.argv[at + 1]);
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const LIMIT = 256 * 1024 * 1024;
const ORIGIN = "http://package.test";

// The parent of process `pid`, or 0.
function parentOf(pid) {
  try {
    return Number(/^PPid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

// The largest resident size, in bytes, of the renderers that descend from
// the browser process `browserPid` (through its zygote, as Chromium starts them).
function rendererResident(browserPid) {
  let largest = 0;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").includes("--type=renderer")) continue;
      let ancestor = parentOf(entry);
      for (let depth = 0; depth < 4 && ancestor > 1 && ancestor !== browserPid; depth++) ancestor = parentOf(ancestor);
      if (ancestor !== browserPid) continue;
      const status = fs.readFileSync(`/proc/${entry}/status`, "utf8");
      largest = Math.max(largest, Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]) * 1024);
    } catch {
      // a process that ended meanwhile
    }
  }
  return largest;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-package-memory-"));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: "new",
    userDataDir: path.join(work, "profile"),
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
  let failed = false;
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    // The package's module and an empty page, from one origin the test answers itself.
    await page.setRequestInterception(true);
    page.on("request", (request) => {
      const url = request.url();
      if (url === `${ORIGIN}/index.js`) {
        request.respond({ contentType: "text/javascript", body: fs.readFileSync(path.join(PACKAGE, "index.js")) });
      } else if (url === `${ORIGIN}/`) {
        request.respond({ contentType: "text/html", body: "<!doctype html><title>loop</title>" });
      } else {
        request.respond({ status: 404, body: "" });
      }
    });
    await page.goto(`${ORIGIN}/`);
    const browserPid = browser.process().pid;
    let peak = 0;
    const sampler = setInterval(() => { peak = Math.max(peak, rendererResident(browserPid)); }, 100);
    const node = await import(path.join(PACKAGE, "index.js"));
    for (const free of [true, "dropped", false]) {
      for (const [size, count] of [[1 << 20, 5000], [8 << 20, 300]]) {
        peak = 0;
        const started = Date.now();
        const last = await page.evaluate(async (origin, size, count, free) => {
          const { pack, Request } = await import(`${origin}/index.js`);
          const boot2 = new Uint8Array(3000).fill(0x5a);
          const app1 = new Uint8Array(size);
          for (let i = 0; i < size; i++) app1[i] = (i * 2654435761) >>> 24;
          let sum = 0;
          let length = 0;
          for (let i = 0; i < count; i++) {
            const image = await pack({ boot2, app1, app1Address: 0x11003000 });
            if (free === "dropped") {
              // Packed and dropped, neither read nor freed.
              if (i === count - 1) {
                for (const byte of image.data) sum = (sum * 31 + byte) >>> 0;
                length = image.data.length;
              }
              continue;
            }
            if (free) {
              if (i === count - 1) {
                for (const byte of image.data) sum = (sum * 31 + byte) >>> 0;
                length = image.data.length;
              }
              image.free();
              continue;
            }
            // What a page hands to a download: the image's bytes as a Blob.
            const download = new Blob([image.data]);
            if (i === count - 1) {
              for (const byte of new Uint8Array(await download.arrayBuffer())) sum = (sum * 31 + byte) >>> 0;
              length = download.size;
            }
          }
          const request = await Request.open("pack");
          const memory = request.wasm.HEAPU8.length;
          request.free();
          return { length, sum, memory };
        }, ORIGIN, size, count, free);
        peak = Math.max(peak, rendererResident(browserPid));
        const boot2 = new Uint8Array(3000).fill(0x5a);
        const app1 = new Uint8Array(size);
        for (let i = 0; i < size; i++) app1[i] = (i * 2654435761) >>> 24;
        const expected = (await node.pack({ boot2, app1, app1Address: 0x11003000 })).data;
        let sum = 0;
        for (const byte of expected) sum = (sum * 31 + byte) >>> 0;
        const { memory, ...image } = last;
        assert.deepStrictEqual(image, { length: expected.length, sum }, "the page's last image is Node.js's");
        const seconds = ((Date.now() - started) / 1000).toFixed(1);
        const mib = (peak / 2 ** 20).toFixed(0);
        const how = free === "dropped" ? "each dropped unread, none freed"
          : free ? "each freed" : "each read into a Blob, none freed";
        console.log(`${count} packs of ${size} bytes in Chromium, ${how}: renderer peak ${mib} MiB, ` +
          `WebAssembly memory ${(memory / 2 ** 20).toFixed(0)} MiB (${seconds} s)`);
        assert.ok(peak > 0, "no renderer process was found to measure");
        // The module's own memory: its first 32 MiB, whatever was dropped.
        if (memory > 64 * 2 ** 20) {
          console.error(`not ok: the WebAssembly memory grew to ${memory} bytes`);
          failed = true;
        }
        if (free === true && peak >= LIMIT) {
          console.error(`not ok: ${count} packs of ${size} bytes, each freed, took the renderer to ${mib} MiB`);
          failed = true;
        }
      }
    }
    clearInterval(sampler);
    assert.deepStrictEqual(errors, []);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failed) process.exit(1);
  console.log("ok: the package's memory stays bounded in Chromium");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

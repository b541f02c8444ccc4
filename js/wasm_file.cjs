// Writes the WebAssembly that Emscripten inlined into its module (a base64
// data URI) to a file of its own: the package's vantrel.wasm, the very bytes
// that index.js carries, which Node.js reads rather than decoding them.
//   node wasm_file.cjs MODULE_JS OUTPUT_WASM
const fs = require("fs");
const [source, output] = process.argv.slice(2);
const found = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/.exec(fs.readFileSync(source, "utf8"));
if (!found) {
  console.error(`${source}: no WebAssembly inlined as a base64 data URI`);
  process.exit(1);
}
const bytes = Buffer.from(found[1], "base64");
if (bytes.length < 8 || bytes.readUInt32LE(0) !== 0x6d736100) {
  console.error(`${source}: the inlined data is no WebAssembly module`);
  process.exit(1);
}
fs.writeFileSync(output, bytes);

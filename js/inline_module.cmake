cmake_minimum_required(VERSION 3.16)
# Puts the package vantrel-image together in OUTPUT_DIR: index.js, the
# module CORE (libvantrel built to WebAssembly for browsers, inlined in it)
# followed by SCRIPT, the package's own; vantrel-node.cjs and
# vantrel-node.wasm, the build for Node.js (NODE_GLUE and NODE_WASM), which
# index.js loads there (its open flags taken from fs.constants); and package.json (from PACKAGE, its @VERSION@
# replaced by VERSION), index.d.ts, README.md and LICENSE, copied.
file(READ "${CORE}" core)
file(READ "${SCRIPT}" script)
file(WRITE "${OUTPUT_DIR}/index.js"
  "// vantrel-image ${VERSION}: libvantrel built to WebAssembly (inlined below), then the package's script.\n"
  "${core}\n${script}")
# The glue takes the open flags from process.binding("constants"), which
# Node.js deprecates; fs.constants are the same flags through the public API.
file(READ "${NODE_GLUE}" glue)
string(FIND "${glue}" "process[\"binding\"](\"constants\")" binding)
if(binding EQUAL -1)
  message(FATAL_ERROR "${NODE_GLUE}: no process.binding(\"constants\") to replace; check the glue's open flags")
endif()
string(REPLACE "process[\"binding\"](\"constants\")" "{fs:require(\"fs\").constants}" glue "${glue}")
file(WRITE "${OUTPUT_DIR}/vantrel-node.cjs" "${glue}")
configure_file("${NODE_WASM}" "${OUTPUT_DIR}/vantrel-node.wasm" COPYONLY)
configure_file("${PACKAGE}" "${OUTPUT_DIR}/package.json" @ONLY)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  configure_file("${file}" "${OUTPUT_DIR}/${name}" COPYONLY)
endforeach()

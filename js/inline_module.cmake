cmake_minimum_required(VERSION 3.16)
# Puts the package vantrel-image together in OUTPUT_DIR: index.js, the
# module CORE (libvantrel built to WebAssembly, inlined in it) followed by
# SCRIPT, the package's own; vantrel.wasm, the same WebAssembly as a file of
# its own (written by NODE running WASM_FILE), which Node.js loads; and
# package.json (from PACKAGE, its @VERSION@ replaced by VERSION), index.d.ts,
# README.md and LICENSE, copied.
file(READ "${CORE}" core)
file(READ "${SCRIPT}" script)
file(WRITE "${OUTPUT_DIR}/index.js"
  "// vantrel-image ${VERSION}: libvantrel built to WebAssembly (inlined below), then the package's script.\n"
  "${core}\n${script}")
execute_process(COMMAND "${NODE}" "${WASM_FILE}" "${CORE}" "${OUTPUT_DIR}/vantrel.wasm" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${OUTPUT_DIR}/vantrel.wasm from ${CORE}")
endif()
configure_file("${PACKAGE}" "${OUTPUT_DIR}/package.json" @ONLY)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  configure_file("${file}" "${OUTPUT_DIR}/${name}" COPYONLY)
endforeach()

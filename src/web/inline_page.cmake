cmake_minimum_required(VERSION 3.16)
# Puts the page together: TEMPLATE with @STYLE@, @CORE@, @WORKER@ and @SCRIPT@
# replaced by the contents of STYLE, CORE (the package vantrel-image's module,
# its WebAssembly inside), WORKER (the worker's script that runs it) and SCRIPT, and @VERSION@
# by VERSION, written to OUTPUT.
file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${CORE}" core)
file(READ "${SCRIPT}" script)
file(READ "${WORKER}" worker)
# The package is one ES module, but a page opened from file:// can start no
# module worker: the worker runs it as a classic script, without the module's
# end (from the line "// ---- The module's end" on: where its WebAssembly's
# own file lies, and the one statement that exports its names).
string(FIND "${core}" "\n// ---- The module's end" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${CORE}: no line \"// ---- The module's end\"; the page runs it as a script")
endif()
string(SUBSTRING "${core}" 0 ${end} core)
string(APPEND core "\n")
string(REGEX MATCH "\nexport[ {]|import\\.meta" left "${core}")
if(left)
  message(FATAL_ERROR "${CORE}: '${left}' before the module's end; the page runs it as a script")
endif()
# Inside a <script> element the text "</script" would end it early.
string(REPLACE "</script" "<\\/script" core "${core}")
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "</script" "<\\/script" worker "${worker}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@WORKER@" "${worker}" page "${page}")
string(REPLACE "@CORE@" "${core}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")

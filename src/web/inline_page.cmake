cmake_minimum_required(VERSION 3.16)
# Puts the page together: TEMPLATE with @STYLE@, @CORE@, @WORKER@ and @SCRIPT@
# replaced by the contents of STYLE, CORE (the module with its WebAssembly
# inside), WORKER (the worker's script that runs it) and SCRIPT, and @VERSION@
# by VERSION, written to OUTPUT.
file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${CORE}" core)
file(READ "${SCRIPT}" script)
file(READ "${WORKER}" worker)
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

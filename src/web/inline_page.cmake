cmake_minimum_required(VERSION 3.16)
# Puts the page together: TEMPLATE with @STYLE@, @CORE@ and @SCRIPT@ replaced
# by the contents of STYLE, CORE (the module with its WebAssembly inside) and
# SCRIPT, and @VERSION@ by VERSION, written to OUTPUT.
file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${CORE}" core)
file(READ "${SCRIPT}" script)
# Inside a <script> element the text "</script" would end it early.
string(REPLACE "</script" "<\\/script" core "${core}")
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@CORE@" "${core}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")

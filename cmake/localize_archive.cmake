# Rewrites the static libvantrel.a as one object that defines the C API and
# nothing else, so that a program linking it may have its own crc32table,
# shown() or std:: template instances beside it. Run after the archive is
# built (src/api/CMakeLists.txt, POST_BUILD on vantrel_static):
#
#   cmake -DARCHIVE=libvantrel.a -DCOMPILER=c++ -DOBJCOPY=objcopy -DAR=ar
#         -DRANLIB=ranlib -P localize_archive.cmake
#
# 1. Every member is linked into one relocatable object (`c++ -r`): the
#    references between the layers are bound inside it, and the template
#    instances the members share are kept once.
# 2. Every defined symbol but vantrel_* is made local. Their COMDAT groups
#    go too: a group is merged by its name with a program's own instance of
#    the same template, which would drop this object's copy while its now
#    local symbols still point into it.
# 3. The archive is written anew with that one object.
foreach(variable IN ITEMS ARCHIVE COMPILER OBJCOPY AR)
  if(NOT ${variable})
    message(FATAL_ERROR "localize_archive.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(archive "${ARCHIVE}" ABSOLUTE)
get_filename_component(name "${archive}" NAME_WE)
set(work "${archive}.localize")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(combined "${work}/${name}.o")
set(localized "${work}/${name}_api.o")

# run WHAT COMMAND...: runs the command, and stops the build with its output
# when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

run("linking ${archive}'s members into one object"
  "${COMPILER}" -r -nostdlib -o "${combined}"
  -Wl,--whole-archive "${archive}" -Wl,--no-whole-archive)
run("localizing all but vantrel_* in ${combined}"
  "${OBJCOPY}" --wildcard "--keep-global-symbol=vantrel_*" --remove-section=.group
  "${combined}" "${localized}")

# Written beside the old archive and moved over it, so that a failure leaves
# no half-written library behind.
set(new_archive "${work}/${name}.a")
run("writing ${new_archive}" "${AR}" qc "${new_archive}" "${localized}")
if(RANLIB)
  run("indexing ${new_archive}" "${RANLIB}" "${new_archive}")
endif()
file(RENAME "${new_archive}" "${archive}")
file(REMOVE_RECURSE "${work}")

# What an installed copy holds beside the programs (man pages, the
# completions, README, the guide and the image format, LICENSE, the Debian
# copyright file) and the release
# packages CPack makes from it: a .deb and a .tar.gz on Linux, a .zip on Windows.
# Included from the top-level CMakeLists.txt after the programs' folders.

set(VANTREL_PROGRAMS vantrel_bootloader2_tool vantrel_image_info vantrel_image)
set(VANTREL_COPYRIGHT_HOLDER "the vantrel_bootloader2_tool developers")

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The user guide, the image format and the map picture the guide shows, in
# docs/ beside the README, as the README's links name them.
set(VANTREL_DOCUMENTS docs/guide.md docs/image-format.md docs/flash-map.svg)
install(FILES ${VANTREL_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The page vantrel_image.html, which packs and inspects in a browser. It is
# built with Emscripten (scripts/web), which this build does not need; given
# its path, it is installed in the package's data folder
# (share/vantrel-bootloader2-tool), on Windows beside the .exe files.
set(VANTREL_WEB_PAGE "" CACHE FILEPATH "The built page vantrel_image.html to install (scripts/web makes it)")
if(VANTREL_WEB_PAGE)
  if(NOT EXISTS "${VANTREL_WEB_PAGE}")
    message(FATAL_ERROR "VANTREL_WEB_PAGE names no file: ${VANTREL_WEB_PAGE}")
  endif()
  if(WIN32)
    set(VANTREL_WEB_PAGE_DIR ${CMAKE_INSTALL_BINDIR})
  else()
    set(VANTREL_WEB_PAGE_DIR ${CMAKE_INSTALL_DATADIR}/${VANTREL_PACKAGE_NAME})
  endif()
  install(FILES ${VANTREL_WEB_PAGE} DESTINATION ${VANTREL_WEB_PAGE_DIR})
endif()

# The JSON Schemas (draft 2020-12) of the reports the programs print and the
# provenance statement they write: share/vantrel-bootloader2-tool/schema, on
# Windows a schema folder beside the .exe files.
if(WIN32)
  set(VANTREL_SCHEMA_DIR schema)
else()
  set(VANTREL_SCHEMA_DIR ${CMAKE_INSTALL_DATADIR}/${VANTREL_PACKAGE_NAME}/schema)
endif()
file(GLOB VANTREL_SCHEMAS ${PROJECT_SOURCE_DIR}/schema/*.schema.json)
install(FILES ${VANTREL_SCHEMAS} DESTINATION ${VANTREL_SCHEMA_DIR})

if(NOT WIN32)
  # Man pages, section 1, one per program that this tree builds. The version
  # is filled in from the project's; installed gzipped, as Debian keeps them.
  find_program(VANTREL_GZIP gzip)
  foreach(program IN LISTS VANTREL_PROGRAMS)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    configure_file(man/${program}.1.in ${page} @ONLY)
    if(VANTREL_GZIP)
      # -n: no name or time stamp inside, so the same page gives the same bytes.
      execute_process(COMMAND ${VANTREL_GZIP} -9 -n -f -k ${page} RESULT_VARIABLE gzip_status)
      if(NOT gzip_status EQUAL 0)
        message(FATAL_ERROR "gzip of ${page} failed")
      endif()
      set(page ${page}.gz)
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()


  # The machine-readable copyright file that a Debian package carries in its
  # doc folder: the licence text of LICENSE, indented, blank lines as " .".
  file(READ LICENSE license_text)
  string(REGEX MATCH "Copyright \\(c\\) ([0-9]+)" year_match "${license_text}")
  set(copyright_year ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license_terms "${license_text}")
  string(REGEX REPLACE "\n+$" "" license_terms "${license_terms}")
  string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
  string(REPLACE "\n" "\n " license_terms "${license_terms}")
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${copyright_year} ${VANTREL_COPYRIGHT_HOLDER}\n"
    "License: Expat\n"
    " ${license_terms}\n")
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The completions of each program this tree builds, for bash, zsh, fish and
# PowerShell: completion/PROGRAM, _PROGRAM, PROGRAM.fish and PROGRAM.ps1.
# A file with a template (the same name and .in) is written from it with the
# option table's options, help lines, values and words by
# vantrel_option_files when the build runs; the others (the packer's, which
# takes its twelve arguments by position) are as written. Both end up in the
# build's completion/ folder. A cross build runs
# vantrel_option_files under CMAKE_CROSSCOMPILING_EMULATOR; without one it
# installs the completions a native build wrote, when VANTREL_COMPLETION_DIR
# names its completion/ folder (scripts/release does, for the .zip), and
# otherwise none of the written ones. Where each shell looks:
#   bash        share/bash-completion/completions (bash-completion loads them)
#   zsh         share/zsh/vendor-completions under /usr, Debian's place for a
#               package's; share/zsh/site-functions under any other prefix
#               (/usr/local/share/zsh/site-functions is on zsh's fpath)
#   fish        share/fish/vendor_completions.d
#   PowerShell  share/vantrel-bootloader2-tool/completion; on Windows the
#               folder completion beside the .exe files, and no other shell's
set(VANTREL_COMPLETION_DIR "" CACHE PATH
  "A native build's completion/ folder, whose written completions a cross build installs")
if(WIN32)
  set(completion_forms "@.ps1")
else()
  set(completion_forms "@" "_@" "@.fish" "@.ps1")
endif()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/completion)
set(completions "")
foreach(program IN LISTS VANTREL_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  foreach(form IN LISTS completion_forms)
    string(REPLACE "@" "${program}" name "${form}")
    if(EXISTS ${PROJECT_SOURCE_DIR}/completion/${name}.in)
      set(completion ${PROJECT_BINARY_DIR}/completion/${name})
      if(TARGET vantrel_option_files)
        add_custom_command(OUTPUT ${completion}
          COMMAND vantrel_option_files ${PROJECT_SOURCE_DIR}/completion/${name}.in ${completion}
          DEPENDS vantrel_option_files completion/${name}.in
          COMMENT "Writing the completion ${name} from the option table"
          VERBATIM)
        list(APPEND completions ${completion})
      elseif(VANTREL_COMPLETION_DIR)
        set(completion ${VANTREL_COMPLETION_DIR}/${name})
        if(NOT EXISTS ${completion})
          message(FATAL_ERROR "VANTREL_COMPLETION_DIR holds no ${name}: ${VANTREL_COMPLETION_DIR}")
        endif()
      else()
        message(STATUS "No completion ${name}: a cross build without CMAKE_CROSSCOMPILING_EMULATOR "
                       "cannot run vantrel_option_files, and VANTREL_COMPLETION_DIR is not set")
        continue()
      endif()
    elseif(EXISTS ${PROJECT_SOURCE_DIR}/completion/${name})
      # Copied beside the written ones, so that the build's completion/
      # holds every program's for each shell.
      set(completion ${PROJECT_BINARY_DIR}/completion/${name})
      configure_file(completion/${name} ${completion} COPYONLY)
    else()
      continue()  # none for this shell
    endif()
    if(WIN32)
      install(FILES ${completion} DESTINATION completion)
    elseif(form STREQUAL "@")
      install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
    elseif(form STREQUAL "@.fish")
      install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
    elseif(form STREQUAL "@.ps1")
      install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/${VANTREL_PACKAGE_NAME}/completion)
    else()
      # The folder is chosen when the install runs, from the prefix it runs
      # with: CPack's .deb installs under a staging folder's usr, its .tar.gz
      # (unpacked into /usr/local) under another.
      set(zsh_install [=[
        if(CMAKE_INSTALL_PREFIX MATCHES "(^|/)usr/?$")
          set(zsh_folder vendor-completions)
        else()
          set(zsh_folder site-functions)
        endif()
        file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATAROOTDIR@/zsh/${zsh_folder}"
             TYPE FILE FILES "@completion@")
      ]=])
      string(CONFIGURE "${zsh_install}" zsh_install @ONLY)
      install(CODE "${zsh_install}")
    endif()
  endforeach()
endforeach()
add_custom_target(vantrel_completions ALL DEPENDS ${completions})

# ---- CPack: the release packages ---------------------------------------------
set(CPACK_PACKAGE_NAME ${VANTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VANTREL_COPYRIGHT_HOLDER})
set(CPACK_PACKAGE_CONTACT ${VANTREL_COPYRIGHT_HOLDER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packs boot2 and application programs into a flash download image")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(NOT WIN32)
  # The Windows linker strips already; the host's strip does not know PE files.
  set(CPACK_STRIP_FILES ON)
endif()

# Each file is named with the version and the platform:
# vantrel-bootloader2-tool-1.1.0-linux-x86_64.tar.gz, ...-windows-x86_64.zip.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" VANTREL_PLATFORM)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${VANTREL_PLATFORM})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# The .deb: name_version_architecture.deb. The programs are linked
# statically for a release, so it depends on nothing.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
# The completions work where bash-completion loads them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vantrel_bootloader2_tool builds the file that is programmed into a device's
flash: boot2 at 0x0, a boot message record at 0x2000 that describes the
programs with their checksums, and one or two application programs and a
third image, each on a whole 4096-byte sector, placed by their
execute-in-place load addresses. vantrel_image is the same packer for build
systems and scripts; vantrel_image_info decodes, verifies and unpacks an
image.")

include(CPack)

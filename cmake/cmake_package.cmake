# The programs' install rules and the CMake package that firmware builds use:
#
#   find_package(vantrel 1.1 CONFIG REQUIRED)
#   vantrel_add_download_image(flash BOOT2 boot2 APP1 app1 ALL)
#
# An install carries vantrelConfig.cmake, its version file (any 1.x satisfies
# a request for 1.y with y up to x), the exported targets vantrel::<program>,
# vantrelFunctions.cmake with vantrelVerifyImage.cmake that its VERIFY runs,
# and the layout: vantrelLayout.cmake and the linker-script include
# vantrel_layout.ld. The build tree exports the same package, so
# -Dvantrel_DIR=<this build directory> uses the programs built here.
# Included from the top-level CMakeLists.txt after the programs' folders.
include(CMakePackageConfigHelpers)

# Where find_package() looks from the prefix of a bin/ folder on PATH or on
# CMAKE_PREFIX_PATH: lib/cmake/vantrel. Not the multiarch library folder, which
# a cross build's find_package() would not search. The Windows archive is one
# folder whose programs lie at its top; CMake on Windows looks in <prefix>/cmake.
if(WIN32)
  set(VANTREL_INSTALL_CMAKEDIR cmake CACHE STRING "Where the CMake package is installed, under the prefix")
else()
  set(VANTREL_INSTALL_CMAKEDIR lib/cmake/vantrel CACHE STRING "Where the CMake package is installed, under the prefix")
endif()

set(exported_programs)
foreach(program IN LISTS VANTREL_PROGRAMS)
  if(TARGET ${program})
    list(APPEND exported_programs ${program})
  endif()
endforeach()
install(TARGETS ${exported_programs} EXPORT vantrelTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- The layout for the linker -----------------------------------------------
# vantrel_layout.ld (memory regions and symbols for a program's linker script)
# and vantrelLayout.cmake (the same numbers as CMake variables) are written by
# vantrel_layout_files from the format library's constants, so they cannot
# drift from what the packer checks. The generator runs on the build host: a
# cross build runs it under CMAKE_CROSSCOMPILING_EMULATOR, and without one
# makes neither file, and its package has neither (nor VANTREL_LINKER_SCRIPT_DIR).
if(WIN32)
  set(VANTREL_INSTALL_LINKER_SCRIPT_DIR ld CACHE STRING "Where vantrel_layout.ld is installed, under the prefix")
else()
  set(VANTREL_INSTALL_LINKER_SCRIPT_DIR ${CMAKE_INSTALL_DATADIR}/${VANTREL_PACKAGE_NAME}/ld
      CACHE STRING "Where vantrel_layout.ld is installed, under the prefix")
endif()
if(TARGET vantrel_layout_files)
  set(VANTREL_LAYOUT_FILES TRUE)
  set(layout_script ${PROJECT_BINARY_DIR}/ld/vantrel_layout.ld)
  set(layout_variables ${PROJECT_BINARY_DIR}/vantrelLayout.cmake)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/ld)
  # Named as a target, the generator runs under the emulator in a cross build.
  add_custom_command(OUTPUT ${layout_script} ${layout_variables}
    COMMAND vantrel_layout_files ${layout_script} ${layout_variables}
    DEPENDS vantrel_layout_files
    COMMENT "Writing the layout for firmware builds: ld/vantrel_layout.ld, vantrelLayout.cmake"
    VERBATIM)
  add_custom_target(vantrel_layout ALL DEPENDS ${layout_script} ${layout_variables})
  install(FILES ${layout_variables} DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
  install(FILES ${layout_script} DESTINATION ${VANTREL_INSTALL_LINKER_SCRIPT_DIR})
else()
  set(VANTREL_LAYOUT_FILES FALSE)
  message(STATUS "The CMake package has no vantrel_layout.ld: a cross build without "
                 "CMAKE_CROSSCOMPILING_EMULATOR cannot run vantrel_layout_files")
endif()

# ---- The installed package ---------------------------------------------------
set(package_dir ${PROJECT_BINARY_DIR}/cmake_package)
install(EXPORT vantrelTargets NAMESPACE vantrel:: DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
if(TARGET vantrel)
  install(EXPORT vantrelLibraryTargets NAMESPACE vantrel:: DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
endif()
set(VANTREL_LINKER_SCRIPT_DIR ${VANTREL_INSTALL_LINKER_SCRIPT_DIR})
configure_package_config_file(cmake/vantrelConfig.cmake.in ${package_dir}/vantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_INSTALL_CMAKEDIR} PATH_VARS VANTREL_LINKER_SCRIPT_DIR)
# The programs run on the build host whatever a firmware project targets, so
# the version check ignores the consumer's pointer size.
write_basic_package_version_file(${package_dir}/vantrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${package_dir}/vantrelConfig.cmake ${package_dir}/vantrelConfigVersion.cmake
              cmake/vantrelFunctions.cmake cmake/vantrelVerifyImage.cmake
        DESTINATION ${VANTREL_INSTALL_CMAKEDIR})

# ---- pkg-config --------------------------------------------------------------
# vantrel.pc, for builds that link libvantrel without CMake:
#   cc station.c $(pkg-config --cflags --libs vantrel)
#   cc station.c $(pkg-config --static --cflags --libs vantrel)
# Its paths are taken from where it lies (${pcfiledir}), so a moved or
# unpacked prefix works as it is (an absolute LIBDIR or INCLUDEDIR is kept as
# it is, and then so is the prefix).
if(TARGET vantrel)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(VANTREL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(VANTREL_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  endif()
  foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(VANTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(VANTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  # What the static library needs beside it, as its CMake target says.
  set(VANTREL_PC_LIBS_PRIVATE)
  foreach(library IN LISTS VANTREL_STATIC_LINK_LIBRARIES)
    if(library MATCHES "^-")
      list(APPEND VANTREL_PC_LIBS_PRIVATE "${library}")
    else()
      list(APPEND VANTREL_PC_LIBS_PRIVATE "-l${library}")
    endif()
  endforeach()
  string(REPLACE ";" " " VANTREL_PC_LIBS_PRIVATE "${VANTREL_PC_LIBS_PRIVATE}")
  configure_file(cmake/vantrel.pc.in ${package_dir}/vantrel.pc @ONLY)
  install(FILES ${package_dir}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# ---- The same package from the build tree ------------------------------------
export(EXPORT vantrelTargets NAMESPACE vantrel:: FILE ${PROJECT_BINARY_DIR}/vantrelTargets.cmake)
if(TARGET vantrel)
  export(EXPORT vantrelLibraryTargets NAMESPACE vantrel:: FILE ${PROJECT_BINARY_DIR}/vantrelLibraryTargets.cmake)
endif()
set(VANTREL_LINKER_SCRIPT_DIR ld)
configure_package_config_file(cmake/vantrelConfig.cmake.in ${PROJECT_BINARY_DIR}/vantrelConfig.cmake
  INSTALL_DESTINATION ${PROJECT_BINARY_DIR} INSTALL_PREFIX ${PROJECT_BINARY_DIR}
  PATH_VARS VANTREL_LINKER_SCRIPT_DIR)
unset(VANTREL_LINKER_SCRIPT_DIR)
configure_file(${package_dir}/vantrelConfigVersion.cmake ${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake COPYONLY)
configure_file(cmake/vantrelFunctions.cmake ${PROJECT_BINARY_DIR}/vantrelFunctions.cmake COPYONLY)
configure_file(cmake/vantrelVerifyImage.cmake ${PROJECT_BINARY_DIR}/vantrelVerifyImage.cmake COPYONLY)

# The programs' install rules and the CMake package that firmware builds use:
#
#   find_package(vantrel 1.1 CONFIG REQUIRED)
#   vantrel_add_download_image(flash BOOT2 boot2 APP1 app1 ALL)
#
# An install carries vantrelConfig.cmake, its version file (any 1.x satisfies
# a request for 1.y with y up to x), the exported targets vantrel::<program>
# and vantrelFunctions.cmake. The build tree exports the same package, so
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

# ---- The installed package ---------------------------------------------------
set(package_dir ${PROJECT_BINARY_DIR}/cmake_package)
install(EXPORT vantrelTargets NAMESPACE vantrel:: DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/vantrelConfig.cmake.in ${package_dir}/vantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
# The programs run on the build host whatever a firmware project targets, so
# the version check ignores the consumer's pointer size.
write_basic_package_version_file(${package_dir}/vantrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${package_dir}/vantrelConfig.cmake ${package_dir}/vantrelConfigVersion.cmake
              cmake/vantrelFunctions.cmake
        DESTINATION ${VANTREL_INSTALL_CMAKEDIR})

# ---- The same package from the build tree ------------------------------------
export(EXPORT vantrelTargets NAMESPACE vantrel:: FILE ${PROJECT_BINARY_DIR}/vantrelTargets.cmake)
configure_package_config_file(cmake/vantrelConfig.cmake.in ${PROJECT_BINARY_DIR}/vantrelConfig.cmake
  INSTALL_DESTINATION ${PROJECT_BINARY_DIR} INSTALL_PREFIX ${PROJECT_BINARY_DIR})
configure_file(${package_dir}/vantrelConfigVersion.cmake ${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake COPYONLY)
configure_file(cmake/vantrelFunctions.cmake ${PROJECT_BINARY_DIR}/vantrelFunctions.cmake COPYONLY)

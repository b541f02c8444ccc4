# vantrel_add_download_image(): the download image as an output of a firmware
# build. Included by vantrelConfig.cmake after the imported targets, so
# vantrel::vantrel_image is the packer it runs.
#
#   vantrel_add_download_image(<name>
#       BOOT2 <target|file> [BOOT2_FORMAT <format>]
#       APP1 <target|file> [APP1_ADDRESS <addr>] [APP1_STATUS <n>] [APP1_FORMAT <format>]
#       [APP2 <target|file> [APP2_ADDRESS <addr>] [APP2_STATUS <n>] [APP2_FORMAT <format>]
#        [THIRD <target|file> [THIRD_ADDRESS <addr>] [THIRD_FORMAT <format>]]]
#       [OUTPUT <file>] [FORMAT bin|ihex|srec] [BASE <addr>]
#       [FLASH_SIZE <size>] [PAD_TO <size>] [JSON <file>]
#       [VERIFY] [ADD_TEST] [ALL])
#
# An executable target stands for its linked file ($<TARGET_FILE:...>): an ELF
# program is packed straight from the linker, at the address it was linked
# for unless an _ADDRESS is given. Any other target (a custom target that
# makes a file, another download image) stands for the file its
# VANTREL_IMAGE_FILE property names, and is built first. With CMake 3.19 or
# later a target may also be defined after the call, in the same directory.
# A file name is taken relative to the current source directory; a file made
# by the build is given with its full path. A file that a custom command of
# this directory makes is made by one target of its own that every image
# using it waits for, so that it is made once however many images use it
# (Make would otherwise run its command in each image's target). OUTPUT (by
# default <name>.bin, .hex or .srec, as FORMAT says) and JSON are taken
# relative to the current binary directory.
#
# An input's _FORMAT (auto, raw, elf, ihex or srec) is the packer's
# --<input>-format: how its file is read; auto, the default, goes by the
# file's content. VERIFY runs vantrel_image verify on the image as soon as it
# is packed, with the same inputs; an image that does not match fails the
# build and is removed. ADD_TEST adds the CTest test <name>.verify, which runs
# the same verify on the image the build made (enable_testing() or
# include(CTest) must come first). The target <name> has the property
# VANTREL_IMAGE_FILE, the image's full path.
#
# The custom command packs again whenever an input file, an input target's
# linked file, the packer or the call's arguments change, and at no other
# time. It removes the image before packing, so a pack that the packer
# refuses fails the build with the packer's own message and leaves no image
# behind: an older image never passes for the new one.
include_guard(GLOBAL)
# The including project may ask for an older CMake's behaviour; these
# functions keep that of 3.16 (if(IN_LIST), among others), which a function
# takes with it from where it is defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16)

# Where this file lies, for the VERIFY step's script beside it, whichever
# directory calls the function.
set_property(GLOBAL PROPERTY _VANTREL_PACKAGE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Appends to the list <var> the packer's option and value for each keyword of
# the calling function that was given: APP1_ADDRESS 0x11003000 becomes
# --app1-addr 0x11003000, PAD_TO 1M becomes --pad-to 1M.
macro(_vantrel_append_pack_options var)
  foreach(keyword IN ITEMS ${ARGN})
    if(DEFINED arg_${keyword})
      string(TOLOWER "${keyword}" option)
      string(REPLACE "_address" "_addr" option "${option}")
      string(REPLACE "_" "-" option "--${option}")
      list(APPEND ${var} ${option} "${arg_${keyword}}")
    endif()
  endforeach()
endmacro()

# Sets <var> to the target that makes the generated file <path>: one for
# each such file of a directory, made at its first use, so that every image
# that reads the file waits for that target instead of running the file's
# custom command itself (which Make does once in each target whose rules
# lead to it, at the same time under -j).
function(_vantrel_maker_of path var)
  get_source_file_property(maker "${path}" VANTREL_MADE_BY)
  if(NOT maker)
    get_filename_component(file_name "${path}" NAME)
    string(MAKE_C_IDENTIFIER "vantrel_make_${file_name}" maker)
    set(unique "${maker}")
    set(count 1)
    while(TARGET "${unique}")
      math(EXPR count "${count} + 1")
      set(unique "${maker}_${count}")
    endwhile()
    set(maker "${unique}")
    add_custom_target(${maker} DEPENDS "${path}")
    set_source_files_properties("${path}" PROPERTIES VANTREL_MADE_BY ${maker})
  endif()
  set(${var} "${maker}" PARENT_SCOPE)
endfunction()

function(vantrel_add_download_image name)
  set(flags VERIFY ADD_TEST ALL)
  set(keywords BOOT2 BOOT2_FORMAT APP1 APP1_ADDRESS APP1_STATUS APP1_FORMAT
               APP2 APP2_ADDRESS APP2_STATUS APP2_FORMAT THIRD THIRD_ADDRESS THIRD_FORMAT
               OUTPUT FORMAT BASE FLASH_SIZE PAD_TO JSON)
  set(call "vantrel_add_download_image(${name})")

  # cmake_parse_arguments keeps the last of a keyword given twice; a second
  # APP1 is more likely a slip than a wish, so it is refused.
  set(seen)
  foreach(word IN LISTS ARGN)
    if(word IN_LIST keywords OR word IN_LIST flags)
      if(word IN_LIST seen)
        message(FATAL_ERROR "${call}: ${word} is given twice")
      endif()
      list(APPEND seen ${word})
    endif()
  endforeach()

  cmake_parse_arguments(PARSE_ARGV 1 arg "${flags}" "${keywords}" "")
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 word)
    string(REPLACE ";" " " known "${keywords};${flags}")
    message(FATAL_ERROR "${call}: unknown keyword '${word}' (each keyword takes one value; "
                        "the keywords are ${known})")
  endif()
  foreach(keyword IN LISTS seen)
    if(keyword IN_LIST keywords AND NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${call}: ${keyword} needs a value")
    endif()
  endforeach()
  foreach(keyword IN ITEMS BOOT2 APP1)
    if(NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${call}: ${keyword} is required")
    endif()
  endforeach()
  # What only two-program mode has, and what only a third image has.
  foreach(keyword IN ITEMS APP2_ADDRESS APP2_STATUS APP2_FORMAT THIRD)
    if(DEFINED arg_${keyword} AND NOT DEFINED arg_APP2)
      message(FATAL_ERROR "${call}: ${keyword} needs APP2 (two-program mode)")
    endif()
  endforeach()
  foreach(keyword IN ITEMS THIRD_ADDRESS THIRD_FORMAT)
    if(DEFINED arg_${keyword} AND NOT DEFINED arg_THIRD)
      message(FATAL_ERROR "${call}: ${keyword} needs THIRD")
    endif()
  endforeach()
  set(input_formats auto raw elf ihex srec)
  foreach(input IN ITEMS BOOT2 APP1 APP2 THIRD)
    if(DEFINED arg_${input}_FORMAT AND NOT arg_${input}_FORMAT IN_LIST input_formats)
      message(FATAL_ERROR "${call}: ${input}_FORMAT '${arg_${input}_FORMAT}' is not one of auto, raw, elf, ihex, srec")
    endif()
  endforeach()

  set(extension_of_bin .bin)
  set(extension_of_ihex .hex)
  set(extension_of_srec .srec)
  if(DEFINED arg_FORMAT AND NOT DEFINED extension_of_${arg_FORMAT})
    message(FATAL_ERROR "${call}: FORMAT '${arg_FORMAT}' is not one of bin, ihex, srec")
  endif()
  if(DEFINED arg_OUTPUT)
    get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  elseif(DEFINED arg_FORMAT)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}${extension_of_${arg_FORMAT}}")
  else()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.bin")
  endif()
  # Without FORMAT the packer goes by OUTPUT's extension; a binary image has
  # no addresses, so a BASE for one is refused here rather than by the build.
  if(DEFINED arg_BASE AND (arg_FORMAT STREQUAL "bin" OR (NOT DEFINED arg_FORMAT AND NOT DEFINED arg_OUTPUT)))
    message(FATAL_ERROR "${call}: BASE is the address of the first byte of a HEX or S-record image; "
                        "it needs FORMAT ihex or srec")
  endif()

  # Each input with its address, status and format, in image order, then the
  # output's own options: the command reads as the call does. verify takes
  # the inputs' options alone.
  set(settings_of_BOOT2 BOOT2_FORMAT)
  set(settings_of_APP1 APP1_ADDRESS APP1_STATUS APP1_FORMAT)
  set(settings_of_APP2 APP2_ADDRESS APP2_STATUS APP2_FORMAT)
  set(settings_of_THIRD THIRD_ADDRESS THIRD_FORMAT)
  set(input_options)
  set(depends)
  set(made_first)
  foreach(input IN ITEMS BOOT2 APP1 APP2 THIRD)
    if(NOT DEFINED arg_${input})
      continue()
    endif()
    set(value "${arg_${input}}")
    if(TARGET "${value}")
      get_target_property(type "${value}" TYPE)
      set(made)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" OR NOT CMAKE_VERSION VERSION_LESS 3.19)
        get_target_property(made "${value}" VANTREL_IMAGE_FILE)
      endif()
      # The target for the order of the build, its file for the re-pack.
      if(type STREQUAL "EXECUTABLE")
        set(path "$<TARGET_FILE:${value}>")
        list(APPEND depends "${value}")
      elseif(made)
        get_filename_component(path "${made}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
        get_target_property(imported "${value}" IMPORTED)
        if(NOT imported)
          list(APPEND made_first "${value}")
        endif()
      else()
        message(FATAL_ERROR "${call}: ${input} names the target '${value}', which is not an executable "
                            "(${type}) and has no VANTREL_IMAGE_FILE property; give a program's target, "
                            "a target whose VANTREL_IMAGE_FILE names the file it makes, or a file")
      endif()
      list(APPEND depends "${path}")
    elseif(value MATCHES "^\\$<")
      set(path "${value}")
      list(APPEND depends "${value}")
    else()
      get_filename_component(path "${value}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      get_source_file_property(generated "${path}" GENERATED)
      if(NOT EXISTS "${path}" AND NOT generated)
        # Perhaps a target that this directory defines further down, as
        # target_link_libraries() allows: the call is made again once the
        # directory has been read (CMake 3.19 and later).
        if(NOT CMAKE_VERSION VERSION_LESS 3.19 AND NOT _vantrel_call_deferred)
          set(code "cmake_language(DEFER CALL _vantrel_deferred_download_image")
          math(EXPR last "${ARGC} - 1")
          foreach(index RANGE 0 ${last})
            string(APPEND code " [==[${ARGV${index}}]==]")
          endforeach()
          cmake_language(EVAL CODE "${code})")
          return()
        endif()
        message(FATAL_ERROR "${call}: ${input} '${value}' is neither a target nor a file: "
                            "${path} does not exist")
      endif()
      if(generated)
        _vantrel_maker_of("${path}" maker)
        list(APPEND made_first "${maker}")
      endif()
      list(APPEND depends "${path}")
    endif()
    string(TOLOWER "--${input}" option)
    list(APPEND input_options ${option} "${path}")
    _vantrel_append_pack_options(input_options ${settings_of_${input}})
  endforeach()
  set(pack_options ${input_options})
  _vantrel_append_pack_options(pack_options FORMAT BASE FLASH_SIZE PAD_TO)

  set(packer "$<TARGET_FILE:vantrel::vantrel_image>")
  set(outputs "${output}")
  set(remove "${output}")
  set(verify_command)
  set(verify_words)
  set(verifying "")
  if(arg_VERIFY)
    # Checked before the JSON takes its name: a failed check leaves neither.
    get_property(package_dir GLOBAL PROPERTY _VANTREL_PACKAGE_DIR)
    set(verify_script "${package_dir}/vantrelVerifyImage.cmake")
    set(verify_command
      COMMAND "${CMAKE_COMMAND}" -P "${verify_script}" "${packer}" verify "${output}" ${input_options})
    set(verify_words "verify")
    list(APPEND depends "${verify_script}")
    set(verifying " and verifying it")
  endif()
  set(commands COMMAND "${packer}" pack -o "${output}" ${pack_options} ${verify_command})
  if(DEFINED arg_JSON)
    # The result goes to a temporary name and takes its own only once the
    # pack has succeeded.
    get_filename_component(json "${arg_JSON}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND outputs "${json}")
    list(APPEND remove "${json}" "${json}.partial")
    set(commands
      COMMAND "${packer}" pack -o "${output}" ${pack_options} --json > "${json}.partial"
      ${verify_command}
      COMMAND "${CMAKE_COMMAND}" -E rename "${json}.partial" "${json}")
  endif()

  # A changed option must pack again whatever the generator, not only where
  # the build tool compares command lines (Ninja): the packer's path and every
  # option are written to a file that changes only when they do, and the
  # image depends on it.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(arguments_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.vantrel_pack")
  if(multi_config)
    string(APPEND arguments_file "-$<CONFIG>")
  endif()
  string(REPLACE ";" "\n" arguments_text "${packer};-o;${output};${pack_options};${verify_words}")
  file(GENERATE OUTPUT "${arguments_file}" CONTENT "${arguments_text}\n")

  if(CMAKE_VERSION VERSION_LESS 3.17)
    set(remove_command remove -f)
  else()
    set(remove_command rm -f)
  endif()
  # The packer writes into a folder that exists; Ninja makes an output's
  # folder, Make does not.
  foreach(file IN LISTS outputs)
    get_filename_component(folder "${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
  endforeach()
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E ${remove_command} ${remove}
    ${commands}
    DEPENDS ${depends} vantrel::vantrel_image "${packer}" "${arguments_file}"
    COMMENT "Packing the download image ${shown}${verifying}"
    VERBATIM)
  if(arg_ALL)
    add_custom_target(${name} ALL DEPENDS ${outputs})
  else()
    add_custom_target(${name} DEPENDS ${outputs})
  endif()
  set_target_properties(${name} PROPERTIES VANTREL_IMAGE_FILE "${output}")
  if(made_first)
    # Built before the image, once for all the images that use them.
    add_dependencies(${name} ${made_first})
  endif()
  if(arg_ADD_TEST)
    add_test(NAME ${name}.verify COMMAND "${packer}" verify "${output}" ${input_options})
  endif()
  # A pack that failed leaves the JSON it began; the clean target takes it.
  if(DEFINED arg_JSON)
    set_property(TARGET ${name} APPEND PROPERTY ADDITIONAL_CLEAN_FILES "${json}.partial")
  endif()
endfunction()

# The call that named a target not yet defined, made again at the end of its
# directory.
function(_vantrel_deferred_download_image)
  set(_vantrel_call_deferred TRUE)
  vantrel_add_download_image(${ARGV})
endfunction()

cmake_policy(POP)

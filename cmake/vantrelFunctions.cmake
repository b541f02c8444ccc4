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
#       [FLASH_SIZE <size>] [PAD_TO <size>] [OMIT_ERASED] [ONLY <part>...]
#       [JSON <file>] [PROVENANCE <file>] [LAYOUT <layout>]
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
# default <name>.bin, .hex or .srec, as FORMAT says), JSON and PROVENANCE are
# taken relative to the current binary directory (under a multi-config
# generator, its folder of the configuration: each configuration packs its
# own image). A folder is never an input: a target of its name is.
# OMIT_ERASED, ONLY and PROVENANCE are pack's --omit-erased, --only (one
# part after another) and --provenance; LAYOUT names a vantrel_flash_layout()
# that gives the addresses. Every value is checked when the project is
# configured, by `vantrel_image pack --check-options`, in the call's words.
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

# The option of a keyword: APP1_ADDRESS is --app1-addr, PAD_TO --pad-to.
function(_vantrel_option_of keyword var)
  string(TOLOWER "${keyword}" option)
  string(REPLACE "_address" "_addr" option "${option}")
  string(REPLACE "_" "-" option "--${option}")
  set(${var} "${option}" PARENT_SCOPE)
endfunction()

# "CMakeLists.txt:12: ": where the call of <command> whose first argument is
# <name> stands in the file being read, for messages that CMake's own call
# stack would not place (a deferred call's says only DEFERRED); "" when the
# call is not written out there (inside a function, its name a variable).
function(_vantrel_call_site command name var)
  set(${var} "" PARENT_SCOPE)
  if(NOT EXISTS "${CMAKE_CURRENT_LIST_FILE}")
    return()
  endif()
  # The file whole, not its lines as a list: a line may hold a bracket or a
  # semicolon. Command names are the same in any case; so is length.
  file(READ "${CMAKE_CURRENT_LIST_FILE}" text)
  string(TOLOWER "\n${text}" text)
  # Block comments (#[[ ... ]]) keep their line ends alone.
  while(TRUE)
    string(FIND "${text}" "#[[" open)
    if(open EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${open} head)
    string(SUBSTRING "${text}" ${open} -1 rest)
    string(FIND "${rest}" "]]" close)
    if(close EQUAL -1)
      string(LENGTH "${rest}" close)
    else()
      math(EXPR close "${close} + 2")
    endif()
    string(SUBSTRING "${rest}" 0 ${close} comment)
    string(SUBSTRING "${rest}" ${close} -1 rest)
    string(REGEX REPLACE "[^\n]" "" comment "${comment}")
    set(text "${head}${comment}${rest}")
  endwhile()
  string(TOLOWER "${name}" name)
  string(REGEX REPLACE "([][+.*()^$?\\|])" "\\\\\\1" quoted "${name}")
  string(REGEX MATCH "\n[ \t]*${command}[ \t]*\\([ \t\r\n]*${quoted}[ \t\r\n)]" call "${text}")
  if(call STREQUAL "")
    return()
  endif()
  string(FIND "${text}" "${call}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX REPLACE "[^\n]" "" newlines "${before}")
  string(LENGTH "${newlines}" line)
  math(EXPR line "${line} + 1")
  file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_FILE}")
  if(shown MATCHES "^\\.\\.")
    set(shown "${CMAKE_CURRENT_LIST_FILE}")
  endif()
  set(${var} "${shown}:${line}: " PARENT_SCOPE)
endfunction()

# The packer's one-line refusal <errors> in a call's words: its options named
# by the call's keywords (--app2-status is APP2_STATUS), without the
# program's name or its pointer to the help.
function(_vantrel_in_keywords errors keywords var)
  string(REGEX REPLACE "\n?Try '[^']*' for more\\.\n?" "" text "${errors}")
  string(REGEX REPLACE "^vantrel_image: error: " "" text "${text}")
  string(STRIP "${text}" text)
  # The longest first: --app2 is the start of --app2-status.
  set(pairs)
  foreach(keyword IN LISTS keywords)
    _vantrel_option_of(${keyword} option)
    string(LENGTH "${option}" length)
    math(EXPR order "1000 - ${length}")
    list(APPEND pairs "${order}|${option}|${keyword}")
  endforeach()
  list(SORT pairs)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 1 option)
    list(GET pair 2 keyword)
    string(REGEX REPLACE "${option}([^-a-z0-9]|$)" "${keyword}\\1" text "${text}")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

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

# Sets `var` to the keywords of `keywords` among the call's words (after
# them), in the order given, and stops the configure at one given twice,
# naming `call`: cmake_parse_arguments would keep the last, and a second one
# is more likely a slip than a wish.
function(_vantrel_refuse_repeated call keywords var)
  set(seen)
  foreach(word IN LISTS ARGN)
    if(word IN_LIST keywords)
      if(word IN_LIST seen)
        message(FATAL_ERROR "${call}: ${word} is given twice")
      endif()
      list(APPEND seen ${word})
    endif()
  endforeach()
  set(${var} "${seen}" PARENT_SCOPE)
endfunction()

# vantrel_flash_layout(<name> [APP2_ADDRESS <addr> [THIRD_ADDRESS <addr>]]
#     [APP1_SIZE <size>] [APP2_SIZE <size>] [THIRD_SIZE <size>] [FLASH_SIZE <size>])
#
# The whole flash described once, by `vantrel_image layout` when the project
# is configured: <name>.ld (a bounded region for each part, VANTREL_BOOT2,
# VANTREL_APP1 up to APP2, VANTREL_APP2, VANTREL_THIRD, and symbols of their
# numbers) and <name>.h (the same as defines) in a folder of the build, and
# the variables <name>_LINKER_DIR (that folder, for -L), <name>_HEADER_DIR,
# <name>_LINKER_SCRIPT and <name>_HEADER (the files, for LINK_DEPENDS and
# OBJECT_DEPENDS) and <name>_<number> for each number (<name>_APP2_ADDRESS,
# <name>_APP1_SIZE, ...). vantrel_add_download_image(... LAYOUT <name>) takes
# its addresses from it. A layout the packer refuses stops the configure.
function(vantrel_flash_layout name)
  set(keywords APP2_ADDRESS THIRD_ADDRESS APP1_SIZE APP2_SIZE THIRD_SIZE FLASH_SIZE)
  _vantrel_call_site(vantrel_flash_layout "${name}" site)
  set(call "${site}vantrel_flash_layout(${name})")
  _vantrel_refuse_repeated("${call}" "${keywords}" seen ${ARGN})
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "${keywords}" "")
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 word)
    string(REPLACE ";" " " known "${keywords}")
    message(FATAL_ERROR "${call}: unknown keyword '${word}' (the keywords are ${known})")
  endif()
  foreach(keyword IN LISTS seen)
    if(NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${call}: ${keyword} needs a value")
    endif()
  endforeach()
  get_property(defined GLOBAL PROPERTY _VANTREL_LAYOUT_${name} SET)
  if(defined)
    message(FATAL_ERROR "${call}: a layout named ${name} is already described")
  endif()

  set(options)
  foreach(keyword IN LISTS keywords)
    if(DEFINED arg_${keyword})
      _vantrel_option_of(${keyword} option)
      list(APPEND options ${option} "${arg_${keyword}}")
    endif()
  endforeach()
  get_property(packer GLOBAL PROPERTY _VANTREL_IMAGE_PROGRAM)
  if(NOT packer)
    message(FATAL_ERROR "${call}: this package has no vantrel_image to describe the layout with")
  endif()
  # Written aside, then copied only where they changed: a configure that
  # changes nothing relinks nothing.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/vantrel_layout/${name}")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/vantrel_layout/${name}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(
    COMMAND "${packer}" layout ${options}
            --linker-script "${work}/${name}.ld" --header "${work}/${name}.h" --cmake "${work}/${name}.cmake"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    _vantrel_in_keywords("${errors}" "${keywords}" why)
    message(FATAL_ERROR "${call}: ${why}")
  endif()
  foreach(extension IN ITEMS ld h)
    configure_file("${work}/${name}.${extension}" "${folder}/${name}.${extension}" COPYONLY)
  endforeach()
  # A new packer may describe the flash anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packer}")

  # The numbers, VANTREL_APP2_ADDRESS ..., read here and given out as
  # <name>_APP2_ADDRESS ...
  include("${work}/${name}.cmake")
  file(STRINGS "${work}/${name}.cmake" lines REGEX "^set\\(VANTREL_")
  set(numbers)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^set\\(VANTREL_([A-Z0-9_]+) .*" "\\1" number "${line}")
    list(APPEND numbers ${number})
    set(${name}_${number} "${VANTREL_${number}}" PARENT_SCOPE)
  endforeach()
  set(${name}_LINKER_DIR "${folder}" PARENT_SCOPE)
  set(${name}_HEADER_DIR "${folder}" PARENT_SCOPE)
  set(${name}_LINKER_SCRIPT "${folder}/${name}.ld" PARENT_SCOPE)
  set(${name}_HEADER "${folder}/${name}.h" PARENT_SCOPE)
  # What vantrel_add_download_image(... LAYOUT <name>) takes, in any
  # directory: the places the layout was given.
  set(places)
  foreach(keyword IN ITEMS APP2_ADDRESS THIRD_ADDRESS FLASH_SIZE)
    if(DEFINED arg_${keyword})
      list(APPEND places ${keyword} "${VANTREL_${keyword}}")
    endif()
  endforeach()
  list(APPEND places APP1_ADDRESS "${VANTREL_APP1_ADDRESS}")
  set_property(GLOBAL PROPERTY _VANTREL_LAYOUT_${name} "${places}")
endfunction()

function(vantrel_add_download_image name)
  set(flags OMIT_ERASED VERIFY ADD_TEST ALL)
  set(keywords BOOT2 BOOT2_FORMAT APP1 APP1_ADDRESS APP1_STATUS APP1_FORMAT
               APP2 APP2_ADDRESS APP2_STATUS APP2_FORMAT THIRD THIRD_ADDRESS THIRD_FORMAT
               OUTPUT FORMAT BASE FLASH_SIZE PAD_TO JSON PROVENANCE LAYOUT)
  # ONLY names one part or more.
  set(lists ONLY)
  # Where the call stands, found when it is made: a deferred call is placed
  # by where it was first made.
  if(_vantrel_call_deferred)
    set(site "${_vantrel_deferred_site}")
  else()
    _vantrel_call_site(vantrel_add_download_image "${name}" site)
  endif()
  set(call "${site}vantrel_add_download_image(${name})")

  _vantrel_refuse_repeated("${call}" "${keywords};${flags};${lists}" seen ${ARGN})

  cmake_parse_arguments(PARSE_ARGV 1 arg "${flags}" "${keywords}" "${lists}")
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 word)
    string(REPLACE ";" " " known "${keywords};${lists};${flags}")
    message(FATAL_ERROR "${call}: unknown keyword '${word}' (each keyword takes one value, ONLY one or more; "
                        "the keywords are ${known})")
  endif()
  foreach(keyword IN LISTS seen)
    if((keyword IN_LIST keywords OR keyword IN_LIST lists) AND NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${call}: ${keyword} needs a value")
    endif()
  endforeach()
  foreach(keyword IN ITEMS BOOT2 APP1)
    if(NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${call}: ${keyword} is required")
    endif()
  endforeach()
  # The places a vantrel_flash_layout() describes, for the inputs given.
  if(DEFINED arg_LAYOUT)
    get_property(places GLOBAL PROPERTY _VANTREL_LAYOUT_${arg_LAYOUT})
    get_property(described GLOBAL PROPERTY _VANTREL_LAYOUT_${arg_LAYOUT} SET)
    if(NOT described)
      message(FATAL_ERROR "${call}: LAYOUT ${arg_LAYOUT} names no vantrel_flash_layout() of this project "
                          "(describe it before this call)")
    endif()
    while(places)
      list(POP_FRONT places keyword value)
      if(DEFINED arg_${keyword})
        message(FATAL_ERROR "${call}: ${keyword} comes from LAYOUT ${arg_LAYOUT}; leave it out here, "
                            "or leave out LAYOUT")
      endif()
      string(REGEX REPLACE "_.*" "" input "${keyword}")
      if(input STREQUAL "FLASH" OR DEFINED arg_${input})
        set(arg_${keyword} "${value}")
      endif()
    endwhile()
  endif()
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
  # Under a multi-config generator (Ninja Multi-Config, Visual Studio,
  # Xcode) each configuration has its programs, and so its own image: OUTPUT
  # and JSON are taken in a folder of the configuration (CMake 3.20 and
  # later, where an output may name $<CONFIG>).
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(per_config FALSE)
  if(multi_config AND NOT CMAKE_VERSION VERSION_LESS 3.20)
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/$<CONFIG>")
    set(per_config TRUE)
  endif()
  if(per_config)
    foreach(keyword IN ITEMS OUTPUT JSON PROVENANCE)
      if(IS_ABSOLUTE "${arg_${keyword}}" AND NOT arg_${keyword} MATCHES "\\$<CONFIG>")
        message(FATAL_ERROR "${call}: ${keyword} ${arg_${keyword}} would be one file for every configuration "
                            "of this multi-config generator: name it relative to the build folder, or write "
                            "$<CONFIG> in it")
      endif()
    endforeach()
  endif()
  if(DEFINED arg_OUTPUT)
    get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${output_dir}")
  elseif(DEFINED arg_FORMAT)
    set(output "${output_dir}/${name}${extension_of_${arg_FORMAT}}")
  else()
    set(output "${output_dir}/${name}.bin")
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
  set(checked_options)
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
      # A folder is no input: with the common layout boot2/ app1/ app2/
      # beside CMakeLists.txt, the name is that of a target defined further
      # down, which wins.
      set(folder FALSE)
      if(IS_DIRECTORY "${path}")
        set(folder TRUE)
      endif()
      if((NOT EXISTS "${path}" OR folder) AND NOT generated)
        # Perhaps a target that this directory defines further down, as
        # target_link_libraries() allows: the call is made again once the
        # directory has been read (CMake 3.19 and later).
        if(NOT CMAKE_VERSION VERSION_LESS 3.19 AND NOT _vantrel_call_deferred)
          set(code "cmake_language(DEFER CALL _vantrel_deferred_download_image [==[${site}]==]")
          math(EXPR last "${ARGC} - 1")
          foreach(index RANGE 0 ${last})
            string(APPEND code " [==[${ARGV${index}}]==]")
          endforeach()
          cmake_language(EVAL CODE "${code})")
          return()
        endif()
        if(folder)
          message(FATAL_ERROR "${call}: ${input} '${value}' is neither a target nor a file: "
                              "${path} is a folder, and this directory defines no target '${value}'")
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
    string(TOLOWER "--${input}" input_option)
    list(APPEND input_options ${input_option} "${path}")
    _vantrel_append_pack_options(input_options ${settings_of_${input}})
    # The configure's check names the input as the call does.
    list(APPEND checked_options ${input_option} "${value}")
    _vantrel_append_pack_options(checked_options ${settings_of_${input}})
  endforeach()
  # ONLY's parts: a partial image, which verify compares part by part too.
  foreach(part IN LISTS arg_ONLY)
    list(APPEND input_options --only "${part}")
    list(APPEND checked_options --only "${part}")
  endforeach()
  set(pack_options ${input_options})
  _vantrel_append_pack_options(pack_options FORMAT BASE FLASH_SIZE PAD_TO)
  _vantrel_append_pack_options(checked_options FORMAT BASE FLASH_SIZE PAD_TO)
  if(arg_OMIT_ERASED)
    list(APPEND pack_options --omit-erased)
    list(APPEND checked_options --omit-erased)
  endif()
  # The image's provenance, an output beside it that the packer writes once
  # the image is written.
  if(DEFINED arg_PROVENANCE)
    get_filename_component(provenance "${arg_PROVENANCE}" ABSOLUTE BASE_DIR "${output_dir}")
    list(APPEND pack_options --provenance "${provenance}")
    list(APPEND checked_options --provenance "${provenance}")
  endif()

  # Every value checked now by the packer's own reader, as far as it can be
  # without the inputs: a status above 255, an address without 0x, a raw
  # input without its address, an XIP APP1 elsewhere than its place ... are
  # refused here, in the call's keywords, not after every compile and link.
  # A value that the generator settles ($<...>) is left to the build.
  get_property(checker GLOBAL PROPERTY _VANTREL_IMAGE_PROGRAM)
  if(checker AND NOT checked_options MATCHES "\\$<")
    execute_process(COMMAND "${checker}" pack --check-options -o "${output}" ${checked_options}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      _vantrel_in_keywords("${errors}" "${keywords};${lists};${flags}" why)
      message(FATAL_ERROR "${call}: ${why}")
    endif()
  endif()

  set(packer "$<TARGET_FILE:vantrel::vantrel_image>")
  set(outputs "${output}")
  set(remove "${output}")
  if(DEFINED arg_PROVENANCE)
    list(APPEND outputs "${provenance}")
    list(APPEND remove "${provenance}")
  endif()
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
    get_filename_component(json "${arg_JSON}" ABSOLUTE BASE_DIR "${output_dir}")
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
  set(configs "")
  if(per_config)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  endif()
  foreach(file IN LISTS outputs)
    get_filename_component(folder "${file}" DIRECTORY)
    if(per_config)
      foreach(config IN LISTS configs)
        string(REPLACE "$<CONFIG>" "${config}" config_folder "${folder}")
        file(MAKE_DIRECTORY "${config_folder}")
      endforeach()
    else()
      file(MAKE_DIRECTORY "${folder}")
    endif()
  endforeach()
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  # A comment takes no generator expression before CMake 3.26.
  if(CMAKE_VERSION VERSION_LESS 3.26)
    string(REPLACE "$<CONFIG>" "<config>" shown "${shown}")
  endif()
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
function(_vantrel_deferred_download_image site)
  set(_vantrel_call_deferred TRUE)
  set(_vantrel_deferred_site "${site}")
  vantrel_add_download_image(${ARGN})
endfunction()

cmake_policy(POP)

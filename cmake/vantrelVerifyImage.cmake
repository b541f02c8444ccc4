# The VERIFY step of vantrel_add_download_image(): checks the image just
# packed against its inputs, and removes it when it does not match, so that a
# failed build leaves no image that could be taken for a good one.
#
#   cmake -P vantrelVerifyImage.cmake <packer> verify <image> <input options...>
#
# Quiet when the image matches; otherwise the packer's report and status.
cmake_minimum_required(VERSION 3.16)

# The words after the script's name are the command.
set(command)
set(after_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 1 ${last})
  if(after_script)
    list(APPEND command "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "-P")
    math(EXPR script "${index} + 1")
    set(after_index ${script})
  endif()
  if(DEFINED after_index AND index EQUAL after_index)
    set(after_script TRUE)
  endif()
endforeach()
list(LENGTH command words)
if(words LESS 3)
  message(FATAL_ERROR "usage: cmake -P vantrelVerifyImage.cmake PACKER verify IMAGE INPUT-OPTIONS...")
endif()
list(GET command 2 image)

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${image}")
  message("${report}${errors}")
  message(FATAL_ERROR "${image} does not hold what its inputs give (vantrel_image verify: ${status}); removed")
endif()

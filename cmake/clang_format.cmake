# Runs clang-format 14 over the files after `--`: MODE=fix rewrites them (the format target),
# MODE=check fails on any difference (the clang_format test). The version is checked first: the
# style is what 14 writes, and another version moves code that 14 leaves alone. Without
# clang-format 14, fix fails and check prints "clang_format skipped: ..." (fails where CI is set).
#   cmake -DCLANG_FORMAT=path -DMODE=fix|check -P clang_format.cmake -- FILES...
cmake_minimum_required(VERSION 3.20)

set(files)
set(separated OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(separated)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(separated ON)
  endif()
endforeach()

set(version "")
if(CLANG_FORMAT)
  execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT version MATCHES "clang-format version 14\\.")
  if(CLANG_FORMAT)
    set(found "${CLANG_FORMAT} is \"${version}\"")
  else()
    set(found "no clang-format found")
  endif()
  set(problem "clang-format 14 is needed, and ${found}; install clang-format-14 (Debian: scripts/bootstrap test) and configure again")
  if(NOT MODE STREQUAL "check" OR NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "${problem}")
  endif()
  message("clang_format skipped: ${problem}")
  return()
endif()

if(MODE STREQUAL "fix")
  execute_process(COMMAND ${CLANG_FORMAT} -i ${files} RESULT_VARIABLE status)
else()
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format failed (a check fails on any difference: run the format target)")
endif()

# The macOS syntax check, run by ctest (`cmake -P`), so that the files are picked from what the
# tree holds when the tests run, not when it was configured: every *_macos.cpp/.hpp, and every
# source or header with a branch on __APPLE__ or on the macOS full-sync control, compiled with
# -fsyntax-only -D__APPLE__ against the stub headers of macos-stubs/ (see its README).
#
#   cmake -DCONFIG=file -DROOT=dir [-DFOLDERS=src] -P macos_syntax.cmake
#
# CONFIG (written by tests/CMakeLists.txt) sets COMPILER, OPTIONS (the build's warning options),
# STUBS and INCLUDES; FOLDERS are the folders of ROOT scanned, by default all that hold our code.
# Every file is compiled, each failure printed with the compiler's output, and the check fails on
# any of them, or when it finds no *_macos.cpp at all (a scan that finds nothing checks nothing).
cmake_minimum_required(VERSION 3.20)
include(${CONFIG})
if(NOT DEFINED FOLDERS)
  set(FOLDERS src tests tools fuzz benchmarks)
endif()

set(globs)
foreach(folder ${FOLDERS})
  list(APPEND globs ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.hpp)
endforeach()
file(GLOB_RECURSE candidates ${globs})
list(SORT candidates)

set(picked)
foreach(source ${candidates})
  file(READ ${source} text)
  if(source MATCHES "_macos\\.[ch]pp$"
      OR text MATCHES "#[ \t]*(if|ifdef|elif)[^\n]*(__APPLE__|F_FULLFSYNC)")
    list(APPEND picked ${source})
  endif()
endforeach()
if(NOT picked MATCHES "_macos\\.cpp")
  message(FATAL_ERROR "no *_macos.cpp found under ${ROOT} for the macOS syntax check")
endif()

set(include_options)
foreach(dir ${INCLUDES})
  list(APPEND include_options -I${dir})
endforeach()
set(failed)
foreach(source ${picked})
  file(RELATIVE_PATH name ${ROOT} ${source})
  get_filename_component(folder ${source} DIRECTORY)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -x c++ -D__APPLE__=1 -D__MACH__=1
      -isystem ${STUBS} ${include_options} -I${folder} ${OPTIONS} ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message("ok ${name}")
  else()
    message("FAILED ${name}\n${output}")
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  list(JOIN failed " " failed)
  message(FATAL_ERROR "macOS syntax check failed: ${failed}")
endif()

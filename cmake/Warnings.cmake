# Warnings for tavrik's own code only; third-party headers are included as system headers.
add_library(tavrik_warnings INTERFACE)
target_compile_options(tavrik_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference)
if(TAVRIK_WERROR)
  target_compile_options(tavrik_warnings INTERFACE -Werror)
endif()
# clang also refuses names reserved to the implementation (a leading underscore and a capital,
# or two underscores), in place of clang-tidy's far slower check of the same.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13)
  target_compile_options(tavrik_warnings INTERFACE -Wreserved-identifier)
endif()

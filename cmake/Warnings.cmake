# Warnings for tavrik's own code only; third-party headers are included as system headers.
add_library(tavrik_warnings INTERFACE)
target_compile_options(tavrik_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference)
if(TAVRIK_WERROR)
  target_compile_options(tavrik_warnings INTERFACE -Werror)
endif()

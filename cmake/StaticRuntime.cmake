# The executables carry the C++ runtime and libyaml, so the dynamic loader has only the C
# library left to bind at start: its symbol lookups were most of an offline command's time, and
# the package depends on libc alone. Sections nothing refers to (most of the static runtime) are
# left out, so fewer pages are mapped at start. Sanitizer and fuzz builds keep the shared runtime
# their instrumentation is built against.
option(TAVRIK_STATIC_RUNTIME "Link the C++ runtime and libyaml into tavrik and tavrik-sim" ON)
set(TAVRIK_LINK_STATIC_RUNTIME OFF)
if(TAVRIK_STATIC_RUNTIME AND NOT APPLE AND NOT TAVRIK_SANITIZE AND NOT TAVRIK_FUZZ)
  set(TAVRIK_LINK_STATIC_RUNTIME ON)
  find_library(TAVRIK_YAML_ARCHIVE NAMES libyaml.a HINTS ${YAML_LIBRARY_DIRS})
  if(TAVRIK_YAML_ARCHIVE)
    set_property(TARGET PkgConfig::YAML PROPERTY INTERFACE_LINK_LIBRARIES ${TAVRIK_YAML_ARCHIVE})
  endif()
endif()

function(tavrik_static_runtime target)
  if(TAVRIK_LINK_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()

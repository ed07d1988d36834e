# -DTAVRIK_SANITIZE=address,undefined instruments everything built here, tests included.
if(TAVRIK_SANITIZE)
  add_compile_options(-fsanitize=${TAVRIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAVRIK_SANITIZE})
endif()

# The fuzz build instruments the library for coverage as well; the harnesses link libFuzzer.
if(TAVRIK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QV_SANITIZE)
  set(QV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
endif()

# The fuzz build instruments every library for coverage; only the fuzz
# programs themselves link libFuzzer's main.
if(QV_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QV_SANITIZE)
  # The null and alignment checks are left to other means: a real access
  # through a null pointer faults and AddressSanitizer reports it with its
  # stack, and x86 reads unaligned data correctly. What they cost is out of
  # all measure: a descriptor for every member access at -O0, which
  # AddressSanitizer then pads as a global of its own; with every test
  # program linking most libraries statically, they made up half of the
  # sanitizer build's 25 GB and filled the disk of a build machine.
  set(QV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize=null,alignment
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
  # Thread-local variables of the libraries a program loads with dlopen
  # (ZephClient, Wirespan) would live in blocks that glibc allocates with
  # malloc. The leak checker guesses the extent of such a block from a
  # header it expects before it when the block starts 16 bytes past a page
  # boundary; a malloc'ed block sometimes does, the "header" is then
  # whatever lies there, and the checker dies scanning it at exit
  # ("Tracer caught signal 11"). In the static TLS area no guess is made; our
  # modules hold a few dozen bytes of thread-locals, well within the space
  # glibc keeps for libraries loaded later.
  add_compile_options(-ftls-model=initial-exec)
  # The sanitizers' descriptors of globals and check sites are tables of
  # pointers, each needing a relocation at load; written plainly (24 bytes
  # apiece) they were a sixth of every test program. Packed relative
  # relocations take a bit per pointer. Only these builds use them: the
  # packed form needs a loader that knows it (glibc 2.36), which the
  # release libraries do not ask of the machines they are installed on.
  # A linker that does not know the option only warns of it (lld before
  # 15): the check takes the warning for a no.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs" QV_HAVE_PACKED_RELOCS)
  if(QV_HAVE_PACKED_RELOCS)
    add_link_options("LINKER:-z,pack-relative-relocs")
  endif()
endif()

# The fuzz build instruments every library for coverage; only the fuzz
# programs themselves link libFuzzer's main.
if(QV_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

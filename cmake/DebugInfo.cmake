# Debug information is written compressed (zlib), by the assembler into
# every object and by the linker into every program and library: a fifth of
# its size, read as it is by gdb and by the sanitizers' symbolizer. The test
# programs each link most libraries statically, so uncompressed debug
# information was repeated in every one of them.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-gz QV_HAVE_GZ)
check_linker_flag(CXX -gz QV_HAVE_LINK_GZ)
if(QV_HAVE_GZ AND QV_HAVE_LINK_GZ)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
endif()

# The sanitizer build is the test build: its reports need function names,
# files and lines, which line tables give (-g1), not the types and local
# variables of full debug information, which were a third of every test
# program. QV_FULL_DEBUG_INFO=ON keeps them, for a debugger session.
option(QV_FULL_DEBUG_INFO "Full debug information in the sanitizer build" OFF)
if(QV_SANITIZE AND NOT QV_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()

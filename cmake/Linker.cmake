# Linking the test programs was a seventh of the sanitizer build's time
# with the system's default linker; lld links the same program in about a
# third of its processor time. From version 15 on it also writes packed
# relative relocations (cmake/Sanitizers.cmake), so the newest one found is
# taken, through a folder of the build tree that holds it under the name
# the compilers look for. QV_FAST_LINKER=OFF keeps the default linker.
option(QV_FAST_LINKER "Link with lld where it is installed" ON)
if(QV_FAST_LINKER)
  find_program(QV_LLD NAMES ld.lld-16 ld.lld-15 ld.lld)
  if(QV_LLD)
    set(qv_linker_dir ${PROJECT_BINARY_DIR}/linker)
    file(MAKE_DIRECTORY ${qv_linker_dir})
    file(CREATE_LINK ${QV_LLD} ${qv_linker_dir}/ld.lld SYMBOLIC)
    include(CheckLinkerFlag)
    set(CMAKE_REQUIRED_LINK_OPTIONS -B${qv_linker_dir})
    check_linker_flag(CXX "-fuse-ld=lld" QV_HAVE_LLD)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(QV_HAVE_LLD)
      add_link_options(-B${qv_linker_dir} -fuse-ld=lld)
      set(CMAKE_REQUIRED_LINK_OPTIONS -B${qv_linker_dir} -fuse-ld=lld)
    endif()
  endif()
endif()

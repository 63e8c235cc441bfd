# qv_idl(<target> <file.idl> [PARTS <n>] [PROXIES])
# Generates the C++ of an IDL file into the build tree and adds it to the
# target: a header included by the IDL file's path from the source root with
# .h for .idl ("client/idl/zeph.idl" -> #include "client/idl/zeph.h"), and
# <n> sources (default 1) that share the dispatch tables, so that a large
# file compiles in parallel. With PROXIES, also the proxies through which
# the file's dispatch interfaces and oleautomation custom interfaces are
# called in another process, and for the latter the descriptors through
# which the object's side calls the real members (the target then links
# qv_platform_remoting).
function(qv_idl target idl)
  cmake_parse_arguments(ARG "PROXIES" "PARTS" "" ${ARGN})
  if(NOT ARG_PARTS)
    set(ARG_PARTS 1)
  endif()
  get_filename_component(abs ${idl} ABSOLUTE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
  string(REGEX REPLACE "\\.idl$" "" stem ${rel})
  set(outdir ${PROJECT_BINARY_DIR}/generated)
  set(header ${outdir}/${stem}.h)
  set(sources)
  set(source_args)
  math(EXPR last "${ARG_PARTS} - 1")
  foreach(i RANGE ${last})
    list(APPEND sources ${outdir}/${stem}_dispatch_${i}.cpp)
    list(APPEND source_args --source ${outdir}/${stem}_dispatch_${i}.cpp)
  endforeach()
  if(ARG_PROXIES)
    list(APPEND sources ${outdir}/${stem}_proxies.cpp)
    list(APPEND source_args --proxies ${outdir}/${stem}_proxies.cpp)
  endif()
  add_custom_command(
    OUTPUT ${header} ${sources}
    COMMAND qv_idlgen --root ${PROJECT_SOURCE_DIR} --header ${header} --include ${stem}.h
            ${source_args} --depfile ${header}.d ${abs}
    DEPENDS qv_idlgen ${abs}
    DEPFILE ${header}.d
    COMMENT "Generating C++ from ${rel}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${sources})
  target_include_directories(${target} PUBLIC ${outdir})
endfunction()

# qv_idl_proxies(<target> <file.idl>)
# Only the proxies of an IDL file whose header another target generates
# with qv_idl() (the target links that one and qv_platform_remoting): for a
# module that calls or serves the file's objects across processes while the
# modules that only use them in process go without.
function(qv_idl_proxies target idl)
  qv_idl_output(${target} ${idl} --proxies _proxies.cpp "proxies from")
endfunction()

# qv_idl_classes(<target> <file.idl>)
# The table of an IDL file's classes (<stem>_classes.h beside its header,
# which qv_idl() generates for another target or this one): read by code
# that checks every class of a type library, and by nothing else, so that
# a class added to the file rebuilds only that code.
function(qv_idl_classes target idl)
  qv_idl_output(${target} ${idl} --classes _classes.h "the class table of")
endfunction()

# One output of the generator for an IDL file, on its own: <stem><suffix>
# beside the file's header, written through the generator's <option> and
# added to the target. <what> names it in the build's progress line.
function(qv_idl_output target idl option suffix what)
  get_filename_component(abs ${idl} ABSOLUTE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
  string(REGEX REPLACE "\\.idl$" "" stem ${rel})
  set(output ${PROJECT_BINARY_DIR}/generated/${stem}${suffix})
  add_custom_command(
    OUTPUT ${output}
    COMMAND qv_idlgen --root ${PROJECT_SOURCE_DIR} --include ${stem}.h ${option} ${output}
            --depfile ${output}.d ${abs}
    DEPENDS qv_idlgen ${abs}
    DEPFILE ${output}.d
    COMMENT "Generating ${what} ${rel}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

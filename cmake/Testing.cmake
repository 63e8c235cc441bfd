# qv_test_labels(<out-var> <root>)
# The labels of the tests defined in the current folder: the area (the first
# folder below <root>: platform, shared, transport, client, gateway) and the
# folder itself ("transport/http"), so that `ctest -L transport` reruns an
# area and `ctest -L transport/http` one folder.
function(qv_test_labels out root)
  file(RELATIVE_PATH rel ${root} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(GET parts 0 area)
  if(area STREQUAL rel)
    set(${out} "${area}" PARENT_SCOPE)
  else()
    set(${out} "${area};${rel}" PARENT_SCOPE)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# Longest a single test case may run. The slowest ones take a few seconds
# under the sanitizers on a loaded machine; a hang fails at this limit with
# its name instead of holding the whole run.
set(QV_TEST_TIMEOUT 120 CACHE STRING "Seconds a single test may run before CTest stops it")

if(QV_SANITIZE)
  find_package(CURL REQUIRED)
endif()

# Test programs compile as unity builds: the sources of one program are
# joined into batches of up to this many, each batch one compile. Most of a
# small test source's compile time is parsing GoogleTest and the standard
# headers, which a batch parses once. Sources of one program therefore must
# not define file-local helpers of the same name (anonymous namespaces and
# statics share the batch); name them for what they do.
# The batches are written here rather than by CMake's own unity build, whose
# batch files include each source by its absolute path: a fresh clone in
# another folder would then miss the compiler cache for every test program.
# These include each source by its path from the source root, which the
# cache sees alike in every checkout. QV_TEST_UNITY_BUILD=OFF compiles every
# source alone.
option(QV_TEST_UNITY_BUILD "Compile the test programs as unity builds" ON)
set(QV_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources joined into one compile in a test program")

# The release build runs every test again to prove the product at the
# optimisation it ships with; the test programs' own code only drives it,
# and the sanitizer build already compiles it unoptimised with warnings as
# errors. At -O3 it cost a third more processor time to compile than at
# -O0, so the release build compiles the sources below tests/ of each test
# program at this level instead. The libraries, the product's and the
# gateway's (which the benchmarks measure against), keep the release flags,
# and so does a product source that a test program compiles in itself.
# Empty: the release flags for the tests too.
set(QV_TEST_RELEASE_OPTIMIZATION "-O0" CACHE STRING
    "Optimisation of the test programs' own sources in the release build")

# qv_test_release_optimization(<sources...>)
# Gives the test programs' own sources the lighter release optimisation.
function(qv_test_release_optimization)
  if(QV_TEST_RELEASE_OPTIMIZATION)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
                 "$<$<CONFIG:Release>:${QV_TEST_RELEASE_OPTIMIZATION}>")
  endif()
endfunction()

# qv_test_batch_written()
# Within qv_test_program_settings: writes the batch gathered in `text`,
# adds it to `batches` (and to `own` when only tests' sources are in it)
# and starts the next one.
macro(qv_test_batch_written)
  list(LENGTH batches number)
  set(batch "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity_${number}.cpp")
  file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
  list(APPEND batches "${batch}")
  if(all_own)
    list(APPEND own "${batch}")
  endif()
  set(text "")
  set(in_batch 0)
  set(all_own TRUE)
endmacro()

# qv_test_program_settings(<target>)
# What every test program shares, whatever its harness.
function(qv_test_program_settings name)
  get_target_property(sources ${name} SOURCES)
  set(joined "")
  set(kept "")
  set(own "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    file(RELATIVE_PATH in_build "${PROJECT_BINARY_DIR}" "${path}")
    if(QV_TEST_UNITY_BUILD AND path MATCHES "\\.(cpp|cc|cxx)$" AND NOT relative MATCHES "^\\.\\."
       AND in_build MATCHES "^\\.\\.")
      list(APPEND joined "${relative}")
    else()
      list(APPEND kept "${source}")
      if(relative MATCHES "^tests/" OR in_build MATCHES "^tests/")
        list(APPEND own "${source}")
      endif()
    endif()
  endforeach()
  list(LENGTH joined count)
  if(count LESS 2)
    # Too few to join: each compiles alone, the test's own at its own level.
    foreach(relative IN LISTS joined)
      if(relative MATCHES "^tests/")
        list(APPEND own "${PROJECT_SOURCE_DIR}/${relative}")
      endif()
    endforeach()
    if(own)
      qv_test_release_optimization(${own})
    endif()
    return()
  endif()
  set(batches "")
  set(text "")
  set(in_batch 0)
  set(all_own TRUE)
  foreach(relative IN LISTS joined)
    string(APPEND text "#include \"${relative}\"\n")
    if(NOT relative MATCHES "^tests/")
      set(all_own FALSE)
    endif()
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL QV_TEST_UNITY_BATCH_SIZE)
      qv_test_batch_written()
    endif()
  endforeach()
  if(in_batch GREATER 0)
    qv_test_batch_written()
  endif()
  set_property(TARGET ${name} PROPERTY SOURCES ${kept} ${batches})
  if(own)
    qv_test_release_optimization(${own})
  endif()
endfunction()

# qv_add_test(<name> SOURCES <files...> [LIBS <targets...>] [PROPERTIES <name value>...]
#             [EACH_CASE_ALONE])
# One GoogleTest executable; each of its suites becomes a CTest test,
# discovered when CTest runs so that building never executes test code.
# EACH_CASE_ALONE runs every case in a process of its own instead, for a
# program whose cases each leave something in the process that the next
# cannot share: each loads its own copy of the client library, and the
# sanitizer build's thread-locals of every copy stay in the one static
# block until it is full.
function(qv_add_test name)
  cmake_parse_arguments(ARG "EACH_CASE_ALONE" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  qv_test_program_settings(${name})
  if(QV_SANITIZE)
    # Tests load ZephClient and Wirespan with dlopen; the thread-locals of
    # the system libraries those bring in (through libcurl) would then sit in
    # malloc'd blocks, whose extent the leak checker sometimes misreads and
    # dies on at exit ("Tracer caught signal 11"). Loaded with the program,
    # their thread-locals are in the static block, which it reads right.
    target_link_libraries(${name} PRIVATE "-Wl,--push-state,--no-as-needed" CURL::libcurl "-Wl,--pop-state")
  endif()
  # Labels go on the folder: the discovered tests take them from there.
  qv_test_labels(labels ${PROJECT_SOURCE_DIR}/tests)
  set_property(DIRECTORY PROPERTY LABELS "${labels}")
  if(ARG_EACH_CASE_ALONE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${QV_TEST_TIMEOUT} ${ARG_PROPERTIES})
  else()
    qv_discover_test_suites(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# UI tests: Qt widgets on the offscreen platform.
include(${CMAKE_CURRENT_LIST_DIR}/UiTesting.cmake)

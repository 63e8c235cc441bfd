# qv_add_ui_test(<name> SOURCES <files...> [LIBS <targets...>])
# A GoogleTest program of Qt widgets. Its main (qv_ui_test_harness) makes
# the QApplication; the tests run, and are discovered, on Qt's offscreen
# platform with no display, write their screenshots to an output folder
# beside the program, and under the sanitizers suppress the one-time
# allocations that Qt and the font libraries keep for the whole process.
set(QV_UI_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/qt_lsan.supp)

# Qt's test library defines the folders of the program's sources and build
# (QT_TESTCASE_SOURCEDIR, QT_TESTCASE_BUILDDIR) in every program linking it,
# for test data found by path, which no test here looks up. As absolute
# paths in every compile command of a UI test they would miss the compiler
# cache in a clone in another folder (see cmake/TestPaths.cmake). Found
# here, in the top folder, the target is the one every folder below sees.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
get_target_property(qv_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qv_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qv_qt_test_definitions}")

function(qv_add_ui_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${ARG_SOURCES})
  qv_test_program_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_ui_test_harness Qt6::Test
                        GTest::gtest GTest::gmock Threads::Threads)
  if(QV_SANITIZE)
    # As for every test program (qv_add_test): the UI tests that open a
    # session load ZephClient and Wirespan with dlopen, and the leak checker
    # misreads the thread-locals libcurl then brings in ("Tracer caught
    # signal 11" at exit); loaded with the program, they sit in the static block.
    target_link_libraries(${name} PRIVATE "-Wl,--push-state,--no-as-needed" CURL::libcurl "-Wl,--pop-state")
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/output)
  file(MAKE_DIRECTORY ${output})
  # Qt wants a private run-time folder of its own (mode 0700).
  set(runtime ${CMAKE_CURRENT_BINARY_DIR}/qt-runtime)
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # The environment goes in through the launcher so that discovery, which
  # also starts the program, sees it too.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QV_TEST_OUTPUT_DIR=${output} XDG_RUNTIME_DIR=${runtime}
    LSAN_OPTIONS=suppressions=${QV_UI_LSAN_SUPPRESSIONS}:print_suppressions=0)
  qv_test_labels(labels ${PROJECT_SOURCE_DIR}/tests)
  set_property(DIRECTORY PROPERTY LABELS "${labels}")
  get_property(launcher TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
  qv_discover_test_suites(${name} LAUNCHER ${launcher})
endfunction()

#pragma once

// Where the build put what a test starts or loads, and where the sources
// are. A program's paths are named with qv_test_paths() in its
// CMakeLists.txt (cmake/TestPaths.cmake), which makes each name a macro of
// the program's sources: QV_WIRESPAN_PATH is qv_test_path("QV_WIRESPAN_PATH").
// The values live in one small source generated for the program, so that
// no other compile command of it names the checkout's folder and a clone
// elsewhere finds the program in the compiler cache. A macro is thus a
// `const char*` made at run time, not a string literal: join it to text
// with std::string, not by writing literals beside it.
// Plain C, for the C programs among the tests.

#ifdef __cplusplus
extern "C" {
#endif

// The path named <name>; the program stops if it has none of that name.
// Hidden: a library the program loads has its own paths, not the
// program's.
__attribute__((visibility("hidden"))) const char* qv_test_path(const char* name);

#ifdef __cplusplus
}
#endif

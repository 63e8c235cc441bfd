/*
 * Checks how an address or module handle is turned into the path of the file it was loaded from,
 * through both the qv::sys functions and the Win32-style calls. A probe library, linked into the
 * program and also loaded from scratch copies, stands for a module other than the program, while
 * functions defined here stand for the program itself. Two tests change the working directory,
 * which the whole process shares, and put it back on leaving.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/system/module.h"
#include "platform/text/utf.h"
#include "tests/platform/system/scratch_folder.h"
#include "tests/test_paths.h"

extern "C" int QvModuleProbe();

namespace {

// Symbolic links are resolved, so the expected text matches a canonical path. Failure gives an
// empty string.
std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) != nullptr ? resolved : "";
}

int FunctionInTheProgram() { return 2; }
int AnotherFunctionInTheProgram() { return 3; }

TEST(Module, PathOfAFunctionInASharedLibrary) {
  const std::string expected = RealPath(QV_PROBE_LIBRARY_PATH);
  ASSERT_FALSE(expected.empty());
  const void* address = reinterpret_cast<const void*>(&QvModuleProbe);
  EXPECT_EQ(qv::sys::ModulePath(address), expected);
  // Cutting at the last slash leaves no trailing separator: "/a/b/lib.so" becomes "/a/b".
  EXPECT_EQ(qv::sys::ModuleFolder(address), expected.substr(0, expected.rfind('/')));

  HMODULE module = qv::sys::ModuleFromAddress(address);
  ASSERT_NE(module, nullptr);
  // Every address of one module leads to the same module.
  const void* inProgram = reinterpret_cast<const void*>(&FunctionInTheProgram);
  EXPECT_EQ(qv::sys::ModuleFromAddress(reinterpret_cast<const void*>(&AnotherFunctionInTheProgram)),
            qv::sys::ModuleFromAddress(inProgram));
  EXPECT_NE(module, qv::sys::ModuleFromAddress(inProgram));

  char16_t buffer[PATH_MAX];
  DWORD n = GetModuleFileNameW(module, buffer, PATH_MAX);
  // The returned length counts UTF-16 units without the closing NUL.
  EXPECT_EQ(n, qv::text::Utf8ToUtf16(expected).size());
  EXPECT_EQ(qv::text::Utf16ToUtf8(buffer), expected);
}

// The loader keeps a relative name as it was given; the path is the file's
// all the same once another folder is current, even one holding a file of
// that name.
TEST(Module, PathOfALibraryLoadedByARelativePath) {
  qv::sys::testing::ScratchFolder folder;
  qv::sys::testing::ScratchFolder elsewhere;
  std::filesystem::copy_file(QV_PROBE_LIBRARY_PATH, folder / "libprobe-copy.so");
  // A decoy of the same name: resolving the relative name against the current folder at query time
  // would land here.
  std::ofstream(elsewhere / "libprobe-copy.so") << "not this one";
  // Declared after the scratch folders, so it is destroyed before them: the process has left the
  // folder before it is deleted, even when an ASSERT returns early.
  struct BackHome {
    std::filesystem::path started = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(started); }
  } backHome;
  std::filesystem::current_path(folder.path());
  // The slash in the name makes dlopen take it as a path instead of searching the library folders.
  void* library = dlopen("./libprobe-copy.so", RTLD_NOW | RTLD_LOCAL);
  std::filesystem::current_path(elsewhere.path());
  ASSERT_NE(library, nullptr) << dlerror();
  // Looking the symbol up through this handle finds the copy's function, not the one of the probe
  // library linked into the program.
  const void* probe = dlsym(library, "QvModuleProbe");
  ASSERT_NE(probe, nullptr);

  const std::string expected = RealPath((folder / "libprobe-copy.so").c_str());
  EXPECT_EQ(qv::sys::ModulePath(probe), expected);
  char buffer[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameA(qv::sys::ModuleFromAddress(probe), buffer, PATH_MAX), expected.size());
  EXPECT_EQ(std::string(buffer), expected);
}

// A library replaced while it runs (an update installed beside a running
// program) keeps the path it was loaded from, not the kernel's name of the
// old mapping, "<path> (deleted)".
TEST(Module, ALibraryReplacedWhileItRunsKeepsItsPath) {
  qv::sys::testing::ScratchFolder folder;
  std::filesystem::copy_file(QV_PROBE_LIBRARY_PATH, folder / "libprobe-replaced.so");
  struct BackHome {
    std::filesystem::path started = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(started); }
  } backHome;
  std::filesystem::current_path(folder.path());
  void* library = dlopen("./libprobe-replaced.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const void* probe = dlsym(library, "QvModuleProbe");
  ASSERT_NE(probe, nullptr);
  const std::string expected = RealPath((folder / "libprobe-replaced.so").c_str());
  EXPECT_EQ(qv::sys::ModulePath(probe), expected);

  std::filesystem::copy_file(QV_PROBE_LIBRARY_PATH, folder / "update.so");
  // Renaming over the old name replaces only the directory entry; the loaded library keeps its own
  // file. Writing into the existing file would change the bytes behind the running mapping
  // instead.
  std::filesystem::rename(folder / "update.so", folder / "libprobe-replaced.so");
  EXPECT_EQ(qv::sys::ModulePath(probe), expected);
  char buffer[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameA(qv::sys::ModuleFromAddress(probe), buffer, PATH_MAX), expected.size());
  EXPECT_EQ(std::string(buffer), expected);
}

TEST(Module, NullMeansTheProgram) {
  // On Linux this link leads to the running executable, which gives an answer independent of the
  // code under test.
  const std::string program = RealPath("/proc/self/exe");
  EXPECT_EQ(qv::sys::ExecutablePath(), program);
  EXPECT_EQ(qv::sys::ModulePath(reinterpret_cast<const void*>(&FunctionInTheProgram)), program);
  char buffer[PATH_MAX];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, PATH_MAX), program.size());
  EXPECT_EQ(std::string(buffer), program);
}

TEST(Module, ShortBufferGetsACutPath) {
  const std::string program = qv::sys::ExecutablePath();
  char buffer[8];
  // Eight bytes hold seven characters and the NUL. The return value is then the buffer size, 8,
  // not the 7 characters copied, and the last error tells the cut from a full result.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), sizeof buffer);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(buffer), program.substr(0, 7));
}

TEST(Module, UnknownHandlesAndAddressesAreReported) {
  // A stack address is valid memory but belongs to no loaded file.
  int onTheStack = 0;
  EXPECT_EQ(qv::sys::ModuleFromAddress(&onTheStack), nullptr);
  EXPECT_EQ(qv::sys::ModulePath(&onTheStack), "");
  char buffer[PATH_MAX];
  // An address inside a module that is not its start is no module handle.
  HMODULE inside = reinterpret_cast<HMODULE>(reinterpret_cast<std::uintptr_t>(&QvModuleProbe));
  EXPECT_EQ(GetModuleFileNameA(inside, buffer, PATH_MAX), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace

// Several processes share the hive files: what one stores another sees, and
// concurrent or interrupted writers never lose what was stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_fixture.h"

namespace qv::registry::testing {
namespace {

// Runs fn in a forked child; its result is the child's exit code. The child
// leaves through _exit so that nothing of the test runner runs twice.
pid_t StartChild(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

// Gives the exit code of a child that returned, 128 plus the signal number for one that was killed
// (SIGKILL, 9, gives 137), and -1 if waitpid fails.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Opens and closes a handle of its own on each call and creates the key if needed, so a caller
// holds no handle between writes.
LONG SetDwordAt(const char16_t* path, const std::u16string& name, DWORD v) {
  HKEY k = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
  return rc;
}

LONG GetDwordAt(const char16_t* path, const std::u16string& name, DWORD* v) {
  HKEY k = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD size = sizeof *v;
  rc = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
  RegCloseKey(k);
  return rc;
}

// Name(u"w", 1, 12) gives w1_12. The underscore keeps pairs such as 1, 12 and 11, 2 apart; the
// cast is enough because the digits are ASCII.
std::u16string Name(const char16_t* prefix, int i, int j) {
  std::u16string s(prefix);
  for (char c : std::to_string(i) + "_" + std::to_string(j)) s += static_cast<char16_t>(c);
  return s;
}

TEST_F(RegistryTest, WhatOneProcessStoresAnotherReads) {
  ASSERT_EQ(SetDwordAt(u"Software\\Shared", u"x", 1), ERROR_SUCCESS);  // both sides now hold the hive cached
  int toChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  // The child blocks on the pipe until the parent has stored fromParent, so what it inherited at
  // the fork is out of date by then and it must pick up the change. Its exit codes 10, 11 and 12
  // tell which step failed.
  pid_t child = StartChild([&] {
    char go;
    if (read(toChild[0], &go, 1) != 1) return 10;
    DWORD v = 0;
    if (GetDwordAt(u"Software\\Shared", u"fromParent", &v) != ERROR_SUCCESS || v != 7) return 11;
    if (SetDwordAt(u"Software\\Shared", u"x", 2) != ERROR_SUCCESS) return 12;
    return 0;
  });
  ASSERT_EQ(SetDwordAt(u"Software\\Shared", u"fromParent", 7), ERROR_SUCCESS);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  EXPECT_EQ(Wait(child), 0) << "the child saw the parent's later write";
  close(toChild[0]);
  close(toChild[1]);
  DWORD v = 0;
  ASSERT_EQ(GetDwordAt(u"Software\\Shared", u"x", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u) << "the parent saw the child's write";
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 25;
  ASSERT_EQ(SetDwordAt(u"Software\\Race", u"seed", 0), ERROR_SUCCESS);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    // Each writer makes 25 writes, 12 with odd j into the shared key and 13 with even j into new
    // keys. A writer that saved the hive from an old copy would drop what the others had stored in
    // between.
    children.push_back(StartChild([i] {
      for (int j = 0; j < kWrites; ++j) {
        // Half to one shared key, half to keys of their own, so both value
        // and key creation race.
        const char16_t* path = j % 2 ? u"Software\\Race" : nullptr;
        std::u16string own = u"Software\\Race\\" + Name(u"w", i, j);
        if (SetDwordAt(path ? path : own.c_str(), Name(u"v", i, j), static_cast<DWORD>(j)) != ERROR_SUCCESS)
          return 20;
      }
      return 0;
    }));
  }
  for (pid_t c : children) EXPECT_EQ(Wait(c), 0);
  for (int i = 0; i < kWriters; ++i) {
    for (int j = 0; j < kWrites; ++j) {
      std::u16string own = u"Software\\Race\\" + Name(u"w", i, j);
      // 99 is above every j used here, so a read that leaves v alone cannot pass the check.
      DWORD v = 99;
      EXPECT_EQ(GetDwordAt(j % 2 ? u"Software\\Race" : own.c_str(), Name(u"v", i, j), &v), ERROR_SUCCESS)
          << "writer " << i << " write " << j;
      EXPECT_EQ(v, static_cast<DWORD>(j));
    }
  }
}

TEST_F(RegistryTest, KilledWriterLeavesEveryStoredValue) {
  int fromChild[2];
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = StartChild([&] {
    for (int j = 0;; ++j) {
      if (SetDwordAt(u"Software\\Crash", Name(u"n", 0, j), static_cast<DWORD>(j)) != ERROR_SUCCESS) return 30;
      // The byte goes out only after the value was stored, so each one the parent reads stands for
      // a value that must survive.
      if (write(fromChild[1], "+", 1) != 1) return 31;
    }
  });
  // Without this the parent would itself keep the pipe open for writing, and a child that died
  // early would make read block instead of returning 0.
  close(fromChild[1]);
  char buf[20];
  std::size_t confirmed = 0;
  while (confirmed < sizeof buf) {
    // Only the count matters, so each read may overwrite the start of buf.
    ssize_t n = read(fromChild[0], buf, sizeof buf - confirmed);
    ASSERT_GT(n, 0);
    confirmed += static_cast<std::size_t>(n);
  }
  kill(child, SIGKILL);  // most likely in the middle of a later write
  Wait(child);
  close(fromChild[0]);

  ResetForTesting();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_GE(values, confirmed);
  // The child numbers its values from 0 upwards, one at a time, so a count of 23 must mean exactly
  // n0_0 to n0_22, with no gap.
  for (DWORD j = 0; j < values; ++j) {
    DWORD v = 99;
    EXPECT_EQ(GetDwordAt(u"Software\\Crash", Name(u"n", 0, static_cast<int>(j)), &v), ERROR_SUCCESS) << j;
    EXPECT_EQ(v, j);
  }
}

}  // namespace
}  // namespace qv::registry::testing

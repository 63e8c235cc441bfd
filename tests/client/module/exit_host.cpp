// A program that loads the library named on its command line and ends by
// returning from main, never unloading it: the library is unloaded by the
// process's exit. A line on standard error marks the program's own exit
// handler, which runs before the libraries are unloaded.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::atexit([] { std::fputs("host exit handler\n", stderr); });
  if (dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  return 0;
}

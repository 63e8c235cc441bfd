/* A testing tool's use of qvclient in plain C, through its public header
 * only: loaded with the program (linked) or, built with QV_C_HOST_DLOPEN,
 * by dlopen as the dialogs library loads it. Prints each answer and ends
 * with 0 when every answer was the expected one. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#ifdef QV_C_HOST_DLOPEN
#include <dlfcn.h>
#endif

#include "flatapi/qvclient.h"

typedef int32_t (*NoArgument)(void);
typedef int32_t (*TextOut)(char*);
typedef int32_t (*IntegerIn)(int32_t);

struct Api {
  NoArgument get_version;
  NoArgument check_server;
  TextOut last_error;
  IntegerIn set_lan_only;
  NoArgument get_lan_only;
  TextOut default_test_set;
};

/* The threads of this process now. */
static int Threads(void) {
  int count = 0;
  struct dirent* entry;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while ((entry = readdir(tasks)) != NULL)
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

static int Expect(const char* what, long got, long wanted) {
  printf("%s %ld\n", what, got);
  if (got == wanted) return 0;
  fprintf(stderr, "%s: %ld, expected %ld\n", what, got, wanted);
  return 1;
}

int main(void) {
  struct Api api;
  char error[1023];
  int failures = 0;
#ifdef QV_C_HOST_DLOPEN
  void* library = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", QV_QVCLIENT_PATH, dlerror());
    return 2;
  }
  *(void**)&api.get_version = dlsym(library, "GetQvVersion");
  *(void**)&api.check_server = dlsym(library, "QvCheckServer");
  *(void**)&api.last_error = dlsym(library, "QvAPI_GetLastErrorString");
  *(void**)&api.set_lan_only = dlsym(library, "SetLANOnlyMode");
  *(void**)&api.get_lan_only = dlsym(library, "GetLANOnlyMode");
  *(void**)&api.default_test_set = dlsym(library, "QvAPI_GetDefaultTestSetName");
  if (!api.get_version || !api.check_server || !api.last_error || !api.set_lan_only || !api.get_lan_only ||
      !api.default_test_set) {
    fprintf(stderr, "an export is missing\n");
    return 2;
  }
#else
  api.get_version = GetQvVersion;
  api.check_server = QvCheckServer;
  api.last_error = QvAPI_GetLastErrorString;
  api.set_lan_only = SetLANOnlyMode;
  api.get_lan_only = GetLANOnlyMode;
  api.default_test_set = QvAPI_GetDefaultTestSetName;
#endif

  failures += Expect("version", api.get_version(), -1);
  failures += Expect("check server", api.check_server(), 1);
  memset(error, 'x', sizeof error);
  failures += Expect("last error result", api.last_error(error), 0);
  failures += Expect("last error length", (long)strnlen(error, sizeof error), 0);
  failures += Expect("set LAN-only mode", api.set_lan_only(1), 0);
  failures += Expect("LAN-only mode", api.get_lan_only(), 1);
  /* No connection, no version yet: the name is the plain default. */
  memset(error, 'x', sizeof error);
  failures += Expect("default test set result", api.default_test_set(error), 1);
  failures += Expect("default test set is \"default\"", strcmp(error, "default") == 0, 1);

#ifdef QV_C_HOST_DLOPEN
  if (dlclose(library) != 0) {
    fprintf(stderr, "cannot unload: %s\n", dlerror());
    ++failures;
  }
  /* A successful dlclose only drops the reference: the library must really
   * be gone, or its end never ran. */
  library = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
  failures += Expect("still loaded after unloading", library != NULL, 0);
  if (library) dlclose(library);
#endif
  failures += Expect("threads", Threads(), 1);
  return failures == 0 ? 0 : 1;
}

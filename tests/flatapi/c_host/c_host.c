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
typedef int32_t (*ConnectionOut)(QvVariant*);
typedef int32_t (*FindEx)(const char*, int32_t*, char*);
typedef int32_t (*LoadTestEx)(int32_t, const char*, int32_t, int32_t, int32_t*, char*, uint32_t*, char*);
typedef int32_t (*LoadResultEx)(int32_t, int32_t, const char*, int32_t, int32_t, int32_t*, char*, uint32_t*, char*);

struct Api {
  NoArgument get_version;
  NoArgument check_server;
  TextOut last_error;
  IntegerIn set_lan_only;
  NoArgument get_lan_only;
  TextOut default_test_set;
  ConnectionOut get_connection;
  FindEx find_test_ex;
  LoadTestEx load_test_ex;
  LoadResultEx load_result_ex;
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
  *(void**)&api.get_connection = dlsym(library, "GetQvConnection");
  *(void**)&api.find_test_ex = dlsym(library, "QvAPI_FindTestBySubjectPathEx");
  *(void**)&api.load_test_ex = dlsym(library, "QvAPI_LoadTestEx");
  *(void**)&api.load_result_ex = dlsym(library, "QvAPI_LoadResultEx");
  if (!api.get_version || !api.check_server || !api.last_error || !api.set_lan_only || !api.get_lan_only ||
      !api.default_test_set || !api.get_connection || !api.find_test_ex || !api.load_test_ex ||
      !api.load_result_ex) {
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
  api.get_connection = GetQvConnection;
  api.find_test_ex = QvAPI_FindTestBySubjectPathEx;
  api.load_test_ex = QvAPI_LoadTestEx;
  api.load_result_ex = QvAPI_LoadResultEx;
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

  /* The thread-safe functions: no connection is held, and this host's
   * registry names no connection class, so the library's connection thread
   * fails, and is gone before the answer comes. */
  {
    QvVariant connection;
    char message[255];
    int32_t size = 10;
    int32_t id = -1;
    uint32_t cookie = 7;
    memset(&connection, 0xAB, sizeof connection);
    failures += Expect("get connection", api.get_connection(&connection), 0);
    failures += Expect("connection type", connection.vt, 0);
    memset(message, 'x', sizeof message);
    failures += Expect("load test ex without a path", api.load_test_ex(1, NULL, 0, 2, &size, NULL, &cookie, message), 2);
    failures += Expect("message untouched", message[0] == 'x', 1);
    failures += Expect("no cookie", (long)cookie, 0);
    failures += Expect("load result ex", api.load_result_ex(1, 2, NULL, 0, 0, &size, NULL, &cookie, message), 2);
    failures += Expect("load result ex not supported", strcmp(message, "QvAPI_LoadResultEx is not supported") == 0, 1);
    failures += Expect("find test ex", api.find_test_ex("[qv]\\Subject\\Account\\Sign in", &id, message), 2);
    failures += Expect("cannot initialize",
                       strncmp(message, "Cannot initialize connection:", strlen("Cannot initialize connection:")) == 0,
                       1);
    failures += Expect("threads after the failed connection", Threads(), 1);
  }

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

/* A testing tool's use of qvclient in plain C, through its public header
 * only: loaded with the program (linked) or, built with QV_C_HOST_DLOPEN,
 * by dlopen as the dialogs library loads it. Prints each answer and ends
 * with 0 when every answer was the expected one.
 *
 * Without arguments it asks what a host asks before any session. With a
 * server URL and a user (the password in QV_C_HOST_PASSWORD) it runs a
 * session: initialisation, the project DEMO.Sample, its properties, the
 * disconnect and the release. A third argument "own-process" expects the
 * connection in a surrogate process of its own, which ends with the
 * release; "current-objects" does the same and also asks for a test-set
 * test of the sample test set "default", handed out by the library's second
 * connection, which must live in that surrogate too; it prints "step
 * current-objects 0" once the object is released and "step disconnected 0"
 * after the disconnect, waiting each time for the driver; "tests" also walks a test's life: created in Subject\Account,
 * its status set and read back by its label, found by its subject path,
 * moved to Subject\Catalog by the folder's node id and found there, that
 * folder's content read as an array and its tests listed by a statement
 * (with the installed headers only), loaded in the background while a second thread follows the progress,
 * and deleted. After each step that changes the test it prints "step",
 * the step's name and the test's key, and waits for a line on its
 * standard input: the driving test looks at the server meanwhile.
 * "test-lab" places a new test twice in a new test set, sets the second
 * instance's status and files a defect. "runs" runs a new test placed in
 * a new test set: a run of its instance with three steps, the second one's
 * status set, and the steps flushed twice, telling the driver before the
 * first flush (which it may make the server refuse), before the second
 * and after it; then the run is found among the test's runs, the test's
 * name is read by a statement, and the subject tree's top folders are
 * printed ("subject child" and the name). "attachments" attaches a file
 * to a new defect by its table and key, locks a new test (meeting another user's lock on a second one)
 * and removes the attachment; "meet-lock" with a test's key tries to lock a
 * test another user holds. "storage-a <folder>" loads the sample test "Sign in" into
 * the folder, changes its script, keeps a run's results beside it in
 * "3_17" and saves the test; "storage-b <folder>" loads the same test into
 * another folder and prints what it got. "versions" prints whether version
 * control is supported; when it is, it checks the sample test
 * "Sign in" out, changes its description, checks it in as the version after
 * its current one, prints the version it is then at and the server's
 * time. "attachment-dialog <dialogs library> <script library>" opens the
 * attachment dialog on the sample test "Sign in", the script library acting
 * as the user, and prints the dialog's answers and the downloaded file's
 * place. */
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <dlfcn.h>

#include "flatapi/qvautomation.h"
#include "flatapi/qvclient.h"
#ifdef QV_C_HOST_DLOPEN
/* Where qvclient was built; the consumer's build of the linked host has
 * only the installed header. */
#include "tests/test_paths.h"
#endif

typedef int32_t (*NoArgument)(void);
typedef int32_t (*TextOut)(char*);
typedef int32_t (*IntegerIn)(int32_t);
typedef int32_t (*ConnectionOut)(QvVariant*);
typedef int32_t (*FindEx)(const char*, int32_t*, char*);
typedef int32_t (*LoadTestEx)(int32_t, const char*, int32_t, int32_t, int32_t*, char*, uint32_t*, char*);
typedef int32_t (*LoadResultEx)(int32_t, int32_t, const char*, int32_t, int32_t, int32_t*, char*, uint32_t*, char*);

typedef int32_t (*InitInstance)(const char*, const char*);
typedef int32_t (*ConnectEx)(const char*, const char*, const char*, const char*);
typedef int32_t (*ConnectionInfo)(char*, char*, char*, char*);
typedef int32_t (*TextIn)(const char*);
typedef void (*NoResult)(void);
typedef int32_t (*CreateTest)(int32_t, const char*, const char*, const char*, int32_t, char*, int32_t*);
typedef int32_t (*SetValue)(int32_t, const char*, const char*);
typedef int32_t (*GetValue)(int32_t, const char*, char*);
typedef int32_t (*FindBySubject)(const char*, int32_t*);
typedef int32_t (*Progress)(uint32_t, int32_t*, int32_t*, int32_t*, char*);
typedef int32_t (*AddToCycleEx)(const char*, int32_t, const char*, int32_t*);
typedef int32_t (*SetInCycleEx)(const char*, int32_t, int32_t, const char*, const char*);
typedef int32_t (*IntegerOut)(int32_t*);
typedef int32_t (*CreateRunEx)(const char*, int32_t, int32_t, const char*, const char*, const char*, int32_t*);
typedef int32_t (*AddStep)(int32_t, int32_t, const char*, const char*, const char*, const char*, int32_t, int32_t,
                           double, int32_t*);
typedef int32_t (*SetStep)(int32_t, int32_t, const char*, const char*);
typedef int32_t (*AddAttachment)(const char*, const char*, const char*, int32_t, const char*, int32_t*);
typedef int32_t (*GetAttachmentValue)(const char*, const char*, int32_t, const char*, int32_t, char*);
typedef int32_t (*DeleteAttachment)(const char*, const char*, int32_t);
typedef int32_t (*LoadTest)(int32_t, const char*, int32_t, int32_t, int32_t*, char*);
typedef int32_t (*SaveTest)(int32_t, const char*, int32_t, const char*, int32_t);
typedef int32_t (*CountOf)(int32_t, int32_t*);
typedef int32_t (*ChildOf)(int32_t, int32_t, int32_t*);
typedef int32_t (*AttributeOf)(int32_t, int32_t, char*);
typedef int32_t (*ListOfRuns)(int32_t, const char*, char*, int32_t*);
typedef int32_t (*RunQuery)(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*);
typedef int32_t (*VcsSupported)(const char*, const char*, int32_t*);
typedef int32_t (*CheckoutTest)(int32_t, const char*, const char*, int32_t, int32_t, int32_t);
typedef int32_t (*CheckedOut)(int32_t, int32_t*);
typedef int32_t (*TestAndText)(int32_t, const char*);
typedef int32_t (*TestTextOut)(int32_t, char*);
typedef int32_t (*ServerTime)(double*);
typedef int32_t (*AttachFullPath)(const char*, int32_t, const char*, int32_t*, char*);
typedef int32_t (*OpenAttachmentDialog)(const char*, int32_t, char*, int32_t*, int32_t*, const char*, const char*,
                                        const char*, int32_t*, char*, int32_t*, int32_t, const char*, int32_t*);
typedef int (*PickInNextDialog)(const char*);
typedef int32_t (*CurrentTSTest)(const char*, int32_t, int32_t, QvVariant*);
typedef int32_t (*FolderContent)(int32_t, int32_t, QvVariant*);
typedef int32_t (*ClearVariant)(QvVariant*);
typedef int32_t (*ArrayBound)(QvSafeArray*, uint32_t, int32_t*);
typedef int32_t (*ArrayElement)(QvSafeArray*, int32_t*, void*);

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
  InitInstance init_instance;
  ConnectEx connect_ex;
  TextOut session_properties;
  ConnectionInfo connection_info;
  NoArgument disconnect;
  NoResult release;
  TextIn version_supported;
  CreateTest create_test;
  SetValue set_test_value;
  GetValue get_test_value;
  FindBySubject find_test_by_subject_path;
  IntegerIn delete_test;
  Progress load_progress_ex;
  TextIn create_cycle;
  FindBySubject cycle_id_by_name;
  AddToCycleEx add_test_to_cycle_ex;
  SetInCycleEx set_test_in_cycle_value_ex;
  IntegerOut create_bug;
  SetValue set_bug_value;
  CreateRunEx create_run_ex;
  AddStep add_step;
  SetStep set_step_value;
  NoArgument flush_run_steps;
  AddAttachment add_attachment;
  GetAttachmentValue get_attachment_value;
  DeleteAttachment delete_attachment;
  IntegerIn lock_test_ex;
  IntegerIn is_test_locked;
  IntegerIn test_unlock;
  LoadTest load_test;
  SaveTest save_test;
  IntegerOut tree_get_root;
  CountOf tree_children;
  ChildOf tree_child;
  AttributeOf tree_attribute;
  ListOfRuns list_of_runs;
  RunQuery run_query;
  VcsSupported vcs_supported;
  CheckoutTest checkout_test;
  CheckedOut is_test_checked_out;
  TestAndText checkin_dlg;
  TestTextOut current_version;
  ServerTime server_time;
  AttachFullPath attach_full_path;
  CurrentTSTest current_ts_test;
  FolderContent folder_content;
  ClearVariant variant_clear;
  ArrayBound array_lower_bound;
  ArrayBound array_upper_bound;
  ArrayElement array_element;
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

/* Whether a library of that name is mapped into this process. */
static int Mapped(const char* name) {
  char line[4096];
  int found = 0;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  while (fgets(line, sizeof line, maps))
    if (strstr(line, name)) found = 1;
  fclose(maps);
  return found;
}

/* The first child of this process running the program of that name (its
 * name as the kernel keeps it: at most 15 characters); 0. */
static long ChildRunning(const char* program) {
  long found = 0;
  struct dirent* entry;
  const size_t kept = strlen(program) < 15 ? strlen(program) : 15;
  DIR* processes = opendir("/proc");
  if (!processes) return 0;
  while (found == 0 && (entry = readdir(processes)) != NULL) {
    char path[300], stat_line[512];
    long pid = strtol(entry->d_name, NULL, 10);
    FILE* stat_file;
    if (pid <= 0) continue;
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    stat_file = fopen(path, "r");
    if (!stat_file) continue;
    if (fgets(stat_line, sizeof stat_line, stat_file)) {
      /* pid (comm) state ppid ... */
      const char* close = strrchr(stat_line, ')');
      const char* open = strchr(stat_line, '(');
      char state = 0;
      long parent = 0;
      if (open && close && close > open &&
          (size_t)(close - open - 1) == kept && strncmp(open + 1, program, kept) == 0 &&
          sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == (long)getpid() && state != 'Z')
        found = pid;
    }
    fclose(stat_file);
  }
  closedir(processes);
  return found;
}

/* Waits, up to a limit that only a hung program reaches, until the process
 * has ended (gone, or waiting to be reaped). */
static int Ended(long pid) {
  int i;
  for (i = 0; i < 6000; ++i) {
    char path[64], stat_line[512];
    FILE* stat_file;
    struct timespec pause = {0, 10 * 1000 * 1000};
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    stat_file = fopen(path, "r");
    if (!stat_file) return 1;
    if (fgets(stat_line, sizeof stat_line, stat_file)) {
      const char* close = strrchr(stat_line, ')');
      if (close && (close[2] == 'Z' || close[2] == 'X')) {
        fclose(stat_file);
        return 1;
      }
    }
    fclose(stat_file);
    nanosleep(&pause, NULL);
  }
  return 0;
}

/* What the second thread saw of a background load. */
struct Follow {
  const struct Api* api;
  uint32_t cookie;
  int32_t result;
  int32_t finished;
  int32_t first;
  int32_t second;
  char message[255];
};

static void* FollowLoad(void* argument) {
  struct Follow* follow = (struct Follow*)argument;
  long poll;
  /* The load ends on its own; the limit is only for a hung one. */
  for (poll = 0; poll < 100000000L && follow->finished != 1; ++poll) {
    follow->result = follow->api->load_progress_ex(follow->cookie, &follow->first, &follow->second, &follow->finished,
                                                   follow->message);
    if (follow->result != 0) break;
    sched_yield();
  }
  return NULL;
}

/* Tells the driver a step is done and waits until it has looked (a line on
 * the standard input; none to wait for at its end). */
static void StepDone(const char* step, int32_t key) {
  char line[16];
  printf("step %s %d\n", step, (int)key);
  fflush(stdout);
  if (fgets(line, sizeof line, stdin) == NULL) return;
}

/* A test's life in the connected project. */
/* What a failed call left as its reason. */
static void TellLastError(const struct Api* api) {
  char text[1023];
  api->last_error(text);
  fprintf(stderr, "%s\n", text);
}

/* The folder's content read as a C host reads an array (the ids printed as
 * "folder <id> holds" and each id), cleared after; 0 when the test is
 * among them. */
static int FolderHolds(const struct Api* api, int32_t folder, int32_t test) {
  QvVariant content;
  int32_t low = 0, high = -1, i, id = 0;
  int found = 0, failures = 0;
  memset(&content, 0, sizeof content);
  if (Expect("folder content", api->folder_content(folder, 0, &content), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  failures += Expect("folder content type", content.vt, QV_VT_ARRAY | QV_VT_I4);
  if (content.vt != (QV_VT_ARRAY | QV_VT_I4)) return failures;
  failures += Expect("lower bound", api->array_lower_bound((QvSafeArray*)content.value.object, 1, &low), 0);
  failures += Expect("upper bound", api->array_upper_bound((QvSafeArray*)content.value.object, 1, &high), 0);
  printf("folder %d holds", (int)folder);
  for (i = low; i <= high; ++i) {
    if (api->array_element((QvSafeArray*)content.value.object, &i, &id) != 0) {
      ++failures;
      break;
    }
    printf(" %d", (int)id);
    if (id == test) found = 1;
  }
  printf("\n");
  failures += Expect("test in its folder", found, 1);
  failures += Expect("content cleared", api->variant_clear(&content), 0);
  failures += Expect("content empty", content.vt, QV_VT_EMPTY);
  return failures;
}

/* The tests of a folder listed by the host's own statement; 0 when the
 * named one is among them. */
static int QueryFinds(const struct Api* api, int32_t folder, const char* name) {
  char sql[128], data[4096], wanted[256];
  int32_t count = -1, length = (int32_t)sizeof data;
  snprintf(sql, sizeof sql, " SELECT TS_TEST_ID, TS_NAME FROM TEST WHERE TS_SUBJECT = %d", (int)folder);
  if (Expect("tests by query", api->run_query(sql, &count, 0, NULL, data, &length, NULL), 0) != 0) {
    api->last_error(data);
    printf("query error %s\n", data);
    return 1;
  }
  printf("tests in folder %d by query %d\n", (int)folder, (int)count);
  snprintf(wanted, sizeof wanted, "\"%s\"", name);
  return Expect("query lists the test", strstr(data, wanted) != NULL, 1);
}

static int TestLife(const struct Api* api, const char* user) {
  char path[1023], value[1023], message[255];
  int32_t key = -1, found = -1, size = (int32_t)sizeof path;
  uint32_t cookie = 0;
  int failures = 0;
  struct Follow follow;
  pthread_t follower;

  if (Expect("create test", api->create_test(0, "Flat host test", "MANUAL", user, 3, path, &key), 0) != 0) {
    api->last_error(value);
    fprintf(stderr, "%s\n", value);
    return 1;
  }
  printf("test key %d\n", (int)key);
  StepDone("created", key);
  failures += Expect("set status", api->set_test_value(key, "TS_STATUS", "Ready"), 0);
  StepDone("status", key);
  memset(value, 'x', sizeof value);
  failures += Expect("status by label", api->get_test_value(key, "Status", value), 0);
  failures += Expect("status read back", strcmp(value, "Ready") == 0, 1);
  failures += Expect("find by subject path",
                     api->find_test_by_subject_path("[qv]\\Subject\\Account\\Flat host test", &found), 0);
  failures += Expect("found the new test", found == key, 1);
  /* Node 4 is Subject\Catalog. */
  if (Expect("set subject", api->set_test_value(key, "Subject", "4"), 0) != 0) {
    api->last_error(value);
    fprintf(stderr, "%s\n", value);
    ++failures;
  }
  StepDone("subject", key);
  found = -1;
  failures += Expect("find in the new folder",
                     api->find_test_by_subject_path("Subject\\Catalog\\Flat host test", &found), 0);
  failures += Expect("found the moved test", found == key, 1);
  failures += FolderHolds(api, 4, key) + QueryFinds(api, 4, "Flat host test");

  path[0] = '\0';
  failures += Expect("background load", api->load_test_ex(key, NULL, 0, 2, &size, path, &cookie, message), 0);
  if (cookie != 0) {
    memset(&follow, 0, sizeof follow);
    follow.api = api;
    follow.cookie = cookie;
    follow.result = -1;
    failures += Expect("follower started", pthread_create(&follower, NULL, FollowLoad, &follow), 0);
    pthread_join(follower, NULL);
    if (follow.result != 0) fprintf(stderr, "progress: %s\n", follow.message);
    failures += Expect("progress result", follow.result, 0);
    failures += Expect("load finished", follow.finished, 1);
    failures += Expect("progress at the end", follow.first == 100 && follow.second == 100, 1);
  } else {
    fprintf(stderr, "load: %s\n", message);
  }
  StepDone("loaded", key);
  if (Expect("delete test", api->delete_test(key), 0) != 0) {
    api->last_error(value);
    fprintf(stderr, "%s\n", value);
    ++failures;
  }
  StepDone("deleted", key);
  return failures;
}


/* A test placed twice in a new test set (a test set made without a folder
 * stands outside every folder), the second instance's status set, and a
 * defect filed. */
static int TestLabLife(const struct Api* api, const char* user) {
  const char* set = "Unattached\\Sprint 1";
  char path[1023];
  int32_t test = -1, set_id = -1, first = -1, second = -1, bug = -1;
  int failures = 0;

  if (Expect("create lab test", api->create_test(0, "Flat host lab test", "MANUAL", user, 3, path, &test), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  printf("lab test key %d\n", (int)test);
  if (Expect("create test set", api->create_cycle("Sprint 1"), 0) != 0) {
    TellLastError(api);
    return failures + 1;
  }
  failures += Expect("test set id", api->cycle_id_by_name(set, &set_id), 0);
  printf("test set key %d\n", (int)set_id);
  if (Expect("first placing", api->add_test_to_cycle_ex(set, test, user, &first), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  failures += Expect("first instance", first, 1);
  failures += Expect("second placing", api->add_test_to_cycle_ex(set, test, user, &second), 0);
  failures += Expect("second instance", second, 2);
  if (Expect("status set", api->set_test_in_cycle_value_ex(set, test, 2, "TC_STATUS", "Passed"), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  if (Expect("create defect", api->create_bug(&bug), 0) != 0) {
    TellLastError(api);
    return failures + 1;
  }
  printf("defect key %d\n", (int)bug);
  if (Expect("defect summary", api->set_bug_value(bug, "BG_SUMMARY", "Flat host defect"), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  return failures;
}

/* The root of the subject tree and its folders, each printed by name. */
static int SubjectWalk(const struct Api* api) {
  char name[255];
  int32_t root = -1, count = -1, child = -1, i;
  int failures = 0;
  if (Expect("subject root", api->tree_get_root(&root), 0) != 0 ||
      Expect("subject folders", api->tree_children(root, &count), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  for (i = 0; i < count; ++i) {
    failures += Expect("subject folder", api->tree_child(root, i, &child), 0);
    failures += Expect("subject folder name", api->tree_attribute(child, 0, name), 0);
    printf("subject child %s\n", name);
  }
  /* One past the last folder is none. */
  failures += Expect("no further folder", api->tree_child(root, count, &child), 2);
  return failures;
}

/* A run of a new test's instance with three steps, the second one failed,
 * flushed: the first flush may be refused by the server (the driver says
 * so by the line it answers with), and the second then stores the steps. */
static int RunLife(const struct Api* api, const char* user) {
  const char* set = "Unattached\\Sprint 2";
  const char* names[3] = {"Open the form", "Type the name", "Save"};
  char path[1023], line[16];
  int32_t test = -1, instance = -1, run = -1, step = -1, flushed = -1;
  int failures = 0, i;

  if (Expect("create run test", api->create_test(0, "Flat host run test", "MANUAL", user, 3, path, &test), 0) != 0 ||
      Expect("create run test set", api->create_cycle("Sprint 2"), 0) != 0 ||
      Expect("place run test", api->add_test_to_cycle_ex(set, test, user, &instance), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  if (Expect("create run", api->create_run_ex(set, test, instance, "Flat host run", "", "<N/A>", &run), 0) != 0) {
    TellLastError(api);
    return failures + 1;
  }
  printf("run key %d\n", (int)run);
  for (i = 0; i < 3; ++i) {
    failures += Expect("add step", api->add_step(test, run, names[i], "Passed", "", "", i + 1, -100, -1.0, &step), 0);
    failures += Expect("number of the step", step, i + 1);
  }
  if (Expect("second step failed", api->set_step_value(run, 2, "ST_STATUS", "Failed"), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  /* The driver answers "refuse" when it made the server refuse the post. */
  printf("step steps %d\n", (int)run);
  fflush(stdout);
  line[0] = '\0';
  if (fgets(line, sizeof line, stdin) == NULL) line[0] = '\0';
  flushed = api->flush_run_steps();
  if (Expect("first flush", flushed, strncmp(line, "refuse", 6) == 0 ? 2 : 0) != 0) {
    ++failures;
    fprintf(stderr, "answered: %s", line);
  }
  if (flushed != 0) TellLastError(api);
  StepDone("refused", run);
  if (Expect("second flush", api->flush_run_steps(), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  StepDone("flushed", run);

  /* The run among the test's runs of every test set. */
  {
    char runs[1023];
    int32_t size = (int32_t)sizeof runs;
    if (Expect("list of runs", api->list_of_runs(test, NULL, runs, &size), 0) != 0) {
      TellLastError(api);
      ++failures;
    } else {
      failures += Expect("run listed", strstr(runs, "\"Flat host run\"") != NULL, 1);
      failures += Expect("its test set listed", strstr(runs, "\"Sprint 2\"") != NULL, 1);
      failures += Expect("size of the list", size, (long)strlen(runs) + 1);
    }
  }
  /* The test's name by the host's own statement. */
  {
    char sql[128], data[1023];
    int32_t count = 10, length = (int32_t)sizeof data;
    snprintf(sql, sizeof sql, " SELECT TS_NAME FROM TEST WHERE TS_TEST_ID = %d", (int)test);
    if (Expect("run query", api->run_query(sql, &count, 0, NULL, data, &length, NULL), 0) != 0) {
      TellLastError(api);
      ++failures;
    } else {
      failures += Expect("records found", count, 1);
      failures += Expect("test named", strstr(data, "\"Flat host run test\"") != NULL, 1);
    }
  }
  return failures + SubjectWalk(api);
}

/* A file attached to a new defect by its table and key, a new test locked
 * (the driver lets another user's host meet the lock meanwhile) and
 * unlocked, and the attachment removed. The driver looks at the server
 * after "attached", "locked" and "detached". */
static int AttachmentLife(const struct Api* api, const char* user) {
  char folder[] = "/tmp/qv-host-attach-XXXXXX";
  char local[512], path[600], key[16], value[1023], test_path[1023];
  int32_t bug = -1, attachment = -1, test = -1, id = -5;
  int failures = 0;
  size_t i;
  FILE* file;

  if (mkdtemp(folder) == NULL) return 1;
  snprintf(local, sizeof local, "%s/notes.txt", folder);
  file = fopen(local, "w");
  if (!file) return 1;
  fputs("Seen by the flat host.\n", file);
  fclose(file);
  /* The object model's form of a local path: a drive and backslashes. */
  snprintf(path, sizeof path, "C:%s", local);
  for (i = 0; path[i] != '\0'; ++i)
    if (path[i] == '/') path[i] = '\\';

  if (Expect("create attachment defect", api->create_bug(&bug), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  snprintf(key, sizeof key, "%d", (int)bug);
  if (Expect("add attachment", api->add_attachment("BUG", key, path, 0, "Host notes", &attachment), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  printf("attached to defect %d\n", (int)bug);
  StepDone("attached", attachment);
  memset(value, 'x', sizeof value);
  failures += Expect("attachment value", api->get_attachment_value("bug", key, attachment, "CR_DESCRIPTION",
                                                                    (int32_t)sizeof value, value), 0);
  failures += Expect("attachment description", strcmp(value, "Host notes") == 0, 1);
  failures += Expect("attachment of a wrong key", api->add_attachment("bug", "5 OR 1=1", path, 0, "", &id), 2);
  api->last_error(value);
  failures += Expect("wrong key told", strcmp(value, "Wrong TableName or Key") == 0, 1);
  failures += Expect("no identifier for a wrong key", id, -5);

  if (Expect("create lock test", api->create_test(0, "Flat host lock test", "MANUAL", user, 3, test_path, &test), 0) !=
      0) {
    TellLastError(api);
    return failures + 1;
  }
  failures += Expect("test not locked", api->is_test_locked(test), -1);
  if (Expect("lock test", api->lock_test_ex(test), 0) != 0) TellLastError(api);
  failures += Expect("test locked", api->is_test_locked(test), 0);
  StepDone("locked", test);
  failures += Expect("test unlock", api->test_unlock(test), 0);
  failures += Expect("test unlocked", api->is_test_locked(test), -1);

  if (Expect("delete attachment", api->delete_attachment("bug", key, attachment), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  StepDone("detached", attachment);
  failures += Expect("delete lock test", api->delete_test(test), 0);
  remove(local);
  rmdir(folder);
  return failures;
}

/* Another user's try to lock a test someone holds: 72, and the holder's
 * message as the last error. */
static int MeetLock(const struct Api* api, int32_t test) {
  char value[1023];
  int failures = Expect("lock held by another", api->lock_test_ex(test), 72);
  api->last_error(value);
  printf("holder %s\n", value);
  failures += Expect("still held by another", api->is_test_locked(test), 0);
  return failures;
}

/* The sample test "Sign in" (key 1) loaded into `folder` (a folder of this
 * machine) in the foreground, named as the object model names local
 * folders: a drive and backslashes. 0 when that folder is the one
 * answered. */
static int LoadSampleTest(const struct Api* api, const char* folder) {
  char path[1024], named[1024];
  int32_t size = (int32_t)sizeof path;
  size_t i;
  snprintf(named, sizeof named, "C:%s", folder);
  for (i = 0; named[i] != '\0'; ++i)
    if (named[i] == '/') named[i] = '\\';
  snprintf(path, sizeof path, "%s", named);
  if (Expect("load test", api->load_test(1, NULL, 0, 0, &size, path), 0) != 0) {
    TellLastError(api);
    return 1;
  }
  return Expect("loaded into the folder given", strcmp(path, named) == 0, 1);
}

static int WriteFile(const char* folder, const char* name, const char* text) {
  char file[1200];
  FILE* out;
  snprintf(file, sizeof file, "%s/%s", folder, name);
  out = fopen(file, "w");
  if (!out) return 1;
  fputs(text, out);
  return fclose(out) == 0 ? 0 : 1;
}

/* Host A: the test's script changed and a run's results kept beside it,
 * then the test saved (the run results stay on this machine). */
static int StorageWrite(const struct Api* api, const char* folder) {
  char results[1200];
  size_t i;
  int failures = LoadSampleTest(api, folder);
  if (failures != 0) return failures;
  failures += Expect("script changed", WriteFile(folder, "script.txt", "changed by host A"), 0);
  snprintf(results, sizeof results, "%s/3_17", folder);
  failures += Expect("run results folder", mkdir(results, 0700), 0);
  failures += Expect("run results", WriteFile(folder, "3_17/result.txt", "run 17 of test set 3"), 0);
  snprintf(results, sizeof results, "C:%s", folder);
  for (i = 0; results[i] != '\0'; ++i)
    if (results[i] == '/') results[i] = '\\';
  if (Expect("save test", api->save_test(1, "", 0, results, 0), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  return failures;
}

/* The sample test checked out, changed and checked in as the version
 * after its current one; the server's time printed. */
static int VersionsLife(const struct Api* api) {
  char version[1023];
  int32_t supported = -1, state = -1;
  double now = 0;
  int failures = 0;
  failures += Expect("version control supported result", api->vcs_supported(NULL, NULL, &supported), 0);
  printf("version control supported %d\n", (int)supported);
  /* A host told there is no version control checks nothing out. */
  if (supported != 1) return failures;
  failures += Expect("check out", api->checkout_test(1, "", "to change it", 1, 0, 1), 0);
  failures += Expect("checked out result", api->is_test_checked_out(1, &state), 0);
  failures += Expect("checked out by this user", state, 1);
  failures += Expect("description changed", api->set_test_value(1, "TS_DESCRIPTION", "changed in C"), 0);
  failures += Expect("current version result", api->current_version(1, version), 0);
  printf("current version %s\n", version);
  if (Expect("check in", api->checkin_dlg(1, NULL), 0) != 0) {
    TellLastError(api);
    ++failures;
  }
  failures += Expect("checked in result", api->is_test_checked_out(1, &state), 0);
  failures += Expect("not locked", state, 0);
  failures += Expect("checked-in version result", api->current_version(1, version), 0);
  printf("checked-in version %s\n", version);
  failures += Expect("server time", api->server_time(&now), 0);
  printf("server clock %.6f\n", now);
  return failures;
}

/* A test-set test of the sample test set from the library's second
 * connection: an automation object whose class is not served here, since
 * ZephClient is still not loaded into this process. The host owns the
 * object and releases it through its own interface. */
static int CurrentObjectsLife(const struct Api* api) {
  QvVariant test;
  int failures = 0;
  memset(&test, 0, sizeof test);
  if (Expect("current test-set test", api->current_ts_test("default", 1, -1, &test), 0) != 0) TellLastError(api);
  failures += Expect("current test-set test type", test.vt, QV_VT_DISPATCH);
  failures += Expect("ZephClient mapped after the second connection", Mapped("libZephClient.so"), 0);
  /* The host owns the object: clearing the variant lets go of it. */
  failures += Expect("current test-set test cleared", api->variant_clear(&test), 0);
  failures += Expect("current test-set test empty", test.vt, QV_VT_EMPTY);
  StepDone("current-objects", 0);
  return failures;
}

/* Host B: the test loaded into a folder of its own; what it got printed. */
static int StorageRead(const struct Api* api, const char* folder) {
  char file[1200], text[256];
  size_t got = 0;
  FILE* in;
  struct stat results;
  int failures = LoadSampleTest(api, folder);
  if (failures != 0) return failures;
  snprintf(file, sizeof file, "%s/script.txt", folder);
  in = fopen(file, "r");
  if (in) {
    got = fread(text, 1, sizeof text - 1, in);
    fclose(in);
  }
  text[got] = '\0';
  printf("script %s\n", text);
  snprintf(file, sizeof file, "%s/3_17", folder);
  failures += Expect("run results loaded", stat(file, &results) == 0, 0);
  return failures;
}

/* The attachment dialog as a host opens it: the dialogs library loaded from
 * its folder (beside qvclient, which it then shares with this host), a
 * script library loaded before it to act as the user, and the sample test
 * "Sign in" preselected. The script picks "notes.txt" and presses OK; the
 * dialog downloads the file and closes with 0. Prints the answers and the
 * attachment's local path as the flat API names it. */
static int AttachmentDialog(const struct Api* api, const char* dialogs_path, const char* script_path) {
  char path[1023] = "Subject\\Account\\Sign in";
  char name[256];
  char local[1024];
  int32_t path_size = (int32_t)sizeof path, kind = 1, type_index = -1, name_size = (int32_t)sizeof name;
  int32_t local_size = (int32_t)sizeof local, state = 7;
  int failures = 0;
  void* script;
  void* dialogs;
  PickInNextDialog pick;
  OpenAttachmentDialog open_attachment;

  script = dlopen(script_path, RTLD_NOW | RTLD_LOCAL);
  if (!script) {
    fprintf(stderr, "cannot load %s: %s\n", script_path, dlerror());
    return 1;
  }
  *(void**)&pick = dlsym(script, "QvPickAttachmentInNextDialog");
  if (!pick || Expect("script armed", pick("notes.txt"), 0) != 0) return 1;
  dialogs = dlopen(dialogs_path, RTLD_NOW | RTLD_LOCAL);
  if (!dialogs) {
    fprintf(stderr, "cannot load %s: %s\n", dialogs_path, dlerror());
    return 1;
  }
  *(void**)&open_attachment = dlsym(dialogs, "OpenAttachmentEX");
  if (!open_attachment) {
    fprintf(stderr, "an export is missing\n");
    dlclose(dialogs);
    return 1;
  }
  memset(name, 'x', sizeof name);
  printf("server version %d\n", (int)api->get_version());
  failures += Expect("attachment dialog", open_attachment("Pick the notes", 0, path, &path_size, &kind, "", "",
                                                          "Texts|*.txt;*.log|Everything|*", &type_index, name,
                                                          &name_size, 0, "", &state), 0);
  printf("dialog path %s\n", path);
  printf("dialog kind %d\n", (int)kind);
  printf("dialog name %s\n", name);
  printf("dialog name size %d\n", (int)name_size);
  failures += Expect("check state without a check box", state, 0);
  /* The script (and the application it watches) stays for the process;
   * the dialogs library lets its hold on qvclient go. */
  if (dlclose(dialogs) != 0) {
    fprintf(stderr, "cannot unload the dialogs: %s\n", dlerror());
    ++failures;
  }
  if (Expect("attachment path", api->attach_full_path(path, kind, name, &local_size, local), 0) != 0) {
    TellLastError(api);
    return failures + 1;
  }
  printf("downloaded to %s\n", local);
  return failures;
}

static int Session(const struct Api* api, const char* url, const char* user, int own_process, int tests,
                   int test_lab, int runs, int attachments, int32_t meet_lock, const char* storage_mode,
                   const char* storage_folder, int versions, const char* dialogs_path, const char* script_path) {
  char buffer[1023];
  char supported[32];
  int failures = 0;
  long surrogate = 0;
  const char* password = getenv("QV_C_HOST_PASSWORD");
  char bound[1023], open[1023];

  snprintf(supported, sizeof supported, "%d.%d", QV_FILE_VERSION_MAJOR, QV_FILE_VERSION_MINOR);
  failures += Expect("this version supported", api->version_supported(supported), 1);
  snprintf(supported, sizeof supported, "%d.%d", QV_FILE_VERSION_MAJOR, QV_FILE_VERSION_MINOR + 1);
  failures += Expect("the next version supported", api->version_supported(supported), 0);

  if (Expect("init instance", api->init_instance("", url), 0) != 0) {
    api->last_error(buffer);
    printf("init instance error %s\n", buffer);
    return failures + 1;
  }
  if (own_process) {
    failures += Expect("ZephClient mapped here", Mapped("libZephClient.so"), 0);
    surrogate = ChildRunning("qv_com_surrogate");
    failures += Expect("surrogate running", surrogate != 0, 1);
  }
  failures += Expect("connect", api->connect_ex("DEMO", "Sample", user, password ? password : ""), 0);
  {
    /* A copy of the held connection is the host's to let go of. */
    QvVariant connection;
    memset(&connection, 0, sizeof connection);
    failures += Expect("held connection", api->get_connection(&connection), 0);
    failures += Expect("held connection type", connection.vt, QV_VT_DISPATCH);
    if (connection.vt == QV_VT_DISPATCH && connection.value.object) QV_RELEASE(connection.value.object);
  }
  memset(buffer, 'x', sizeof buffer);
  failures += Expect("session properties", api->session_properties(buffer), 0);
  buffer[sizeof buffer - 1] = '\0';
  printf("properties %s\n", buffer);
  failures += Expect("properties name the project", strstr(buffer, "dbname") != NULL && strstr(buffer, "Sample") != NULL, 1);
  failures += Expect("properties name the type", strstr(buffer, "dbtype") != NULL, 1);
  failures += Expect("connection info", api->connection_info(bound, open, NULL, NULL), 0);
  failures += Expect("bound and open", bound[0] == 'y' && open[0] == 'y', 1);
  if (tests) failures += TestLife(api, user);
  if (test_lab) failures += TestLabLife(api, user);
  if (runs) failures += RunLife(api, user);
  if (attachments) failures += AttachmentLife(api, user);
  if (meet_lock > 0) failures += MeetLock(api, meet_lock);
  if (storage_mode && strcmp(storage_mode, "storage-a") == 0) failures += StorageWrite(api, storage_folder);
  if (storage_mode && strcmp(storage_mode, "storage-b") == 0) failures += StorageRead(api, storage_folder);
  if (versions) failures += VersionsLife(api);
  if (dialogs_path && script_path) failures += AttachmentDialog(api, dialogs_path, script_path);
  if (own_process == 2) failures += CurrentObjectsLife(api);
  failures += Expect("disconnect", api->disconnect(), 0);
  if (own_process == 2) StepDone("disconnected", 0);
  api->release();
  memset(buffer, 'x', sizeof buffer);
  failures += Expect("last error result", api->last_error(buffer), 0);
  printf("last error %s\n", buffer);
  if (own_process && surrogate != 0) failures += Expect("surrogate ended", Ended(surrogate), 1);
  return failures;
}

/* What a host asks before any session. */
static int BeforeAnySession(const struct Api* api) {
  char error[1023];
  int failures = 0;
  failures += Expect("version", api->get_version(), -1);
  failures += Expect("check server", api->check_server(), 1);
  memset(error, 'x', sizeof error);
  failures += Expect("last error result", api->last_error(error), 0);
  failures += Expect("last error length", (long)strnlen(error, sizeof error), 0);
  failures += Expect("set LAN-only mode", api->set_lan_only(1), 0);
  failures += Expect("LAN-only mode", api->get_lan_only(), 1);
  /* No connection, no version yet: the name is the plain default. */
  memset(error, 'x', sizeof error);
  failures += Expect("default test set result", api->default_test_set(error), 1);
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
    failures += Expect("get connection", api->get_connection(&connection), 0);
    failures += Expect("connection type", connection.vt, 0);
    memset(message, 'x', sizeof message);
    failures += Expect("load test ex without a path", api->load_test_ex(1, NULL, 0, 2, &size, NULL, &cookie, message), 2);
    failures += Expect("message untouched", message[0] == 'x', 1);
    failures += Expect("no cookie", (long)cookie, 0);
    failures += Expect("load result ex", api->load_result_ex(1, 2, NULL, 0, 0, &size, NULL, &cookie, message), 2);
    failures += Expect("load result ex not supported", strcmp(message, "QvAPI_LoadResultEx is not supported") == 0, 1);
    failures += Expect("find test ex", api->find_test_ex("[qv]\\Subject\\Account\\Sign in", &id, message), 2);
    failures += Expect("cannot initialize",
                       strncmp(message, "Cannot initialize connection:", strlen("Cannot initialize connection:")) == 0,
                       1);
    failures += Expect("threads after the failed connection", Threads(), 1);
  }
  return failures;
}

int main(int argc, char** argv) {
  struct Api api;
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
  *(void**)&api.init_instance = dlsym(library, "QvServerInitInstance");
  *(void**)&api.connect_ex = dlsym(library, "QvAPI_ConnectEx");
  *(void**)&api.session_properties = dlsym(library, "QvAPI_GetSessionProperties");
  *(void**)&api.connection_info = dlsym(library, "QvAPI_GetConnectionInfo");
  *(void**)&api.disconnect = dlsym(library, "QvAPI_Disconnect");
  *(void**)&api.release = dlsym(library, "QvServerRelease");
  *(void**)&api.version_supported = dlsym(library, "QvAPI_IsVersionSupported");
  *(void**)&api.create_test = dlsym(library, "QvAPI_CreateTest");
  *(void**)&api.set_test_value = dlsym(library, "QvAPI_SetTestValue");
  *(void**)&api.get_test_value = dlsym(library, "QvAPI_GetTestValue");
  *(void**)&api.find_test_by_subject_path = dlsym(library, "QvAPI_FindTestBySubjectPath");
  *(void**)&api.delete_test = dlsym(library, "QvAPI_DeleteTest");
  *(void**)&api.load_progress_ex = dlsym(library, "QvAPI_GetLoadProgressEx");
  *(void**)&api.create_cycle = dlsym(library, "QvAPI_CreateCycle");
  *(void**)&api.cycle_id_by_name = dlsym(library, "QvAPI_GetCycleIDByName");
  *(void**)&api.add_test_to_cycle_ex = dlsym(library, "QvAPI_AddTestToCycleEx");
  *(void**)&api.set_test_in_cycle_value_ex = dlsym(library, "QvAPI_SetTestInCycleValueEx");
  *(void**)&api.create_bug = dlsym(library, "QvAPI_CreateBug");
  *(void**)&api.set_bug_value = dlsym(library, "QvAPI_SetBugValue");
  *(void**)&api.create_run_ex = dlsym(library, "QvAPI_CreateRunEx");
  *(void**)&api.add_step = dlsym(library, "QvAPI_AddStepToRunExEx");
  *(void**)&api.set_step_value = dlsym(library, "QvAPI_SetStepValue");
  *(void**)&api.flush_run_steps = dlsym(library, "QvAPI_FlushRunSteps");
  *(void**)&api.add_attachment = dlsym(library, "QvAPI_AddAttachment");
  *(void**)&api.get_attachment_value = dlsym(library, "QvAPI_GetAttachmentValue");
  *(void**)&api.delete_attachment = dlsym(library, "QvAPI_DeleteAttachment");
  *(void**)&api.lock_test_ex = dlsym(library, "QvAPI_LockTestEx");
  *(void**)&api.is_test_locked = dlsym(library, "QvAPI_IsTestLocked");
  *(void**)&api.test_unlock = dlsym(library, "QvAPI_TestUnlock");
  *(void**)&api.load_test = dlsym(library, "QvAPI_LoadTest");
  *(void**)&api.save_test = dlsym(library, "QvAPI_SaveTest");
  *(void**)&api.tree_get_root = dlsym(library, "QvAPI_TreeGetRoot");
  *(void**)&api.tree_children = dlsym(library, "QvAPI_TreeGetNumberOfChildren");
  *(void**)&api.tree_child = dlsym(library, "QvAPI_TreeGetChild");
  *(void**)&api.tree_attribute = dlsym(library, "QvAPI_TreeGetNodeAttribute");
  *(void**)&api.list_of_runs = dlsym(library, "QvAPI_GetListOfRuns");
  *(void**)&api.run_query = dlsym(library, "QvAPI_RunQuery");
  *(void**)&api.vcs_supported = dlsym(library, "QvAPI_IsVersionControlSupported");
  *(void**)&api.checkout_test = dlsym(library, "QvAPI_CheckoutTest");
  *(void**)&api.is_test_checked_out = dlsym(library, "QvAPI_IsTestCheckedOut");
  *(void**)&api.checkin_dlg = dlsym(library, "QvAPI_CheckinDlg");
  *(void**)&api.current_version = dlsym(library, "QvAPI_CurrentVersion");
  *(void**)&api.server_time = dlsym(library, "QvAPI_GetServerTime");
  *(void**)&api.attach_full_path = dlsym(library, "QvAPI_GetAttachFullPath");
  *(void**)&api.current_ts_test = dlsym(library, "QvAPI_CurrentTSTest");
  *(void**)&api.folder_content = dlsym(library, "QvAPI_GetFolderContent");
  *(void**)&api.variant_clear = dlsym(library, "VariantClear");
  *(void**)&api.array_lower_bound = dlsym(library, "SafeArrayGetLBound");
  *(void**)&api.array_upper_bound = dlsym(library, "SafeArrayGetUBound");
  *(void**)&api.array_element = dlsym(library, "SafeArrayGetElement");
  if (!api.init_instance || !api.connect_ex || !api.session_properties || !api.connection_info ||
      !api.disconnect || !api.release || !api.version_supported ||!api.get_version || !api.check_server || !api.last_error || !api.set_lan_only || !api.get_lan_only ||
      !api.default_test_set || !api.get_connection || !api.find_test_ex || !api.load_test_ex ||
      !api.load_result_ex || !api.create_test || !api.set_test_value || !api.get_test_value ||
      !api.find_test_by_subject_path || !api.delete_test || !api.load_progress_ex || !api.create_cycle ||
      !api.cycle_id_by_name || !api.add_test_to_cycle_ex || !api.set_test_in_cycle_value_ex ||
      !api.create_bug || !api.set_bug_value || !api.create_run_ex || !api.add_step || !api.set_step_value ||
      !api.flush_run_steps || !api.add_attachment || !api.get_attachment_value || !api.delete_attachment ||
      !api.lock_test_ex || !api.is_test_locked || !api.test_unlock || !api.load_test || !api.save_test ||
      !api.tree_get_root || !api.tree_children || !api.tree_child || !api.tree_attribute || !api.list_of_runs ||
      !api.run_query || !api.vcs_supported || !api.checkout_test || !api.is_test_checked_out || !api.checkin_dlg ||
      !api.current_version || !api.server_time || !api.attach_full_path || !api.current_ts_test ||
      !api.folder_content || !api.variant_clear || !api.array_lower_bound || !api.array_upper_bound ||
      !api.array_element) {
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
  api.init_instance = QvServerInitInstance;
  api.connect_ex = QvAPI_ConnectEx;
  api.session_properties = QvAPI_GetSessionProperties;
  api.connection_info = QvAPI_GetConnectionInfo;
  api.disconnect = QvAPI_Disconnect;
  api.release = QvServerRelease;
  api.version_supported = QvAPI_IsVersionSupported;
  api.create_test = QvAPI_CreateTest;
  api.set_test_value = QvAPI_SetTestValue;
  api.get_test_value = QvAPI_GetTestValue;
  api.find_test_by_subject_path = QvAPI_FindTestBySubjectPath;
  api.delete_test = QvAPI_DeleteTest;
  api.load_progress_ex = QvAPI_GetLoadProgressEx;
  api.create_cycle = QvAPI_CreateCycle;
  api.cycle_id_by_name = QvAPI_GetCycleIDByName;
  api.add_test_to_cycle_ex = QvAPI_AddTestToCycleEx;
  api.set_test_in_cycle_value_ex = QvAPI_SetTestInCycleValueEx;
  api.create_bug = QvAPI_CreateBug;
  api.set_bug_value = QvAPI_SetBugValue;
  api.create_run_ex = QvAPI_CreateRunEx;
  api.add_step = QvAPI_AddStepToRunExEx;
  api.set_step_value = QvAPI_SetStepValue;
  api.flush_run_steps = QvAPI_FlushRunSteps;
  api.add_attachment = QvAPI_AddAttachment;
  api.get_attachment_value = QvAPI_GetAttachmentValue;
  api.delete_attachment = QvAPI_DeleteAttachment;
  api.lock_test_ex = QvAPI_LockTestEx;
  api.is_test_locked = QvAPI_IsTestLocked;
  api.test_unlock = QvAPI_TestUnlock;
  api.load_test = QvAPI_LoadTest;
  api.save_test = QvAPI_SaveTest;
  api.tree_get_root = QvAPI_TreeGetRoot;
  api.tree_children = QvAPI_TreeGetNumberOfChildren;
  api.tree_child = QvAPI_TreeGetChild;
  api.tree_attribute = QvAPI_TreeGetNodeAttribute;
  api.list_of_runs = QvAPI_GetListOfRuns;
  api.run_query = QvAPI_RunQuery;
  api.vcs_supported = QvAPI_IsVersionControlSupported;
  api.checkout_test = QvAPI_CheckoutTest;
  api.is_test_checked_out = QvAPI_IsTestCheckedOut;
  api.checkin_dlg = QvAPI_CheckinDlg;
  api.current_version = QvAPI_CurrentVersion;
  api.server_time = QvAPI_GetServerTime;
  api.attach_full_path = QvAPI_GetAttachFullPath;
  api.current_ts_test = QvAPI_CurrentTSTest;
  api.folder_content = QvAPI_GetFolderContent;
  api.variant_clear = VariantClear;
  api.array_lower_bound = SafeArrayGetLBound;
  api.array_upper_bound = SafeArrayGetUBound;
  api.array_element = SafeArrayGetElement;
#endif

  if (argc >= 3) {
    failures += Session(&api, argv[1], argv[2],
                        argc >= 4 && strcmp(argv[3], "own-process") == 0       ? 1
                        : argc >= 4 && strcmp(argv[3], "current-objects") == 0 ? 2
                                                                               : 0,
                        argc >= 4 && strcmp(argv[3], "tests") == 0, argc >= 4 && strcmp(argv[3], "test-lab") == 0,
                        argc >= 4 && strcmp(argv[3], "runs") == 0,
                        argc >= 4 && strcmp(argv[3], "attachments") == 0,
                        argc >= 5 && strcmp(argv[3], "meet-lock") == 0 ? (int32_t)atol(argv[4]) : 0,
                        argc >= 5 ? argv[3] : NULL, argc >= 5 ? argv[4] : NULL,
                        argc >= 4 && strcmp(argv[3], "versions") == 0,
                        argc >= 6 && strcmp(argv[3], "attachment-dialog") == 0 ? argv[4] : NULL,
                        argc >= 6 && strcmp(argv[3], "attachment-dialog") == 0 ? argv[5] : NULL);
  } else {
    failures += BeforeAnySession(&api);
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
  /* A session leaves the object model loaded, with its threads. */
  if (argc < 3) failures += Expect("threads", Threads(), 1);
  return failures == 0 ? 0 : 1;
}

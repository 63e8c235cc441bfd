/* A small flat API library for the dialogs' tests: a folder tree, one
 * category and query answers held in memory, with the calls it got kept
 * for the test to read. Built once whole and once without QvAPI_RunQuery
 * (QV_STAND_IN_WITHOUT_RUN_QUERY), each into a folder of its own under the
 * library's usual file name. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define STAND_IN_API __attribute__((visibility("default")))

typedef struct Folder {
  int32_t id;
  int32_t parent;
  const char* name;
} Folder;

static const Folder kFolders[] = {
    {2, 0, "Subject"}, {10, 2, "Login"}, {11, 2, "Reports"}, {12, 2, "O'Neil"}, {20, 10, "Smoke"},
};
enum { kFolderCount = sizeof kFolders / sizeof kFolders[0] };

static int32_t version = 720;
static int active_categories = 1;
static char last_error[512];
static char last_query[4096];
static int query_count;
static void Copy(char* buffer, size_t size, const char* text) {
  snprintf(buffer, size, "%s", text);
}

STAND_IN_API void StandIn_Set(int32_t server_version, int categories) {
  version = server_version;
  active_categories = categories;
  query_count = 0;
  last_query[0] = '\0';
}
STAND_IN_API const char* StandIn_LastQuery(void) { return last_query; }
STAND_IN_API int StandIn_QueryCount(void) { return query_count; }

STAND_IN_API int32_t GetQvVersion(void) { return version; }
STAND_IN_API int32_t GetLANOnlyMode(void) { return 0; }
STAND_IN_API int32_t GetQvConnection(void* connection) {
  (void)connection; /* no object model here: the variant stays empty */
  return 0;
}
STAND_IN_API int32_t QvAPI_GetStackErrorString(char* buffer) {
  Copy(buffer, 1025, last_error);
  last_error[0] = '\0';
  return 0;
}
STAND_IN_API int32_t QvAPI_IsVersionControlSupported(const char* user, const char* password, int32_t* supported) {
  (void)user;
  (void)password;
  *supported = 0;
  return 0;
}

static const Folder* FindFolder(int32_t id) {
  for (int i = 0; i < kFolderCount; ++i)
    if (kFolders[i].id == id) return &kFolders[i];
  return NULL;
}

STAND_IN_API int32_t QvAPI_TreeGetNodeAttribute(int32_t node, int32_t attribute, char* buffer) {
  const Folder* folder = FindFolder(node);
  buffer[0] = '\0';
  if (folder == NULL || attribute != 0) {
    Copy(last_error, sizeof last_error, "Node not found");
    return 2;
  }
  Copy(buffer, 255, folder->name);
  return 0;
}
STAND_IN_API int32_t QvAPI_TreeGetNumberOfChildren(int32_t node, int32_t* count) {
  *count = 0;
  for (int i = 0; i < kFolderCount; ++i)
    if (kFolders[i].parent == node) ++*count;
  return 0;
}
STAND_IN_API int32_t QvAPI_TreeGetChild(int32_t node, int32_t index, int32_t* child) {
  for (int i = 0; i < kFolderCount; ++i) {
    if (kFolders[i].parent != node) continue;
    if (index-- == 0) {
      *child = kFolders[i].id;
      return 0;
    }
  }
  return 2;
}
STAND_IN_API int32_t QvAPI_GetFieldProperty(const char* field, const char* property, char* buffer) {
  const int subject = strcmp(field, "TS_SUBJECT") == 0;
  const int second = strcmp(field, "TS_USER_HR_01") == 0;
  const int active = (subject && active_categories >= 1) || (second && active_categories >= 2);
  if (strcmp(property, "SF_IS_ACTIVE") == 0)
    Copy(buffer, 1023, active ? "Y" : "N");
  else
    Copy(buffer, 1023, subject ? "Subject" : "Area");
  return 0;
}
STAND_IN_API int32_t QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root) {
  *root = strcmp(category, "TS_SUBJECT") == 0 ? 2 : 10;
  return 0;
}
STAND_IN_API int32_t QvAPI_GetSessionProperties(char* properties) {
  Copy(properties, 2048, "{user: \"alice\", dbtype: \"odbc_Oracle\"}");
  return 0;
}

#ifndef QV_STAND_IN_WITHOUT_RUN_QUERY
static const char* kTests =
    "{c0: \"101\", c1: \"Login works\", c2: \"3\", c3: \"MANUAL\", c4: \"\", c5: \"Ready\", c6: \"5\\\\2\\\\2026\"}"
    "{c0: \"102\", c1: \"Bad password\", c2: \"0\", c3: \"CS-AUTOMATED\", c4: \"tests\\\\bad\", c5: \"Design\","
    " c6: \"garbled\"}";

/* Runs of test 101 (none for any other test), the longer form when the
 * statement asks for the test instance. */
static const char* kRuns =
    "{c0: \"501\", c1: \"Run_1\", c2: \"Cycle A\", c3: \"Passed\", c4: \"05/02/2026\", c5: \"10:00:00\"}"
    "{c0: \"502\", c1: \"Run_2\", c2: \"Cycle B\", c3: \"Failed\", c4: \"05/01/2026\", c5: \"09:00:00\"}"
    "{c0: \"503\", c1: \"Aardvark\", c2: \"Cycle A\", c3: \"Not Completed\", c4: \"05/02/2026\","
    " c5: \"10:00:00\"}";
static const char* kRunsWithInstance =
    "{c0: \"501\", c1: \"Run_1\", c2: \"7\", c3: \"Passed\", c4: \"05/02/2026\", c5: \"10:00:00\", c6: \"1\","
    " c7: \"101\"}"
    "{c0: \"502\", c1: \"Run_2\", c2: \"8\", c3: \"Failed\", c4: \"05/01/2026\", c5: \"09:00:00\", c6: \"2\","
    " c7: \"101\"}";
static int32_t last_instance_buffer_size;
STAND_IN_API int32_t StandIn_LastInstanceBufferSize(void) { return last_instance_buffer_size; }

/* The instances of any test in any test set: "1,2", written within the
 * size the caller gives. */
STAND_IN_API int32_t QvAPI_GetInstOfTestInCycle(const char* cycle_name, int32_t test_key, int32_t* buffer_size,
                                                char* instances) {
  (void)cycle_name;
  (void)test_key;
  last_instance_buffer_size = *buffer_size;
  if (*buffer_size <= 0) {
    Copy(last_error, sizeof last_error, "Buffer too small");
    return 2;
  }
  Copy(instances, (size_t)*buffer_size, "1,2");
  *buffer_size = 4;
  return 0;
}

/* The statement's answer: the root path for the path question, the two
 * tests otherwise. A null statement formats the previous answer again. */
static const char* answer = "";
STAND_IN_API int32_t QvAPI_RunQuery(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure,
                                    char* data, int32_t* data_length, int32_t* structure_length) {
  (void)full_blobs;
  (void)structure;
  (void)structure_length;
  (void)rec_count;
  if (sql != NULL) {
    ++query_count;
    Copy(last_query, sizeof last_query, sql);
    if (strstr(sql, "NOT IN") != NULL && strstr(sql, "SUBSTR(") == NULL) {
      Copy(last_error, sizeof last_error, "ORA-00936: missing expression");
      return 2;
    }
    if (strstr(sql, "AL_ABSOLUTE_PATH FROM ALL_LISTS") != NULL)
      answer = "{c0: \"AAAAAB\"}";
    else if (strstr(sql, " FROM RUN") != NULL)
      answer = strstr(sql, "RN_TEST_ID = 101 ") == NULL ? "" : strstr(sql, "RN_TEST_INSTANCE") ? kRunsWithInstance : kRuns;
    else if (strstr(sql, "TS_NAME = ") != NULL || strstr(sql, "AL_DESCRIPTION = ") != NULL)
      /* The name check: "Taken" exists in every folder. */
      answer = strstr(sql, "= 'Taken' ") != NULL ? "{c0: \"101\"}" : "";
    else
      answer = kTests;
  }
  const int32_t length = (int32_t)strlen(answer);
  if (data != NULL) {
    if (*data_length <= 0 || *data_length > length)
      memcpy(data, answer, (size_t)length + 1);
    else {
      memcpy(data, answer, (size_t)*data_length - 1);
      data[*data_length - 1] = '\0';
    }
  }
  *data_length = length + 1;
  return 0;
}
#endif

#ifdef QV_STAND_IN_WITH_TRANSFERS
/* A background transfer: started by QvAPI_LoadAttach, reported running by
 * QvAPI_GetLoadProgress until the test ends it, stopped by QvAPI_StopLoad.
 * The calls are counted for the test to read. */
static int transfer_running;
static int transfer_finished;
static int progress_calls;
static int stop_calls;
STAND_IN_API void StandIn_FinishTransfer(void) { transfer_finished = 1; }
STAND_IN_API int StandIn_ProgressCalls(void) { return progress_calls; }
STAND_IN_API int StandIn_StopCalls(void) { return stop_calls; }
STAND_IN_API int32_t QvAPI_LoadAttach(const char* path, int32_t kind, const char* names, int32_t flags) {
  (void)path;
  (void)kind;
  (void)names;
  (void)flags;
  transfer_running = 1;
  transfer_finished = 0;
  progress_calls = 0;
  stop_calls = 0;
  return 0;
}
STAND_IN_API int32_t QvAPI_GetLoadProgress(int32_t* total, int32_t* done, int32_t* finished) {
  ++progress_calls;
  if (!transfer_running) return 2;
  *total = 100;
  *done = transfer_finished ? 100 : 40;
  *finished = transfer_finished;
  if (transfer_finished) transfer_running = 0;
  return 0;
}
STAND_IN_API int32_t QvAPI_StopLoad(void) {
  ++stop_calls;
  transfer_running = 0;
  return 0;
}
#endif

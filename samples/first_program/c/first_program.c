/* The first program in plain C, through the flat API (qvclient): the server
 * bound, a project opened, its open defects listed, the session closed. The
 * set-up program (QvConnectivity) has registered the client on this machine.
 * The password comes from the environment, where no process list shows it.
 *
 *   QV_PASSWORD=... first_program SERVER-URL USER DOMAIN PROJECT
 */
#include <qvclient.h>
#include <stdio.h>
#include <stdlib.h>

/* 0 when the call worked; else 1, the step and the reason printed. */
static int Failed(const char* step, int32_t result) {
  char reason[1023] = "";
  if (result == 0) return 0;
  QvAPI_GetLastErrorString(reason);
  printf("%s failed %d %s\n", step, (int)result, reason);
  return 1;
}

int main(int argc, char** argv) {
  const char* password = getenv("QV_PASSWORD");
  char summary[1023];
  int32_t count = 0, key = 0, i;
  int failed;
  if (argc != 5 || !password) {
    fprintf(stderr, "usage: QV_PASSWORD=... first_program SERVER-URL USER DOMAIN PROJECT\n");
    return 2;
  }
  /* [readme] */
  if (Failed("QvServerInitInstance", QvServerInitInstance("", argv[1]))) return 1;
  failed = Failed("QvAPI_ConnectEx", QvAPI_ConnectEx(argv[3], argv[4], argv[2], password)) ||
           Failed("QvAPI_CreateBugList",
                  QvAPI_CreateBugList("SELECT BG_BUG_ID FROM BUG WHERE BG_STATUS = 'Open' ORDER BY BG_BUG_ID", &count));
  for (i = 0; !failed && i < count; ++i) {
    /* 0 reads the record the list stands on (the first), 1 moves on. */
    failed = Failed("QvAPI_BugListMove", QvAPI_BugListMove(i == 0 ? 0 : 1, &key)) ||
             Failed("QvAPI_GetBugValue", QvAPI_GetBugValue(key, "BG_SUMMARY", summary));
    if (!failed) printf("open defect %d %s\n", (int)key, summary);
  }
  failed = Failed("QvAPI_Disconnect", QvAPI_Disconnect()) || failed;
  QvServerRelease();
  failed = Failed("QvAPI_UnInitQvClient", QvAPI_UnInitQvClient()) || failed;
  /* [end readme] */
  return failed;
}

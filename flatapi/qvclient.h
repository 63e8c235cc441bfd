/*
 * qvclient: the flat C API of the Quorvane client.
 *
 * Plain functions for testing tools that cannot hold component objects.
 * Behind them stands one session per process with the object model's
 * connection (QvConnection), driven by late binding. Every function
 * returns a 32-bit result code: 0 success, 1 no connection is held (the
 * operation was not attempted), 2 failure, whose reason
 * QvAPI_GetLastErrorString then gives. Texts are NUL-terminated UTF-8;
 * buffers the caller passes are written only within the size each function
 * names. No C++ exception leaves this library.
 *
 * The server version (GetQvVersion) is what the connection's
 * ProductInfo.NBVersion answers. The object model answers it from its own
 * file version (ZephClient 8.00 gives 800), not from the server's.
 *
 * This header compiles as C and as C++.
 */
#ifndef QVCLIENT_H
#define QVCLIENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define QVCLIENT_API __attribute__((visibility("default")))
#else
#define QVCLIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The server version number: -1 before the first initialisation, 600
 * while the legacy back end serves the session; otherwise 820 for 9.0, 900
 * for 9.1, else major x 100 + minor x 10; 800 when the connection could
 * not tell. */
QVCLIENT_API int32_t GetQvVersion(void);

/* LAN-only mode: 1 when the testing tool works on the repository folder
 * directly, 0 when it works through the object model's storage. Decided
 * once on first use from the host program, the server, its parameter, the
 * shared ini file and the registry. */
QVCLIENT_API int32_t GetLANOnlyMode(void);
/* Stores the mode as given (-1 lets the next GetLANOnlyMode decide again);
 * always 0. */
QVCLIENT_API int32_t SetLANOnlyMode(int32_t mode);

/* The last failure's text into a buffer of 1023 bytes (at most 1022 bytes
 * and a NUL), once: the text is then emptied. An empty text when there is
 * none. Always 0. The two functions are the same. */
QVCLIENT_API int32_t QvAPI_GetLastErrorString(char* buffer);
QVCLIENT_API int32_t QvAPI_GetStackErrorString(char* buffer);

/* Whether the server still answers: 1 without a connection, 0 when the
 * connection or its project is not open (nothing to probe) or when the
 * probe query runs, 2 when it fails. With the legacy back end: 0 when its
 * server lives (made again, and connected again, when it had gone), else
 * 1. */
QVCLIENT_API int32_t QvCheckServer(void);

/* The default test set's name into a buffer of 1023 bytes: "default", or
 * "???W?????????????" when the project holds a test set of exactly that
 * name. 0 with the name; 1 without a connection (the buffer then gets
 * "default" on servers up to 920 and is left alone above). Never changes
 * the last error. */
QVCLIENT_API int32_t QvAPI_GetDefaultTestSetName(char* name);

/* An automation value as the component runtime lays it out (16 bytes):
 * its type, three reserved words and its value. A connection travels as
 * type 9 (an automation object) with the object's pointer. A variant a
 * function fills is the caller's: qvautomation.h declares how a C host
 * reads an array out of it and clears it (VariantClear), which lets go of
 * the object or array it holds. */
typedef struct QvVariant {
  uint16_t vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    int64_t number;
    void* object;
  } value;
} QvVariant;

/* The connection the library holds for the host's thread, copied into
 * *connection (empty when none is held; the caller releases the copy).
 * Always 0. */
QVCLIENT_API int32_t GetQvConnection(QvVariant* connection);
/* A connection for another component: servers up to 720 the held one (2
 * when none is held); later ones a second connection of the current class,
 * made and logged into the project with the session texts on first use and
 * kept until disconnect. 2 with the reason as the last error. */
QVCLIENT_API int32_t GetQvConnectionEx(QvVariant* connection);
/* Hands the host's own connection to the library (an automation object,
 * kept as it is; the session texts and the server version are not
 * touched). 2 with "Connection already exists" while one is held, and 2
 * without a text while the legacy back end serves the session. */
QVCLIENT_API int32_t SetQvConnection(QvVariant connection);

/* The thread-safe functions, callable from any thread. They work through a
 * connection of the library's own thread (made and logged into the project
 * with the session texts on the first call), never through the one held
 * for the host's thread, and never change the last error: their messages
 * go into `message`, a buffer of 255 bytes (at most 254 bytes and a NUL),
 * which may be null. The message is emptied once the connection is there.
 *
 * A background transfer (flags bit value 2) answers at once with a
 * storage cookie, which QvAPI_GetLoadProgressEx and QvAPI_StopLoadEx
 * follow from any thread. A cookie ends exactly once: with the progress
 * call that reports the transfer finished, a failed progress call, a stop,
 * or a failure of the starting call; after that it is unknown ("Cannot get
 * ExtendedStorage from GIT"). */

/* Downloads a test's files (`filter`: comma-separated names or patterns,
 * null for all) into its local folder: the folder in `path` on entry when
 * it holds one, else the object model's. The folder comes back in `path`
 * (at most *size - 1 bytes and a NUL; *size becomes its length + 1).
 * `reserved` is not read. 2 for a null `path` or `size` (nothing written
 * to the message). */
QVCLIENT_API int32_t QvAPI_LoadTestEx(int32_t test_id, const char* filter, int32_t reserved, int32_t flags,
                                      int32_t* size, char* path, uint32_t* cookie, char* message);
/* Uploads a test's files from `client_folder`, leaving out the run result
 * folders in it ("<number>_<number>"). 555 when the object model reports
 * the save's non-fatal failures (servers from 800 on, in the foreground).
 * While the legacy back end serves the session: 2, "Qv6.* is not
 * supported" (nothing can be saved through it here). */
QVCLIENT_API int32_t QvAPI_SaveTestEx(int32_t test_id, const char* filter, int32_t reserved,
                                      const char* client_folder, int32_t flags, uint32_t* cookie, char* message);
/* Not supported: 2 with "QvAPI_LoadResultEx is not supported" or
 * "QvAPI_SaveResultEx is not supported"; the other arguments are not read. */
QVCLIENT_API int32_t QvAPI_LoadResultEx(int32_t test_id, int32_t run_id, const char* filter, int32_t reserved,
                                        int32_t flags, int32_t* size, char* path, uint32_t* cookie, char* message);
QVCLIENT_API int32_t QvAPI_SaveResultEx(int32_t test_id, int32_t run_id, const char* filter, int32_t reserved,
                                        const char* client_folder, int32_t flags, uint32_t* cookie, char* message);
/* A background transfer's progress: while it runs, *finished 0 and the
 * object model's two counts; once it has finished, *finished 1 and both
 * counts 100 (the cookie then ends; a failure of the transfer answers 2
 * with its message). Servers below 720: 2, not supported. Null out
 * pointers are skipped. */
QVCLIENT_API int32_t QvAPI_GetLoadProgressEx(uint32_t cookie, int32_t* first, int32_t* second, int32_t* finished,
                                             char* message);
/* Cancels a background transfer and ends its cookie. Servers below 720: 2,
 * not supported. */
QVCLIENT_API int32_t QvAPI_StopLoadEx(uint32_t cookie, char* message);
/* The id of the test at a test plan path ("[qv]\" in front and one
 * trailing "\" are ignored): folders, "\", the test's name. 2 with an
 * empty message when there is no such test. Answers are kept for the
 * session, so the same path asks the server once. */
QVCLIENT_API int32_t QvAPI_FindTestBySubjectPathEx(const char* path, int32_t* test_id, char* message);

/* ---- The session ----
 *
 * A host either calls QvServerInitInstance (or its Ex form) and then
 * QvAPI_Connect (or QvAPI_ConnectEx), or hands over a connection it has
 * with QvAPI_InitQvClient (or SetQvConnection); at the end it calls
 * QvAPI_Disconnect, QvServerRelease and QvAPI_UnInitQvClient. Buffers of
 * "1023 bytes" get at most 1022 bytes and a NUL, never a split UTF-8
 * character. */

/* Before the first session on a machine the set-up program, QvConnectivity,
 * must have installed and registered the object model and the transport
 * (this library finds their classes through that registration): without it
 * no class can be made here and the call fails, the last error naming each
 * class's reason.
 *
 * Creates the object model's connection and binds it to `server` (a URL;
 * outside double-byte code pages every backslash becomes "/"), trying the
 * current connection class, then two older ones. The maker's ini file
 * (pellanor.ini in the Windows folder) may name a host ("Zephhost" in
 * section "?qvclientdllcnfg?"), which asks for remote activation: that
 * fails at once here and the next class is tried; "Enable" = "1" in
 * section "?zeph_surrogateprocess?" makes the connection in a process of
 * its own (the surrogate host beside this library). When no class works,
 * the legacy back end is tried with `init_arg` and `server`; its success
 * starts legacy mode. 0, else the legacy back end's code, with the
 * add-in hint, two line breaks, each class's reason ("Qv8.0: ",
 * "Qv7.6: ", "Qv7.2: ", two line breaks between them), two line breaks,
 * "Qv6.*: " and the legacy reason as the last error. A connection held already is kept (0). */
QVCLIENT_API int32_t QvServerInitInstance(const char* init_arg, const char* server);
/* The same with the legacy back end's creation time-out in seconds; the
 * last argument is not read; the legacy reason is not added (the classes'
 * reasons are). */
QVCLIENT_API int32_t QvServerInitInstanceEx(const char* server, int32_t seconds, int32_t reserved);
/* Disconnects, lets go of the server and releases the connection (the
 * legacy back end's server in legacy mode). The password is wiped. */
QVCLIENT_API void QvServerRelease(void);

/* Hands over the host's connection (type 9 with the object), replacing
 * any held one, with the session's texts (null texts count as empty;
 * `reserved` is not read). The call log gets "Server: <server>, User:
 * <user>, Domain: <domain>, Project: <project>" (never the password). 0;
 * 2 when the connection cannot be read (the last error is not set). */
QVCLIENT_API int32_t QvAPI_InitQvClient(QvVariant connection, const char* server, const char* user_name,
                                        const char* password, const char* domain, const char* project,
                                        int32_t reserved);
/* Clears the caches and stops the thread-safe functions' connection
 * thread. 0; 2 with the reason. */
QVCLIENT_API int32_t QvAPI_UnInitQvClient(void);

/* Logs into a project: from version 750 on "domain.project" is split at
 * its first full stop (below, the whole text is the project). A project
 * open already is kept when it is the same (domain, project and user, in
 * any letter case); otherwise it is closed first. The project's download
 * rules get their default test filter when they have none. `repository`
 * is read only by the legacy back end. 0; 1 without a connection ("No
 * ZephClient connection"); 2 with the reason ("Connection not
 * initialized" when the connection is not bound). */
QVCLIENT_API int32_t QvAPI_Connect(const char* project, const char* repository, const char* user_name,
                                   const char* password);
/* The domain (from version 750 on) and the project apart. */
QVCLIENT_API int32_t QvAPI_ConnectEx(const char* domain, const char* project, const char* user_name,
                                     const char* password);
/* Clears the caches, lets go of the session's second connections and
 * closes the project; the connection stays bound to the server. 0; 2 with
 * the reason. */
QVCLIENT_API int32_t QvAPI_Disconnect(void);

/* The lists: each Create... call makes the one current list of the
 * process, which the ...FromList calls read by 0-based position (2, with
 * no text, outside it; 1 without a connection). Below version 750 there
 * are no domains: the domain list counts 0 and its items are empty. */
QVCLIENT_API int32_t QvAPI_CreateDomainList(int32_t* count);
QVCLIENT_API int32_t QvAPI_GetDomainFromList(int32_t position, char* domain);
/* Every project of every domain as "domain.project"; bare names when the
 * only domain is "DEFAULT". */
QVCLIENT_API int32_t QvAPI_CreateQvDatabasesList(int32_t* count);
/* The projects of one domain (an empty domain: 0, count untouched). */
QVCLIENT_API int32_t QvAPI_CreateQvDatabasesListDmn(const char* domain, int32_t* count);
QVCLIENT_API int32_t QvAPI_GetDatabaseNameFromList(int32_t position, char* name);
/* The projects as record text, one record per project with the attribute
 * "dbname", into a buffer of *size bytes (at most *size - 1 bytes and a
 * NUL); *size becomes the whole text's length + 1. The Dmn form names the
 * domain (from version 750 on). */
QVCLIENT_API int32_t QvAPI_CreateQvDatabasesListEx(int32_t* size, char* buffer);
QVCLIENT_API int32_t QvAPI_CreateQvDatabasesListExDmn(const char* domain, int32_t* size, char* buffer);

/* Four buffers of 1023 bytes, each may be null: "y" or "n" for the server
 * bound and the project open, the server's and the project's names. Each
 * text is cut to 1022 bytes (the buffers' size is not passed). 0; 2. */
QVCLIENT_API int32_t QvAPI_GetConnectionInfo(char* server_connected, char* project_connected, char* server_name,
                                             char* project_name);
/* One record into a buffer of 1023 bytes: dbname, dbtype, dbpath ("not
 * supported"), testrepository, commoncfgpath and defaultcfgpath ("not
 * supported") and, unless in LAN-only mode, cachetestrepository. 0; 1; 2. */
QVCLIENT_API int32_t QvAPI_GetSessionProperties(char* properties);
/* 1 when the first two fields of `version` equal those of this library's
 * file version (compared as numbers), else 0. */
QVCLIENT_API int32_t QvAPI_IsVersionSupported(const char* version);

/* Empties the caches, the current run (its new steps posted first) and
 * the current list. A failed post is kept as the last error. */
QVCLIENT_API void QvAPI_CleanUpCache(void);
/* Refreshes every test the tests' cache names, then empties it. */
QVCLIENT_API void QvAPI_CleanUpTestsCache(void);

/* Only the legacy back end serves these; otherwise 2 with "<name> is not
 * supported". */
QVCLIENT_API int32_t QvAPI_RegisterCaspellAddons(const char* addons);
QVCLIENT_API int32_t QvAPI_GetClientsOfDatabase(const char* database_name, char* clients);
QVCLIENT_API int32_t QvAPI_GetConnectedDatabases(char* databases);
QVCLIENT_API int32_t QvAPI_SetClientHostName(const char* host_name);
QVCLIENT_API int32_t QvAPI_GetActiveClients(char* clients);
QVCLIENT_API int32_t QvAPI_GetFunctionStatistics(const char* function_name, int32_t for_current_client,
                                                 int32_t* min, int32_t* max, int32_t* average);
QVCLIENT_API int32_t QvAPI_GetUserFunctionsStatistics(const char* user_name, const char* database_name,
                                                      char* statistics);
QVCLIENT_API int32_t QvAPI_Ping(void);
QVCLIENT_API int32_t QvAPI_GetCreationTimeString(char* creation_time);
QVCLIENT_API int32_t QvAPI_SetTreeRoot(int32_t root_id);

/* ---- Tests of the test plan ----
 *
 * Every function below answers 0 on success, 1 without a connection and 2
 * on failure, whose reason QvAPI_GetLastErrorString gives; where a
 * function "fails silently" the result is 2 with no text. Keys are the
 * tests' ids (TS_TEST_ID). Out texts go into buffers of 1023 bytes (at most
 * 1022 bytes and a NUL, never a split UTF-8 character) unless said
 * otherwise; null out pointers are skipped. While the legacy back end
 * serves the session, each function is its call of the same name.
 *
 * path_mode 2 asks for a folder the tool can open on this machine: the
 * server's folder in LAN-only mode, else the test's folder in the local
 * cache; any other value asks for the server's folder. */

/* A new test named `test_name` in the folder `node_id` (below 1: no
 * folder), status "Design", of `test_type`, designed by `tester_name`; its
 * folder into `test_path` and its key into *test_key. 2 with "Duplicate
 * test name" when the folder holds a test of that name. */
QVCLIENT_API int32_t QvAPI_CreateTest(int32_t path_mode, const char* test_name, const char* test_type,
                                      const char* tester_name, int32_t node_id, char* test_path, int32_t* test_key);
/* QvAPI_CreateTest, then `test_name` cut to 20 bytes into `new_test_name`
 * (a buffer of at least 21 bytes), whatever the result. No unique name is
 * made. */
QVCLIENT_API int32_t QvAPI_CreateUniqueTest(int32_t path_mode, const char* test_name, const char* test_type,
                                            const char* tester_name, int32_t node_id, char* test_path,
                                            int32_t* test_key, char* new_test_name);
/* QvAPI_CreateTest, then every other field of the test `from_test_key`
 * copied to the new one (not its key, name, creation date, path, designer,
 * steps, folder, type or attachments). A failed copy leaves the new test
 * created. */
QVCLIENT_API int32_t QvAPI_CopyTest(int32_t path_mode, int32_t from_test_key, const char* test_name,
                                    const char* test_type, const char* tester_name, int32_t node_id,
                                    char* test_path, int32_t* test_key);
QVCLIENT_API int32_t QvAPI_DeleteTest(int32_t test_key);
/* The first test named `test_name` in the folder `subject_id` or below
 * it: 0 with its key in *test_number; 11 when there is none (*test_number
 * 0). */
QVCLIENT_API int32_t QvAPI_TestExists(const char* test_name, int32_t subject_id, int32_t* test_number);
/* 0 when the test whose folder is `path` has the key `test_number`, else
 * 2. */
QVCLIENT_API int32_t QvAPI_TestIsLegal(int32_t path_mode, int32_t test_number, const char* path);
/* Writes the field (by its column name) with the text and posts the test,
 * keeping the caller's lock on it. "TS_SUBJECT" or "Subject" takes a
 * folder's node id and writes that folder's path. 2 silently when the key
 * gives no test. */
QVCLIENT_API int32_t QvAPI_SetTestValue(int32_t test_key, const char* field_name, const char* value);
/* Reads the field by its column name ("TS_...") or by the label users know
 * it by. 2 silently when the value had more than 1022 bytes (its first
 * 1022 are delivered) or the key gives no test. */
QVCLIENT_API int32_t QvAPI_GetTestValue(int32_t test_key, const char* field_name, char* value);
/* The width of the test column; 2 with "Field not found" (and *field_size
 * untouched) when the tests have no such column. */
QVCLIENT_API int32_t QvAPI_GetTestFieldSize(const char* field_name, int32_t* field_size);
/* The test's folder in the form the path mode asks for, without a trailing
 * separator; 2 silently when the key gives no test. */
QVCLIENT_API int32_t QvAPI_GetTestFullPath(int32_t path_mode, int32_t test_key, char* path);
/* The path of the test's folder in the subject tree ("Subject\..."). */
QVCLIENT_API int32_t QvAPI_GetTestSubjectPath(int32_t test_key, char* path);
/* The key of the test whose folder is `path` (as QvAPI_GetTestFullPath
 * gives it); 2 silently when there is none. */
QVCLIENT_API int32_t QvAPI_FindTestByPath(int32_t path_mode, const char* path, int32_t* test_key);
/* The key of the test at a subject path: folders, "\", the test's name
 * ("[qv]\" in front and one trailing "\" are ignored; a bare name is a
 * test outside every folder). Answers are kept for the session. 2 silently
 * when there is none. */
QVCLIENT_API int32_t QvAPI_FindTestBySubjectPath(const char* subject_path, int32_t* test_key);
/* Runs the host's own SQL statement AS IS and makes its records the
 * process's one current list (replacing any list of any family); the
 * number of records into *list_size. The statement is passed through by
 * design: the server decides what the user may read; nothing here filters
 * it. Above server version 920: 2 with the deprecation text, without the
 * server. */
QVCLIENT_API int32_t QvAPI_CreateTestList(const char* sql, int32_t* list_size);
/* Moves the current list (1 next, 2 previous, 3 first, 4 last, any other
 * value stays) and gives the record's TS_TEST_ID. Beyond either end, what
 * the list answers decides. */
QVCLIENT_API int32_t QvAPI_TestListMove(int32_t direction_control, int32_t* test_key);

/* ---- Test sets (cycles) and users ----
 *
 * The shape of the test functions above. `cycle_name` is a test set's
 * name or path ("folder\name"; a bare name is the default test set), or
 * a record text carrying it. Above server version 920 the list functions
 * answer as QvAPI_CreateTestList does. */

/* 0 when the test set exists, -1 when it does not. */
QVCLIENT_API int32_t QvAPI_CycleExists(const char* cycle_name);
/* A new test set of that name through the project's own test-set factory
 * (no folder); whether the name is taken is the object model's answer. */
QVCLIENT_API int32_t QvAPI_CreateCycle(const char* cycle_name);
/* Writes the field (by its column name) and posts the test set; 2 with
 * "Wrong TestSet name: <name>" when there is none. */
QVCLIENT_API int32_t QvAPI_SetCycleValue(const char* cycle_name, const char* field_name, const char* value);
/* Reads the field by its column ("CY_...") or label. A value longer than
 * 1022 bytes is cut (never inside a UTF-8 character) and still answers 0.
 * 2 with "Wrong TestSet name:<name>" when there is none. */
QVCLIENT_API int32_t QvAPI_GetCycleValue(const char* cycle_name, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetCycleFieldSize(const char* field_name, int32_t* field_size);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateCycleList(const char* sql, int32_t* list_size);
/* Moves the current list and gives the record's CY_CYCLE (at most 254
 * bytes and a NUL). */
QVCLIENT_API int32_t QvAPI_CycleListMove(int32_t direction_control, char* cycle_name);
/* The same with CY_CYCLE_ID; the object model's list also in legacy mode. */
QVCLIENT_API int32_t QvAPI_CycleIDListMove(int32_t direction_control, int32_t* cycle_key);
/* 0 with the test set's id, or with a negative number when no test set
 * has the name. Not in legacy mode. */
QVCLIENT_API int32_t QvAPI_GetCycleIDByName(const char* cycle_name, int32_t* cycle_key);
/* The test set's name (from server version 800 on after its folder's path
 * and "\") into `name`, a buffer of *buffer_size bytes; *buffer_size
 * becomes the length the whole text needs, its NUL included, also when it
 * was cut. Not in legacy mode. */
QVCLIENT_API int32_t QvAPI_GetCycleNameByID(int32_t cycle_key, int32_t* buffer_size, char* name);
/* The user functions do nothing: always 2 with an empty last error; no
 * argument is read, nothing is written. */
QVCLIENT_API int32_t QvAPI_UserExists(const char* user_name);
QVCLIENT_API int32_t QvAPI_CreateUser(const char* user_name);
QVCLIENT_API int32_t QvAPI_SetUserValue(const char* user_name, const char* field_name, const char* value);
QVCLIENT_API int32_t QvAPI_GetUserValue(const char* user_name, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetUserFieldSize(const char* field_name, int32_t* field_size);
QVCLIENT_API int32_t QvAPI_CreateUserList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_UserListMove(int32_t direction_control, char* user_name);
/* Whether the connected user may perform the action ("ac_delete_bug"):
 * *allowed 1 or 0, result 0; 1 without a connection (*allowed untouched).
 * In legacy mode 2 with "QvAPI_GetUserPermission is not supported in
 * Qv6.*" and *allowed 0: nobody is answered "allowed" unasked. */
QVCLIENT_API int32_t QvAPI_GetUserPermission(const char* action_name, int32_t* allowed);

/* ---- Test instances: tests placed in test sets ----
 *
 * The classic functions name an instance by test set and test; those
 * ending in Ex also take its instance number (a negative one: the test's
 * first instance in the set), which they use from server version 750 on;
 * below it they are the classic functions. A test set that does not exist
 * is 2 with "Wrong TestSet name:<name>". A write the server refuses as
 * busy is tried once more after 500 ms; a second refusal is 2 with the
 * object model's message. */

/* 0 when the test stands in the test set, -1 when it does not. */
QVCLIENT_API int32_t QvAPI_TestInCycleExists(const char* cycle_name, int32_t test_key);
/* A new instance of the test, `tester_name` its tester, posted. */
QVCLIENT_API int32_t QvAPI_AddTestToCycle(const char* cycle_name, int32_t test_key, const char* tester_name);
QVCLIENT_API int32_t QvAPI_DeleteTestFromCycle(const char* cycle_name, int32_t test_key);
/* Writes the field and posts the instance. "TC_STATUS" takes a status in
 * the user's language and writes the server's name (the current run's
 * steps are posted first); "TC_EXEC_DATE" or "TC_EXEC_TIME" of blanks
 * answers 0 at once, writing nothing. */
QVCLIENT_API int32_t QvAPI_SetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name,
                                               const char* value);
/* Reads the field by its column ("TC_...") or label; "TC_CYCLE" gives the
 * test-set text looked up. A value longer than 1022 bytes is cut (never
 * inside a UTF-8 character) and still answers 0. */
QVCLIENT_API int32_t QvAPI_GetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name,
                                               char* value);
QVCLIENT_API int32_t QvAPI_GetTestInCycleFieldSize(const char* field_name, int32_t* field_size);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateTestInCycleList(const char* sql, int32_t* list_size);
/* Moves the current list; the record's TC_TEST_ID (and TC_TEST_INSTANCE,
 * 1 below version 750). */
QVCLIENT_API int32_t QvAPI_TestInCycleListMove(int32_t direction_control, int32_t* test_key);
QVCLIENT_API int32_t QvAPI_TestInCycleListMoveEx(int32_t direction_control, int32_t* test_key, int32_t* instance);
/* A new instance; its number into *instance (1 below version 750). */
QVCLIENT_API int32_t QvAPI_AddTestToCycleEx(const char* cycle_name, int32_t test_key, const char* tester_name,
                                            int32_t* instance);
/* 0 also when the test has no such instance in the set. */
QVCLIENT_API int32_t QvAPI_DeleteTestFromCycleEx(const char* cycle_name, int32_t test_key, int32_t instance);
/* As the classic functions; 2 with "Test instance not found" when the test
 * has no such instance in the set. */
QVCLIENT_API int32_t QvAPI_SetTestInCycleValueEx(const char* cycle_name, int32_t test_key, int32_t instance,
                                                 const char* field_name, const char* value);
QVCLIENT_API int32_t QvAPI_GetTestInCycleValueEx(const char* cycle_name, int32_t test_key, int32_t instance,
                                                 const char* field_name, char* value);
/* The test's instance numbers in the set, ascending, joined by "," into
 * `instances`, a buffer of *buffer_size bytes; *buffer_size becomes the
 * length the whole text needs, its NUL included, also when it was cut.
 * Below version 750: "1" or "", and *buffer_size 2. */
QVCLIENT_API int32_t QvAPI_GetInstOfTestInCycle(const char* cycle_name, int32_t test_key, int32_t* buffer_size,
                                                char* instances);
/* The instance number of the run's test instance (1 below version 750);
 * 2 with "Run <key> not found". */
QVCLIENT_API int32_t QvAPI_GetInstFromRunID(int32_t run_key, int32_t* instance);

/* ---- Defects ----
 *
 * The shape of the test functions. QvAPI_GetBugValue,
 * QvAPI_GetBugFieldSize and QvAPI_BugListMove ask the object model also in
 * legacy mode (1 without its connection). */

/* A new defect made on the server at once; its key into *bug_key. */
QVCLIENT_API int32_t QvAPI_CreateBug(int32_t* bug_key);
/* Removes the defect when the user has the right "ac_delete_bug"; else 70
 * with "Access denied." (also without a connection, or when the question
 * failed), and the defect stays. */
QVCLIENT_API int32_t QvAPI_DeleteBug(int32_t bug_key);
/* Writes the field (by its column name) and posts the defect. */
QVCLIENT_API int32_t QvAPI_SetBugValue(int32_t bug_key, const char* field_name, const char* value);
/* Reads the field by its column ("BG_...") or label. 2 silently when the
 * value had more than 1022 bytes (its first 1022 are delivered, never a
 * split UTF-8 character) or the key gives no defect. */
QVCLIENT_API int32_t QvAPI_GetBugValue(int32_t bug_key, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetBugFieldSize(const char* field_name, int32_t* field_size);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateBugList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_BugListMove(int32_t direction_control, int32_t* bug_key);


/* ---- Runs and run steps ----
 *
 * The shape of the test functions. A run is found through its test
 * instance: up to version 720 by the test and a statement, later by the
 * run's own record. Failures to find it: "Wrong Test or Run key:<test>
 * <run>" (runs), "Wrong Run key:<run>" (steps). */

/* A run of the test's instance in the named test set; a set that does not
 * exist stands for the default test set, into which the test is placed
 * first when needed ("Cannot add test to 'default' TestSet" when that
 * fails). An empty tester is the session's user; a location "<N/A>" (any
 * case) is none. The new run's status is "No Run"; its key into *run_key
 * and remembered for QvAPI_GetCurrentRun. Posts the current run's steps
 * first. */
QVCLIENT_API int32_t QvAPI_CreateRun(const char* cycle_name, int32_t test_key, const char* run_name,
                                     const char* tester_name, const char* run_location, int32_t* run_key);
/* The same for the instance numbered `instance` (a negative number: the
 * test's first one); 2 with "Test instance not found" when there is none.
 * Below version 750 QvAPI_CreateRun. */
QVCLIENT_API int32_t QvAPI_CreateRunEx(const char* cycle_name, int32_t test_key, int32_t instance,
                                       const char* run_name, const char* tester_name, const char* run_location,
                                       int32_t* run_key);
/* The run this process created last for the instance (instance -1 for
 * runs of QvAPI_CreateRun; below version 750 always); 2 with "Run not
 * found", or "Wrong TestSet name:<set>" when the set does not exist. */
QVCLIENT_API int32_t QvAPI_GetCurrentRun(const char* cycle_name, int32_t test_key, int32_t instance,
                                         int32_t* run_key);
QVCLIENT_API int32_t QvAPI_DeleteRun(int32_t test_key, int32_t run_key);
/* Writes and posts; a status ("RN_STATUS") may be given in the user's
 * language, and posts the current run's steps first. */
QVCLIENT_API int32_t QvAPI_SetRunValue(int32_t test_key, int32_t run_key, const char* field_name, const char* value);
/* Reads by column or label; "RN_CYCLE" is the test set's name. `value`
 * holds 255 bytes: a longer value is cut to at most 254 (never a split
 * UTF-8 character), still 0, the cut in the call log. */
QVCLIENT_API int32_t QvAPI_GetRunValue(int32_t test_key, int32_t run_key, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetRunFieldSize(const char* field_name, int32_t* field_size);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateRunList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_RunListMove(int32_t direction_control, int32_t* test_key, int32_t* run_key);
/* Below version 750 QvAPI_RunListMove with *instance 1. */
QVCLIENT_API int32_t QvAPI_RunListMoveEx(int32_t direction_control, int32_t* test_key, int32_t* instance,
                                         int32_t* run_key);
/* The run's test, test-set id and test-set name (255 bytes). Up to 920
 * 2 without a text when there is no such run; in legacy mode 2. */
QVCLIENT_API int32_t QvAPI_GetRunInfo(int32_t run_key, int32_t* test_key, int32_t* test_set_id,
                                      char* test_set_name);

/* A step added to the run's page of new steps (posted when the page of 30
 * is full, for another run, by QvAPI_FlushRunSteps and by whatever posts
 * the current run); its number into *step_num. The first argument is not
 * used. */
QVCLIENT_API int32_t QvAPI_AddStepToRun(int32_t ignored, int32_t test_key, int32_t run_key, const char* step_name,
                                        const char* step_status, const char* description, const char* path,
                                        int32_t line_number, int32_t* step_num);
/* The same with the step's creation mode (-50 and below: none) and time
 * (-1.0: the server's). */
QVCLIENT_API int32_t QvAPI_AddStepToRunExEx(int32_t test_key, int32_t run_key, const char* step_name,
                                            const char* step_status, const char* description, const char* path,
                                            int32_t line_number, int32_t mode, double step_time, int32_t* step_num);
/* Posts the current run's page of new steps. A refused post answers 2
 * and keeps the steps for the next flush. */
QVCLIENT_API int32_t QvAPI_FlushRunSteps(void);
/* A step of the open page is written there (it reaches the server with the
 * page); a number of that page beyond its last step answers 2 and names
 * the step. Otherwise written and posted. */
QVCLIENT_API int32_t QvAPI_SetStepValue(int32_t run_key, int32_t step_num, const char* field_name, const char* value);
QVCLIENT_API int32_t QvAPI_GetStepValue(int32_t run_key, int32_t step_key, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetStepFieldSize(const char* field_name, int32_t* field_size);
QVCLIENT_API int32_t QvAPI_DeleteStep(int32_t run_key, int32_t step_key);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateStepList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_StepListMove(int32_t direction_control, int32_t* run_key, int32_t* step_key);

/* ---- Design steps ----
 *
 * From version 900 the value functions take `step_key` as the step's place
 * in the test's step order, before as its ID; creation and deletion use
 * the ID. 2 without a text when the step is not found. */
QVCLIENT_API int32_t QvAPI_CreateDesStep(int32_t test_key, const char* step_name, const char* description,
                                         int32_t* step_key);
QVCLIENT_API int32_t QvAPI_DeleteDesStep(int32_t test_key, int32_t step_key);
QVCLIENT_API int32_t QvAPI_SetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name,
                                           const char* value);
/* A value longer than 1022 bytes is cut (still 0, the cut logged). */
QVCLIENT_API int32_t QvAPI_GetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, char* value);
QVCLIENT_API int32_t QvAPI_GetDesStepFieldSize(const char* field_name, int32_t* field_size);
/* QvAPI_CreateTestList (the statement passed through as it is). */
QVCLIENT_API int32_t QvAPI_CreateDesStepList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_DesStepListMove(int32_t direction_control, int32_t* test_key, int32_t* step_key);

/* ---- Other functions ----
 *
 * They work on the held connection in every mode. */

/* The new-defect form of the form component: a field value set, and the
 * form shown to the user. 71 when this server version has no form
 * component (no text) or it cannot be made or connected (its reason); 2
 * when the call on it fails, also with no project open. */
QVCLIENT_API int32_t QvAPI_NewBugFieldValue(const char* field_name, const char* value);
QVCLIENT_API int32_t QvAPI_ShowNewBugForm(void);
/* The test's name (1023 bytes); 0 without writing when there is no such
 * test; 2 with "Error getting test name". */
QVCLIENT_API int32_t QvAPI_GetTestName(int32_t test_key, char* name);
/* The test's folder path, a backslash and its name (the name alone for a
 * test in no folder); 1023 bytes. */
QVCLIENT_API int32_t QvAPI_GetTestSubjectPathWithName(int32_t test_key, char* path);
/* The test set's name of a test-set text (a name, or a record naming
 * it); 1023 bytes; no connection needed. */
QVCLIENT_API int32_t QvAPI_GetTSName(const char* test_set, char* name);
/* The ids of the folder's tests (with_subfolders not 0: also those of
 * every folder below) as an array of 4-byte integers from 0 in *content.
 * *content is written without releasing what it held; it holds null or
 * the array filled so far on failure. */
QVCLIENT_API int32_t QvAPI_GetFolderContent(int32_t folder_id, int32_t with_subfolders, QvVariant* content);

/* ---- Queries ----
 *
 * Up to server version 920 the statement is the host's own SQL, run as it
 * is: the server decides what the user may read. The list it finds becomes
 * the one list of the process; a null statement formats that list again.
 * Each buffer gets its whole text when its length is null, 0 or less or
 * larger than the text, else length - 1 bytes and a NUL; the length then
 * receives the text's length + 1 (null buffers learn the sizes).
 * Above 920 only the lock-owner statement of a test or component is
 * answered; any other text answers 2 with the deprecation text. */
QVCLIENT_API int32_t QvAPI_RunQuery(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure,
                                    char* data, int32_t* data_length, int32_t* structure_length);
/* A parameter text is refused (2); *rows_affected is set to 0. */
QVCLIENT_API int32_t QvAPI_RunQueryEx(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure,
                                      char* data, int32_t* data_length, int32_t* structure_length,
                                      const char* params, int32_t* rows_affected);
/* The table and the column must be plain names (letters, digits, "_");
 * the condition is the host's own SQL, passed on as it is. At most
 * blob_size bytes and a NUL are written. */
QVCLIENT_API int32_t QvAPI_GetBLOBField(const char* table_name, const char* field_name, const char* where_condition,
                                        int32_t blob_size, char* value);

/* ---- Run history ----
 *
 * Up to server version 920 they ask through QvAPI_RunQuery (the list
 * found becomes the one list of the process). Sized buffers get at most
 * *size - 1 bytes and a NUL; *size becomes the text's length + 1, or 0
 * after an error. Names go into statements as literals. */
/* The test sets the test stands in, joined by ","; *size changes only
 * when the text did not fit. */
QVCLIENT_API int32_t QvAPI_GetCyclesForTestEx(int32_t test_key, char* cycles, int32_t* size);
QVCLIENT_API int32_t QvAPI_GetCyclesForTest(int32_t test_key, char* cycles);
/* 0 whenever a connection is held. */
QVCLIENT_API int32_t QvAPI_ValidateRun(int32_t run_key, int32_t test_key, int32_t ignored, const char* path);
/* "Run " and the local month-day hour-minute-second (1023 bytes). */
QVCLIENT_API int32_t QvAPI_GetUniqueRunName(int32_t ignored_1, int32_t ignored_2, char* run_name);
/* Always 2. */
QVCLIENT_API int32_t QvAPI_GetDesStepValueEx(int32_t test_key, int32_t step_key, const char* field_name, char* value);
/* Removes every run of that name of the test's instance in the test set;
 * deprecated above 920. */
QVCLIENT_API int32_t QvAPI_DeleteDuplicateRuns(int32_t test_key, const char* cycle_name, const char* run_name);
QVCLIENT_API int32_t QvAPI_GetLastRun(int32_t test_key, char* buffer, int32_t* size);
QVCLIENT_API int32_t QvAPI_BuildRunList(int32_t test_key, const char* cycle_name, const char* run_name, char* buffer,
                                        int32_t* size);
/* A null or empty test set lists the runs of every test set. */
QVCLIENT_API int32_t QvAPI_GetListOfRuns(int32_t test_key, const char* cycle_name, char* buffer, int32_t* size);
/* The runs of one instance (negative: the test set text's, else the
 * test's first; -2 answers as QvAPI_GetListOfRuns), ordered by run id. */
QVCLIENT_API int32_t QvAPI_GetListOfRunsEx(int32_t test_key, int32_t instance, const char* cycle_name, char* buffer,
                                           int32_t* size);
/* QvAPI_DeleteDuplicateRuns for one instance, chosen as above; above
 * version 920 by the run filter. */
QVCLIENT_API int32_t QvAPI_DeleteDuplicateRunsEx(int32_t test_key, int32_t instance, const char* cycle_name,
                                                 const char* run_name);
/* QvAPI_AddStepToRunExEx with no step time. */
QVCLIENT_API int32_t QvAPI_AddStepToRunEx(int32_t test_key, int32_t run_key, const char* step_name,
                                          const char* step_status, const char* description, const char* path,
                                          int32_t line_number, int32_t mode, int32_t* step_num);
/* The run's result folder with a trailing backslash (1023 bytes): mode 2
 * the client's copy (its parent folders made), else the server's. */
QVCLIENT_API int32_t QvAPI_GetResultLocation(int32_t path_mode, int32_t run_key, char* location);

/* ---- The subject tree and test-field properties ----
 *
 * Folders are named by their node ids. QvAPI_TreeGetNumberOfChildren makes
 * the node's children the one list of the process; QvAPI_TreeGetChild reads
 * that list whatever node it names (index from 0). Attributes: 0 name,
 * 1 id, 2 description, 3 kind ("S", "R", "C", "A"); the value buffer holds
 * 255 bytes. Only 0 and 2 can be written. */
QVCLIENT_API int32_t QvAPI_TreeCreateRoot(const char* root_name, int32_t* root_id);
QVCLIENT_API int32_t QvAPI_TreeGetRoot(int32_t* root_id);
QVCLIENT_API int32_t QvAPI_TreeGetNumberOfChildren(int32_t node_id, int32_t* count);
QVCLIENT_API int32_t QvAPI_TreeGetChild(int32_t node_id, int32_t index, int32_t* child_id);
QVCLIENT_API int32_t QvAPI_TreeGetNodeAttribute(int32_t node_id, int32_t attribute, char* value);
QVCLIENT_API int32_t QvAPI_TreeAddNode(int32_t father_id, const char* name, const char* description, int32_t* id);
/* A path that names no folder answers 2 with the reason. */
QVCLIENT_API int32_t QvAPI_TreeGetSubjectIdFromPath(const char* path, int32_t* subject_id);
QVCLIENT_API int32_t QvAPI_TreeChanged(void);
/* The property is one of SYSTEM_FIELD's columns (any case), else 2; the
 * value buffer holds 1023 bytes. Above server version 920 only the user
 * label and the active flag of the subject and the TS_USER_HR_01..06
 * fields are answered. */
QVCLIENT_API int32_t QvAPI_GetFieldProperty(const char* field_name, const char* property_name, char* value);
QVCLIENT_API int32_t QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root_id);
/* With only_when_empty not 0, a folder with sub-folders or tests stays (2). */
QVCLIENT_API int32_t QvAPI_TreeDeleteNode(int32_t node_id, int32_t only_when_empty);
QVCLIENT_API int32_t QvAPI_TreeSetNodeAttribute(int32_t node_id, int32_t attribute, const char* value);
/* Kept for hosts that link them; each answers 2 with an empty error text. */
QVCLIENT_API int32_t QvAPI_TreeMoveNodeID(int32_t node_id, int32_t father_id);
QVCLIENT_API int32_t QvAPI_TreeMoveNodePath(const char* path, const char* father_path);
QVCLIENT_API int32_t QvAPI_HGroupExists(const char* group_name);
QVCLIENT_API int32_t QvAPI_DeleteHGroup(const char* group_name);
QVCLIENT_API int32_t QvAPI_CreateHGroup(const char* group_name);
QVCLIENT_API int32_t QvAPI_CreateHGroupList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_HGroupListMove(int32_t direction, char* group_name);
QVCLIENT_API int32_t QvAPI_HostExists(const char* host_name);
QVCLIENT_API int32_t QvAPI_DeleteHost(const char* host_name);
QVCLIENT_API int32_t QvAPI_CreateHost(const char* host_name, const char* description, const char* server);
QVCLIENT_API int32_t QvAPI_CreateHostList(const char* sql, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_HostListMove(int32_t direction, char* host_name, char* description);
QVCLIENT_API int32_t QvAPI_AddHostToGroup(const char* host_name, const char* group_name);
QVCLIENT_API int32_t QvAPI_DeleteHostFromGroup(const char* host_name, const char* group_name);
QVCLIENT_API int32_t QvAPI_DeleteHostFromAllGroups(const char* host_name);
QVCLIENT_API int32_t QvAPI_CreateHostInGroupList(const char* group_name, int32_t* list_size);
QVCLIENT_API int32_t QvAPI_HostInGroupListMove(int32_t direction, char* host_name);
QVCLIENT_API int32_t QvAPI_HostInGroupExists(const char* host_name, const char* group_name);
QVCLIENT_API int32_t QvAPI_GetHostDescription(const char* host_name, char* description);
QVCLIENT_API int32_t QvAPI_GetHostRexServer(const char* host_name, char* server);

/* ---- Edit locks ----
 *
 * A test's lock needs server version 720 (below: 2 with "<function> is not
 * supported"). QvAPI_LockTestEx answers 72 when another user holds the
 * lock, with that user's message as the last error (QvAPI_LockTest answers
 * 2 then), and turns off the test's automatic unlocking, so a refresh
 * keeps the lock. QvAPI_IsTestLocked: 0 locked, -1 not locked.
 * An attachment's lock needs 800 (below: 556). Up to 920 the attachment is
 * found by its identifier (CR_REF_ID); above 920 only through the owner the
 * last successful QvAPI_FindAttachEx found: QvAPI_LockAttachment and
 * QvAPI_AttachmentUnlock use one such find, QvAPI_IsAttachmentLocked
 * another, and without one they answer 1. The holder's user and machine go
 * into buffers of 255 bytes (at most 254 bytes and a NUL); a null buffer is
 * skipped. */
QVCLIENT_API int32_t QvAPI_LockTest(int32_t test_key);
QVCLIENT_API int32_t QvAPI_LockTestEx(int32_t test_key);
QVCLIENT_API int32_t QvAPI_IsTestLocked(int32_t test_key);
QVCLIENT_API int32_t QvAPI_TestUnlock(int32_t test_key);
QVCLIENT_API int32_t QvAPI_LockAttachment(int32_t attachment_key);
QVCLIENT_API int32_t QvAPI_IsAttachmentLocked(int32_t attachment_key, char* lock_user, char* lock_machine);
QVCLIENT_API int32_t QvAPI_AttachmentUnlock(int32_t attachment_key);

/* ---- Project files and attachments by subject path ----
 *
 * Server version 720 or above. QvAPI_SaveFile and QvAPI_LoadFile copy the
 * files the filter names between the local folder and a server folder,
 * synchronously. The server path may begin with "[QvTestsDir]",
 * "[QvAttachDir]" or "[QvProjectDir]" (exactly so spelt), replaced by that
 * folder of the project; what follows the tag may not step out of it with
 * "..". A path without a tag goes to the server as it is: the server
 * decides what it may reach.
 * QvAPI_FindAttach looks through the subject paths of the list (joined by
 * "^") in order for the first folder or test carrying a file attachment of
 * that name (any letter case): flags 1 folders only, 2 tests only, else a
 * folder first. The path found goes into the buffer (at most *size - 1
 * bytes and a NUL), *size becomes its length + 1 and *index its position
 * from 0 (a null index is skipped). Nothing found: 0, an empty text and
 * *size 2. A null buffer or size answers 2. QvAPI_FindAttachEx also gives
 * the attachment's identifier (0 when none is found) and keeps its owner
 * for the attachment locks. QvAPI_FindTestFile reads the names of the
 * test's stored files and gives nothing back; the other three arguments
 * are not read. */
QVCLIENT_API int32_t QvAPI_SaveFile(const char* client_folder, const char* server_path, const char* filter);
QVCLIENT_API int32_t QvAPI_LoadFile(const char* client_folder, const char* server_path, const char* filter);
QVCLIENT_API int32_t QvAPI_FindAttach(const char* path_list, const char* file_name, uint8_t flags, char* path,
                                      int32_t* path_size, int32_t* path_index);
QVCLIENT_API int32_t QvAPI_FindAttachEx(const char* path_list, const char* file_name, uint8_t flags, char* path,
                                        int32_t* path_size, int32_t* path_index, int32_t* attachment_key);
QVCLIENT_API int32_t QvAPI_FindTestFile(int32_t test_key, int32_t unused_1, int32_t unused_2, int32_t unused_3);

/* ---- Attachments by owner table and key ----
 *
 * The owner is a table ("bug", "req", "test", "all_lists", "run" or
 * "testcycl", any letter case) and its key: digits, or for "testcycl" the
 * test set's and the test instance's ids joined by "~". Any other table or
 * key answers 2 with "Wrong TableName or Key" before the server is asked.
 * QvAPI_AddAttachment uploads the local file (2 with "File not found" when
 * it is not there, before anything is asked) and gives the new identifier;
 * force_copy is read only by the legacy server. QvAPI_GetAttachmentValue
 * writes at most size - 1 bytes and a NUL, nothing for a size of 1 or less.
 * QvAPI_LoadAttachment downloads the file and gives its local path (at most
 * *size - 1 bytes and a NUL; *size becomes its length + 1).
 * QvAPI_CreateAttachmentList makes the owner's attachments, newest first,
 * the one list of the process (deprecated above 920, as
 * QvAPI_CreateTestList); QvAPI_GetAttachRefID reads the identifier at a
 * position of that list. In legacy mode the last three are not supported. */
QVCLIENT_API int32_t QvAPI_AddAttachment(const char* table_name, const char* key, const char* file_name,
                                         int32_t force_copy, const char* description, int32_t* attachment_key);
QVCLIENT_API int32_t QvAPI_DeleteAttachment(const char* table_name, const char* key, int32_t attachment_key);
QVCLIENT_API int32_t QvAPI_SetAttachmentValue(const char* table_name, const char* key, int32_t attachment_key,
                                              const char* field_name, const char* value);
QVCLIENT_API int32_t QvAPI_GetAttachmentValue(const char* table_name, const char* key, int32_t attachment_key,
                                              const char* field_name, int32_t size, char* value);
QVCLIENT_API int32_t QvAPI_LoadAttachment(const char* table_name, const char* key, int32_t attachment_key,
                                          int32_t* size, char* path);
QVCLIENT_API int32_t QvAPI_CreateAttachmentList(const char* table_name, const char* key, int32_t* count);
QVCLIENT_API int32_t QvAPI_GetAttachRefID(int32_t position, int32_t* attachment_key);
/* Loading and saving a test's files, a run's result files and the
 * project's GUI files ("GuiFiles\*.gui" of the test repository) through the
 * held connection. One transfer at a time for the whole process: while one
 * runs (a background one until it has been followed to its end), every
 * other load or save answers 2 with "Another loading operation is
 * performing". Flags bit value 2: in the background (the export answers at
 * once); clear: the export answers when the copying is done. `reserved` is
 * never read. The path buffer of a load brings a local folder in (used when
 * it holds one, read no further than *size bytes) and takes the folder of
 * the copy back: at most *size - 1 bytes and a NUL, *size set to the full
 * length + 1. A null buffer or size pointer answers 2 at once. In LAN-only
 * mode and with the legacy back end the loads answer the server's folder
 * itself and the saves answer 0 with nothing uploaded (those tools write
 * the share directly; the call log says so). */

/* The test's files into a local folder; `filter` null for all files, else
 * the names given without the test's information and attachment folders.
 * The folder comes back without a trailing separator. A test the host
 * holds locked stays locked across the refresh before the transfer. */
QVCLIENT_API int32_t QvAPI_LoadTest(int32_t test_id, const char* filter, int32_t reserved, int32_t flags,
                                    int32_t* size, char* path);
/* The test's files from `client_folder`, without its run result folders
 * ("<number>_<number>"); 555 when the object model reports non-fatal
 * failures of a save in the foreground (servers from 800 on). */
QVCLIENT_API int32_t QvAPI_SaveTest(int32_t test_id, const char* filter, int32_t reserved, const char* client_folder,
                                    int32_t flags);
/* A run's result files; the folder comes back with a trailing separator. */
QVCLIENT_API int32_t QvAPI_LoadResult(int32_t test_id, int32_t run_id, const char* filter, int32_t reserved,
                                      int32_t flags, int32_t* size, char* path);
QVCLIENT_API int32_t QvAPI_SaveResult(int32_t test_id, int32_t run_id, const char* filter, int32_t reserved,
                                      const char* client_folder, int32_t flags);
/* The GUI files (`filter` null or empty for all); the answer ends in
 * "GuiFiles". Their ages are kept, so that QvAPI_SaveGUI uploads only what
 * changed since. */
QVCLIENT_API int32_t QvAPI_LoadGUI(const char* filter, int32_t reserved, int32_t flags, int32_t* size, char* path);
/* `files` (comma-separated, relative to `client_folder`) or, when empty,
 * every changed "*.gui" file of the folder; nothing is sent when none
 * changed. A list holding "*" is uploaded as asked. */
QVCLIENT_API int32_t QvAPI_SaveGUI(const char* files, int32_t reserved, const char* client_folder, int32_t flags);
/* An attachment of the test at `subject_path` (the first one when `file_name`
 * is null) downloaded; its file comes back in `path`, an empty text when no
 * attachment has that name. */
QVCLIENT_API int32_t QvAPI_LoadTestAttachment(const char* subject_path, const char* file_name, int32_t reserved,
                                              int32_t* size, char* path);
/* A file of the test's folder deleted: mode 0 the server's copy, 1 the
 * local copy, 2 both; other modes nothing. `file_name` is relative to the
 * test's folder; with the legacy back end (mode 0 deletes the server
 * folder's file from this disk) only a plain file name is taken: a name
 * holding a separator or a ".." step answers 2 and deletes nothing. */
QVCLIENT_API int32_t QvAPI_DeleteTestFile(int32_t test_id, const char* file_name, int32_t mode);

/* Following and stopping a background transfer (flags bit 2 of the load
 * and save exports). Progress: total and current as the storage counts
 * them, finished 1 once it ended; the slot is free for the next transfer
 * after the call that saw the end. Stop cancels it and frees the slot. */
QVCLIENT_API int32_t QvAPI_GetLoadProgress(int32_t* total, int32_t* current, int32_t* finished);
QVCLIENT_API int32_t QvAPI_StopLoad(void);

/* Version control of tests. 33: a version-control failure, its message in
 * the last error. Out texts: at most *size - 1 bytes and a NUL (1022 bytes
 * and a NUL where no size is passed); *size then receives the whole
 * answer's length. Records are one record of quoted values. */
QVCLIENT_API int32_t QvAPI_CreateVcsDb(void);
QVCLIENT_API int32_t QvAPI_DeleteVcsDb(void);
QVCLIENT_API int32_t QvAPI_ConnectToVcsDb(const char* user_name, const char* password);
/* user_name and password are read by the legacy back end only. */
QVCLIENT_API int32_t QvAPI_IsVersionControlSupported(const char* user_name, const char* password,
                                                     int32_t* supported);
QVCLIENT_API int32_t QvAPI_GetTestVersions(int32_t test_key, const char* version_filter, char* versions,
                                           int32_t* size);
QVCLIENT_API int32_t QvAPI_GetTestVersionsEx(int32_t test_key, const char* version_filter, char* versions,
                                             int32_t* size);
QVCLIENT_API int32_t QvAPI_GetTestVersionInfo(int32_t test_key, const char* version, char* info, int32_t* size);
QVCLIENT_API int32_t QvAPI_GetTestWorkingVersion(int32_t test_key, char* version, int32_t* size);
QVCLIENT_API int32_t QvAPI_SetTestWorkingVersion(int32_t test_key, const char* version);
QVCLIENT_API int32_t QvAPI_GetTestCheckoutInfo(int32_t test_key, char* info, int32_t* size);
QVCLIENT_API int32_t QvAPI_CurrentVersion(int32_t test_key, char* version);
/* *editable 1 or 0; a check that fails answers 2 with its reason. */
QVCLIENT_API int32_t QvAPI_IsTestEditable(int32_t test_key, int32_t* editable);
/* *state: 1 the caller may edit, 2 held by another user, 0 not locked; a
 * check that fails answers 2 with its reason. */
QVCLIENT_API int32_t QvAPI_IsTestCheckedOut(int32_t test_key, int32_t* state);
QVCLIENT_API int32_t QvAPI_CheckoutTest(int32_t test_key, const char* version, const char* comment, int32_t lock,
                                        int32_t read_only, int32_t sync);
QVCLIENT_API int32_t QvAPI_GetTestVersionFile(int32_t test_key, const char* version, const char* path,
                                              int32_t read_only);
QVCLIENT_API int32_t QvAPI_CheckinTest(int32_t test_key, const char* version, const char* comment, int32_t remove,
                                       int32_t set_current);
QVCLIENT_API int32_t QvAPI_RemoveCheckedTest(int32_t test_key);
QVCLIENT_API int32_t QvAPI_UnlockTest(int32_t test_key, int32_t remove);
QVCLIENT_API int32_t QvAPI_AddTestToVcs(int32_t test_key, const char* version, const char* comment);
QVCLIENT_API int32_t QvAPI_RemoveTestFromVcs(int32_t test_key);
QVCLIENT_API int32_t QvAPI_IsLockedTest(int32_t test_key, int32_t* locked);
/* With a null or empty version: the one after the test's current version. */
QVCLIENT_API int32_t QvAPI_CheckinDlg(int32_t test_key, const char* version);
/* With a null or empty version: the test's current version. */
QVCLIENT_API int32_t QvAPI_CheckOutDlg(int32_t test_key, const char* version);

/* Attachments of a test-plan folder (kind 0) or a test (kind 1) named by
 * its subject path; any other kind: a folder when one resolves, else a
 * test. Kind 2 (GUI files) for the path exports only. `names` is a
 * comma-separated list of file names. The local copies go to the
 * attachment folder (the extended storage's folder, "Attach\" and the host
 * program's name). Flags bit 2: in the background, followed with
 * QvAPI_GetLoadProgress. */
QVCLIENT_API int32_t QvAPI_LoadAttach(const char* subject_path, int32_t kind, const char* names, int32_t flags);
/* An empty subject path saves into the test plan's root folder with the
 * names unchanged. 555: saved with non-fatal failures. */
QVCLIENT_API int32_t QvAPI_SaveAttach(const char* subject_path, int32_t kind, const char* names, int32_t flags);
/* `name` holds the wanted name of the new attachment (empty: the local
 * file's) and receives the attachment's name. */
QVCLIENT_API int32_t QvAPI_AddAttach(const char* subject_path, int32_t kind, const char* full_path,
                                     const char* description, int32_t flags, int32_t* size, char* name);
QVCLIENT_API int32_t QvAPI_GetAttachFullPath(const char* subject_path, int32_t kind, const char* file_name,
                                             int32_t* size, char* path);
/* `load` non-zero downloads the attachment first; otherwise a path told
 * before is answered again without asking the server. */
QVCLIENT_API int32_t QvAPI_GetAttachFullPathAndLoad(const char* subject_path, int32_t kind, const char* file_name,
                                                    int32_t* size, char* path, unsigned char load, int32_t flags);

/* The objects a host works on, handed out in its variant (the caller
 * releases them): the held connection, a test, a test set, a run (above
 * 720; 556 on 720) by key; on failure the variant is left empty (type 1).
 * 1 with "Connection is not available." when no project is open. */
QVCLIENT_API int32_t QvAPI_GetCurrentConnection(QvVariant* connection);
QVCLIENT_API int32_t QvAPI_CurrentTest(int32_t test_key, QvVariant* test);
QVCLIENT_API int32_t QvAPI_CurrentTestSet(int32_t test_set_key, QvVariant* test_set);
QVCLIENT_API int32_t QvAPI_CurrentRun(int32_t run_key, QvVariant* run);
/* A test-set test of a second connection of the library's own (made on
 * first use, released at QvAPI_Disconnect). `test_set` is a test-set name
 * or a record with "test_set" and "testcycle_id"; a negative instance is
 * looked up. The variant is untouched on 1. */
QVCLIENT_API int32_t QvAPI_CurrentTSTest(const char* test_set, int32_t test_key, int32_t instance,
                                         QvVariant* test_set_test);
/* The server's clock: days since 30 December 1899, the time as the
 * fraction of a day. */
QVCLIENT_API int32_t QvAPI_GetServerTime(double* date_time);

#ifdef __cplusplus
}
#endif

#endif /* QVCLIENT_H */

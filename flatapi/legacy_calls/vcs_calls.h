#pragma once
// The legacy calls of version control. Each starts from 33 ("version
// control is not available"), needs the 5.5 interface and probes first.
// A sized copy writes at most *size - 1 bytes and a NUL into the buffer and
// sets *size to the text's full length, so a caller can ask again with a
// larger buffer.
#include <cstdint>

namespace qv::flatapi::legacy_calls {

int32_t CreateVcsDb();
// Always 1: the legacy server cannot delete its version database.
int32_t DeleteVcsDb();
int32_t ConnectToVcsDb(const char* user_name, const char* password);
// *supported becomes 1 exactly when the connection to the version database
// succeeds.
int32_t IsVersionControlSupported(const char* user_name, const char* password, int32_t* supported);
int32_t AddTestToVcs(int32_t test_key, const char* version, const char* comment);
// Always 33: not offered by the legacy server.
int32_t RemoveTestFromVcs(int32_t test_key);
int32_t CheckoutTest(int32_t test_key, const char* version, const char* comment, int32_t lock, int32_t read_only,
                     int32_t sync);
int32_t UnlockTest(int32_t test_key, int32_t remove);
int32_t RemoveCheckedTest(int32_t test_key);
int32_t GetTestVersionFile(int32_t test_key, const char* version, const char* path, int32_t read_only);
int32_t CheckinTest(int32_t test_key, const char* version, const char* comments, int32_t remove,
                    int32_t set_current);
int32_t GetTestVersions(int32_t test_key, const char* version_filter, char* versions, int32_t* size);
// Always 0; *status gets the server's answer (33 when none came) and, on 0,
// the list goes into `versions` (a buffer of 256 bytes).
int32_t GetTestVersionsEx(int32_t test_key, const char* version_filter, char* versions, int32_t* status);
int32_t GetTestVersionInfo(int32_t test_key, const char* version, char* info, int32_t* size);
int32_t GetTestCheckoutInfo(int32_t test_key, char* info, int32_t* size);
int32_t GetTestWorkingVersion(int32_t test_key, char* version, int32_t* size);
int32_t SetTestWorkingVersion(int32_t test_key, const char* version);
// *locked: -1 when locked, else 0.
int32_t IsLockedTest(int32_t test_key, int32_t* locked);
// *state: 0 not checked out, 1 checked out by this user, 2 locked by
// another; a server without version control (33, 34, 36) gives 0 and 0.
int32_t IsTestCheckedOut(int32_t test_key, int32_t* state);
// *editable: 1 unless the answer says the test is not checked out.
int32_t IsTestEditable(int32_t test_key, int32_t* editable);

}  // namespace qv::flatapi::legacy_calls

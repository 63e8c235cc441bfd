#pragma once
// The legacy calls of queries and run history. Each takes its export's
// arguments in their order and answers the export's result.
#include <cstdint>

namespace qv::flatapi::legacy_calls {

// The host's own statement, passed on as given: the server decides what it
// may run. Every pointer may be null; a null buffer asks the server for no
// such output. The lengths are the buffers' sizes going in; a buffer gets
// at most size - 1 bytes of its text and a NUL, and no more than the
// length the server answered. A length the server answers as 0 or less is
// a size request: nothing is written and the length becomes the text's
// length + 1.
int32_t RunQuery(const char* sql, int32_t* max_rec_count, int32_t full_blobs, char* structure, char* data,
                 int32_t* data_length, int32_t* structure_length);
int32_t RunQueryEx(const char* sql, int32_t* rec_count, int32_t with_full_blob, char* structure, char* data,
                   int32_t* data_size, int32_t* structure_size, const char* params, int32_t* rows_affected);
// The value in a buffer of blob_size bytes.
int32_t GetBLOBField(const char* table_name, const char* field_name, const char* where_condition, int32_t blob_size,
                     char* value);

// The test's cycles joined by "," (1022 characters; the sized form into a
// buffer of *size bytes, *size then the text's length + 1).
int32_t GetCyclesForTest(int32_t test_key, char* cycles);
int32_t GetCyclesForTestEx(int32_t test_key, char* cycles, int32_t* size);
// Deletes every run of the test in the cycle with that name.
int32_t DeleteDuplicateRuns(int32_t test_key, const char* cycle_name, const char* run_name);
// A run's stored path made the given one, unless its test is checked out.
int32_t ValidateRun(int32_t run_key, int32_t test_key, int32_t ignored, const char* path);

// The record text into a buffer of *size bytes (at most *size - 1 bytes and
// a NUL); *size becomes the text's full length + 1, or 0 on failure.
int32_t GetLastRun(int32_t test_key, char* buffer, int32_t* size);
int32_t BuildRunList(int32_t test_key, const char* cycle_name, const char* run_name, char* buffer, int32_t* size);
int32_t GetListOfRuns(int32_t test_key, const char* cycle_name, char* buffer, int32_t* size);

}  // namespace qv::flatapi::legacy_calls

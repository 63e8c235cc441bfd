#pragma once
// The legacy calls of tests, defects and design steps. Each takes its
// export's arguments in their order and answers the export's result.
// Buffers of "N characters" hold N + 1 bytes: 1022 unless said otherwise.
#include <cstdint>
#include <string>

namespace qv::flatapi::legacy_calls {

// RetValue 55 (the name was made unique) counts as success.
int32_t CreateTest(int32_t path_mode, const char* test_name, const char* test_type, const char* tester_name,
                   int32_t node_id, char* test_path, int32_t* test_key);
// new_test_name: 20 characters.
int32_t CreateUniqueTest(int32_t path_mode, const char* test_name, const char* test_type, const char* tester_name,
                         int32_t node_id, char* test_path, int32_t* test_key, char* new_test_name);
int32_t CopyTest(int32_t path_mode, int32_t from_test_key, const char* test_name, const char* test_type,
                 const char* tester_name, int32_t node_id, char* test_path, int32_t* test_key);
int32_t DeleteTest(int32_t test_key);
// The number is handed back for RetValue 19 (exists) as for 0.
int32_t TestExists(const char* test_name, int32_t subject_id, int32_t* test_number);
int32_t TestIsLegal(int32_t ignored, int32_t test_number, const char* path);
int32_t SetTestValue(int32_t test_key, const char* field_name, const char* value);
int32_t GetTestValue(int32_t test_key, const char* field_name, char* value);
int32_t GetTestFieldSize(const char* field_name, int32_t* field_size);
int32_t GetTestFullPath(int32_t path_mode, int32_t test_key, char* path);
int32_t GetTestSubjectPath(int32_t test_key, char* path);
// The whole path, with no length limit.
int32_t GetTestSubjectPathWithName(int32_t test_key, std::string& path);
int32_t FindTestByPath(int32_t ignored, const char* path, int32_t* test_key);
int32_t FindTestBySubjectPath(const char* subject_path, int32_t* test_key);
int32_t CreateTestList(const char* sql, int32_t* list_size);
int32_t TestListMove(int32_t direction, int32_t* test_key);

int32_t CreateBug(int32_t* bug_key);
int32_t DeleteBug(int32_t bug_key);
int32_t SetBugValue(int32_t bug_key, const char* field_name, const char* value);

int32_t CreateDesStep(int32_t test_key, const char* step_name, const char* description, int32_t* step_key);
int32_t DeleteDesStep(int32_t test_key, int32_t step_key);
int32_t SetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, const char* value);
int32_t GetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, char* value);
int32_t GetDesStepFieldSize(const char* field_name, int32_t* field_size);
int32_t CreateDesStepList(const char* sql, int32_t* list_size);
int32_t DesStepListMove(int32_t direction, int32_t* test_key, int32_t* step_key);

}  // namespace qv::flatapi::legacy_calls

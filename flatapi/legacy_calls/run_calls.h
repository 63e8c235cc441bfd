#pragma once
// The legacy calls of test instances, cycles, runs and run steps. Each
// takes its export's arguments in their order and answers the export's
// result. Buffers of "N characters" hold N + 1 bytes: 1022 unless said
// otherwise.
#include <cstdint>

namespace qv::flatapi::legacy_calls {

// The server answers 1 for "exists": 0 then, -1 otherwise.
int32_t TestInCycleExists(const char* cycle_name, int32_t test_key);
int32_t AddTestToCycle(const char* cycle_name, int32_t test_key, const char* tester_name);
int32_t DeleteTestFromCycle(const char* cycle_name, int32_t test_key);
// A localized status of "TC_STATUS" (any case) goes as the server's name.
int32_t SetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name, const char* value);
int32_t GetTestInCycleValue(const char* cycle_name, int32_t test_key, const char* field_name, char* value);
int32_t GetTestInCycleFieldSize(const char* field_name, int32_t* field_size);
int32_t CreateTestInCycleList(const char* sql, int32_t* list_size);
int32_t TestInCycleListMove(int32_t direction, int32_t* test_key);

// 0 when the cycle exists, -1 when not.
int32_t CycleExists(const char* cycle_name);
int32_t CreateCycle(const char* cycle_name);
int32_t SetCycleValue(const char* cycle_name, const char* field_name, const char* value);
int32_t GetCycleValue(const char* cycle_name, const char* field_name, char* value);
int32_t GetCycleFieldSize(const char* field_name, int32_t* field_size);
int32_t CreateCycleList(const char* sql, int32_t* list_size);
// cycle_name: 254 characters.
int32_t CycleListMove(int32_t direction, char* cycle_name);

int32_t CreateRun(const char* cycle_name, int32_t test_key, const char* run_name, const char* tester_name,
                  const char* run_location, int32_t* run_key);
int32_t DeleteRun(int32_t test_key, int32_t run_key);
// A localized status of "RN_STATUS" (any case) goes as the server's name.
int32_t SetRunValue(int32_t test_key, int32_t run_key, const char* field_name, const char* value);
// value: 254 characters.
int32_t GetRunValue(int32_t test_key, int32_t run_key, const char* field_name, char* value);
int32_t GetRunFieldSize(const char* field_name, int32_t* field_size);
int32_t CreateRunList(const char* sql, int32_t* list_size);
int32_t RunListMove(int32_t direction, int32_t* test_key, int32_t* run_key);

int32_t AddStepToRun(int32_t ignored, int32_t test_key, int32_t run_key, const char* step_name,
                     const char* step_status, const char* description, const char* path, int32_t line_number,
                     int32_t* step_num);
// Through the 6.0 interface when it was obtained at creation (no probe);
// otherwise AddStepToRun without the mode.
int32_t AddStepToRunEx(int32_t test_key, int32_t run_key, const char* step_name, const char* step_status,
                       const char* description, const char* path, int32_t line_number, int32_t mode,
                       int32_t* step_num);
// A localized status of "ST_STATUS" (any case) goes as the server's name.
int32_t SetStepValue(int32_t run_key, int32_t step_num, const char* field_name, const char* value);
int32_t GetStepValue(int32_t run_key, int32_t step_key, const char* field_name, char* value);
int32_t GetStepFieldSize(const char* field_name, int32_t* field_size);
int32_t DeleteStep(int32_t run_key, int32_t step_key);
int32_t CreateStepList(const char* sql, int32_t* list_size);
int32_t StepListMove(int32_t direction, int32_t* run_key, int32_t* step_key);
// The run's folder with a trailing backslash, in the path mode's form.
int32_t GetResultLocation(int32_t path_mode, int32_t run_key, char* location);

}  // namespace qv::flatapi::legacy_calls

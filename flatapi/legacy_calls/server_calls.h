#pragma once
// The legacy calls of the connection, the server's errors, its projects
// and its statistics. Each takes its export's arguments in their order and
// answers the export's result. Buffers of "N characters" hold N + 1 bytes:
// 1022 unless said otherwise.
#include <cstdint>

namespace qv::flatapi::legacy_calls {

int32_t Connect(const char* db_path, const char* repository, const char* user_name, const char* password);
int32_t Disconnect();
int32_t CreateQvDatabasesList(int32_t* number_of_databases);
int32_t GetDatabaseNameFromList(int32_t index, char* database_name);
int32_t CreateQvDatabasesListEx(int32_t* list_size, char* databases);
// The back end's own failure text first (once); else the server's.
// Without a server -2.
int32_t GetLastErrorString(char* buffer);
int32_t GetStackErrorString(char* buffer);
int32_t GetSessionProperties(char* properties);
// "y"/"n" for initialised and connected, the server's machine and the
// project, each buffer of 1022 characters; a null buffer is skipped.
int32_t GetConnectionInfo(char* initialised, char* connected, char* machine, char* project);
// No server call: the default run name of this moment (1022 characters);
// the two leading arguments are not used. 0; 1 when the moment cannot be
// read.
int32_t GetUniqueRunName(int32_t ignored_1, int32_t ignored_2, char* run_name);

int32_t GetClientsOfDatabase(const char* database_name, char* clients);
int32_t GetConnectedDatabases(char* databases);
int32_t SetClientHostName(const char* host_name);
int32_t GetActiveClients(char* clients);
int32_t GetFunctionStatistics(const char* function_name, int32_t for_current_client, int32_t* min, int32_t* max,
                              int32_t* average);
int32_t GetUserFunctionsStatistics(const char* user_name, const char* database_name, char* statistics);
// Only when the 5.5 interface is already held; otherwise 1.
int32_t Ping();
// creation_time: 254 characters.
int32_t GetCreationTimeString(char* creation_time);

}  // namespace qv::flatapi::legacy_calls

#pragma once
// One thin wrapper per flat-API function the dialogs call, each with the
// function's own name and arguments, passed on unchanged. Each binds its
// function on first use. Those that answer a fixed value on failure catch
// everything (a binding failure included); the others let the error reach
// the dialog that called them.
#include <cstdint>

#include "dialogs/binding/qv_api_library.h"
#include "flatapi/qvclient.h"

namespace qv::dialogs {

class QvApi {
 public:
  explicit QvApi(QvApiLibrary& library) : library_(library) {}

  // These raise.
  int32_t QvAPI_TreeGetNodeAttribute(int32_t node, int32_t attribute, char* buffer);
  int32_t QvAPI_TreeGetNumberOfChildren(int32_t node, int32_t* count);
  int32_t QvAPI_TreeGetChild(int32_t node, int32_t index, int32_t* child);
  int32_t QvAPI_GetFieldProperty(const char* field, const char* property, char* buffer);
  int32_t QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root);
  int32_t QvAPI_GetStackErrorString(char* buffer);
  int32_t QvAPI_RunQuery(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure, char* data,
                         int32_t* data_length, int32_t* structure_length);
  int32_t QvAPI_GetSessionProperties(char* properties);
  // These answer 2 on any failure.
  int32_t QvAPI_GetInstOfTestInCycle(const char* cycle_name, int32_t test_key, int32_t* buffer_size,
                                     char* instances);
  int32_t QvAPI_GetLoadProgress(int32_t* total, int32_t* done, int32_t* finished);
  int32_t QvAPI_StopLoad();
  int32_t QvAPI_LoadAttach(const char* path, int32_t kind, const char* names, int32_t mode);
  int32_t QvAPI_AddAttach(const char* path, int32_t kind, const char* file, const char* description, int32_t mode,
                          int32_t* name_size, char* name);
  int32_t QvAPI_IsVersionControlSupported(const char* user, const char* password, int32_t* supported);
  // On failure the variant keeps what it held.
  void GetQvConnection(QvVariant* connection);
  // These answer 0 on any failure (0 reads as an old server).
  int32_t GetQvVersion();
  int32_t GetLANOnlyMode();

 private:
  template <typename Fn>
  Fn Bound(QvExport which) {
    return reinterpret_cast<Fn>(library_.Bind(which));
  }

  QvApiLibrary& library_;
};

// The wrappers over the process's binding.
QvApi& ProcessQvApi();

// 0 returns; any other code raises EQvAPIError with that code and the flat
// API's kept error text (empty when that cannot be read).
void CheckQvAPIResult(QvApi& api, int32_t code);

}  // namespace qv::dialogs

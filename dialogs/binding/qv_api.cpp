/*
 * Reaches the client library's flat functions through pointers that Bound casts from the untyped
 * addresses of QvApiLibrary::Bind. The casts are unchecked, so each pointer type below must match
 * its exported function argument by argument. Some wrappers call straight through; the others run
 * inside OrFixed, or GetQvConnection's own try, so that a failed binding does not leave them as an
 * exception. Result codes come back raw, and a caller turns a nonzero one into an exception with
 * CheckQvAPIResult, which asks the same QvApi for the error text.
 */
#include "dialogs/binding/qv_api.h"

#include <array>

#include "dialogs/binding/qv_api_error.h"

namespace qv::dialogs {

namespace {

using NodeAttributeFn = int32_t (*)(int32_t, int32_t, char*);
using NodeCountFn = int32_t (*)(int32_t, int32_t*);
using ChildFn = int32_t (*)(int32_t, int32_t, int32_t*);
using FieldPropertyFn = int32_t (*)(const char*, const char*, char*);
using CategoryRootFn = int32_t (*)(const char*, int32_t*);
using TextOutFn = int32_t (*)(char*);
using RunQueryFn = int32_t (*)(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*);
using InstancesFn = int32_t (*)(const char*, int32_t, int32_t*, char*);
using ConnectionFn = int32_t (*)(QvVariant*);
using NoArgumentFn = int32_t (*)();
using ProgressFn = int32_t (*)(int32_t*, int32_t*, int32_t*);
using LoadAttachFn = int32_t (*)(const char*, int32_t, const char*, int32_t);
using AddAttachFn = int32_t (*)(const char*, int32_t, const char*, const char*, int32_t, int32_t*, char*);
using VersionControlFn = int32_t (*)(const char*, const char*, int32_t*);

// The wrappers with a fixed answer catch everything, whatever its class.
template <typename Call>
int32_t OrFixed(int32_t fixed, Call call) {
  try {
    // The lambda does the binding as well as the call, so the EQvAPIError that Bind raises for a
    // missing library or function also ends here and becomes the fixed answer.
    return call();
  } catch (...) {
    return fixed;
  }
}

}  // namespace

int32_t QvApi::QvAPI_TreeGetNodeAttribute(int32_t node, int32_t attribute, char* buffer) {
  return Bound<NodeAttributeFn>(QvExport::TreeGetNodeAttribute)(node, attribute, buffer);
}

int32_t QvApi::QvAPI_TreeGetNumberOfChildren(int32_t node, int32_t* count) {
  return Bound<NodeCountFn>(QvExport::TreeGetNumberOfChildren)(node, count);
}

int32_t QvApi::QvAPI_TreeGetChild(int32_t node, int32_t index, int32_t* child) {
  return Bound<ChildFn>(QvExport::TreeGetChild)(node, index, child);
}

int32_t QvApi::QvAPI_GetFieldProperty(const char* field, const char* property, char* buffer) {
  return Bound<FieldPropertyFn>(QvExport::GetFieldProperty)(field, property, buffer);
}

int32_t QvApi::QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root) {
  return Bound<CategoryRootFn>(QvExport::GetCategoryTreeRoot)(category, root);
}

int32_t QvApi::QvAPI_GetStackErrorString(char* buffer) {
  return Bound<TextOutFn>(QvExport::GetStackErrorString)(buffer);
}

int32_t QvApi::QvAPI_RunQuery(const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure, char* data,
                              int32_t* data_length, int32_t* structure_length) {
  return Bound<RunQueryFn>(QvExport::RunQuery)(sql, rec_count, full_blobs, structure, data, data_length,
                                               structure_length);
}

int32_t QvApi::QvAPI_GetSessionProperties(char* properties) {
  return Bound<TextOutFn>(QvExport::GetSessionProperties)(properties);
}

int32_t QvApi::QvAPI_GetInstOfTestInCycle(const char* cycle_name, int32_t test_key, int32_t* buffer_size,
                                          char* instances) {
  // When the binding fails, nothing has been written to buffer_size or instances, so the answer
  // has to be looked at before they are read.
  return OrFixed(2, [&] {
    return Bound<InstancesFn>(QvExport::GetInstOfTestInCycle)(cycle_name, test_key, buffer_size, instances);
  });
}

void QvApi::GetQvConnection(QvVariant* connection) {
  try {
    // The function's own result code is dropped, so the caller learns the outcome only from what
    // the variant holds afterwards.
    Bound<ConnectionFn>(QvExport::GetQvConnection)(connection);
  } catch (...) {
    // The caller's variant keeps its value: the dialog then has no connection.
  }
}

int32_t QvApi::GetQvVersion() {
  return OrFixed(0, [&] { return Bound<NoArgumentFn>(QvExport::GetQvVersion)(); });
}

int32_t QvApi::QvAPI_GetLoadProgress(int32_t* total, int32_t* done, int32_t* finished) {
  return OrFixed(2, [&] { return Bound<ProgressFn>(QvExport::GetLoadProgress)(total, done, finished); });
}

int32_t QvApi::QvAPI_StopLoad() {
  return OrFixed(2, [&] { return Bound<NoArgumentFn>(QvExport::StopLoad)(); });
}

int32_t QvApi::QvAPI_LoadAttach(const char* path, int32_t kind, const char* names, int32_t mode) {
  return OrFixed(2, [&] { return Bound<LoadAttachFn>(QvExport::LoadAttach)(path, kind, names, mode); });
}

int32_t QvApi::QvAPI_AddAttach(const char* path, int32_t kind, const char* file, const char* description,
                               int32_t mode, int32_t* name_size, char* name) {
  return OrFixed(2, [&] {
    return Bound<AddAttachFn>(QvExport::AddAttach)(path, kind, file, description, mode, name_size, name);
  });
}

int32_t QvApi::GetLANOnlyMode() {
  // A failed binding and a mode of 0 look the same to the caller.
  return OrFixed(0, [&] { return Bound<NoArgumentFn>(QvExport::GetLANOnlyMode)(); });
}

int32_t QvApi::QvAPI_IsVersionControlSupported(const char* user, const char* password, int32_t* supported) {
  return OrFixed(2, [&] {
    return Bound<VersionControlFn>(QvExport::IsVersionControlSupported)(user, password, supported);
  });
}

QvApi& ProcessQvApi() {
  // The library's static is made while this argument is evaluated, so it is complete before api
  // takes its reference to it.
  static QvApi api(ProcessQvApiLibrary());
  return api;
}

void CheckQvAPIResult(QvApi& api, int32_t code) {
  if (code == 0) return;
  // Filled with zeros, so the text reads as empty when the call below writes nothing.
  std::array<char, 1025> buffer{};
  std::string text;
  try {
    // This call can raise too. If StopLoad answered 2 because the library could not be loaded,
    // binding this function fails again; the catch then leaves the text empty and the caller still
    // gets an EQvAPIError with code 2.
    api.QvAPI_GetStackErrorString(buffer.data());
    // Ends the text inside the array, so at most 1024 characters are copied out.
    buffer.back() = '\0';
    text = buffer.data();
  } catch (...) {
    text.clear();
  }
  throw EQvAPIError(code, text);
}

}  // namespace qv::dialogs

// The flat API library as the dialogs' gateway tests load it: every
// function is the real qvclient's (loaded by its absolute path). Of the
// subject-tree and field-property functions, those the real library does
// not have yet are answered here over the real library's connection by late
// binding, with the results their description gives (the folder's name,
// the children of the last folder counted, the subject tree's root, a test
// field's activity and label); each steps aside for the real one as soon as
// the library exports it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "tests/test_paths.h"

#define OVER_CLIENT_API extern "C" __attribute__((visibility("default")))

namespace {

using qv::flatapi::CallMethod;
using qv::flatapi::GetObjectProperty;
using qv::flatapi::GetProperty;
using qv::flatapi::Variant;

void* Real() {
  static void* handle = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Fn>
Fn RealFunction(const char* name) {
  return Real() ? reinterpret_cast<Fn>(dlsym(Real(), name)) : nullptr;
}

// The error text of a call answered here, handed out before the real one's.
std::string own_error;
// The children of the last folder counted.
Variant children;

Variant HeldConnection() {
  QvVariant held{};
  RealFunction<int32_t (*)(QvVariant*)>("GetQvConnection")(&held);
  if (held.vt != 9 || held.value.object == nullptr) throw std::runtime_error("No connection");
  auto* object = static_cast<IDispatch*>(held.value.object);
  Variant connection = Variant::Object(object);
  object->Release();
  return connection;
}

Variant NodeById(int32_t id) {
  const Variant connection = HeldConnection();
  const Variant tree = GetObjectProperty(connection.AsObject(), u"TreeManager");
  return GetObjectProperty(tree.AsObject(), u"NodeById", {Variant::Int(id)});
}

void CopyOut(char* buffer, std::size_t size, const std::string& text) { std::snprintf(buffer, size, "%s", text.c_str()); }

template <typename Body>
int32_t Answered(Body body) {
  try {
    own_error.clear();
    body();
    return 0;
  } catch (const std::exception& error) {
    own_error = error.what();
    return 2;
  }
}

}  // namespace

#define FORWARD(name, type, ...)                                                    \
  if (auto real = RealFunction<type>(name)) return real(__VA_ARGS__);

OVER_CLIENT_API int32_t QvAPI_TreeGetNodeAttribute(int32_t node, int32_t attribute, char* buffer) {
  FORWARD("QvAPI_TreeGetNodeAttribute", int32_t (*)(int32_t, int32_t, char*), node, attribute, buffer)
  buffer[0] = '\0';
  return Answered([&] {
    if (attribute != 0) throw std::runtime_error("");
    CopyOut(buffer, 255, GetProperty(NodeById(node).AsObject(), u"Name").AsText());
  });
}

OVER_CLIENT_API int32_t QvAPI_TreeGetNumberOfChildren(int32_t node, int32_t* count) {
  FORWARD("QvAPI_TreeGetNumberOfChildren", int32_t (*)(int32_t, int32_t*), node, count)
  *count = 0;
  return Answered([&] {
    const Variant folder = NodeById(node);
    CallMethod(folder.AsObject(), u"Refresh");
    children = CallMethod(folder.AsObject(), u"NewList");
    *count = static_cast<int32_t>(GetProperty(children.AsObject(), u"Count").AsInt());
  });
}

OVER_CLIENT_API int32_t QvAPI_TreeGetChild(int32_t node, int32_t index, int32_t* child) {
  FORWARD("QvAPI_TreeGetChild", int32_t (*)(int32_t, int32_t, int32_t*), node, index, child)
  return Answered([&] {
    const Variant item = GetObjectProperty(children.AsObject(), u"Item", {Variant::Int(index + 1)});
    *child = static_cast<int32_t>(GetProperty(item.AsObject(), u"NodeID").AsInt());
  });
}

OVER_CLIENT_API int32_t QvAPI_GetFieldProperty(const char* field, const char* property, char* buffer) {
  FORWARD("QvAPI_GetFieldProperty", int32_t (*)(const char*, const char*, char*), field, property, buffer)
  buffer[0] = '\0';
  return Answered([&] {
    const Variant connection = HeldConnection();
    const Variant customization = GetObjectProperty(connection.AsObject(), u"Customization");
    const Variant fields = GetObjectProperty(customization.AsObject(), u"Fields");
    Variant found;
    try {
      found = GetObjectProperty(fields.AsObject(), u"Field", {Variant::Text("TEST"), Variant::Text(field)});
    } catch (const std::exception&) {
      return;  // a field the project lacks is not active
    }
    const std::string wanted = property;
    if (wanted == "SF_IS_ACTIVE")
      CopyOut(buffer, 1023, GetProperty(found.AsObject(), u"IsActive").AsBool() ? "Y" : "N");
    else
      CopyOut(buffer, 1023, GetProperty(found.AsObject(), u"UserLabel").AsText());
  });
}

OVER_CLIENT_API int32_t QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root) {
  FORWARD("QvAPI_GetCategoryTreeRoot", int32_t (*)(const char*, int32_t*), category, root)
  return Answered([&] {
    const Variant connection = HeldConnection();
    const Variant tree = GetObjectProperty(connection.AsObject(), u"TreeManager");
    const Variant node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text("Subject")});
    *root = static_cast<int32_t>(GetProperty(node.AsObject(), u"NodeID").AsInt());
  });
}

OVER_CLIENT_API int32_t QvAPI_GetStackErrorString(char* buffer) {
  if (!own_error.empty()) {
    CopyOut(buffer, 1025, own_error);
    own_error.clear();
    return 0;
  }
  return RealFunction<int32_t (*)(char*)>("QvAPI_GetStackErrorString")(buffer);
}

// The rest are the real library's, or missing as they are missing there.
#define PASS_ON(result, name, params, ...)                                    \
  OVER_CLIENT_API result name params {                                       \
    return RealFunction<decltype(&::name)>(#name)(__VA_ARGS__);               \
  }

PASS_ON(int32_t, QvAPI_RunQuery,
        (const char* sql, int32_t* rec_count, int32_t full_blobs, char* structure, char* data, int32_t* data_length,
         int32_t* structure_length),
        sql, rec_count, full_blobs, structure, data, data_length, structure_length)
PASS_ON(int32_t, QvAPI_GetSessionProperties, (char* properties), properties)
PASS_ON(int32_t, QvAPI_GetInstOfTestInCycle, (const char* cycle_name, int32_t test_key, int32_t* size, char* instances),
        cycle_name, test_key, size, instances)
PASS_ON(int32_t, GetQvConnection, (QvVariant * connection), connection)
PASS_ON(int32_t, GetQvVersion, (void))
PASS_ON(int32_t, GetLANOnlyMode, (void))

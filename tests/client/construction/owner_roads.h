#pragma once
// Classes that no creator makes: each is handed out by a member of the object
// that owns it. A road here reaches it through those members, late-bound, in
// a session on the sample project at the loopback gateway, as a program would.
#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "client/idl/connection.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::construction_test {

// What a road starts from.
struct OwnerRoadStart {
  IQvConnection13* connection;  // logged in, the sample project open
  gateway::Gateway& gateway;    // to serve what a road needs or check what it sent
  gateway::SampleProject& project;
  gateway::SampleDefects& entities;  // the project's entity tables, served at the same gateway
};

// One class's road: the object, or null with `why` saying where it stopped.
struct OwnerRoad {
  const char16_t* className;  // the class's name in the type library
  std::function<CComPtr<IUnknown>(OwnerRoadStart& start, std::string& why)> make;
};

// The object a member of `owner` hands out, called late-bound by name as a
// property read or a method with `args` (first argument first); null with
// `why` naming the member and how it failed. A null owner passes the
// reason of the call that gave it on, so calls may be chained.
inline CComPtr<IDispatch> ObjectByName(IDispatch* owner, std::u16string_view member, std::span<const VARIANT> args,
                                       std::string& why) {
  if (!owner) {
    // An earlier link of the chain already said where it stopped.
    if (why.empty()) why = "no object to call " + text::Utf16ToUtf8(member) + " on";
    return {};
  }
  VARIANT result;
  VariantInit(&result);
  com::DispatchError error;
  const HRESULT hr =
      com::InvokeByName(owner, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &result, &error);
  CComPtr<IDispatch> object;
  if (SUCCEEDED(hr) && (result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) && result.punkVal) {
    result.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
  }
  VariantClear(&result);
  if (!object) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(FAILED(hr) ? hr : E_NOINTERFACE));
    why = text::Utf16ToUtf8(member) + " handed out no object: " + code + " " + text::Utf16ToUtf8(error.description);
  }
  return object;
}
inline CComPtr<IDispatch> ObjectByName(const CComPtr<IDispatch>& owner, std::u16string_view member,
                                       std::span<const VARIANT> args, std::string& why) {
  return ObjectByName(owner.get(), member, args, why);
}
inline CComPtr<IDispatch> ObjectByName(IDispatch* owner, std::u16string_view member, std::string& why) {
  return ObjectByName(owner, member, {}, why);
}
inline CComPtr<IDispatch> ObjectByName(const CComPtr<IDispatch>& owner, std::u16string_view member, std::string& why) {
  return ObjectByName(owner.get(), member, {}, why);
}

// The tables, one file per area of the object model.
std::span<const OwnerRoad> CustomizationOwnerRoads();  // owner_roads_customization.cpp
std::span<const OwnerRoad> TestLabOwnerRoads();        // owner_roads_test_lab.cpp
std::span<const OwnerRoad> SharedOwnerRoads();         // owner_roads_shared.cpp: the rest
std::span<const OwnerRoad> LibrariesOwnerRoads();      // owner_roads_libraries.cpp

inline std::array<std::span<const OwnerRoad>, 4> AllOwnerRoads() {
  return {CustomizationOwnerRoads(), TestLabOwnerRoads(), SharedOwnerRoads(), LibrariesOwnerRoads()};
}

}  // namespace qv::construction_test

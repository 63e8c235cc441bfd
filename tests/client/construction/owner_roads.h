#pragma once
// Classes that no creator makes: each is handed out by a member of the object
// that owns it. A road here reaches it through those members, late-bound, in
// a session on the sample project at the loopback gateway, as a program would.
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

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
  // What roads serve from (a server's store of rows), made once and kept
  // until the session ends, since the gateway's handlers point into it.
  gateway::SampleDefects& entities;  // the project's entity tables, served at the same gateway
  std::map<std::string, std::shared_ptr<void>>* served = nullptr;
};

// The one T of the session that roads serve from, made by `make` at first.
template <class T, class Make>
T& ServedOnce(OwnerRoadStart& start, Make make) {
  std::shared_ptr<void>& slot = (*start.served)[typeid(T).name()];
  if (!slot) slot = std::shared_ptr<T>(make());
  return *static_cast<T*>(slot.get());
}

// The object a member of `owner` hands out, called late-bound by name: a
// property read (with `args` as its index) or, with `method`, a call. Null,
// with `why` naming the member and what it answered, when there is none.
inline CComPtr<IDispatch> InvokeForObject(IDispatch* owner, std::u16string_view member, WORD flags,
                                          std::span<const VARIANT> args, std::string& why);
inline CComPtr<IDispatch> MemberObject(IDispatch* owner, std::u16string_view member, std::string& why,
                                       std::span<const VARIANT> args = {}, bool method = false) {
  return InvokeForObject(owner, member, method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET, args, why);
}

// Item `index` (from 1) of a list a member handed out.
inline CComPtr<IDispatch> ListItem(IDispatch* list, long index, std::string& why) {
  VARIANT at;
  VariantInit(&at);
  at.vt = VT_I4;
  at.lVal = index;
  return MemberObject(list, u"Item", why, std::span<const VARIANT>(&at, 1));
}
inline CComPtr<IDispatch> ListItem(const CComPtr<IDispatch>& list, long index, std::string& why) {
  return ListItem(list.get(), index, why);
}

// One class's road: the object, or null with `why` saying where it stopped.
struct OwnerRoad {
  const char16_t* className;  // the class's name in the type library
  std::function<CComPtr<IUnknown>(OwnerRoadStart& start, std::string& why)> make;
};

// The object a member of `owner` hands out, called late-bound by name as a
// property read or a method with `args` (first argument first); null with
// `why` naming the member and how it failed. A null owner passes the
// reason of the call that gave it on, so calls may be chained.
inline CComPtr<IDispatch> InvokeForObject(IDispatch* owner, std::u16string_view member, WORD flags,
                                          std::span<const VARIANT> args, std::string& why) {
  if (!owner) {
    // An earlier link of the chain already said where it stopped.
    if (why.empty()) why = "no object to call " + text::Utf16ToUtf8(member) + " on";
    return {};
  }
  VARIANT result;
  VariantInit(&result);
  com::DispatchError error;
  const HRESULT hr = com::InvokeByName(owner, member, flags, args, {}, &result, &error);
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
inline CComPtr<IDispatch> ObjectByName(IDispatch* owner, std::u16string_view member, std::span<const VARIANT> args,
                                       std::string& why) {
  return InvokeForObject(owner, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, why);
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

// The object a road hands to the check.
inline CComPtr<IUnknown> Made(const CComPtr<IDispatch>& object) { return CComPtr<IUnknown>(object.get()); }

// The tables, one file per area of the object model.
std::span<const OwnerRoad> CustomizationOwnerRoads();  // owner_roads_customization.cpp
std::span<const OwnerRoad> TestLabOwnerRoads();        // owner_roads_test_lab.cpp
std::span<const OwnerRoad> SharedOwnerRoads();         // owner_roads_shared.cpp: the rest
std::span<const OwnerRoad> LibrariesOwnerRoads();      // owner_roads_libraries.cpp
std::span<const OwnerRoad> ComponentsOwnerRoads();     // owner_roads_components.cpp

inline std::array<std::span<const OwnerRoad>, 5> AllOwnerRoads() {
  return {CustomizationOwnerRoads(), TestLabOwnerRoads(), SharedOwnerRoads(), LibrariesOwnerRoads(),
          ComponentsOwnerRoads()};
}

}  // namespace qv::construction_test

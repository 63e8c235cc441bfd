#pragma once
// A filter object of a fake factory over the small project of the filter
// tests, called as a late-bound client calls it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/filter_objects/filter_owner_fakes.h"
#include "tests/client/framework/filters/filter_fields_fixture.h"

namespace qv::testing {

// A VARIANT argument that frees itself.
struct Var {
  Var() { VariantInit(&v); }
  explicit Var(const char16_t* text) : Var() { CBstr(text).CopyToVariant(&v); }
  explicit Var(LONG n) : Var() {
    v.vt = VT_I4;
    v.lVal = n;
  }
  static Var Short(SHORT n) {
    Var s;
    s.v.vt = VT_I2;
    s.v.iVal = n;
    return s;
  }
  static Var Bool(VARIANT_BOOL b) {
    Var s;
    s.v.vt = VT_BOOL;
    s.v.boolVal = b;
    return s;
  }
  Var(Var&& other) noexcept : v(other.v) { VariantInit(&other.v); }
  ~Var() { VariantClear(&v); }
  VARIANT v;
};

class FilterObjectTest : public ::testing::Test {
 public:
  explicit FilterObjectTest(bool hierarchy = false)
      : factory(std::make_shared<FakeFilterFactory>(fields, hierarchy)) {
    EXPECT_EQ(factory->NewFilter(&filter), S_OK);
  }

  // A member called by name; the failure's code when it fails.
  HRESULT Call(const char16_t* name, std::vector<VARIANT> args = {}, VARIANT* result = nullptr) {
    error = {};
    return com::CallMethod(filter.get(), name, args, result, {}, &error);
  }
  HRESULT Put(const char16_t* name, const Var& value, const char16_t* index = nullptr) {
    error = {};
    Var key = index ? Var(index) : Var();
    return com::PutProperty(filter.get(), name, value.v,
                            index ? std::span<const VARIANT>(&key.v, 1) : std::span<const VARIANT>(), &error);
  }
  // A property as text, read by name.
  std::u16string Get(const char16_t* name, const char16_t* index = nullptr, HRESULT* hr = nullptr) {
    error = {};
    Var key = index ? Var(index) : Var();
    Var value;
    const HRESULT got = com::GetProperty(filter.get(), name, &value.v,
                                         index ? std::span<const VARIANT>(&key.v, 1) : std::span<const VARIANT>(),
                                         &error);
    if (hr) *hr = got;
    return CBstr::FromVariant(value.v);
  }
  std::u16string Text() { return Get(u"Text"); }
  // The identity of the list NewList answers.
  CComPtr<IUnknown> NewListIdentity() {
    Var list;
    EXPECT_EQ(Call(u"NewList", {}, &list.v), S_OK);
    EXPECT_EQ(list.v.vt, VT_DISPATCH);
    CComPtr<IUnknown> identity;
    if (list.v.vt == VT_DISPATCH && list.v.pdispVal) {
      list.v.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    }
    return identity;
  }
  template <class I>
  CComPtr<I> Face() {
    CComPtr<I> face;
    EXPECT_EQ(filter->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }

  std::shared_ptr<FakeFilterFields> fields = std::make_shared<FakeFilterFields>();
  std::shared_ptr<FakeFilterFactory> factory;
  CComPtr<IDispatch> filter;
  com::DispatchError error;
};

// One record of a filter text, as the record writer writes it.
inline std::u16string Record(std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText().Str();
}

}  // namespace qv::testing

// A late-bound object for tests: its members are scripted by name, and the
// members called are recorded.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

namespace qv::testing {

// The IUnknown of a test object made with new: it answers IUnknown and each
// of its faces (less those Offers declines), counts from `references` and
// deletes itself at its last Release.
template <typename First, typename... Faces>
class CountedObject : public First, public Faces... {
 public:
  explicit CountedObject(ULONG references = 0) : count_(references) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!Offers(riid)) return E_NOINTERFACE;
    if (riid == IID_IUnknown || riid == IidOf<First>()) {
      *object = static_cast<First*>(this);
    } else {
      static_cast<void>(((riid == IidOf<Faces>() && (*object = static_cast<Faces*>(this)) != nullptr) || ...));
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~CountedObject() = default;
  // Whether the object answers for a face it has.
  virtual bool Offers(REFIID) const { return true; }

 private:
  std::atomic<ULONG> count_;
};

// A test object of a dual face whose late-bound side knows no member: the
// face is also its IDispatch.
template <typename Dual>
class SilentDual : public CountedObject<Dual> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object && riid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
      this->AddRef();
      return S_OK;
    }
    return CountedObject<Dual>::QueryInterface(riid, object);
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// A late-bound object whose members are scripted by name; it may have
// early-bound faces besides.
template <typename... Faces>
class ScriptedDispatch : public CountedObject<IDispatch, Faces...> {
 public:
  using Member = std::function<HRESULT(const std::vector<VARIANT>& args, VARIANT* result)>;
  std::map<std::u16string, Member> members;
  std::vector<std::u16string> calls;

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    names_.emplace_back(CBstr(names[0]).Str());
    if (!members.count(names_.back())) return DISP_E_UNKNOWNNAME;
    ids[0] = static_cast<DISPID>(names_.size());
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    const std::u16string& name = names_.at(id - 1);
    std::vector<VARIANT> args(params->rgvarg, params->rgvarg + params->cArgs);
    std::reverse(args.begin(), args.end());  // natural order
    calls.push_back((flags & DISPATCH_PROPERTYPUT ? u"put " : u"") + name);
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = members.at(name)(args, result ? result : &ignored);
    VariantClear(&ignored);
    return hr;
  }

 private:
  std::vector<std::u16string> names_;
};

class ScriptedObject final : public ScriptedDispatch<> {};


// A new object, handed out with one reference, whose one property `name`
// answers a copy of `value`.
inline IDispatch* NewPropertyObject(const std::u16string& name, const VARIANT& value) {
  auto* object = new ScriptedObject();
  struct Kept {
    VARIANT value;
    Kept() { VariantInit(&value); }
    ~Kept() { VariantClear(&value); }
  };
  auto kept = std::make_shared<Kept>();
  VariantCopy(&kept->value, &value);
  object->members[name] = [kept](const std::vector<VARIANT>&, VARIANT* result) {
    return VariantCopy(result, &kept->value);
  };
  object->AddRef();
  return object;
}

}  // namespace qv::testing

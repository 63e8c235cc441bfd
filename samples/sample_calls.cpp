// The calls every step of the sample session makes (see sample_calls.h).
#include "samples/sample_calls.h"

#include <cstdio>
#include <utility>

namespace sample {
namespace {

// One per thread, like the error information it is built from. A step that works leaves it alone,
// so it holds the latest failure until ForgetLastFailure.
thread_local std::string lastFailure;

}  // namespace

std::string ErrorText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  CComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when the thread holds no error, and SUCCEEDED would let that
  // pass. The text is then the bare code, such as 0x80004005.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    Text description;
    info->GetDescription(description.Out());
    text += ": " + description.Utf8();
  }
  return text;
}

bool Step(const char* what, HRESULT hr) {
  if (SUCCEEDED(hr)) {
    std::printf("%-28s ok\n", what);
    return true;
  }
  // Asking for the error's description takes it off the thread: once.
  const std::string error = ErrorText(hr);
  lastFailure = std::string(what) + " " + error;
  std::printf("%-28s FAILED %s\n", what, error.c_str());
  return false;
}

// The reference is to the calling thread's own string, which the next failed Step overwrites; copy
// it to keep it.
const std::string& LastFailure() { return lastFailure; }

void ForgetLastFailure() { lastFailure.clear(); }

void PrintNames(IList* list) {
  LONG count = 0;
  // The result is not tested: if the call fails without setting count, it stays 0 and nothing is
  // printed. Items are numbered from 1.
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_BSTR)
      std::printf("    %s\n", qv::text::Utf16ToUtf8(qv::BstrView(item.bstrVal)).c_str());
    VariantClear(&item);
  }
}

void PrintText(const char* name, HRESULT (IQvConnection::*getter)(BSTR*), IQvConnection* connection) {
  Text value;
  if (SUCCEEDED((connection->*getter)(value.Out()))) std::printf("    %-20s %s\n", name, value.Utf8().c_str());
}

// Calls a member by name. The arguments are copied as plain structures and not cleared here, so
// strings and objects in them stay the caller's to free.
HRESULT Invoke(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  // Empty on every way out, so that the caller may always clear it.
  if (result) VariantInit(result);
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // Invoke takes its arguments last to first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // A put must mark the new value with DISPID_PROPERTYPUT. The one named argument is the first in
  // the reversed array: {field, value} becomes {value, field}, so the mark falls on the value.
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// The VARIANT owns the new string, so the caller has to clear it after the call.
VARIANT TextArg(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

VARIANT NumberArg(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// Takes over the reference in the answer without adding one. The VARIANT must be initialised even
// when hr is a failure, because whatever is not an object gets cleared; Invoke sees to that.
CComPtr<IDispatch> ObjectOf(HRESULT hr, VARIANT& value) {
  CComPtr<IDispatch> object;
  if (SUCCEEDED(hr) && value.vt == VT_DISPATCH) object.Attach(value.pdispVal);
  else VariantClear(&value);
  // The object is the answer's own now: a later VariantClear of the
  // VARIANT must not release it again.
  VariantInit(&value);
  return object;
}

CComPtr<IDispatch> ObjectStep(const char* what, IDispatch* object, const char16_t* member, WORD flags,
                              std::vector<VARIANT> args) {
  VARIANT value;
  const HRESULT got = Invoke(object, member, flags, std::move(args), &value);
  CComPtr<IDispatch> answered = ObjectOf(got, value);
  // A call that worked but answered no object is reported as E_FAIL, so a null result always goes
  // with a failed step.
  Step(what, answered ? S_OK : FAILED(got) ? got : E_FAIL);
  return answered;
}

HRESULT CountOf(IDispatch* list, long& count) {
  VARIANT value;
  const HRESULT hr = Invoke(list, u"Count", DISPATCH_PROPERTYGET, {}, &value);
  // Brings whatever number type the list answers to VT_I4. If that cannot be done count becomes 0,
  // while the returned code is still that of the call.
  VariantChangeType(&value, &value, 0, VT_I4);
  count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  return hr;
}

VARIANT BoolArg(bool set) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the bool cannot be assigned directly.
  value.boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

VARIANT NullArg() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

VARIANT ArrayArg(std::vector<VARIANT> parts) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(parts.size()));
  for (LONG i = 0; i < static_cast<LONG>(parts.size()); ++i) {
    // SafeArrayPutElement stores a copy, so each part is cleared here afterwards. The parts passed
    // in are thereby used up: the caller clears only the returned array.
    SafeArrayPutElement(array.parray, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  return array;
}

std::string TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)) : std::string();
}

bool PrintItemNames(IDispatch* factory, const char* what, const char16_t* nameMember, const char* label,
                    const char16_t* filterText) {
  VARIANT value;
  VARIANT filter = TextArg(filterText);
  CComPtr<IDispatch> list = ObjectStep(what, factory, u"NewList", DISPATCH_METHOD, {filter});
  VariantClear(&filter);
  if (!list) return false;
  long count = 0;
  if (!Step("Count", CountOf(list.get(), count))) return false;
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> listed =
        ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT name;
    VariantInit(&name);
    // An item that is no object, or whose name is not text, still gets its line, with an empty
    // name; the function returns true all the same.
    if (listed) Invoke(listed.get(), nameMember, DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    %s %s\n", label,
                TextOf(name).c_str());
    VariantClear(&name);
  }
  return true;
}

}  // namespace sample

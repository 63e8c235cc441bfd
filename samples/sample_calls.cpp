// The calls every step of the sample session makes (see sample_calls.h).
#include "samples/sample_calls.h"

#include <cstdio>

namespace sample {
namespace {

thread_local std::string lastFailure;

}  // namespace

std::string ErrorText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  CComPtr<IErrorInfo> info;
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

const std::string& LastFailure() { return lastFailure; }

void ForgetLastFailure() { lastFailure.clear(); }

void PrintNames(IList* list) {
  LONG count = 0;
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
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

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

CComPtr<IDispatch> ObjectOf(HRESULT hr, VARIANT& value) {
  CComPtr<IDispatch> object;
  if (SUCCEEDED(hr) && value.vt == VT_DISPATCH) object.Attach(value.pdispVal);
  else VariantClear(&value);
  return object;
}

bool PrintItemNames(IDispatch* factory, const char* what, const char16_t* nameMember, const char* label,
                    const char16_t* filterText) {
  VARIANT value;
  VARIANT filter = TextArg(filterText);
  const HRESULT made = Invoke(factory, u"NewList", DISPATCH_METHOD, {filter}, &value);
  VariantClear(&filter);
  CComPtr<IDispatch> list = ObjectOf(made, value);
  if (!Step(what, list ? S_OK : FAILED(made) ? made : E_FAIL)) return false;
  if (!Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> listed =
        ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT name;
    VariantInit(&name);
    if (listed) Invoke(listed.get(), nameMember, DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    %s %s\n", label,
                name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "");
    VariantClear(&name);
  }
  return true;
}

}  // namespace sample

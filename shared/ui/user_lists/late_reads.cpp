/*
 * Reads and calls automation members by name and turns the results into texts, object references
 * and lists. Each call goes through Check, which turns a failed HRESULT into EUserListError, so
 * callers handle no result codes. Arguments and results sit in small owners that clear their
 * VARIANT even when an exception leaves the function.
 */
#include "shared/ui/user_lists/late_reads.h"

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"

namespace qv::ui {
namespace {

// Owns a VARIANT for the length of one read.
struct Value {
  VARIANT v;
  Value() { VariantInit(&v); }
  ~Value() { VariantClear(&v); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// Owns the string it allocates, so it must outlive the call that is given its VARIANT.
struct TextArg {
  VARIANT v;
  explicit TextArg(std::u16string_view text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = AllocBstr(text);
  }
  ~TextArg() { VariantClear(&v); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
};

// The object's own error description wins; without one the text names the member, as in "Call of
// Count failed".
void Check(HRESULT hr, const qv::com::DispatchError& error, std::u16string_view member) {
  if (SUCCEEDED(hr)) return;
  std::u16string text = error.description.empty() ? u"Call of " + std::u16string(member) + u" failed" : error.description;
  throw EUserListError(qv::text::Utf16ToUtf8(text));
}

// Empty and null values give an empty text; other kinds, such as numbers, are converted.
std::u16string AsText(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  if (value.vt == VT_BSTR) return std::u16string(BstrView(value.bstrVal));
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) throw EUserListError("Value is not a text");
  std::u16string result(BstrView(text.bstrVal));
  VariantClear(&text);
  return result;
}

}  // namespace

std::u16string ReadText(IDispatch* object, std::u16string_view name) {
  Value value;
  qv::com::DispatchError error;
  Check(qv::com::GetProperty(object, name, &value.v, {}, &error), error, name);
  return AsText(value.v);
}

// Never returns null: a null object, or a value of another kind, raises EUserListError.
CComPtr<IDispatch> ReadObject(IDispatch* object, std::u16string_view name, bool method) {
  Value value;
  qv::com::DispatchError error;
  const HRESULT hr = method ? qv::com::CallMethod(object, name, {}, &value.v, {}, &error)
                            : qv::com::GetProperty(object, name, &value.v, {}, &error);
  Check(hr, error, name);
  IDispatch* found = nullptr;
  if (value.v.vt == VT_DISPATCH) {
    found = value.v.pdispVal;
  } else if (value.v.vt == VT_UNKNOWN && value.v.punkVal) {
    // A list may come back as its IUnknown; its IDispatch stands for it.
    void* dispatch = nullptr;
    if (SUCCEEDED(value.v.punkVal->QueryInterface(IID_IDispatch, &dispatch))) {
      CComPtr<IDispatch> owned;
      // QueryInterface has already added a reference, so Attach takes it over without adding
      // another.
      owned.Attach(static_cast<IDispatch*>(dispatch));
      return owned;
    }
  }
  if (!found) throw EUserListError("No object in " + qv::text::Utf16ToUtf8(name));
  // The new pointer adds its own reference before value is cleared and drops the one it holds.
  return CComPtr<IDispatch>(found);
}

// Items are numbered from 1 to Count, so a Count of 0 gives an empty vector. Items that are not
// objects are skipped, which can make the result shorter than Count.
std::vector<CComPtr<IDispatch>> ListObjects(IDispatch* list) {
  Value count;
  qv::com::DispatchError error;
  Check(qv::com::GetProperty(list, u"Count", &count.v, {}, &error), error, u"Count");
  VARIANT asLong;
  VariantInit(&asLong);
  if (FAILED(VariantChangeType(&asLong, &count.v, 0, VT_I4))) throw EUserListError("Count is not a number");
  std::vector<CComPtr<IDispatch>> objects;
  for (LONG i = 1; i <= asLong.lVal; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    // Declared inside the loop so that each item is released before the next is read.
    Value item;
    Check(qv::com::GetProperty(list, u"Item", &item.v, {&index, 1}, &error), error, u"Item");
    if (item.v.vt == VT_DISPATCH && item.v.pdispVal) objects.emplace_back(item.v.pdispVal);
  }
  return objects;
}

void CallWithText(IDispatch* object, std::u16string_view name, std::u16string_view text) {
  TextArg arg(text);
  qv::com::DispatchError error;
  Check(qv::com::CallMethod(object, name, {&arg.v, 1}, nullptr, {}, &error), error, name);
}

// The index goes in as the argument and the new text as the property's value.
void PutIndexedText(IDispatch* object, std::u16string_view name, std::u16string_view index,
                    std::u16string_view value) {
  TextArg key(index);
  TextArg text(value);
  qv::com::DispatchError error;
  Check(qv::com::PutProperty(object, name, text.v, {&key.v, 1}, &error), error, name);
}

std::u16string ReadIndexedText(IDispatch* object, std::u16string_view name, std::u16string_view index) {
  TextArg key(index);
  Value value;
  qv::com::DispatchError error;
  Check(qv::com::GetProperty(object, name, &value.v, {&key.v, 1}, &error), error, name);
  return AsText(value.v);
}

}  // namespace qv::ui

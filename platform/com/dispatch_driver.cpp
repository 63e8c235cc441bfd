/*
 * Turns late-bound calls written in natural order into the DISPPARAMS that IDispatch::Invoke
 * expects. The property and method helpers go through InvokeByName, which resolves names first,
 * while InvokeById skips that step; both end in Call, which builds the argument array, invokes and
 * turns a failure into a DispatchError. No ids are kept between calls, so names are looked up
 * again each time.
 */
#include "platform/com/dispatch_driver.h"

#include <cstring>
#include <vector>

namespace qv::com {
namespace {

// Nulls the BSTR after freeing it, so the SysFreeString calls at the end of Call do nothing for a
// text already taken.
std::u16string TakeText(BSTR& b) {
  std::u16string s(BstrView(b));
  SysFreeString(b);
  b = nullptr;
  return s;
}

// A failure found before the object is called: the caller's error must not
// keep what an earlier call left in it.
HRESULT Refuse(HRESULT hr, DispatchError* error) {
  if (error) {
    *error = DispatchError{};
    error->scode = hr;
  }
  return hr;
}

// named_values and named_ids run in parallel: value i belongs to id i.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, std::span<const VARIANT> args,
             std::span<const VARIANT> named_values, std::span<const DISPID> named_ids, VARIANT* result,
             DispatchError* error) {
  if (!object) return Refuse(E_POINTER, error);
  // rgvarg runs backwards: named arguments first, then the positional ones
  // from the last to the first.
  std::vector<VARIANT> rgvarg;
  rgvarg.reserve(args.size() + named_values.size());
  // With args a, b, c and one named value n, rgvarg becomes n, c, b, a and cNamedArgs is 1.
  for (const VARIANT& v : named_values) rgvarg.push_back(v);
  for (std::size_t i = args.size(); i-- > 0;) rgvarg.push_back(args[i]);
  std::vector<DISPID> ids(named_ids.begin(), named_ids.end());
  DISPPARAMS params{rgvarg.data(), ids.empty() ? nullptr : ids.data(), static_cast<UINT>(rgvarg.size()),
                    static_cast<UINT>(ids.size())};
  EXCEPINFO excep;
  // Zeroed so that a callee that leaves it untouched yields null texts and no deferred callback.
  std::memset(&excep, 0, sizeof excep);
  UINT arg_error = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &arg_error);
  // An object may put off filling in its texts, so this has to run before they are read.
  if (hr == DISP_E_EXCEPTION && excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
  if (error && FAILED(hr)) {
    *error = DispatchError{};
    // The member's own code replaces the generic DISP_E_EXCEPTION, which is still what Call
    // returns; a zero scode becomes E_FAIL.
    error->scode = hr == DISP_E_EXCEPTION ? (excep.scode ? excep.scode : E_FAIL) : hr;
    // Stays 0 when the callee names no argument, so 0 alone does not prove that entry 0 was at
    // fault.
    error->arg_error = arg_error;
    if (hr == DISP_E_EXCEPTION) {
      error->source = TakeText(excep.bstrSource);
      error->description = TakeText(excep.bstrDescription);
      error->help_file = TakeText(excep.bstrHelpFile);
      error->help_context = excep.dwHelpContext;
    }
  }
  // Frees the texts when the caller passed no error to receive them.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

}  // namespace

HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID* id) {
  if (!object || !id) return E_POINTER;
  // GetIDsOfNames takes a mutable, zero-terminated string, and a string_view promises neither.
  std::u16string text(name);
  LPOLESTR names[] = {text.data()};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::span<const VARIANT> args, VARIANT* result,
                   DispatchError* error) {
  // Sends no named arguments, so a property put, whose value must be named DISPID_PROPERTYPUT,
  // belongs in InvokeByName.
  return Call(object, id, flags, args, {}, {}, result, error);
}

HRESULT InvokeByName(IDispatch* object, std::u16string_view member, WORD flags, std::span<const VARIANT> args,
                     std::span<const NamedArgument> named, VARIANT* result, DispatchError* error) {
  if (!object) return Refuse(E_POINTER, error);
  // One GetIDsOfNames call resolves the member and its named parameters.
  std::vector<std::u16string> texts;
  texts.reserve(named.size() + 1);
  texts.emplace_back(member);
  for (const NamedArgument& n : named) texts.emplace_back(n.name);
  std::vector<LPOLESTR> names;
  // Pointers are taken once texts is complete, as growing it could move short strings stored
  // inside its elements.
  for (std::u16string& t : texts) names.push_back(t.data());
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  const HRESULT found =
      object->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT, ids.data());
  // One unknown parameter name is enough to fail here, and then the member is not called.
  if (FAILED(found)) return Refuse(found, error);
  std::vector<VARIANT> values;
  std::vector<DISPID> named_ids;
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  std::span<const VARIANT> positional = args;
  if (put) {
    // The new value of a property travels as the named argument
    // DISPID_PROPERTYPUT; it is the last of the arguments given.
    if (args.empty()) return Refuse(DISP_E_PARAMNOTOPTIONAL, error);
    // For args {index, value}, value becomes the first named argument and {index} stays
    // positional, so rgvarg is value, index.
    values.push_back(args.back());
    named_ids.push_back(DISPID_PROPERTYPUT);
    positional = args.first(args.size() - 1);
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    values.push_back(named[i].value);
    // ids[0] is the member itself, so the id of named[0] is ids[1].
    named_ids.push_back(ids[i + 1]);
  }
  return Call(object, ids[0], flags, positional, values, named_ids, result, error);
}

HRESULT GetProperty(IDispatch* object, std::u16string_view name, VARIANT* result, std::span<const VARIANT> index,
                    DispatchError* error) {
  return InvokeByName(object, name, DISPATCH_PROPERTYGET, index, {}, result, error);
}

namespace {
HRESULT Put(IDispatch* object, std::u16string_view name, WORD flags, const VARIANT& value,
            std::span<const VARIANT> index, DispatchError* error) {
  std::vector<VARIANT> args(index.begin(), index.end());
  // Goes last because InvokeByName takes the last argument of a put as the new value. The copies
  // are shallow and are not cleared here; the caller still owns the contents.
  args.push_back(value);
  return InvokeByName(object, name, flags, args, {}, nullptr, error);
}
}  // namespace

HRESULT PutProperty(IDispatch* object, std::u16string_view name, const VARIANT& value, std::span<const VARIANT> index,
                    DispatchError* error) {
  return Put(object, name, DISPATCH_PROPERTYPUT, value, index, error);
}

HRESULT PutPropertyRef(IDispatch* object, std::u16string_view name, const VARIANT& value,
                       std::span<const VARIANT> index, DispatchError* error) {
  return Put(object, name, DISPATCH_PROPERTYPUTREF, value, index, error);
}

HRESULT CallMethod(IDispatch* object, std::u16string_view name, std::span<const VARIANT> args, VARIANT* result,
                   std::span<const NamedArgument> named, DispatchError* error) {
  // With both flags set, a member that the object exposes as a property get can be called like a
  // method.
  return InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, named, result, error);
}

}  // namespace qv::com

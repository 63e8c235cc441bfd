// The first program again, late bound: every member called by its name
// through IDispatch, as a script calls it. The connection and the defect
// factory's Filter as in early_bound.cpp; the set-up program has registered
// the client on this machine.
//
// The password comes from the environment, where no process list shows it.
//
//   QV_PASSWORD=... first_program_late SERVER-URL USER DOMAIN PROJECT
#include <cstdio>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/progid.h"
#include "samples/first_program/first_program.h"

namespace {

// A member called by name: a property get (answer given), a put, or a method.
// The arguments in the member's order; the answer is the caller's to clear.
HRESULT Call(IDispatch* object, const char16_t* name, WORD kind, std::vector<VARIANT> args = {},
             VARIANT* answer = nullptr) {
  if (answer) VariantInit(answer);
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  if (HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr)) return hr;
  std::vector<VARIANT> lastFirst(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{lastFirst.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    static_cast<UINT>(lastFirst.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, kind, &params, answer, nullptr, nullptr);
}

VARIANT Arg(const Text& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;  // the Text keeps it
  return value;
}

// The object a member answers; null when it answered none.
CComPtr<IDispatch> Object(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
  VARIANT answer;
  CComPtr<IDispatch> result;
  if (Worked(qv::text::Utf16ToUtf8(name).c_str(), Call(object, name, DISPATCH_PROPERTYGET, args, &answer)) &&
      answer.vt == VT_DISPATCH)
    result.Attach(answer.pdispVal);
  else
    VariantClear(&answer);
  return result;
}

bool ListOpenDefects(IDispatch* connection) {
  // [readme]
  CComPtr<IDispatch> factory = Object(connection, u"BugFactory");
  CComPtr<IDispatch> filter = factory ? Object(factory.get(), u"Filter") : nullptr;
  const Text field(u"BG_STATUS"), open(u"Open"), summaryField(u"BG_SUMMARY");
  if (!filter || !Worked("Filter BG_STATUS", Call(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {Arg(field), Arg(open)})))
    return false;
  VARIANT answer;
  if (!Worked("NewList", Call(filter.get(), u"NewList", DISPATCH_METHOD, {}, &answer))) return false;
  // [end readme]
  CComPtr<IDispatch> list;
  if (answer.vt == VT_DISPATCH) list.Attach(answer.pdispVal);
  else VariantClear(&answer);
  VARIANT count, item, id, summary;
  for (VARIANT* value : {&count, &item, &id, &summary}) VariantInit(value);
  if (list) Call(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  VariantChangeType(&count, &count, 0, VT_I4);
  for (LONG i = 1; i <= count.lVal; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    if (SUCCEEDED(Call(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(Call(item.pdispVal, u"ID", DISPATCH_PROPERTYGET, {}, &id)) &&
        SUCCEEDED(Call(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {Arg(summaryField)}, &summary)) &&
        SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4)) && summary.vt == VT_BSTR)
      std::printf("open defect %ld %s\n", static_cast<long>(id.lVal),
                  qv::text::Utf16ToUtf8(qv::BstrView(summary.bstrVal)).c_str());
    for (VARIANT* value : {&item, &id, &summary}) VariantClear(value);
  }
  return static_cast<bool>(list);
}

bool Session(const char* server, const char* user, const char* password, const char* domain, const char* project) {
  CLSID clsid{};
  CComPtr<IDispatch> connection;
  if (!Worked("ReRezIre80.QvConnection", CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid)) ||
      !Worked("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                                   reinterpret_cast<void**>(&connection))))
    return false;
  const Text url(server), name(user), secret(password), domainName(domain), projectName(project);
  if (!Worked("InitConnectionEx", Call(connection.get(), u"InitConnectionEx", DISPATCH_METHOD, {Arg(url)})))
    return false;
  const bool listed =
      Worked("Login", Call(connection.get(), u"Login", DISPATCH_METHOD, {Arg(name), Arg(secret)})) &&
      Worked("Connect", Call(connection.get(), u"Connect", DISPATCH_METHOD, {Arg(domainName), Arg(projectName)})) &&
      ListOpenDefects(connection.get()) && Worked("Disconnect", Call(connection.get(), u"Disconnect", DISPATCH_METHOD)) &&
      Worked("Logout", Call(connection.get(), u"Logout", DISPATCH_METHOD));
  // A bound connection lets go of the server only when told to.
  return Worked("ReleaseConnection", Call(connection.get(), u"ReleaseConnection", DISPATCH_METHOD)) && listed;
}

}  // namespace

int main(int argc, char** argv) { return RunSession(argc, argv, "first_program_late", Session); }

// A whole session with the Quorvane client, the way a program of your own
// drives it: create the connection object by its program identifier, bind
// it to a server, log in, look at the domains and projects, open a project,
// read a few of its properties, list its open defects by late binding (the
// members called by name, as a script does), then close the project and
// log out.
//
//   session_demo [--register LIBRARY]... [--out-of-process] SERVER-URL USER PASSWORD DOMAIN PROJECT
//
// --register registers a COM server library (libWirespan.so, then
// libZephClient.so) before the session, as the set-up program does on a
// workstation; the registry is the one QV_REGISTRY_ROOT names.
// --out-of-process runs the transport in a process of its own: the client
// ini file beside libZephClient.so says OutProcVuvAzad=1 while the session
// runs (the value it had is put back at the end).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "client/idl/comparisons.h"
#include "client/idl/connection.h"
#include "client/idl/excel_reports.h"
#include "client/idl/results.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/progid.h"
#include "platform/errors/errorinfo.h"
#include "platform/files/path_conversion.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"
#include "platform/system/local_time.h"
#include "platform/text/utf.h"
#include "samples/session_demo.h"

namespace {

// A BSTR argument that frees itself.
class Text {
 public:
  explicit Text(const std::string& utf8) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(utf8))) {}
  Text() = default;
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }
  BSTR* Out() { return &bstr_; }  // for out-parameters
  std::string Utf8() const { return qv::text::Utf16ToUtf8(qv::BstrView(bstr_)); }

 private:
  BSTR bstr_ = nullptr;
};

// The text of the error a failed call left on this thread.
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

// Prints the step and whether it worked; true when it did.
bool Step(const char* what, HRESULT hr) {
  if (SUCCEEDED(hr)) {
    std::printf("%-28s ok\n", what);
    return true;
  }
  std::printf("%-28s FAILED %s\n", what, ErrorText(hr).c_str());
  return false;
}

// The texts of a name list, one per line.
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

// What a set-up program does: the library writes its own classes into the
// registry.
bool RegisterServer(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
  return registerServer && Step(("register " + path.substr(path.rfind('/') + 1)).c_str(), registerServer());
}

// ---- Late binding: members called by name, as a script calls them.

// Calls a member by name through IDispatch: a property get or put, or a
// method. `args` in the member's order. The result, when asked for, is
// the caller's to clear.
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

// An object a member answers; null when it answered none.
CComPtr<IDispatch> ObjectOf(HRESULT hr, VARIANT& value) {
  CComPtr<IDispatch> object;
  if (SUCCEEDED(hr) && value.vt == VT_DISPATCH) object.Attach(value.pdispVal);
  else VariantClear(&value);
  return object;
}

// The project's users and user groups from its customization, the user's
// groups as the connection names them, and the project's template policy
// status.
bool ListUsersAndGroups(IQvConnection* connection) {
  // The names of a list of objects, one per line after a label.
  const auto printNames = [](const char* label, HRESULT got, VARIANT& list) {
    CComPtr<IDispatch> object = ObjectOf(got, list);
    CComPtr<IList> items;
    if (!object || FAILED(object->QueryInterface(IID_IList, reinterpret_cast<void**>(&items)))) return;
    LONG count = 0;
    items->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item, name;
      VariantInit(&item);
      VariantInit(&name);
      if (SUCCEEDED(items->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
          SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR) {
        std::printf("    %-20s %s\n", label, qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str());
      }
      VariantClear(&name);
      VariantClear(&item);
    }
  };
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("Customization", customization ? S_OK : E_FAIL)) return false;
  HRESULT got = Invoke(customization.get(), u"Users", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> users = ObjectOf(got, value);
  if (!Step("Users", users ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  printNames("user", Invoke(users.get(), u"Users", DISPATCH_PROPERTYGET, {}, &value), value);
  got = Invoke(customization.get(), u"UsersGroups", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> groups = ObjectOf(got, value);
  if (!Step("UsersGroups", groups ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  printNames("group", Invoke(groups.get(), u"Groups", DISPATCH_PROPERTYGET, {}, &value), value);
  CComPtr<IList> names;
  if (!Step("UserGroupsList", connection->get_UserGroupsList(&names))) return false;
  PrintNames(names.get());
  got = Invoke(connection, u"PolicyStatus", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> policy = ObjectOf(got, value);
  if (!Step("PolicyStatus", policy ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (SUCCEEDED(Invoke(policy.get(), u"IsUpToDate", DISPATCH_PROPERTYGET, {}, &value)) && value.vt == VT_BOOL) {
    std::printf("    %-20s %s\n", "policy up to date", value.boolVal ? "true" : "false");
  }
  VariantClear(&value);
  return true;
}

// The open defects of the project: the defect factory's filter object,
// set on a field as a user writes the condition, lists the defects it
// selects; each one's fields are read from the list's items.
bool ListOpenDefects(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  // The getter's own error when it failed; E_FAIL when it answered no object.
  if (!Step("BugFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const HRESULT gotFilter = Invoke(factory.get(), u"Filter", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> filter = ObjectOf(gotFilter, value);
  if (!Step("Filter", filter ? S_OK : FAILED(gotFilter) ? gotFilter : E_FAIL)) return false;
  VARIANT field = TextArg(u"BG_STATUS");
  VARIANT condition = TextArg(u"Open");
  const HRESULT set = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, condition}, nullptr);
  VariantClear(&field);
  VariantClear(&condition);
  if (!Step("Filter BG_STATUS = Open", set)) return false;
  const HRESULT made = Invoke(filter.get(), u"NewList", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> list = ObjectOf(made, value);
  if (!Step("NewList", list ? S_OK : FAILED(made) ? made : E_FAIL)) return false;
  if (!Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  std::printf("    %-20s %ld\n", "open defects", count);
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    const HRESULT gotItem = Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value);
    CComPtr<IDispatch> defect = ObjectOf(gotItem, value);
    // A defect that cannot be had is reported; the session goes on.
    if (!defect) {
      Step(("Item " + std::to_string(i)).c_str(), FAILED(gotItem) ? gotItem : E_FAIL);
      continue;
    }
    VARIANT id, summary;
    VARIANT name = TextArg(u"BG_SUMMARY");
    Invoke(defect.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
    Invoke(defect.get(), u"Field", DISPATCH_PROPERTYGET, {name}, &summary);
    VariantClear(&name);
    VariantChangeType(&id, &id, 0, VT_I4);
    std::printf("    defect %-13ld %s\n", id.vt == VT_I4 ? static_cast<long>(id.lVal) : 0L,
                summary.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(summary.bstrVal)).c_str() : "");
    VariantClear(&id);
    VariantClear(&summary);
  }
  return true;
}

// A note attached to an entity (the item of the id in the connection's
// factory of that name) through the entity's attachment factory (the file
// uploaded under the name the server gives it), the entity's attachments
// listed, and the note's content read back from the server and compared
// with what was attached.
bool AttachNote(IQvConnection* connection, const char16_t* factoryName, LONG id, const std::string& label) {
  VARIANT value;
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "defect attachment");
    return true;
  }
  const HRESULT got = Invoke(connection, factoryName, DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step(qv::text::Utf16ToUtf8(factoryName).c_str(), factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const HRESULT gotOwner = Invoke(factory.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(id)}, &value);
  CComPtr<IDispatch> owner = ObjectOf(gotOwner, value);
  if (!Step(label.c_str(), owner ? S_OK : FAILED(gotOwner) ? gotOwner : E_FAIL)) return false;
  const HRESULT gotAttachments = Invoke(owner.get(), u"Attachments", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> attachments = ObjectOf(gotAttachments, value);
  if (!Step("Attachments", attachments ? S_OK : FAILED(gotAttachments) ? gotAttachments : E_FAIL)) return false;

  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-attachment-XXXXXX").string();
  if (!Step("attachment folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const std::string note = "Seen again on build 2.1.\nSteps: log in with an empty password.\n";
  std::ofstream(folder / "notes.txt", std::ios::binary) << note;
  // A path as the object model writes it: a drive and backslashes.
  const std::u16string path = u"C:" + qv::sys::ToServerPath(qv::text::Utf8ToUtf16((folder / "notes.txt").string()));
  SAFEARRAY* data = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  VARIANT parts[3] = {TextArg(path.c_str()), NumberArg(1), TextArg(u"Notes of the sample session")};
  for (LONG i = 0; i < 3; ++i) {
    SafeArrayPutElement(data, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_ARRAY | VT_VARIANT;
  item.parray = data;
  const HRESULT added = Invoke(attachments.get(), u"AddItem", DISPATCH_METHOD, {item}, &value);
  VariantClear(&item);
  CComPtr<IDispatch> attachment = ObjectOf(added, value);
  std::error_code error;
  if (!Step("attach notes.txt", attachment ? S_OK : FAILED(added) ? added : E_FAIL)) {
    std::filesystem::remove_all(folder, error);
    return false;
  }
  VARIANT everything = TextArg(u"");
  const HRESULT listed = Invoke(attachments.get(), u"NewList", DISPATCH_METHOD, {everything}, &value);
  VariantClear(&everything);
  CComPtr<IDispatch> list = ObjectOf(listed, value);
  if (!Step("NewList of attachments", list ? S_OK : FAILED(listed) ? listed : E_FAIL) ||
      !Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) {
    std::filesystem::remove_all(folder, error);
    return false;
  }
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  VARIANT shown = NumberArg(1);
  VARIANT name;
  VariantInit(&name);
  Invoke(attachment.get(), u"Name", DISPATCH_PROPERTYGET, {shown}, &name);
  VARIANT content;
  VariantInit(&content);
  const HRESULT read = Invoke(attachment.get(), u"Data", DISPATCH_PROPERTYGET, {}, &content);
  std::filesystem::remove_all(folder, error);
  const bool same = SUCCEEDED(read) && content.vt == VT_BSTR &&
                    qv::text::Utf16ToUtf8(qv::BstrView(content.bstrVal)) == note;
  VariantClear(&content);
  if (!Step("attachment read back", same ? S_OK : FAILED(read) ? read : E_FAIL)) {
    VariantClear(&name);
    return false;
  }
  std::printf("    %-20s %s: %ld attached to %s, the content the same\n", "attachment",
              name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "", count,
              label.c_str());
  VariantClear(&name);
  return true;
}

// A new test in a folder of the test plan, made from its name, type,
// designer and folder, then the manual tests through the test factory's
// filter, each by its name.
bool AddAndListFolderTests(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("TestFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  SAFEARRAY* data = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  VARIANT parts[4] = {TextArg(u"Checkout"), TextArg(u"MANUAL"), TextArg(u"alice"), {}};
  parts[3].vt = VT_I4;
  parts[3].lVal = 3;
  for (LONG i = 0; i < 4; ++i) {
    SafeArrayPutElement(data, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_ARRAY | VT_VARIANT;
  item.parray = data;
  const HRESULT added = Invoke(factory.get(), u"AddItem", DISPATCH_METHOD, {item}, &value);
  VariantClear(&item);
  CComPtr<IDispatch> test = ObjectOf(added, value);
  // A run before this one made it: the folder holds the name already.
  constexpr HRESULT kTestExists = static_cast<HRESULT>(0x80040000u + 1055);
  if (added == kTestExists) {
    std::printf("%-28s exists\n", "AddItem Checkout");
  } else if (!Step("AddItem Checkout", test ? S_OK : FAILED(added) ? added : E_FAIL)) {
    return false;
  }
  const HRESULT gotFilter = Invoke(factory.get(), u"Filter", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> filter = ObjectOf(gotFilter, value);
  if (!Step("test Filter", filter ? S_OK : FAILED(gotFilter) ? gotFilter : E_FAIL)) return false;
  VARIANT field = TextArg(u"TS_TYPE");
  VARIANT type = TextArg(u"MANUAL");
  const HRESULT set = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, type}, nullptr);
  VariantClear(&field);
  VariantClear(&type);
  if (!Step("Filter TS_TYPE = MANUAL", set)) return false;
  const HRESULT made = Invoke(filter.get(), u"NewList", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> list = ObjectOf(made, value);
  if (!Step("NewList of tests", list ? S_OK : FAILED(made) ? made : E_FAIL)) return false;
  if (!Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> listed = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    VARIANT name;
    VariantInit(&name);
    if (listed) Invoke(listed.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    planned test %s\n",
                name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "");
    VariantClear(&name);
  }
  return true;
}

// The names of the items of a list a factory gives, each after a label.
bool PrintItemNames(IDispatch* factory, const char* what, const char16_t* nameMember, const char* label,
                    const char16_t* filterText = u"") {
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

// The test "Sign in" gets a parameter, user, and two design steps: one
// added from its name and description, one made and posted by the client,
// whose description uses the parameter. Then its steps and parameters,
// each by its name.
bool AddStepsWithParameter(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  if (!Step("TestFactory", tests ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value);
  CComPtr<IDispatch> test = ObjectOf(got, value);
  if (!Step("Item 1 (Sign in)", test ? S_OK : FAILED(got) ? got : E_FAIL)) return false;

  got = Invoke(test.get(), u"TestParameterFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> parameters = ObjectOf(got, value);
  if (!Step("TestParameterFactory", parameters ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  got = Invoke(parameters.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> parameter = ObjectOf(got, value);
  if (!Step("AddItem parameter", parameter ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"user");
  HRESULT hr = Invoke(parameter.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (!Step("Name user", hr)) return false;
  hr = Invoke(parameter.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  // A run before this one declared it: the test holds the name already.
  constexpr HRESULT kParameterExists = static_cast<HRESULT>(0x80040000u + 8203);
  if (hr == kParameterExists) {
    std::printf("%-28s exists\n", "Post parameter user");
  } else if (!Step("Post parameter user", hr)) {
    return false;
  }

  got = Invoke(test.get(), u"DesignStepFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> steps = ObjectOf(got, value);
  if (!Step("DesignStepFactory", steps ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  SAFEARRAY* data = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT parts[2] = {TextArg(u"Open the sign-in page"), TextArg(u"Browse to the sign-in form")};
  for (LONG i = 0; i < 2; ++i) {
    SafeArrayPutElement(data, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_ARRAY | VT_VARIANT;
  item.parray = data;
  got = Invoke(steps.get(), u"AddItem", DISPATCH_METHOD, {item}, &value);
  VariantClear(&item);
  CComPtr<IDispatch> first = ObjectOf(got, value);
  if (!Step("AddItem step", first ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(steps.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> second = ObjectOf(got, value);
  if (!Step("AddItem new step", second ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT stepName = TextArg(u"Type the user name");
  hr = Invoke(second.get(), u"StepName", DISPATCH_PROPERTYPUT, {stepName}, nullptr);
  VariantClear(&stepName);
  if (!Step("StepName", hr)) return false;
  VARIANT description = TextArg(u"Type <<<user>>> into the name box");
  hr = Invoke(second.get(), u"StepDescription", DISPATCH_PROPERTYPUT, {description}, nullptr);
  VariantClear(&description);
  if (!Step("StepDescription", hr)) return false;
  if (!Step("Post step", Invoke(second.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  if (!PrintItemNames(steps.get(), "NewList of steps", u"StepName", "design step")) return false;
  return PrintItemNames(parameters.get(), "NewList of parameters", u"Name", "test parameter");
}

// The defect fields as the project's customization defines them: each
// field's label, data type code and whether a defect must fill it.
bool PrintDefectFields(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  const HRESULT got = customization ? Invoke(customization.get(), u"Fields", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
  CComPtr<IDispatch> fields = ObjectOf(got, value);
  if (!Step("customization Fields", fields ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT table = TextArg(u"BUG");
  const HRESULT listed = Invoke(fields.get(), u"Fields", DISPATCH_PROPERTYGET, {table}, &value);
  VariantClear(&table);
  CComPtr<IDispatch> list = ObjectOf(listed, value);
  if (!Step("Fields BUG", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  if (!Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  for (long i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> field = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!field) continue;
    VARIANT column, label, type, required;
    Invoke(field.get(), u"ColumnName", DISPATCH_PROPERTYGET, {}, &column);
    Invoke(field.get(), u"UserLabel", DISPATCH_PROPERTYGET, {}, &label);
    const HRESULT typed = Invoke(field.get(), u"Type", DISPATCH_PROPERTYGET, {}, &type);
    Invoke(field.get(), u"IsRequired", DISPATCH_PROPERTYGET, {}, &required);
    VariantChangeType(&type, &type, 0, VT_I4);
    const auto text = [](const VARIANT& v) {
      return v.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(v.bstrVal)) : std::string();
    };
    std::printf("    field %-16s %-16s type %-3ld %s\n", text(column).c_str(), text(label).c_str(),
                SUCCEEDED(typed) && type.vt == VT_I4 ? static_cast<long>(type.lVal) : -1L,
                required.vt == VT_BOOL && required.boolVal ? "required" : "optional");
    for (VARIANT* v : {&column, &label, &type, &required}) VariantClear(v);
  }
  return true;
}

// A new defect, posted empty. Whether the user may add one is the
// project's to say: a user whose groups lack the add grant is refused
// before anything is sent, which is no failure of the session; a site
// administrator adds it.
bool AddDefect(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("BugFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  const HRESULT added = Invoke(factory.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> defect = ObjectOf(added, value);
  if (FAILED(added)) {
    std::printf("%-28s refused %s\n", "AddItem", ErrorText(added).c_str());
    return true;
  }
  if (!Step("AddItem", defect ? S_OK : E_FAIL)) return false;
  // The fields the project requires of a new defect.
  const struct {
    const char16_t* field;
    const char16_t* text;
  } required[] = {{u"BG_SUMMARY", u"Found by the sample session"},
                  {u"BG_DETECTED_BY", u"alice"},
                  {u"BG_SEVERITY", u"2-Medium"},
                  {u"BG_STATUS", u"New"}};
  for (const auto& [field, text] : required) {
    VARIANT name = TextArg(field);
    VARIANT content = TextArg(text);
    const HRESULT put = Invoke(defect.get(), u"Field", DISPATCH_PROPERTYPUT, {name, content}, nullptr);
    VariantClear(&name);
    VariantClear(&content);
    if (FAILED(put)) return Step(("Field " + qv::text::Utf16ToUtf8(field)).c_str(), put);
  }
  return Step("Post new defect", Invoke(defect.get(), u"Post", DISPATCH_METHOD, {}, nullptr));
}

// A test set made on the server by its name alone (it belongs to no
// folder), a run condition between two of its tests saved into it, and the
// project's test sets as the connection's test-set factory lists them.
bool AddTestSetWithCondition(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"TestSetFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("TestSetFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Smoke");
  const HRESULT added = Invoke(factory.get(), u"AddItem", DISPATCH_METHOD, {name}, &value);
  VariantClear(&name);
  CComPtr<IDispatch> testSet = ObjectOf(added, value);
  if (!Step("add test set Smoke", testSet ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  const HRESULT gotConditions = Invoke(testSet.get(), u"ConditionFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> conditions = ObjectOf(gotConditions, value);
  if (!Step("ConditionFactory", conditions ? S_OK : FAILED(gotConditions) ? gotConditions : E_FAIL)) return false;
  // A run condition: test 2's first instance waits until test 1's has
  // passed (2).
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  VARIANT parts[] = {NumberArg(1), TextArg(u"1~1"), TextArg(u"2~1"), NumberArg(2)};
  for (LONG i = 0; i < 4; ++i) {
    SafeArrayPutElement(data.parray, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  const HRESULT condition = Invoke(conditions.get(), u"AddItem", DISPATCH_METHOD, {data}, &value);
  VariantClear(&data);
  VariantClear(&value);
  if (!Step("add run condition", condition)) return false;
  if (!Step("save conditions", Invoke(conditions.get(), u"Save", DISPATCH_METHOD, {}, nullptr))) return false;
  VARIANT all = TextArg(u"");
  const HRESULT listed = Invoke(factory.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(listed, value);
  if (!Step("test sets", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  if (!Step("Count", Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT id, title;
    Invoke(item.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &title);
    VariantChangeType(&id, &id, 0, VT_I4);
    std::printf("    test set %-11ld %s\n", id.vt == VT_I4 ? static_cast<long>(id.lVal) : -1L,
                title.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(title.bstrVal)).c_str() : "");
    VariantClear(&id);
    VariantClear(&title);
  }
  return true;
}

// The sample tests 1 and 2 added to the test set "Smoke" in one request,
// and the names of their new instances with the tests they run; the test
// set into `found`, the first instance into `first`.
bool AddTestsToSmoke(IQvConnection* connection, CComPtr<IDispatch>& found, CComPtr<IDispatch>& first) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"TestSetFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("TestSetFactory of Smoke", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT all = TextArg(u"");
  const HRESULT listed = Invoke(factory.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> sets = ObjectOf(listed, value);
  if (!Step("find Smoke", sets ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  Invoke(sets.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  CComPtr<IDispatch> smoke;
  for (long i = 1; i <= count && !smoke; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(sets.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT title;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &title);
    if (title.vt == VT_BSTR && qv::BstrView(title.bstrVal) == u"Smoke") smoke = item;
    VariantClear(&title);
  }
  if (!Step("Smoke", smoke ? S_OK : E_FAIL)) return false;
  found = smoke;
  const HRESULT gotInstances = Invoke(smoke.get(), u"TSTestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> instances = ObjectOf(gotInstances, value);
  if (!Step("TSTestFactory", instances ? S_OK : FAILED(gotInstances) ? gotInstances : E_FAIL)) return false;
  VARIANT tests;
  VariantInit(&tests);
  tests.vt = VT_ARRAY | VT_VARIANT;
  tests.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT id = NumberArg(i + 1);
    SafeArrayPutElement(tests.parray, &i, &id);
  }
  const HRESULT added = Invoke(instances.get(), u"AddItem", DISPATCH_METHOD, {tests}, &value);
  VariantClear(&tests);
  CComPtr<IDispatch> list = ObjectOf(added, value);
  if (!Step("add tests to Smoke", list ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long made = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= made; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    if (!first) first = item;
    VARIANT name, test;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    Invoke(item.get(), u"TestName", DISPATCH_PROPERTYGET, {}, &test);
    std::printf("    test instance %s %s\n",
                name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "",
                test.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(test.bstrVal)).c_str() : "");
    VariantClear(&name);
    VariantClear(&test);
  }
  return Step("instances of Smoke", made == 2 ? S_OK : E_FAIL);
}

// The steps of the run: one more added by name beside those copied from
// the test, then the first three given a status each and posted; each is
// printed with its status and the execution date the status stamped.
bool SetRunStepStatuses(IDispatch* run) {
  VARIANT value;
  const HRESULT gotSteps = Invoke(run, u"StepFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> steps = ObjectOf(gotSteps, value);
  if (!Step("StepFactory", steps ? S_OK : FAILED(gotSteps) ? gotSteps : E_FAIL)) return false;
  VARIANT name = TextArg(u"See the welcome page");
  const HRESULT added = Invoke(steps.get(), u"AddItem", DISPATCH_METHOD, {name}, &value);
  VariantClear(&name);
  CComPtr<IDispatch> made = ObjectOf(added, value);
  if (!Step("add run step", made ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  VARIANT all = TextArg(u"");
  const HRESULT listed = Invoke(steps.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(listed, value);
  if (!Step("run steps", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  if (!Step("three run steps", count >= 3 ? S_OK : E_FAIL)) return false;
  const char16_t* const statuses[] = {u"Passed", u"Passed", u"Failed"};
  for (long i = 1; i <= 3; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!Step("step of the run", item ? S_OK : E_FAIL)) return false;
    VARIANT status = TextArg(statuses[i - 1]);
    const HRESULT put = Invoke(item.get(), u"Status", DISPATCH_PROPERTYPUT, {status}, nullptr);
    VariantClear(&status);
    if (!Step("step status", put)) return false;
    if (!Step("post step", Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
    VARIANT stepName, stepStatus, date;
    VARIANT column = TextArg(u"ST_EXECUTION_DATE");
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &stepName);
    Invoke(item.get(), u"Status", DISPATCH_PROPERTYGET, {}, &stepStatus);
    Invoke(item.get(), u"Field", DISPATCH_PROPERTYGET, {column}, &date);
    VariantClear(&column);
    const auto text = [](const VARIANT& v) {
      return v.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(v.bstrVal)) : std::string();
    };
    std::printf("    run step %s | %s | %s\n", text(stepName).c_str(), text(stepStatus).c_str(), text(date).c_str());
    VariantClear(&stepName);
    VariantClear(&stepStatus);
    VariantClear(&date);
  }
  return true;
}

// A run of the first instance of "Smoke": made on the server by name, its
// steps copied from the test's design steps, its status set and posted,
// and the instance's runs listed with their statuses.
bool RunSmoke(IDispatch* instance, CComPtr<IDispatch>& smokeRun) {
  VARIANT value;
  const HRESULT gotRuns = Invoke(instance, u"RunFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> runs = ObjectOf(gotRuns, value);
  if (!Step("RunFactory", runs ? S_OK : FAILED(gotRuns) ? gotRuns : E_FAIL)) return false;
  VARIANT name = TextArg(u"Smoke run");
  const HRESULT added = Invoke(runs.get(), u"AddItem", DISPATCH_METHOD, {name}, &value);
  VariantClear(&name);
  CComPtr<IDispatch> run = ObjectOf(added, value);
  if (!Step("add run", run ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  if (!Step("CopyDesignSteps", Invoke(run.get(), u"CopyDesignSteps", DISPATCH_METHOD, {}, nullptr))) return false;
  VARIANT status = TextArg(u"Passed");
  const HRESULT put = Invoke(run.get(), u"Status", DISPATCH_PROPERTYPUT, {status}, nullptr);
  VariantClear(&status);
  if (!Step("run status", put)) return false;
  if (!Step("post run", Invoke(run.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  smokeRun = run;
  VARIANT all = TextArg(u"");
  const HRESULT listed = Invoke(runs.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(listed, value);
  if (!Step("runs of the instance", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT runName, runStatus;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &runName);
    Invoke(item.get(), u"Status", DISPATCH_PROPERTYGET, {}, &runStatus);
    std::printf("    run %s %s\n",
                runName.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(runName.bstrVal)).c_str() : "",
                runStatus.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(runStatus.bstrVal)).c_str() : "");
    VariantClear(&runName);
    VariantClear(&runStatus);
  }
  if (!Step("runs of Smoke", count == 1 ? S_OK : E_FAIL)) return false;
  return SetRunStepStatuses(run.get());
}

// "Smoke" started on this machine: the execution controller beside the
// client library is started for it and hands back a scheduler, whose
// defaults are printed with the host the first instance is planned on;
// then the execution's status is followed until the test set has
// finished. Letting the scheduler go ends the controller.
bool StartSmoke(IDispatch* smoke, IDispatch* instance) {
  VARIANT value;
  VARIANT here = TextArg(u"");
  const HRESULT started = Invoke(smoke, u"StartExecution", DISPATCH_METHOD, {here}, &value);
  VariantClear(&here);
  CComPtr<IDispatch> scheduler = ObjectOf(started, value);
  if (!Step("StartExecution", scheduler ? S_OK : FAILED(started) ? started : E_FAIL)) return false;
  VARIANT log, local, timeOut;
  Invoke(scheduler.get(), u"LogEnabled", DISPATCH_PROPERTYGET, {}, &log);
  Invoke(scheduler.get(), u"RunAllLocally", DISPATCH_PROPERTYGET, {}, &local);
  Invoke(scheduler.get(), u"HostTimeOut", DISPATCH_PROPERTYGET, {}, &timeOut);
  std::printf("    %-20s LogEnabled %s, RunAllLocally %s, HostTimeOut %ld\n", "scheduler",
              log.vt == VT_BOOL && log.boolVal ? "true" : "false",
              local.vt == VT_BOOL && local.boolVal ? "true" : "false",
              timeOut.vt == VT_I4 ? static_cast<long>(timeOut.lVal) : -1L);
  VARIANT id;
  if (!Step("instance ID", Invoke(instance, u"ID", DISPATCH_PROPERTYGET, {}, &id))) return false;
  const HRESULT read = Invoke(scheduler.get(), u"RunOnHost", DISPATCH_PROPERTYGET, {id}, &value);
  VariantClear(&id);
  if (!Step("RunOnHost", read)) return false;
  std::printf("    %-20s %s\n", "run on host",
              value.vt == VT_BSTR && SysStringLen(value.bstrVal) ? qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str()
                                                                  : "(any)");
  VariantClear(&value);
  const HRESULT gotStatus = Invoke(scheduler.get(), u"ExecutionStatus", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> status = ObjectOf(gotStatus, value);
  if (!Step("ExecutionStatus", status ? S_OK : FAILED(gotStatus) ? gotStatus : E_FAIL)) return false;
  // Nothing was handed to the controller to run: it reports the test set
  // finished at once.
  bool finished = false;
  for (int refresh = 1; refresh <= 10 && !finished; ++refresh) {
    VARIANT all = TextArg(u"all");
    VARIANT unforced;
    VariantInit(&unforced);
    unforced.vt = VT_BOOL;
    unforced.boolVal = VARIANT_FALSE;
    const HRESULT refreshed =
        Invoke(status.get(), u"RefreshExecStatusInfo", DISPATCH_METHOD, {all, unforced}, nullptr);
    VariantClear(&all);
    if (!Step("RefreshExecStatusInfo", refreshed)) return false;
    VARIANT done, count;
    Invoke(status.get(), u"Finished", DISPATCH_PROPERTYGET, {}, &done);
    Invoke(status.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    finished = done.vt == VT_BOOL && done.boolVal;
    std::printf("    %-20s %s, %ld tests\n", "execution status", finished ? "finished" : "running",
                count.vt == VT_I4 ? static_cast<long>(count.lVal) : 0L);
  }
  return Step("Smoke finished", finished ? S_OK : E_FAIL);
}

// A result of the run: a folder of result files uploaded, downloaded into
// a new folder and compared file by file. A result's files go through the
// project's repository, so a site that keeps it closed skips this step.
bool UploadAndDownloadResult(IQvConnection* connection, IDispatch* run) {
  VARIANT value;
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "result files");
    return true;
  }
  const HRESULT gotResults = Invoke(run, u"ResultFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> results = ObjectOf(gotResults, value);
  if (!Step("ResultFactory", results ? S_OK : FAILED(gotResults) ? gotResults : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  const HRESULT added = Invoke(results.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> result = ObjectOf(added, value);
  if (!Step("add result", result ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  VARIANT name = TextArg(u"Smoke logs");
  HRESULT hr = Invoke(result.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (!Step("result name", hr) || !Step("post result", Invoke(result.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) {
    return false;
  }
  // The result's default face is IResult: its files are moved through
  // IResultStorage.
  CComPtr<IResultStorage> storage;
  if (!Step("IResultStorage",
            result->QueryInterface(IResultStorage::kIid, reinterpret_cast<void**>(&storage)))) {
    return false;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-results-XXXXXX").string();
  if (!Step("result folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const char* const files[][2] = {{"summary.txt", "Smoke run: 2 steps passed."},
                                  {"logs/steps.log", "Log in: passed\nLog out: passed\n"}};
  std::error_code error;
  std::filesystem::create_directories(folder / "out" / "logs", error);
  for (const auto& [file, text] : files) std::ofstream(folder / "out" / file, std::ios::binary) << text;
  const auto transfer = [&](HRESULT (IResultStorage::*member)(BSTR), const char* where) {
    BSTR path = qv::AllocBstr(qv::text::Utf8ToUtf16((folder / where).string()));
    const HRESULT done = (storage.get()->*member)(path);
    SysFreeString(path);
    return done;
  };
  bool same = Step("UploadResult", transfer(&IResultStorage::UploadResult, "out")) &&
              Step("DownloadResult", transfer(&IResultStorage::DownloadResult, "back"));
  for (const auto& file : files) {
    if (!same) break;
    std::ifstream in(folder / "back" / file[0], std::ios::binary);
    const std::string loaded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    same = loaded == file[1];
  }
  std::filesystem::remove_all(folder, error);
  if (!Step("result files compared", same ? S_OK : E_FAIL)) return false;
  std::printf("    %-20s Smoke logs: %zu files uploaded, downloaded and the same\n", "result",
              sizeof files / sizeof files[0]);
  return true;
}

// A new requirement below the root, posted, with the status the server
// keeps for its type and the type's name.
bool AddRequirement(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("ReqFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  const HRESULT added = Invoke(factory.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> requirement = ObjectOf(added, value);
  if (FAILED(added)) {
    std::printf("%-28s refused %s\n", "AddItem requirement", ErrorText(added).c_str());
    return true;
  }
  if (!Step("AddItem requirement", requirement ? S_OK : E_FAIL)) return false;
  VARIANT name = TextArg(u"RQ_REQ_NAME");
  VARIANT text = TextArg(u"Sign-in from the sample session");
  const HRESULT put = Invoke(requirement.get(), u"Field", DISPATCH_PROPERTYPUT, {name, text}, nullptr);
  VariantClear(&name);
  VariantClear(&text);
  if (!Step("Field RQ_REQ_NAME", put)) return false;
  if (!Step("Post new requirement", Invoke(requirement.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  // Read through the requirement's own faces: its id, its status and the
  // name of its type object.
  const auto shown = [](IDispatch* object, const char16_t* member) {
    VARIANT read;
    std::string out = "?";
    if (SUCCEEDED(Invoke(object, member, DISPATCH_PROPERTYGET, {}, &read)) &&
        SUCCEEDED(VariantChangeType(&read, &read, 0, VT_BSTR))) {
      out = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return out;
  };
  std::string typeName = "?";
  CComPtr<IDispatch> type =
      ObjectOf(Invoke(requirement.get(), u"RequirementType", DISPATCH_PROPERTYGET, {}, &value), value);
  if (type) typeName = shown(type.get(), u"Name");
  const std::string id = shown(requirement.get(), u"ID");
  const std::string status = shown(requirement.get(), u"Status");
  // The paragraph reads its fathers' places up to the root.
  const std::string paragraph = shown(requirement.get(), u"Paragraph");
  std::printf("    %-20s %s %s, %s, paragraph %s\n", "requirement added", id.c_str(), status.c_str(),
              typeName.c_str(), paragraph.c_str());
  return true;
}

// The requirements tree: each requirement below its father (the children
// lists of the requirement factory, father by father), then how many
// requirements below the root have each status.
bool ListRequirementTree(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("ReqFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto text = [](IDispatch* object, const char16_t* member) {
    VARIANT read;
    std::string shown;
    if (SUCCEEDED(Invoke(object, member, DISPATCH_PROPERTYGET, {}, &read)) &&
        SUCCEEDED(VariantChangeType(&read, &read, 0, VT_BSTR))) {
      shown = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return shown;
  };
  // Depth first, each line the path of names from the root's child down.
  const std::function<bool(LONG, const std::string&)> listBelow = [&](LONG father, const std::string& path) {
    VARIANT list;
    CComPtr<IDispatch> children =
        ObjectOf(Invoke(factory.get(), u"GetChildrenList", DISPATCH_METHOD, {NumberArg(father)}, &list), list);
    CComPtr<IList> items;
    if (!children || FAILED(children->QueryInterface(IID_IList, reinterpret_cast<void**>(&items)))) {
      std::printf("%-28s failed\n", "GetChildrenList");
      return false;
    }
    LONG count = 0;
    items->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (FAILED(items->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) {
        VariantClear(&item);
        return false;
      }
      CComPtr<IDispatch> requirement;
      requirement.Attach(item.pdispVal);
      const std::string name = (path.empty() ? "" : path + "\\") + text(requirement.get(), u"Name");
      std::printf("    %-20s %s\n", "requirement tree", name.c_str());
      if (std::atol(text(requirement.get(), u"Count").c_str()) > 0 &&
          !listBelow(std::atol(text(requirement.get(), u"ID").c_str()), name)) {
        return false;
      }
    }
    return true;
  };
  if (!listBelow(0, "")) return false;
  // The statuses below the root, counted by the server.
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_DISPATCH;
  none.pdispVal = nullptr;
  VARIANT below = TextArg(u"0");
  VARIANT noFilter = TextArg(u"");
  CComPtr<IDispatch> summaries = ObjectOf(
      Invoke(factory.get(), u"GetRequirementsSummaryStatus", DISPATCH_METHOD, {below, noFilter, none}, &value), value);
  VariantClear(&below);
  VariantClear(&noFilter);
  CComPtr<IList> list;
  if (!summaries || FAILED(summaries->QueryInterface(IID_IList, reinterpret_cast<void**>(&list)))) {
    return Step("GetRequirementsSummaryStatus", E_FAIL);
  }
  VARIANT first;
  VariantInit(&first);
  if (FAILED(list->get_Item(1, &first)) || first.vt != VT_DISPATCH || !first.pdispVal) {
    VariantClear(&first);
    return Step("GetRequirementsSummaryStatus", E_FAIL);
  }
  CComPtr<IDispatch> summary;
  summary.Attach(first.pdispVal);
  std::string counts;
  for (const char16_t* status : {u"Passed", u"Failed", u"Not Covered", u"N/A"}) {
    VARIANT asked = TextArg(status);
    VARIANT count;
    std::string shown = "?";
    if (SUCCEEDED(Invoke(summary.get(), u"SummaryStatus", DISPATCH_PROPERTYGET, {asked}, &count)) &&
        SUCCEEDED(VariantChangeType(&count, &count, 0, VT_BSTR))) {
      shown = qv::text::Utf16ToUtf8(qv::BstrView(count.bstrVal));
    }
    VariantClear(&asked);
    VariantClear(&count);
    counts += (counts.empty() ? "" : ", ") + qv::text::Utf16ToUtf8(status) + " " + shown;
  }
  std::printf("    %-20s %s of %s\n", "requirement status", counts.c_str(),
              text(summary.get(), u"TotalSummaryNodes").c_str());
  return true;
}

// A trace from one requirement to another: "Sign in with a password" (2)
// traced to "Lock an account after three failures" (3) through the first's
// traced-to factory, the first's traced-to list printed by the traced
// requirements' names, and the trace taken away again, so that every run
// finds the project as the last left it.
bool TraceRequirements(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  if (!Step("ReqFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> requirement =
      ObjectOf(Invoke(factory.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value), value);
  if (!Step("Item requirement 2", requirement ? S_OK : E_FAIL)) return false;
  // Direction 1: the traces from this requirement to others.
  const HRESULT made = Invoke(requirement.get(), u"ReqTraceFactory", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value);
  CComPtr<IDispatch> traces = ObjectOf(made, value);
  if (!Step("ReqTraceFactory", traces ? S_OK : FAILED(made) ? made : E_FAIL)) return false;
  const HRESULT added = Invoke(traces.get(), u"AddItem", DISPATCH_METHOD, {NumberArg(3)}, &value);
  CComPtr<IDispatch> trace = ObjectOf(added, value);
  if (!Step("AddItem trace", trace ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  VARIANT noFilter = TextArg(u"");
  CComPtr<IDispatch> listed = ObjectOf(Invoke(traces.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &value), value);
  VariantClear(&noFilter);
  CComPtr<IList> list;
  if (!listed || FAILED(listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list)))) {
    return Step("NewList traces", E_FAIL);
  }
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) {
      VariantClear(&item);
      return Step("NewList traces", E_FAIL);
    }
    CComPtr<IDispatch> each;
    each.Attach(item.pdispVal);
    CComPtr<IDispatch> to = ObjectOf(Invoke(each.get(), u"ToReq", DISPATCH_PROPERTYGET, {}, &value), value);
    VARIANT name;
    std::string shown = "?";
    if (to && SUCCEEDED(Invoke(to.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name)) &&
        SUCCEEDED(VariantChangeType(&name, &name, 0, VT_BSTR))) {
      shown = qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    }
    VariantClear(&name);
    std::printf("    %-20s %s\n", "traced to", shown.c_str());
  }
  VARIANT id;
  if (!Step("ID trace", Invoke(trace.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id))) return false;
  const HRESULT removed = Invoke(traces.get(), u"RemoveItem", DISPATCH_METHOD, {id}, nullptr);
  VariantClear(&id);
  return Step("RemoveItem trace", removed);
}

// The project's customization lists, changed in memory and committed
// alone: a value added to a list gets the server's node number without a
// reload of the customization.
bool AddCustomizationListValue(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("Customization", customization ? S_OK : E_FAIL)) return false;
  const HRESULT got = Invoke(customization.get(), u"Lists", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> lists = ObjectOf(got, value);
  if (!Step("Lists", lists ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Bug Status");
  const HRESULT found = Invoke(lists.get(), u"List", DISPATCH_PROPERTYGET, {name}, &value);
  VariantClear(&name);
  CComPtr<IDispatch> list = ObjectOf(found, value);
  if (!Step("List Bug Status", list ? S_OK : FAILED(found) ? found : E_FAIL)) return false;
  CComPtr<IDispatch> root = ObjectOf(Invoke(list.get(), u"RootNode", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!root) return Step("RootNode", E_FAIL);
  // A name of this run's own, so that runs against one server never meet.
  const std::u16string text = u"Deferred " + qv::text::Utf8ToUtf16(std::to_string(getpid()));
  VARIANT child = TextArg(text.c_str());
  const HRESULT added = Invoke(root.get(), u"AddChild", DISPATCH_METHOD, {child}, &value);
  VariantClear(&child);
  CComPtr<IDispatch> node = ObjectOf(added, value);
  if (!Step("AddChild", node ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
  if (!Step("CommitListsWithoutReload",
            Invoke(customization.get(), u"CommitListsWithoutReload", DISPATCH_METHOD, {}, nullptr))) {
    return false;
  }
  if (!Step("ID", Invoke(node.get(), u"ID", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  std::printf("    %-20s %ld\n", "new list node", static_cast<long>(value.lVal));
  VariantClear(&value);
  return true;
}

// The names of the objects of a list a member answers, joined by ", ".
std::string NamesOf(IDispatch* object, const char16_t* member, VARIANT arg) {
  VARIANT value;
  CComPtr<IDispatch> list = ObjectOf(Invoke(object, member, DISPATCH_METHOD, {arg}, &value), value);
  std::string names;
  VARIANT count;
  if (!list || FAILED(Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count))) return "(none)";
  VariantChangeType(&count, &count, 0, VT_I4);
  for (LONG i = 1; i <= count.lVal; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    VARIANT name;
    if (item && SUCCEEDED(Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR) {
      names += (names.empty() ? "" : ", ") + qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    }
    VariantClear(&name);
  }
  return names;
}

// The kinds of the project's entities its customization describes: the
// requirement types and the subtypes of tests.
bool ListCustomizationTypes(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  const HRESULT got = customization ? Invoke(customization.get(), u"Types", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
  CComPtr<IDispatch> types = ObjectOf(got, value);
  if (!Step("Types", types ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT requirements;
  VariantInit(&requirements);
  requirements.vt = VT_I4;
  requirements.lVal = 0;
  std::printf("    %-20s %s\n", "requirement types", NamesOf(types.get(), u"GetEntityCustomizationTypes", requirements).c_str());
  VARIANT tests = TextArg(u"TEST");
  std::printf("    %-20s %s\n", "test subtypes", NamesOf(types.get(), u"GetEntityCustomizationSubtypes", tests).c_str());
  VariantClear(&tests);
  return true;
}

// The project's risk-based testing set-up, read by name as a script does:
// the lowest sum of answer weights of each Business Criticality level.
bool PrintRbtThresholds(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  const HRESULT got = customization ? Invoke(customization.get(), u"RBT", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
  CComPtr<IDispatch> rbt = ObjectOf(got, value);
  if (!Step("RBT", rbt ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::string thresholds;
  for (LONG level = 1; level <= 3; ++level) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = level;
    const HRESULT hr = Invoke(rbt.get(), u"BILevelRiskLowerThreshold", DISPATCH_PROPERTYGET, {index}, &value);
    if (FAILED(hr)) return Step("BILevelRiskLowerThreshold", hr);
    VariantChangeType(&value, &value, 0, VT_I4);
    thresholds += " " + std::to_string(value.vt == VT_I4 ? static_cast<long>(value.lVal) : 0L);
    VariantClear(&value);
  }
  std::printf("    %-20s%s\n", "BI thresholds", thresholds.c_str());
  return true;
}

// A step text with parameters, filled by name through the connection's
// text parser as a script fills it, and the text it evaluates to.
bool FillStepText(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> parser = ObjectOf(Invoke(connection, u"TextParam", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("TextParam", parser ? S_OK : E_FAIL)) return false;
  VARIANT text = TextArg(u"Open <<<url>>> as <<<Text?user>>>");
  HRESULT hr = Invoke(parser.get(), u"Text", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  const char16_t* const values[][2] = {{u"url", u"https://demo.example/login"}, {u"user", u"alice"}};
  for (const auto& [name, given] : values) {
    VARIANT param = TextArg(name);
    VARIANT filled = TextArg(given);
    if (SUCCEEDED(hr)) hr = Invoke(parser.get(), u"ParamValue", DISPATCH_PROPERTYPUT, {param, filled}, nullptr);
    VariantClear(&param);
    VariantClear(&filled);
  }
  if (SUCCEEDED(hr)) hr = Invoke(parser.get(), u"EvaluateText", DISPATCH_METHOD, {}, nullptr);
  if (SUCCEEDED(hr)) hr = Invoke(parser.get(), u"Text", DISPATCH_PROPERTYGET, {}, &value);
  if (!Step("EvaluateText", hr)) return false;
  if (value.vt == VT_BSTR) {
    std::printf("    %-20s %s\n", "evaluated text", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
  }
  VariantClear(&value);
  return true;
}

// A script's fingerprint of a text, from the hash object it creates by
// name: the project name's SHA-1 over its UTF-16 text.
bool PrintProjectFingerprint(IQvConnection* connection) {
  Text name;
  connection->get_ProjectName(name.Out());
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"QvClient80.VarnholmHash", &clsid);
  CComPtr<IDispatch> hash;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&hash));
  }
  if (!Step("VarnholmHash", hr)) return false;
  Text digest;
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_BYREF | VT_BSTR;
  out.pbstrVal = digest.Out();
  VARIANT value = TextArg(qv::BstrView(name).empty() ? u"" : static_cast<BSTR>(name));
  hr = Invoke(hash.get(), u"GenerateHash", DISPATCH_METHOD, {value, out}, nullptr);
  VariantClear(&value);
  if (!Step("GenerateHash", hr)) return false;
  std::printf("    %-20s %s\n", "project fingerprint", digest.Utf8().c_str());
  return true;
}

// The user's alerts from the project's alert manager, newest first: the
// first unread one (else the first one) is marked read and the list
// printed again.
bool MarkFirstAlertRead(IQvConnection* connection) {
  // The list of a new manager (every entity type); null when it failed.
  const auto alerts = [connection]() -> CComPtr<IDispatch> {
    VARIANT value;
    CComPtr<IDispatch> manager =
        ObjectOf(Invoke(connection, u"AlertManager", DISPATCH_PROPERTYGET, {}, &value), value);
    if (!Step("AlertManager", manager ? S_OK : E_FAIL)) return nullptr;
    VARIANT all = TextArg(u"");
    VARIANT kept;
    VariantInit(&kept);
    kept.vt = VT_BOOL;
    kept.boolVal = VARIANT_FALSE;
    const HRESULT listed = Invoke(manager.get(), u"AlertList", DISPATCH_PROPERTYGET, {all, kept}, &value);
    VariantClear(&all);
    CComPtr<IDispatch> list = ObjectOf(listed, value);
    if (!Step("AlertList", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return nullptr;
    return list;
  };
  // Prints the alerts; the first unread one, else the first one.
  const auto print = [](IDispatch* list) -> CComPtr<IDispatch> {
    VARIANT value;
    Invoke(list, u"Count", DISPATCH_PROPERTYGET, {}, &value);
    VariantChangeType(&value, &value, 0, VT_I4);
    const long count = value.vt == VT_I4 ? value.lVal : 0;
    VariantClear(&value);
    CComPtr<IDispatch> chosen;
    bool chosenUnread = false;
    for (long i = 1; i <= count; ++i) {
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      CComPtr<IDispatch> alert = ObjectOf(Invoke(list, u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
      if (!alert) continue;
      VARIANT id, unread, description;
      Invoke(alert.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
      Invoke(alert.get(), u"Unread", DISPATCH_PROPERTYGET, {}, &unread);
      Invoke(alert.get(), u"Description", DISPATCH_PROPERTYGET, {}, &description);
      VariantChangeType(&id, &id, 0, VT_I4);
      const bool isUnread = unread.vt == VT_BOOL && unread.boolVal != VARIANT_FALSE;
      if (!chosen || (isUnread && !chosenUnread)) {
        chosen = alert;
        chosenUnread = isUnread;
      }
      std::printf("    alert %-14ld %s %s\n", id.vt == VT_I4 ? static_cast<long>(id.lVal) : 0L,
                  isUnread ? "unread" : "read  ",
                  description.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(description.bstrVal)).c_str() : "");
      VariantClear(&id);
      VariantClear(&unread);
      VariantClear(&description);
    }
    return chosen;
  };
  CComPtr<IDispatch> list = alerts();
  if (!list) return false;
  CComPtr<IDispatch> alert = print(list.get());
  if (!Step("first unread alert", alert ? S_OK : E_FAIL)) return false;
  VARIANT read;
  VariantInit(&read);
  read.vt = VT_BOOL;
  read.boolVal = VARIANT_FALSE;
  // S_FALSE: no open object of the alert's entity was told.
  if (!Step("Unread = false", Invoke(alert.get(), u"Unread", DISPATCH_PROPERTYPUT, {read}, nullptr))) return false;
  // Marking it read dropped the kept manager: a new one loads afresh.
  list = alerts();
  if (!list) return false;
  print(list.get());
  return true;
}

// A user-defined field added to defects and committed with the project's
// customization: after reconnecting, the customization the project loads
// again has the field under its new label.
bool AddDefectField(IQvConnection* connection, const std::string& domain, const std::string& project) {
  std::u16string column;
  {
    VARIANT value;
    CComPtr<IDispatch> customization =
        ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
    const HRESULT got =
        customization ? Invoke(customization.get(), u"Fields", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
    CComPtr<IDispatch> fields = ObjectOf(got, value);
    if (!Step("customization Fields", fields ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
    VARIANT table = TextArg(u"BUG");
    const HRESULT added = Invoke(fields.get(), u"AddActiveField", DISPATCH_METHOD, {table}, &value);
    VariantClear(&table);
    CComPtr<IDispatch> field = ObjectOf(added, value);
    if (!Step("AddActiveField BUG", field ? S_OK : FAILED(added) ? added : E_FAIL)) return false;
    if (!Step("ColumnName", Invoke(field.get(), u"ColumnName", DISPATCH_PROPERTYGET, {}, &value))) return false;
    if (value.vt == VT_BSTR) column = std::u16string(qv::BstrView(value.bstrVal));
    VariantClear(&value);
    // A label of the column's own: every run adds a column of its own.
    const std::u16string label = u"Target Build " + column.substr(column.find_last_of(u'_') + 1);
    VARIANT text = TextArg(label.c_str());
    const HRESULT labelled = Invoke(field.get(), u"UserLabel", DISPATCH_PROPERTYPUT, {text}, nullptr);
    VariantClear(&text);
    if (!Step("UserLabel", labelled)) return false;
    if (!Step("Commit", Invoke(customization.get(), u"Commit", DISPATCH_METHOD, {}, nullptr))) return false;
  }
  if (!Step("Disconnect to reconnect", connection->Disconnect())) return false;
  if (!Step(("Reconnect " + domain + " " + project).c_str(), connection->Connect(Text(domain), Text(project)))) {
    return false;
  }
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  const HRESULT got = customization ? Invoke(customization.get(), u"Fields", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
  CComPtr<IDispatch> fields = ObjectOf(got, value);
  if (!Step("customization Fields", fields ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT table = TextArg(u"BUG");
  VARIANT name = TextArg(column.c_str());
  const HRESULT found = Invoke(fields.get(), u"Field", DISPATCH_PROPERTYGET, {table, name}, &value);
  VariantClear(&table);
  VariantClear(&name);
  CComPtr<IDispatch> field = ObjectOf(found, value);
  if (!Step("Field BUG", field ? S_OK : FAILED(found) ? found : E_FAIL)) return false;
  if (!Step("UserLabel", Invoke(field.get(), u"UserLabel", DISPATCH_PROPERTYGET, {}, &value))) return false;
  std::printf("    %-20s %s %s\n", "new defect field", qv::text::Utf16ToUtf8(column).c_str(),
              value.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str() : "");
  VariantClear(&value);
  return true;
}

// A small folder of notes saved to the project's repository through the
// connection's extended storage (one archive), removed here and loaded back
// from the server; nothing when the site keeps the repository closed.
bool SaveAndLoadRepositoryFolder(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> storage = ObjectOf(got, value);
  if (FAILED(got)) {
    // A site may keep its repository closed to the user.
    std::printf("%-28s refused %s\n", "ExtendedStorage", ErrorText(got).c_str());
    return true;
  }
  if (!Step("ExtendedStorage", storage ? S_OK : E_FAIL)) return false;
  if (!Step("ClientPath", Invoke(storage.get(), u"ClientPath", DISPATCH_PROPERTYGET, {}, &value))) return false;
  const std::u16string clientPath = value.vt == VT_BSTR ? std::u16string(qv::BstrView(value.bstrVal)) : u"";
  VariantClear(&value);
  // The storage's paths are written as the server writes them.
  const std::filesystem::path notes =
      std::filesystem::path(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(clientPath))) / "demo-notes";
  const char* const files[][2] = {{"readme.txt", "Notes kept beside the sample project."},
                                  {"steps/first.txt", "Log in, open the project, list the defects."}};
  std::error_code error;
  std::filesystem::create_directories(notes / "steps", error);
  for (const auto& [name, text] : files) std::ofstream(notes / name) << text;
  VARIANT server = TextArg(u"\\\\sample\\repository\\demo");
  HRESULT hr = Invoke(storage.get(), u"ServerPath", DISPATCH_PROPERTYPUT, {server}, nullptr);
  VariantClear(&server);
  if (!Step("ServerPath", hr)) return false;
  // Save (filter, synchronize) and Load (the same; it answers the folder
  // it loaded into), both waiting until done.
  const auto transfer = [&storage](const char16_t* member, VARIANT* result) {
    VARIANT filter = TextArg(u"-r <demo-notes\\*.*>");
    VARIANT synchronize;
    VariantInit(&synchronize);
    synchronize.vt = VT_BOOL;
    synchronize.boolVal = VARIANT_TRUE;
    const HRESULT done = Invoke(storage.get(), member, DISPATCH_METHOD, {filter, synchronize}, result);
    VariantClear(&filter);
    return done;
  };
  if (!Step("Save demo-notes", transfer(u"Save", nullptr))) return false;
  std::filesystem::remove_all(notes, error);
  hr = transfer(u"Load", &value);
  VariantClear(&value);
  if (!Step("Load demo-notes", hr)) return false;
  for (const auto& file : files) {
    std::ifstream in(notes / file[0]);
    const std::string loaded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("    %-20s %s: %s\n", "loaded back", file[0], loaded.c_str());
  }
  return true;
}

// The project's application-entity folders, read by name as a script reads
// them: the root of the connection's tree manager, refreshed, and the
// names of its sub-folders.
bool ListEntityFolders(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager =
      ObjectOf(Invoke(connection, u"ApplicationEntityTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("ApplicationEntityTreeManager", manager ? S_OK : E_FAIL)) return false;
  const HRESULT got = Invoke(manager.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  if (!Step("Root", root ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (!Step("Refresh Root", Invoke(root.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr))) return false;
  const HRESULT listed = Invoke(root.get(), u"SubNodes", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(listed, value);
  if (!Step("SubNodes", folders ? S_OK : FAILED(listed) ? listed : E_FAIL)) return false;
  if (FAILED(Invoke(folders.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return Step("Count", E_FAIL);
  VariantChangeType(&value, &value, 0, VT_I4);
  const LONG count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> folder = ObjectOf(Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!folder || FAILED(Invoke(folder.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return Step("Name", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "entity folder", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return true;
}

// A new application-entity folder at the top of the tree, moved under
// "Reports" and found again by name through the server's search below the
// root; then removed, so that the project is as it was.
bool MoveAndFindEntityFolder(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager =
      ObjectOf(Invoke(connection, u"ApplicationEntityTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  CComPtr<IDispatch> root =
      manager ? ObjectOf(Invoke(manager.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value), value) : nullptr;
  if (!Step("entity folder Root", root ? S_OK : E_FAIL)) return false;
  // Every text argument is freed once its call is made.
  const auto call = [&](IDispatch* object, const char16_t* member, WORD flags, std::vector<VARIANT> args) {
    const HRESULT hr = Invoke(object, member, flags, args, &value);
    for (VARIANT& arg : args) VariantClear(&arg);
    return hr;
  };
  HRESULT got = call(root.get(), u"AddNodeDisp", DISPATCH_METHOD, {TextArg(u"Drafts")});
  CComPtr<IDispatch> drafts = ObjectOf(got, value);
  if (!Step("AddNodeDisp Drafts", drafts ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = call(root.get(), u"FindChildNode", DISPATCH_METHOD, {TextArg(u"Reports")});
  CComPtr<IDispatch> reports = ObjectOf(got, value);
  if (!Step("FindChildNode Reports", reports ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT father;
  VariantInit(&father);
  father.vt = VT_DISPATCH;
  father.pdispVal = reports.get();
  if (!Step("Move Drafts", Invoke(drafts.get(), u"Move", DISPATCH_METHOD, {father}, nullptr))) return false;
  got = call(root.get(), u"FindChildren", DISPATCH_METHOD, {TextArg(u"drafts"), NumberArg(0), TextArg(u"")});
  CComPtr<IDispatch> found = ObjectOf(got, value);
  if (!Step("FindChildren drafts", found ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (FAILED(Invoke(found.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return Step("Count", E_FAIL);
  VariantChangeType(&value, &value, 0, VT_I4);
  const LONG count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> folder =
        ObjectOf(Invoke(found.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    if (!folder || FAILED(Invoke(folder.get(), u"Path", DISPATCH_PROPERTYGET, {}, &value))) return Step("Path", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "found folder", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return Step("RemoveNodeEx Drafts",
              call(reports.get(), u"RemoveNodeEx", DISPATCH_METHOD, {TextArg(u"Drafts"), NumberArg(0)}));
}

// The subject tree to depth 3 as its node faces show it: from the subject
// root (folder 2) of the connection's tree manager, each folder's path,
// its sub-folders after it. Then the server makes a new test-set folder
// from the tests of one folder (the conversion by name, which the object
// model offers only through the process models and release cycles), and
// the test-set tree shows it by its id.
bool WalkSubjectTreeAndConvert(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager = ObjectOf(Invoke(connection, u"TreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("TreeManager", manager ? S_OK : E_FAIL)) return false;
  HRESULT got = Invoke(manager.get(), u"NodeById", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  if (!Step("NodeById 2", root ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  HRESULT walked = S_OK;
  std::function<void(IDispatch*, int)> walk = [&](IDispatch* node, int depth) {
    VARIANT path;
    VariantInit(&path);
    if (FAILED(walked = Invoke(node, u"Path", DISPATCH_PROPERTYGET, {}, &path))) return;
    std::printf("    %-20s %s\n", "subject path",
                path.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(path.bstrVal)).c_str() : "");
    VariantClear(&path);
    if (depth == 3) return;
    VARIANT listed;
    CComPtr<IDispatch> children = ObjectOf(walked = Invoke(node, u"NewList", DISPATCH_METHOD, {}, &listed), listed);
    if (!children) return;
    VARIANT count;
    if (FAILED(walked = Invoke(children.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count))) return;
    VariantChangeType(&count, &count, 0, VT_I4);
    for (LONG i = 1; i <= count.lVal && SUCCEEDED(walked); ++i) {
      VARIANT item;
      CComPtr<IDispatch> child =
          ObjectOf(walked = Invoke(children.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &item), item);
      if (child) walk(child.get(), depth + 1);
    }
  };
  walk(root.get(), 1);
  if (!Step("walk subject tree", walked)) return false;
  CComPtr<IQvConnection5> connection5;
  if (!Step("query IQvConnection5",
            connection->QueryInterface(IQvConnection5::kIid, reinterpret_cast<void**>(&connection5)))) {
    return false;
  }
  Text answer;
  // The filter's text is length-prefixed, as record texts carry long values.
  const Text request("{\nFATHERID:0,\nName:\"Account regression\",\nTestFilter:\\00000016\\[Filter]{TS_SUBJECT:3}\n}\n");
  if (!Step("ConvertEntityToTestSet",
            connection5->GenericOneParamCall(Text("ConvertEntityToTestSet"), request, answer.Out()))) {
    return false;
  }
  const std::string text = answer.Utf8();
  const std::size_t at = text.find("ID:");
  const long id = at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 3, nullptr, 10);
  CComPtr<IDispatch> testSets =
      ObjectOf(Invoke(connection, u"TestSetTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("TestSetTreeManager", testSets ? S_OK : E_FAIL)) return false;
  got = Invoke(testSets.get(), u"NodeById", DISPATCH_PROPERTYGET, {NumberArg(id)}, &value);
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("NodeById new folder", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (!Step("Name", Invoke(folder.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return false;
  std::printf("    %-20s %s\n", "test-set folder",
              value.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str() : "");
  VariantClear(&value);
  return true;
}

// The project's library tree: a folder made under the root from its
// parent's id and its name, a library made in it by the folder's own
// library factory, then the tree from the root down, each folder's
// sub-folders before its libraries.
bool AddLibraryTree(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"LibraryFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  if (!Step("LibraryFolderFactory", folders ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  SAFEARRAYBOUND bound{2, 0};
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  VARIANT element;
  VariantInit(&element);
  element.vt = VT_I4;
  element.lVal = 1;  // the root folder
  LONG at = 0;
  SafeArrayPutElement(data.parray, &at, &element);
  element = TextArg(u"Shared steps");
  at = 1;
  SafeArrayPutElement(data.parray, &at, &element);
  VariantClear(&element);
  got = Invoke(folders.get(), u"AddItem", DISPATCH_METHOD, {data}, &value);
  VariantClear(&data);
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("AddItem folder", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folder.get(), u"LibraryFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> libraries = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new library in the factory's folder
  got = libraries ? Invoke(libraries.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> library = ObjectOf(got, value);
  if (!Step("AddItem library in it", library ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Login flows");
  got = Invoke(library.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (SUCCEEDED(got)) got = Invoke(library.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post library", got)) return false;
  // The kinds of entities a library can hold.
  got = Invoke(libraries.get(), u"LibraryPartsEntitiesTables", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tables = ObjectOf(got, value);
  CComPtr<IList> tableList;
  if (tables) got = tables->QueryInterface(IID_IList, reinterpret_cast<void**>(&tableList));
  if (!Step("LibraryPartsEntitiesTables", tableList ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  LONG tableCount = 0;
  tableList->get_Count(&tableCount);
  std::string tableNames;
  for (LONG i = 1; i <= tableCount; ++i) {
    VARIANT item, tableName;
    VariantInit(&item);
    VariantInit(&tableName);
    if (SUCCEEDED(tableList->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &tableName)) && tableName.vt == VT_BSTR) {
      tableNames += (tableNames.empty() ? "" : ", ") + qv::text::Utf16ToUtf8(qv::BstrView(tableName.bstrVal));
    }
    VariantClear(&tableName);
    VariantClear(&item);
  }
  std::printf("    %-20s %s\n", "library content", tableNames.c_str());

  got = Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  CComPtr<ISysTreeNode2> top;
  if (root) got = root->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&top));
  if (!Step("library tree", top ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // Prints a node by its path and, for a folder (type 6), its children.
  const auto print = [](const auto& self, ISysTreeNode2* node) -> void {
    Text path;
    LONG type = 0;
    node->get_Path(path.Out());
    node->get_Type(&type);
    std::printf("    %-20s %s %s\n", "library tree", type == 6 ? "folder" : "library", path.Utf8().c_str());
    CComPtr<IList> children;
    if (type != 6 || FAILED(node->NewList(&children)) || !children) return;
    LONG count = 0;
    children->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      CComPtr<ISysTreeNode2> child;
      if (SUCCEEDED(children->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&child)))) {
        self(self, child.get());
      }
      VariantClear(&item);
    }
  };
  print(print, top.get());
  return true;
}

// A baseline of the library the tree step made: found by name among the
// project's libraries, made through the library's own baseline factory,
// captured on the server and read again, then the library's baselines as
// its children in the library tree, each with its capture state (3:
// complete). The library is handed on to the sharing step.
bool CaptureLibraryBaseline(IQvConnection* connection, CComPtr<IDispatch>& found) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"LibraryFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> libraries = ObjectOf(got, value);
  VARIANT all = TextArg(u"");
  got = libraries ? Invoke(libraries.get(), u"NewList", DISPATCH_METHOD, {all}, &value) : got;
  VariantClear(&all);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  if (!Step("LibraryFactory NewList", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> library;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count && !library; ++i) {
    VARIANT item, name;
    VariantInit(&item);
    VariantInit(&name);
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR &&
        qv::BstrView(name.bstrVal) == u"Login flows") {
      library = item.pdispVal;
    }
    VariantClear(&name);
    VariantClear(&item);
  }
  if (!Step("library Login flows", library ? S_OK : E_FAIL)) return false;

  got = Invoke(library.get(), u"BaselineFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> baselines = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new baseline of the library
  got = baselines ? Invoke(baselines.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> baseline = ObjectOf(got, value);
  if (!Step("AddItem baseline", baseline ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Sprint 1");
  got = Invoke(baseline.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (SUCCEEDED(got)) got = Invoke(baseline.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post baseline", got)) return false;
  if (!Step("Capture", Invoke(baseline.get(), u"Capture", DISPATCH_METHOD, {}, nullptr))) return false;
  if (!Step("Refresh baseline", Invoke(baseline.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr))) return false;

  CComPtr<ISysTreeNode2> node;
  got = library->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node));
  CComPtr<IList> children;
  if (node) got = node->NewList(&children);
  if (!Step("library baselines", children ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  children->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, state;
    VariantInit(&item);
    VariantInit(&state);
    CComPtr<ISysTreeNode2> child;
    if (SUCCEEDED(children->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&child))) &&
        SUCCEEDED(Invoke(item.pdispVal, u"CaptureState", DISPATCH_PROPERTYGET, {}, &state)) && state.vt == VT_I4) {
      Text path;
      child->get_Path(path.Out());
      std::printf("    %-20s %s captured %ld\n", "baseline", path.Utf8().c_str(), static_cast<long>(state.lVal));
    }
    VariantClear(&state);
    VariantClear(&item);
  }
  found = library;
  return true;
}

// The library the baseline step captured (handed on, not looked up
// again), shared: where it lives and
// which baseline it was last captured at, a comparison of that baseline
// with itself (nothing changed: its roots, one counter and no next
// change), and whether another baseline of it could be captured now.
bool CompareAndShareLibrary(IQvConnection* connection, IDispatch* libraryObject) {
  CComPtr<ILibrary> library;
  HRESULT got = libraryObject ? libraryObject->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library))
                              : E_POINTER;
  if (FAILED(got)) return Step("shared library", got);
  VARIANT value;
  CComPtr<IDispatch> infoObject;
  got = library->get_LibraryInfo(&infoObject);
  CComPtr<ILibraryInfo> info;
  if (infoObject) got = infoObject->QueryInterface(ILibraryInfo::kIid, reinterpret_cast<void**>(&info));
  if (!Step("LibraryInfo", info ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  Text domain, project, libraryName, baselineName;
  LONG baseline = 0;
  info->get_Domain(domain.Out());
  info->get_Project(project.Out());
  info->get_LibraryName(libraryName.Out());
  info->get_BaselineName(baselineName.Out());
  info->get_BaselineId(&baseline);
  std::printf("    %-20s %s/%s %s at %s\n", "library info", domain.Utf8().c_str(), project.Utf8().c_str(),
              libraryName.Utf8().c_str(), baselineName.Utf8().c_str());

  got = Invoke(connection, u"ComparisonFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> comparisons = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new comparison
  got = comparisons ? Invoke(comparisons.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> made = ObjectOf(got, value);
  CComPtr<IComparison> comparison;
  if (made) got = made->QueryInterface(IComparison::kIid, reinterpret_cast<void**>(&comparison));
  if (!Step("AddItem comparison", comparison ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  BSTR name = SysAllocString(u"Sprint 1 against itself");
  got = comparison->put_Name(name);
  SysFreeString(name);
  if (SUCCEEDED(got)) got = comparison->Post();
  if (!Step("Post comparison", got)) return false;
  CComPtr<IComparisonNode> left, right;
  if (!Step("CompareBaselines", comparison->CompareBaselines(baseline, baseline, nullptr, &left, &right))) return false;
  Text rootName;
  if (left) left->get_EntityName(rootName.Out());
  LONG changed = -1;
  BSTR folderType = SysAllocString(u"LIBRARIES");
  comparison->GetComparisonStatistics(VARIANT_TRUE, folderType, 2, &changed);
  SysFreeString(folderType);
  std::printf("    %-20s %s, %ld modified\n", "compared root", left ? rootName.Utf8().c_str() : "(none)",
              static_cast<long>(changed));
  CComPtr<IComparisonNode> next;
  got = left ? left->NextChange(&next) : E_FAIL;
  if (!Step("NextChange", got)) return false;
  std::printf("    %-20s %s\n", "next change", next ? "found" : "none");

  CComPtr<ILibraryOperationResult> verified;
  if (!Step("CreateBaselineVerification", library->CreateBaselineVerification(&verified))) return false;
  VARIANT_BOOL passed = VARIANT_FALSE;
  verified->get_IsPassed(&passed);
  std::printf("    %-20s %s\n", "capture check", passed != VARIANT_FALSE ? "may run" : "refused");
  return true;
}

// Two hosts made in one request (each kept as it is should it exist
// already), a new host group, the two hosts added to it by name, then the
// group's hosts printed by name.
bool AddHostGroup(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"HostFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> hosts = ObjectOf(got, value);
  if (!Step("HostFactory", hosts ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const char16_t* rows[2][3] = {{u"lab-01", u"Build box", u"Y"}, {u"lab-02", u"Test box", u"Y"}};
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_ARRAY | VT_VARIANT;
    host.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    for (LONG j = 0; j < 3; ++j) {
      VARIANT text = TextArg(rows[i][j]);
      SafeArrayPutElement(host.parray, &j, &text);
      VariantClear(&text);
    }
    SafeArrayPutElement(data.parray, &i, &host);
    VariantClear(&host);
  }
  got = Invoke(hosts.get(), u"AddItem", DISPATCH_METHOD, {data}, &value);
  VariantClear(&data);
  VariantClear(&value);
  if (!Step("add hosts", got)) return false;
  got = Invoke(connection, u"HostGroupFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> groups = ObjectOf(got, value);
  if (!Step("HostGroupFactory", groups ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Nightly hosts");
  got = Invoke(groups.get(), u"AddItem", DISPATCH_METHOD, {name}, &value);
  VariantClear(&name);
  CComPtr<IDispatch> group = ObjectOf(got, value);
  if (!Step("add host group", group ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT names;
  VariantInit(&names);
  names.vt = VT_ARRAY | VT_VARIANT;
  names.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT text = TextArg(rows[i][0]);
    SafeArrayPutElement(names.parray, &i, &text);
    VariantClear(&text);
  }
  got = Invoke(group.get(), u"AddHost", DISPATCH_METHOD, {names}, nullptr);
  VariantClear(&names);
  if (!Step("AddHost", got)) return false;
  got = Invoke(group.get(), u"NewList", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> list = ObjectOf(got, value);
  if (!Step("hosts in group", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (FAILED(Invoke(list.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return Step("Count", E_FAIL);
  VariantChangeType(&value, &value, 0, VT_I4);
  const LONG count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> host = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!host || FAILED(Invoke(host.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return Step("Name", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "host in group", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return true;
}

// The steps between binding and letting go; false at the first failure.
// The test "Sign in" under the project's version control: checked out,
// its description written and posted, checked in, then the names of its
// versions printed.
bool CheckOutAndInTest(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  if (!Step("TestFactory", tests ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value);
  CComPtr<IDispatch> test = ObjectOf(got, value);
  if (!Step("Item 1 (Sign in)", test ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(test.get(), u"VCS", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> vcs = ObjectOf(got, value);
  if (!Step("VCS", vcs ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto flag = [](bool on) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
  };
  // Version (any), comment, read-only check, read-only, and an unused flag.
  std::vector<VARIANT> args = {TextArg(u""), TextArg(u"Describe the sign-in"), flag(false), flag(false), flag(true)};
  HRESULT hr = Invoke(vcs.get(), u"CheckOut", DISPATCH_METHOD, args, nullptr);
  for (VARIANT& arg : args) VariantClear(&arg);
  if (!Step("CheckOut Sign in", hr)) return false;
  VARIANT field = TextArg(u"TS_DESCRIPTION");
  VARIANT text = TextArg(u"Signs a user in with a name and a password");
  hr = Invoke(test.get(), u"Field", DISPATCH_PROPERTYPUT, {field, text}, nullptr);
  VariantClear(&field);
  VariantClear(&text);
  if (!Step("Field TS_DESCRIPTION", hr)) return false;
  if (!Step("Post test", Invoke(test.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  args = {TextArg(u""), TextArg(u"Description written"), flag(true), flag(true)};
  hr = Invoke(vcs.get(), u"CheckIn", DISPATCH_METHOD, args, nullptr);
  for (VARIANT& arg : args) VariantClear(&arg);
  if (!Step("CheckIn Sign in", hr)) return false;
  got = Invoke(vcs.get(), u"Versions", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> versions = ObjectOf(got, value);
  CComPtr<IList> names;
  if (versions) versions->QueryInterface(IID_IList, reinterpret_cast<void**>(&names));
  if (!Step("Versions", names ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  LONG count = 0;
  names->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT name;
    VariantInit(&name);
    if (SUCCEEDED(names->get_Item(i, &name)) && name.vt == VT_BSTR) {
      std::printf("    test version %s\n", qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str());
    }
    VariantClear(&name);
  }
  return true;
}

// The test Sign in covers the requirement "Export a report to a
// spreadsheet": the test's coverage is listed (each row's requirement and
// the status of what covers it), and the requirement, told its new count
// by the cover's answer, shows its status and COVER_COUNT.
bool CoverRequirementWithTest(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  if (!Step("TestFactory", tests ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value);
  CComPtr<IDispatch> test = ObjectOf(got, value);
  if (!Step("Item 1 (Sign in)", test ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> requirements = ObjectOf(got, value);
  if (!Step("ReqFactory", requirements ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(requirements.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(5)}, &value);
  CComPtr<IDispatch> requirement = ObjectOf(got, value);
  if (!Step("Item 5 (Export)", requirement ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  if (!Step("CoverRequirementEx", Invoke(test.get(), u"CoverRequirementEx", DISPATCH_METHOD,
                                         {NumberArg(5), none, NumberArg(0)}, nullptr))) {
    return false;
  }
  got = Invoke(test.get(), u"CoverageFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> coverage = ObjectOf(got, value);
  if (!Step("CoverageFactory", coverage ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT noFilter = TextArg(u"");
  got = Invoke(coverage.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &value);
  VariantClear(&noFilter);
  CComPtr<IDispatch> rows = ObjectOf(got, value);
  if (!Step("NewList of coverage", rows ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto text = [](IDispatch* object, const char16_t* member, std::vector<VARIANT> args = {}) {
    VARIANT read;
    std::string out;
    const HRESULT hr = Invoke(object, member, DISPATCH_PROPERTYGET, args, &read);
    for (VARIANT& arg : args) VariantClear(&arg);
    if (SUCCEEDED(hr) &&
        SUCCEEDED(VariantChangeType(&read, &read, 0, VT_BSTR))) {
      out = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return out;
  };
  if (!Step("Count", Invoke(rows.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return false;
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> row = ObjectOf(Invoke(rows.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    if (!row) continue;
    CComPtr<IDispatch> covered =
        ObjectOf(Invoke(row.get(), u"RequirementEntity", DISPATCH_PROPERTYGET, {}, &value), value);
    // The covering entity's table shows as its label; a test never run
    // has no status yet.
    const std::string status = text(row.get(), u"Status");
    std::printf("    %-20s %s, by %s, %s\n", "Sign in covers", covered ? text(covered.get(), u"Name").c_str() : "?",
                text(row.get(), u"CoverageType").c_str(), status.empty() ? "no run" : status.c_str());
  }
  std::printf("    %-20s %s, COVER_COUNT %s\n", "requirement coverage", text(requirement.get(), u"Status").c_str(),
              text(requirement.get(), u"Field", {TextArg(u"COVER_COUNT")}).c_str());
  return true;
}

// Prints each relation of a list as "<label> <type> <id>", read from the
// columns given.
bool PrintRelations(IList* relations, const char* label, const char16_t* typeColumn, const char16_t* idColumn) {
  LONG count = 0;
  relations->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, type, id;
    VariantInit(&item);
    VariantInit(&type);
    VariantInit(&id);
    VARIANT typeName = TextArg(typeColumn);
    VARIANT idName = TextArg(idColumn);
    if (SUCCEEDED(relations->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(Invoke(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {typeName}, &type)) &&
        SUCCEEDED(Invoke(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {idName}, &id))) {
      VariantChangeType(&type, &type, 0, VT_BSTR);
      VariantChangeType(&id, &id, 0, VT_BSTR);
      if (type.vt == VT_BSTR && id.vt == VT_BSTR) {
        std::printf("    %-20s %s %s\n", label, qv::text::Utf16ToUtf8(qv::BstrView(type.bstrVal)).c_str(),
                    qv::text::Utf16ToUtf8(qv::BstrView(id.bstrVal)).c_str());
      }
    }
    VariantClear(&typeName);
    VariantClear(&idName);
    VariantClear(&id);
    VariantClear(&type);
    VariantClear(&item);
  }
  return true;
}

// The list of an object's list property, as IList.
CComPtr<IList> ListProperty(IDispatch* object, const char16_t* name, HRESULT& got) {
  VARIANT value;
  got = Invoke(object, name, DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  return list;
}

// Sign in gets a configuration, which covers the requirement "Lock an
// account after three failures" for its test; the test's cover list then
// names both requirements it covers, and its last run is the run the
// session made of it in the test set Smoke.
bool AddConfigurationAndCover(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> test = ObjectOf(got, value);
  if (!Step("Item 1 (Sign in)", test ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(test.get(), u"TestConfigFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> configurations = ObjectOf(got, value);
  if (!Step("TestConfigFactory", configurations ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  got = Invoke(configurations.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> configuration = ObjectOf(got, value);
  if (!Step("AddItem configuration", configuration ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Sign in on a phone");
  HRESULT hr = Invoke(configuration.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (SUCCEEDED(hr)) hr = Invoke(configuration.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post configuration", hr)) return false;
  VARIANT id;
  VariantInit(&id);
  hr = Invoke(configuration.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&id, &id, 0, VT_I4);
  if (!Step("configuration ID", hr)) return false;

  got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> requirements = ObjectOf(got, value);
  got = requirements ? Invoke(requirements.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> requirement = ObjectOf(got, value);
  if (!Step("Item 3 (Lock an account)", requirement ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT chosen;
  VariantInit(&chosen);
  chosen.vt = VT_ARRAY | VT_VARIANT;
  chosen.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  LONG first = 0;
  SafeArrayPutElement(chosen.parray, &first, &id);
  hr = Invoke(requirement.get(), u"AddConfigurationsToCoverage", DISPATCH_METHOD, {chosen}, nullptr);
  VariantClear(&chosen);
  if (!Step("AddConfigurationsToCoverage", hr)) return false;

  got = Invoke(test.get(), u"GetCoverList", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> covered;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&covered));
  if (!Step("GetCoverList", covered ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::string names;
  LONG count = 0;
  covered->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, text;
    VariantInit(&item);
    VariantInit(&text);
    if (SUCCEEDED(covered->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &text)) && text.vt == VT_BSTR) {
      names += (names.empty() ? "" : ", ") + qv::text::Utf16ToUtf8(qv::BstrView(text.bstrVal));
    }
    VariantClear(&text);
    VariantClear(&item);
  }
  std::printf("    %-20s %s\n", "Sign in cover list", names.c_str());
  got = Invoke(test.get(), u"LastRun", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> run = ObjectOf(got, value);
  if (!Step("LastRun", got)) return false;
  VARIANT runName;
  VariantInit(&runName);
  if (run) Invoke(run.get(), u"Name", DISPATCH_PROPERTYGET, {}, &runName);
  std::printf("    %-20s %s\n", "Sign in last run",
              runName.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(runName.bstrVal)).c_str() : "none");
  VariantClear(&runName);
  return true;
}

// Sign out made to use Sign in: a relation added through Sign out's own
// relation factory (its owner taken from the factory), the assets Sign out
// uses and whether one of them is broken, the assets that use Sign in,
// then Sign out's relations removed again, so that every run starts from
// none.
bool RelateTestAssets(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value) : got;
  CComPtr<IDispatch> signOut = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> signIn = ObjectOf(got, value);
  if (!Step("Items Sign out, Sign in", signOut && signIn ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(signOut.get(), u"AssetRelationFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> relations = ObjectOf(got, value);
  if (!Step("AssetRelationFactory", relations ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new relation of Sign out
  got = Invoke(relations.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
  CComPtr<IDispatch> relation = ObjectOf(got, value);
  if (!Step("AddItem relation", relation ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  for (const auto& [column, text] : {std::pair{u"ASR_RELATED_TYPE", u"TEST"}, std::pair{u"ASR_RELATED_ID", u"1"}}) {
    VARIANT field = TextArg(column);
    VARIANT data = TextArg(text);
    got = Invoke(relation.get(), u"Field", DISPATCH_PROPERTYPUT, {field, data}, nullptr);
    VariantClear(&field);
    VariantClear(&data);
    if (FAILED(got)) break;
  }
  if (SUCCEEDED(got)) got = Invoke(relation.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post relation", got)) return false;

  CComPtr<IList> uses = ListProperty(signOut.get(), u"Using", got);
  if (!Step("Using", uses ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  PrintRelations(uses.get(), "Sign out uses", u"ASR_RELATED_TYPE", u"ASR_RELATED_ID");
  got = Invoke(signOut.get(), u"ContainsBrokenRelation", DISPATCH_PROPERTYGET, {}, &value);
  if (!Step("ContainsBrokenRelation", got)) return false;
  std::printf("    %-20s %s\n", "broken relation", value.vt == VT_BOOL && value.boolVal ? "yes" : "none");
  VariantClear(&value);
  CComPtr<IList> users = ListProperty(signIn.get(), u"UsedBy", got);
  if (!Step("UsedBy", users ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  PrintRelations(users.get(), "Sign in used by", u"ASR_OWNER_TYPE", u"ASR_OWNER_ID");

  VARIANT ownedOnly;
  VariantInit(&ownedOnly);
  ownedOnly.vt = VT_BOOL;
  ownedOnly.boolVal = VARIANT_FALSE;
  VARIANT owner = NumberArg(-1);  // the factory's owner
  VARIANT ownerType = TextArg(u"");
  got = Invoke(relations.get(), u"RemoveRelations", DISPATCH_METHOD, {ownedOnly, owner, ownerType}, nullptr);
  VariantClear(&ownerType);
  return Step("RemoveRelations", got);
}

// The project's defects counted by status on the server: the connection's
// GraphBuilder makes a summary definition of the defect module grouped by
// BG_STATUS, builds the graph, and the graph's table is printed, a column
// per status with its count (the one row counts the whole table).
bool GraphDefectsByStatus(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"GraphBuilder", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> builder = ObjectOf(got, value);
  if (!Step("GraphBuilder", builder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The defect module (0), a summary (0).
  got = Invoke(builder.get(), u"CreateGraphDefinition", DISPATCH_METHOD, {NumberArg(0), NumberArg(0)}, &value);
  CComPtr<IDispatch> definition = ObjectOf(got, value);
  if (!Step("CreateGraphDefinition", definition ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT groupBy = TextArg(u"BG_STATUS");
  got = Invoke(definition.get(), u"Property", DISPATCH_PROPERTYPUT, {NumberArg(1), groupBy}, nullptr);
  VariantClear(&groupBy);
  if (!Step("Property GroupByField", got)) return false;
  VARIANT byDefinition;
  VariantInit(&byDefinition);
  byDefinition.vt = VT_DISPATCH;
  byDefinition.pdispVal = definition.get();
  got = Invoke(builder.get(), u"BuildGraph", DISPATCH_METHOD, {byDefinition}, &value);
  CComPtr<IDispatch> graph = ObjectOf(got, value);
  if (!Step("BuildGraph", graph ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto number = [&](const char16_t* member, std::vector<VARIANT> args) {
    VARIANT read;
    if (FAILED(Invoke(graph.get(), member, DISPATCH_PROPERTYGET, std::move(args), &read)) ||
        FAILED(VariantChangeType(&read, &read, 0, VT_I4))) {
      VariantClear(&read);
      return -1L;
    }
    return static_cast<long>(read.lVal);
  };
  const auto text = [&](const char16_t* member, LONG index) {
    VARIANT read;
    std::string shown;
    if (SUCCEEDED(Invoke(graph.get(), member, DISPATCH_PROPERTYGET, {NumberArg(index)}, &read)) &&
        read.vt == VT_BSTR) {
      shown = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return shown;
  };
  const long columns = number(u"ColCount", {});
  const long rows = number(u"RowCount", {});
  if (!Step("graph table", columns >= 0 && rows >= 0 ? S_OK : E_FAIL)) return false;
  for (long row = 0; row < rows; ++row) {
    std::string line;
    for (long column = 0; column < columns; ++column) {
      line += (column ? ", " : "") + text(u"ColName", column) + " " +
              std::to_string(number(u"Data", {NumberArg(column), NumberArg(row)}));
    }
    std::printf("    %-20s %s: %s\n", "defects by status", text(u"RowName", row).c_str(), line.c_str());
  }
  std::printf("    %-20s %ld\n", "defects counted", number(u"GraphTotal", {}));
  return true;
}

// A resource made in the root of the resource tree by name and type, its
// file named and posted; the file uploaded from a folder of its own and
// downloaded into a new folder, and the two compared.
bool UploadAndDownloadResource(IQvConnection* connection) {
  VARIANT value;
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "resource files");
    return true;
  }
  HRESULT got = Invoke(connection, u"NBResourceFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> root = ObjectOf(got, value);
  got = root ? Invoke(root.get(), u"NBResourceFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> resources = ObjectOf(got, value);
  if (!Step("NBResourceFactory", resources ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // [name, type]: made on the server at once.
  VARIANT made;
  VariantInit(&made);
  made.vt = VT_ARRAY | VT_VARIANT;
  made.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  const char16_t* const parts[] = {u"Users", u"Data Table"};
  for (LONG i = 0; i < 2; ++i) {
    VARIANT part = TextArg(parts[i]);
    SafeArrayPutElement(made.parray, &i, &part);
    VariantClear(&part);
  }
  got = Invoke(resources.get(), u"AddItem", DISPATCH_METHOD, {made}, &value);
  VariantClear(&made);
  CComPtr<IDispatch> resource = ObjectOf(got, value);
  if (!Step("AddItem resource", resource ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT fileName = TextArg(u" users.csv ");
  got = Invoke(resource.get(), u"FileName", DISPATCH_PROPERTYPUT, {fileName}, nullptr);
  VariantClear(&fileName);
  if (!Step("FileName", got) || !Step("Post resource", Invoke(resource.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) {
    return false;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-resource-XXXXXX").string();
  if (!Step("resource folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const std::string text = "name,role\nalice,tester\nbob,developer\n";
  std::error_code error;
  std::filesystem::create_directories(folder / "up", error);
  std::filesystem::create_directories(folder / "down", error);
  std::ofstream(folder / "up" / "users.csv", std::ios::binary) << text;
  // (folder, synchronize): both wait until the file has moved.
  const auto transfer = [&](const char16_t* member, const char* where, VARIANT* result) {
    VARIANT path = TextArg(qv::text::Utf8ToUtf16((folder / where).string()).c_str());
    VARIANT synchronize;
    VariantInit(&synchronize);
    synchronize.vt = VT_BOOL;
    synchronize.boolVal = VARIANT_TRUE;
    const HRESULT done = Invoke(resource.get(), member, DISPATCH_METHOD, {path, synchronize}, result);
    VariantClear(&path);
    return done;
  };
  bool same = Step("UploadResource", transfer(u"UploadResource", "up", nullptr));
  if (same) {
    same = Step("DownloadResource", transfer(u"DownloadResource", "down", &value));
    VariantClear(&value);
  }
  if (same) {
    std::ifstream in(folder / "down" / "users.csv", std::ios::binary);
    same = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == text;
  }
  std::filesystem::remove_all(folder, error);
  if (!Step("resource file compared", same ? S_OK : E_FAIL)) return false;
  std::printf("    %-20s Users: users.csv uploaded, downloaded into a new folder and the same\n", "resource");
  return true;
}

// A defect made on the server from its summary, linked to the requirement
// the session added (the first of that name), the defects whose texts are
// similar to a text with their similarity, and every defect of the project
// with its status and summary.
// Today at midnight, local time, as a DATE, and days after it.
DATE TodayPlus(int days) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SYSTEMTIME midnight{};
  midnight.wYear = now.wYear;
  midnight.wMonth = now.wMonth;
  midnight.wDay = now.wDay;
  DATE date = 0;
  SystemTimeToVariantTime(&midnight, &date);
  return date + days;
}

// Release R1 in the root folder with cycle C1, both over the next 30
// days; the first defect's target cycle set to C1 (which brings its target
// release along); then the release tree walked with the days left.
bool AddReleaseWithCycle(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ReleaseFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  if (!Step("ReleaseFolderFactory", folders ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  got = root ? Invoke(root.get(), u"ReleaseFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> releases = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new release in the factory's folder
  got = releases ? Invoke(releases.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> release = ObjectOf(got, value);
  if (!Step("AddItem release R1", release ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto setDates = [](IDispatch* entity, const char16_t* name) {
    VARIANT text = TextArg(name);
    HRESULT hr = Invoke(entity, u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
    VariantClear(&text);
    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = TodayPlus(0);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"StartDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
    date.date = TodayPlus(30);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"EndDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"Post", DISPATCH_METHOD, {}, nullptr);
    return hr;
  };
  if (!Step("Post release", setDates(release.get(), u"R1"))) return false;
  got = Invoke(release.get(), u"CycleFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> cycles = ObjectOf(got, value);
  got = cycles ? Invoke(cycles.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> cycle = ObjectOf(got, value);
  if (!Step("AddItem cycle C1", cycle ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (!Step("Post cycle", setDates(cycle.get(), u"C1"))) return false;
  VARIANT id;
  VariantInit(&id);
  Invoke(cycle.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);

  got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> bugs = ObjectOf(got, value);
  got = bugs ? Invoke(bugs.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> defect = ObjectOf(got, value);
  VARIANT field = TextArg(u"BG_TARGET_RCYC");
  got = defect ? Invoke(defect.get(), u"Field", DISPATCH_PROPERTYPUT, {field, id}, nullptr) : got;
  VariantClear(&field);
  VariantClear(&id);
  if (SUCCEEDED(got)) got = Invoke(defect.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("defect 1 target cycle", got)) return false;

  // The tree below the root: each node's path, and a release's days left.
  got = Invoke(root.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr);
  std::vector<CComPtr<IDispatch>> nodes{root};
  for (std::size_t at = 0; at < nodes.size() && SUCCEEDED(got); ++at) {
    VARIANT path;
    VariantInit(&path);
    got = Invoke(nodes[at].get(), u"Path", DISPATCH_PROPERTYGET, {}, &path);
    if (FAILED(got)) break;
    std::string line = path.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(path.bstrVal)) : std::string();
    VariantClear(&path);
    VARIANT days;
    VariantInit(&days);
    VARIANT type;
    VariantInit(&type);
    if (SUCCEEDED(Invoke(nodes[at].get(), u"Type", DISPATCH_PROPERTYGET, {}, &type)) && type.vt == VT_I4 &&
        type.lVal == 2 && SUCCEEDED(Invoke(nodes[at].get(), u"DaysLeft", DISPATCH_METHOD, {}, &days)) &&
        days.vt == VT_I4) {
      line += ", " + std::to_string(days.lVal) + " days left";
    }
    std::printf("    %-20s %s\n", "release tree", line.c_str());
    got = Invoke(nodes[at].get(), u"NewList", DISPATCH_METHOD, {}, &value);
    CComPtr<IDispatch> children = ObjectOf(got, value);
    VARIANT count;
    VariantInit(&count);
    if (children) got = Invoke(children.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
      got = Invoke(children.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
      CComPtr<IDispatch> child = ObjectOf(got, value);
      if (child) nodes.push_back(child);
    }
  }
  return Step("release tree", got);
}

// Milestone Beta (from tomorrow to 20 days on) and scope item Login of
// release R1 (release 1), each posted; then both listed back from the
// release's factories with whether the release now has them. The milestone
// goes back to the caller.
bool AddMilestoneAndScopeItem(IQvConnection* connection, CComPtr<IDispatch>& posted) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ReleaseFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> releases = ObjectOf(got, value);
  got = releases ? Invoke(releases.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> release = ObjectOf(got, value);
  if (!Step("release 1", release ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  got = Invoke(release.get(), u"MilestoneFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> milestones = ObjectOf(got, value);
  got = milestones ? Invoke(milestones.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> milestone = ObjectOf(got, value);
  if (!Step("AddItem milestone Beta", milestone ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT text = TextArg(u"Beta");
  got = Invoke(milestone.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = TodayPlus(1);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"StartDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
  date.date = TodayPlus(20);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"DueDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post milestone", got)) return false;

  got = Invoke(release.get(), u"ScopeItemFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> scopeItems = ObjectOf(got, value);
  got = scopeItems ? Invoke(scopeItems.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> scopeItem = ObjectOf(got, value);
  if (!Step("AddItem scope item Login", scopeItem ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  text = TextArg(u"Login");
  got = Invoke(scopeItem.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  if (SUCCEEDED(got)) got = Invoke(scopeItem.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post scope item", got)) return false;

  // Both listed back: each item's name, a milestone's with its due date in
  // days from today.
  const struct {
    IDispatch* factory;
    const char* label;
  } lists[] = {{milestones.get(), "milestone"}, {scopeItems.get(), "scope item"}};
  for (const auto& listed : lists) {
    VARIANT all = TextArg(u"");
    got = Invoke(listed.factory, u"NewList", DISPATCH_METHOD, {all}, &value);
    VariantClear(&all);
    CComPtr<IDispatch> items = ObjectOf(got, value);
    VARIANT count;
    VariantInit(&count);
    if (items) got = Invoke(items.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
      got = Invoke(items.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
      CComPtr<IDispatch> item = ObjectOf(got, value);
      VARIANT name;
      VariantInit(&name);
      if (item) got = Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
      if (FAILED(got)) break;
      std::string line = name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)) : std::string();
      VariantClear(&name);
      VARIANT due;
      VariantInit(&due);
      if (listed.factory == milestones.get() &&
          SUCCEEDED(Invoke(item.get(), u"DueDate", DISPATCH_PROPERTYGET, {}, &due)) && due.vt == VT_DATE) {
        line += ", due in " + std::to_string(static_cast<long>(due.date - TodayPlus(0) + 0.5)) + " days";
      }
      std::printf("    %-20s %s\n", listed.label, line.c_str());
    }
    if (!Step(listed.label == std::string("milestone") ? "milestone list" : "scope item list", got)) return false;
  }
  VARIANT has;
  VariantInit(&has);
  got = Invoke(release.get(), u"HasMilestones", DISPATCH_PROPERTYGET, {}, &has);
  if (!Step("HasMilestones", SUCCEEDED(got) && has.vt == VT_BOOL && has.boolVal != VARIANT_FALSE ? S_OK : E_FAIL)) {
    return false;
  }
  posted = milestone;
  return true;
}

// Component Login made in the components folder "Login flows" (4) by its
// folder and name, then the folder's components listed by name; the
// component is handed back in made when asked for.
bool AddAndListComponent(IQvConnection* connection, IDispatch** made = nullptr) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  if (!Step("ComponentFactory", components ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  SAFEARRAY* data = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT parts[2] = {NumberArg(4), TextArg(u" Login ")};
  for (LONG i = 0; i < 2; ++i) {
    SafeArrayPutElement(data, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_ARRAY | VT_VARIANT;
  item.parray = data;
  got = Invoke(components.get(), u"AddItem", DISPATCH_METHOD, {item}, &value);
  VariantClear(&item);
  CComPtr<IDispatch> component = ObjectOf(got, value);
  if (!Step("AddItem component Login", component ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (made) {
    *made = component.get();
    (*made)->AddRef();
  }
  got = Invoke(components.get(), u"Filter", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> filter = ObjectOf(got, value);
  VARIANT field = TextArg(u"CO_FOLDER_ID");
  VARIANT folder = TextArg(u"4");
  if (filter) got = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, folder}, nullptr);
  VariantClear(&field);
  VariantClear(&folder);
  VARIANT text;
  VariantInit(&text);
  if (filter && SUCCEEDED(got)) got = Invoke(filter.get(), u"Text", DISPATCH_PROPERTYGET, {}, &text);
  if (!Step("component filter", filter ? got : FAILED(got) ? got : E_FAIL)) return false;
  const std::u16string filterText = text.vt == VT_BSTR ? std::u16string(qv::BstrView(text.bstrVal)) : u"";
  VariantClear(&text);
  return PrintItemNames(components.get(), "component list", u"Name", "component", filterText.c_str());
}

// The application areas: resources of type "Application Area" shown as the
// components of the templates folder (2), each named by its resource
// folder's path and its own name.
bool ListApplicationAreas(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value) : got;
  CComPtr<IDispatch> templates = ObjectOf(got, value);
  got = templates ? Invoke(templates.get(), u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> areas = ObjectOf(got, value);
  if (!Step("Templates ComponentFactory", areas ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  return PrintItemNames(areas.get(), "application area list", u"Name", "application area");
}

// The business-process models: the model folders below the root "Models",
// each folder's models, and the tests linked to each model's
// representative requirement or to the requirements below it.
bool ListBPModels(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BPModelFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> root = ObjectOf(got, value);
  got = root ? Invoke(root.get(), u"BPModelFolderFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> below = ObjectOf(got, value);
  if (!Step("Models BPModelFolderFactory", below ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT noFilter = TextArg(u"");
  got = Invoke(below.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &value);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  if (!Step("model folder list", list ? S_OK : FAILED(got) ? got : E_FAIL)) {
    VariantClear(&noFilter);
    return false;
  }
  const auto nameOf = [](IDispatch* object) {
    VARIANT name;
    std::string text;
    if (SUCCEEDED(Invoke(object, u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR) {
      text = qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    }
    VariantClear(&name);
    return text;
  };
  const auto each = [](IList* items, const auto& visit) {
    LONG count = 0;
    items->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(items->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal && !visit(item.pdispVal)) {
        VariantClear(&item);
        return false;
      }
      VariantClear(&item);
    }
    return true;
  };
  const bool done = each(list.get(), [&](IDispatch* folder) {
    std::printf("    %-20s %s\n", "model folder", nameOf(folder).c_str());
    VARIANT made;
    HRESULT hr = Invoke(folder, u"BPModelFactory", DISPATCH_PROPERTYGET, {}, &made);
    CComPtr<IDispatch> models = ObjectOf(hr, made);
    hr = models ? Invoke(models.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &made) : hr;
    CComPtr<IDispatch> modelList = ObjectOf(hr, made);
    CComPtr<IList> modelItems;
    if (modelList) hr = modelList->QueryInterface(IID_IList, reinterpret_cast<void**>(&modelItems));
    if (!Step("model list", modelItems ? S_OK : FAILED(hr) ? hr : E_FAIL)) return false;
    return each(modelItems.get(), [&](IDispatch* model) {
      std::printf("    %-20s %s\n", "process model", nameOf(model).c_str());
      VARIANT indirect, children;
      VariantInit(&indirect);
      VariantInit(&children);
      indirect.vt = children.vt = VT_BOOL;
      indirect.boolVal = VARIANT_FALSE;
      children.boolVal = VARIANT_TRUE;
      VARIANT tests;
      HRESULT linked = Invoke(model, u"GetLinkedTests", DISPATCH_METHOD, {indirect, children, noFilter}, &tests);
      CComPtr<IDispatch> testList = ObjectOf(linked, tests);
      CComPtr<IList> testItems;
      if (testList) linked = testList->QueryInterface(IID_IList, reinterpret_cast<void**>(&testItems));
      if (!Step("GetLinkedTests", testItems ? S_OK : FAILED(linked) ? linked : E_FAIL)) return false;
      return each(testItems.get(), [&](IDispatch* test) {
        std::printf("    %-20s %s\n", "linked test", nameOf(test).c_str());
        return true;
      });
    });
  });
  VariantClear(&noFilter);
  return done;
}

// Two steps added to component Login (the first one posts its manual
// facet), then its step table written (the component made manual first)
// and posted, and printed row by row.
bool AddStepsAndPrintStepTable(IDispatch* component) {
  VARIANT value;
  HRESULT got = Invoke(component, u"ComponentStepFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> steps = ObjectOf(got, value);
  if (!Step("ComponentStepFactory", steps ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  for (const char16_t* text : {u"Open the login page", u"Sign in as <b>user</b>"}) {
    VARIANT description = TextArg(text);
    got = Invoke(steps.get(), u"AddItem", DISPATCH_METHOD, {description}, &value);
    VariantClear(&description);
    CComPtr<IDispatch> step = ObjectOf(got, value);
    if (!Step("AddItem component step", step ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  }
  // Only a component of a subtype takes its step table: a manual one.
  VARIANT subtypeField = TextArg(u"CO_SUBTYPE_ID");
  VARIANT manual = TextArg(u"ks.nb.component.manual");
  got = Invoke(component, u"Field", DISPATCH_PROPERTYPUT, {subtypeField, manual}, nullptr);
  VariantClear(&subtypeField);
  VariantClear(&manual);
  if (SUCCEEDED(got)) got = Invoke(component, u"SetStepsData", DISPATCH_METHOD, {}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(component, u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("SetStepsData", got)) return false;
  VARIANT field = TextArg(u"CO_STEPS_DATA");
  got = Invoke(component, u"Field", DISPATCH_PROPERTYGET, {field}, &value);
  VariantClear(&field);
  if (!Step("step table", SUCCEEDED(got) && value.vt != VT_BSTR ? E_FAIL : got)) return false;
  // The table's rows, one line each.
  const std::string table = qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal));
  VariantClear(&value);
  for (std::size_t row = table.find("<tr>"); row != std::string::npos; row = table.find("<tr>", row + 4)) {
    const std::size_t end = table.find("</tr>", row);
    if (end == std::string::npos) break;
    std::printf("    step row %s\n", table.substr(row, end + 5 - row).c_str());
  }
  return true;
}

// Component Checkout made in the components folder found by its path
// "Components\Login flows", given one input parameter, card, which is
// posted; then the component's parameters listed by name.
bool AddComponentWithParameter(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  VARIANT path = TextArg(u"Components\\Login flows");
  got = folders ? Invoke(folders.get(), u"FolderByPath", DISPATCH_METHOD, {path}, &value) : got;
  VariantClear(&path);
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("FolderByPath Components\\Login flows", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folder.get(), u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  VARIANT name = TextArg(u"Checkout");
  got = components ? Invoke(components.get(), u"AddItem", DISPATCH_METHOD, {name}, &value) : got;
  VariantClear(&name);
  CComPtr<IDispatch> component = ObjectOf(got, value);
  if (!Step("AddItem component Checkout", component ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(component.get(), u"ComponentParamFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> params = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new parameter of the component
  got = params ? Invoke(params.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> param = ObjectOf(got, value);
  if (!Step("AddItem parameter", param ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT card = TextArg(u"card");
  got = Invoke(param.get(), u"Name", DISPATCH_PROPERTYPUT, {card}, nullptr);
  VariantClear(&card);
  if (SUCCEEDED(got)) got = Invoke(param.get(), u"IsOut", DISPATCH_PROPERTYPUT, {NumberArg(0)}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(param.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post parameter card", got)) return false;
  return PrintItemNames(params.get(), "parameter list", u"Name", "parameter");
}

// Row 11 of the business-process flow of test 5: its flow parameters in
// their places (inputs by their component parameters' orders, then the
// output) with the component parameter each stands for, then an iteration
// added after its last one.
bool ListFlowParametersAndAddIteration(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BPComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> rows = ObjectOf(got, value);
  if (!Step("BPComponentFactory", rows ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(rows.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(11)}, &value);
  CComPtr<IDispatch> row = ObjectOf(got, value);
  if (!Step("flow row 11", row ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(row.get(), u"BPParams", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> params = ObjectOf(got, value);
  if (!Step("BPParams", params ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (FAILED(got = Invoke(params.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return Step("Count", got);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> param =
        ObjectOf(Invoke(params.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT name;
    VariantInit(&name);
    if (param) Invoke(param.get(), u"ComponentParamName", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    flow parameter %s\n",
                name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "");
    VariantClear(&name);    // The business component's own parameter behind it, where it names one.
    CComPtr<IDispatch> componentParam;
    if (param) {
      componentParam = ObjectOf(Invoke(param.get(), u"ComponentParam", DISPATCH_PROPERTYGET, {}, &value), value);
    }
    if (componentParam && SUCCEEDED(Invoke(componentParam.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name))) {
      std::printf("    instance of component parameter %s\n",
                  name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "");
      VariantClear(&name);
    }
  }
  got = Invoke(row.get(), u"AddIteration", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> iteration = ObjectOf(got, value);
  if (!Step("AddIteration", iteration ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT order;
  VariantInit(&order);
  got = Invoke(iteration.get(), u"Order", DISPATCH_PROPERTYGET, {}, &order);
  VariantChangeType(&order, &order, 0, VT_I4);
  std::printf("    %-20s %ld\n", "iteration order", order.vt == VT_I4 ? static_cast<long>(order.lVal) : -1L);
  VariantClear(&order);
  return Step("iteration Order", got);
}

// Test Search (3), a flow, through its business-process face: the first two
// components of the project (Login and Checkout, made above in the first
// run) placed in its flow, an iteration added to the first new row, then
// the flow's components printed in flow order.
bool BuildFlowTest(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> test = ObjectOf(got, value);
  got = test ? Invoke(test.get(), u"QueryBusinessProcessInterface", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> flow;
  if (SUCCEEDED(got) && value.vt == VT_UNKNOWN && value.punkVal) {
    got = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&flow));
  }
  VariantClear(&value);
  if (!Step("business process Search", flow ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(connection, u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  VARIANT all = TextArg(u"");
  got = components ? Invoke(components.get(), u"NewList", DISPATCH_METHOD, {all}, &value) : got;
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(got, value);
  if (!Step("components to place", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> firstRow;
  for (long i = 1; i <= 2; ++i) {
    CComPtr<IDispatch> component =
        ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT placed;
    VariantInit(&placed);
    placed.vt = VT_DISPATCH;
    placed.pdispVal = component.get();
    got = component ? Invoke(flow.get(), u"AddBPComponent", DISPATCH_METHOD, {placed}, &value) : E_FAIL;
    CComPtr<IDispatch> row = ObjectOf(got, value);
    if (!Step("AddBPComponent", row ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
    if (!firstRow) firstRow = row;
  }
  got = Invoke(firstRow.get(), u"AddIteration", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> iteration = ObjectOf(got, value);
  if (!Step("AddIteration of the new row", iteration ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(flow.get(), u"BPComponents", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> rows = ObjectOf(got, value);
  if (!Step("BPComponents", rows ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (FAILED(got = Invoke(rows.get(), u"Count", DISPATCH_PROPERTYGET, {}, &value))) return Step("Count", got);
  VariantChangeType(&value, &value, 0, VT_I4);
  const long count = value.vt == VT_I4 ? value.lVal : 0;
  VariantClear(&value);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> row = ObjectOf(Invoke(rows.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    CComPtr<IDispatch> component =
        row ? ObjectOf(Invoke(row.get(), u"Component", DISPATCH_PROPERTYGET, {}, &value), value) : nullptr;
    VARIANT name;
    VariantInit(&name);
    if (component) Invoke(component.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    flow component %s\n",
                name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str() : "");
    VariantClear(&name);
  }
  return true;
}

// A private graph filed in the sample account's own folder of the private
// analysis tree (folder 3, whose segment makes the item private), then the
// folder's items listed with their scope; the graph is kept for the
// dashboard.
bool FileAnalysisItem(IQvConnection* connection, CComPtr<IDispatch>& filed) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"AnalysisItemFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("analysis folder 3", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folder.get(), u"AnalysisItemFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> items = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new item in the factory's folder
  got = items ? Invoke(items.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> item = ObjectOf(got, value);
  if (!Step("AddItem analysis item", item ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const struct {
    const char16_t* property;
    const char16_t* text;
  } values[] = {{u"Name", u"Defects by status"}, {u"Type", u"Graph"}, {u"Module", u"Dashboard"}};
  for (const auto& set : values) {
    VARIANT text = TextArg(set.text);
    got = Invoke(item.get(), set.property, DISPATCH_PROPERTYPUT, {text}, nullptr);
    VariantClear(&text);
    if (FAILED(got)) break;
  }
  if (SUCCEEDED(got)) got = Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post analysis item", got)) return false;
  filed = item;

  VARIANT filter = TextArg(u"");
  got = Invoke(items.get(), u"NewList", DISPATCH_METHOD, {filter}, &value);
  VariantClear(&filter);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (listed) got = Invoke(listed.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(listed.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> entry = ObjectOf(got, value);
    VARIANT name;
    VariantInit(&name);
    VARIANT isPublic;
    VariantInit(&isPublic);
    if (entry) got = Invoke(entry.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    if (entry && SUCCEEDED(got)) got = Invoke(entry.get(), u"Public", DISPATCH_PROPERTYGET, {}, &isPublic);
    if (SUCCEEDED(got) && name.vt == VT_BSTR) {
      const bool shared = isPublic.vt == VT_BOOL && isPublic.boolVal != VARIANT_FALSE;
      std::printf("    %-20s %s, %s\n", "analysis item", qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str(),
                  shared ? "public" : "private");
    }
    VariantClear(&name);
  }
  return Step("analysis folder items", got);
}

// A private dashboard page in the account's own dashboard folder (3) with
// one item showing the graph in its first row and column, one row high and
// two columns wide; then the page's layout
// printed from its item factory's list.
bool LayOutDashboardPage(IQvConnection* connection, IDispatch* graph, CComPtr<IDispatch>& laidOut) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"DashboardFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("dashboard folder 3", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new entity of the factory's owner
  got = Invoke(folder.get(), u"DashboardPageFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> pages = ObjectOf(got, value);
  got = pages ? Invoke(pages.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> page = ObjectOf(got, value);
  VARIANT name = TextArg(u"Defects");
  if (page) got = Invoke(page.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (page && SUCCEEDED(got)) got = Invoke(page.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post dashboard page", page ? got : FAILED(got) ? got : E_FAIL)) return false;
  laidOut = page;

  VARIANT graphId;
  VariantInit(&graphId);
  got = Invoke(graph, u"ID", DISPATCH_PROPERTYGET, {}, &graphId);
  got = SUCCEEDED(got) ? Invoke(page.get(), u"DashboardPageItemFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> items = ObjectOf(got, value);
  got = items ? Invoke(items.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> item = ObjectOf(got, value);
  if (item) got = Invoke(item.get(), u"AnalysisItemId", DISPATCH_PROPERTYPUT, {graphId}, nullptr);
  VariantClear(&graphId);
  const struct {
    const char16_t* member;
    LONG value;
  } placed[] = {{u"Row", 0}, {u"Column", 0}, {u"Width", 2}};
  for (const auto& set : placed) {
    if (item && SUCCEEDED(got)) got = Invoke(item.get(), set.member, DISPATCH_PROPERTYPUT, {NumberArg(set.value)}, nullptr);
  }
  if (item && SUCCEEDED(got)) got = Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post dashboard page item", item ? got : FAILED(got) ? got : E_FAIL)) return false;

  VARIANT filter = TextArg(u"");
  got = Invoke(items.get(), u"NewList", DISPATCH_METHOD, {filter}, &value);
  VariantClear(&filter);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (listed) got = Invoke(listed.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(listed.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> entry = ObjectOf(got, value);
    LONG place[5] = {};
    const char16_t* members[] = {u"AnalysisItemId", u"Row", u"Column", u"Height", u"Width"};
    for (int m = 0; entry && SUCCEEDED(got) && m < 5; ++m) {
      VARIANT read;
      VariantInit(&read);
      got = Invoke(entry.get(), members[m], DISPATCH_PROPERTYGET, {}, &read);
      if (SUCCEEDED(got) && read.vt == VT_I4) place[m] = read.lVal;
      VariantClear(&read);
    }
    if (SUCCEEDED(got)) {
      std::printf("    %-20s analysis item %d at row %d, column %d, %d x %d\n", "page layout", place[0],
                  place[1], place[2], place[3], place[4]);
    }
  }
  return Step("dashboard page items", got);
}

// The ID of an entity as a number.
HRESULT IdOf(IDispatch* entity, LONG& id) {
  id = 0;
  VARIANT value;
  VariantInit(&value);
  HRESULT got = Invoke(entity, u"ID", DISPATCH_PROPERTYGET, {}, &value);
  if (SUCCEEDED(got)) got = VariantChangeType(&value, &value, 0, VT_I4);
  if (SUCCEEDED(got)) id = value.lVal;
  VariantClear(&value);
  return got;
}

// The Excel report of the analysis item filed above: its "Defects" sheet
// run on the server for the open defects (a parameter the server binds,
// never part of the query), then the columns and the row count printed.
bool QueryAnalysisReport(IQvConnection* connection, IDispatch* graph) {
  VARIANT value;
  VariantInit(&value);
  LONG item = 0;
  HRESULT got = IdOf(graph, item);
  if (SUCCEEDED(got)) got = Invoke(connection, u"ExcelReportManager", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> manager = ObjectOf(got, value);
  if (!Step("ExcelReportManager", manager ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT sheet = TextArg(u"Defects");
  got = Invoke(manager.get(), u"GetReportQueryExecutor", DISPATCH_METHOD, {NumberArg(item), sheet}, &value);
  VariantClear(&sheet);
  CComPtr<IDispatch> executor = ObjectOf(got, value);
  CComPtr<IExcelReportQuery> query;
  if (executor) got = executor->QueryInterface(IExcelReportQuery::kIid, reinterpret_cast<void**>(&query));
  if (!Step("GetReportQueryExecutor", query ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = query->SetParamValue(Text("Status"), Text("Open"));
  INT truncation = 0;
  CComPtr<IDispatch> rows;
  if (SUCCEEDED(got)) got = query->Execute(100, &truncation, VARIANT_TRUE, &rows);
  // The report's file comes in one exchange that is never sent again, so a
  // connection closed under it loses the report; nothing after depends on
  // it, so the session goes on.
  if (!rows) {
    std::printf("%-28s not answered: %s\n", "Execute report query", ErrorText(FAILED(got) ? got : E_FAIL).c_str());
    return true;
  }
  Step("Execute report query", S_OK);
  VARIANT count;
  VariantInit(&count);
  got = Invoke(rows.get(), u"ColCount", DISPATCH_PROPERTYGET, {}, &count);
  std::string columns;
  for (LONG i = 0; SUCCEEDED(got) && count.vt == VT_I4 && i < count.lVal; ++i) {
    VARIANT name;
    got = Invoke(rows.get(), u"ColName", DISPATCH_PROPERTYGET, {NumberArg(i)}, &name);
    if (SUCCEEDED(got) && name.vt == VT_BSTR)
      columns += (i ? ", " : "") + qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    VariantClear(&name);
  }
  if (SUCCEEDED(got)) got = Invoke(rows.get(), u"RecordCount", DISPATCH_PROPERTYGET, {}, &count);
  if (!Step("report rows", SUCCEEDED(got) && count.vt == VT_I4 ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::printf("    %-20s %s; %ld rows\n", "report columns", columns.c_str(), static_cast<long>(count.lVal));
  return true;
}

// The report of the dashboard page, made on the server: its generation
// starts as a server task, which the session reads again (Refresh) until
// its state is "Finished"; the task's context names the report file, which
// is downloaded and is the session's to delete.
bool GenerateDashboardReport(IQvConnection* connection, IDispatch* page) {
  VARIANT value;
  LONG pageId = 0;
  HRESULT got = IdOf(page, pageId);
  if (SUCCEEDED(got)) got = Invoke(connection, u"ReportManager", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> manager = ObjectOf(got, value);
  if (!Step("ReportManager", manager ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT task;
  got = Invoke(manager.get(), u"StartGenerateReport", DISPATCH_METHOD, {NumberArg(pageId)}, &task);
  if (SUCCEEDED(got)) got = VariantChangeType(&task, &task, 0, VT_I4);
  if (!Step("StartGenerateReport", got)) return false;
  const LONG taskId = task.lVal;

  got = Invoke(connection, u"TaskFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tasks = ObjectOf(got, value);
  got = tasks ? Invoke(tasks.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(taskId)}, &value) : got;
  CComPtr<IDispatch> report = ObjectOf(got, value);
  if (!Step("report task", report ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The server says when the task is done; the session only reads again.
  std::string states;
  bool finished = false;
  for (int read = 0; read < 10 && !finished && SUCCEEDED(got); ++read) {
    if (read > 0) got = Invoke(report.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr);
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(got)) got = Invoke(report.get(), u"State", DISPATCH_PROPERTYGET, {}, &state);
    if (SUCCEEDED(got) && state.vt == VT_BSTR) {
      const std::string text = qv::text::Utf16ToUtf8(qv::BstrView(state.bstrVal));
      states += (states.empty() ? "" : ", ") + text;
      finished = text == "Finished";
    }
    VariantClear(&state);
  }
  if (!Step("report task finished", finished ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::printf("    %-20s %s\n", "task states", states.c_str());

  VARIANT context = TextArg(u"TASK_CONTEXT");
  VARIANT fileName;
  got = Invoke(report.get(), u"Field", DISPATCH_PROPERTYGET, {context}, &fileName);
  VariantClear(&context);
  if (SUCCEEDED(got)) got = VariantChangeType(&fileName, &fileName, 0, VT_BSTR);
  VARIANT path;
  VariantInit(&path);
  if (SUCCEEDED(got)) got = Invoke(manager.get(), u"DownloadReport", DISPATCH_METHOD, {fileName}, &path);
  VariantClear(&fileName);
  // Like the Excel report's, the file comes in one exchange that a closed
  // connection loses; nothing after depends on it.
  if (FAILED(got) || path.vt != VT_BSTR) {
    std::printf("%-28s not answered: %s\n", "DownloadReport", ErrorText(FAILED(got) ? got : E_FAIL).c_str());
    VariantClear(&path);
    return true;
  }
  Step("DownloadReport", S_OK);
  const std::filesystem::path file = qv::text::Utf16ToUtf8(qv::BstrView(path.bstrVal));
  VariantClear(&path);
  std::error_code failed;
  const auto size = std::filesystem::file_size(file, failed);
  std::filesystem::remove(file, failed);
  std::printf("    %-20s %llu bytes\n", "report file", static_cast<unsigned long long>(size));
  return true;
}

// A KPI of the milestone on definition 1 ("Defects closed") with two
// threshold values, 50 in 10 days and 80 at the due date in 20 days, each
// with a tolerance of 5; then the KPI's threshold values listed back.
bool AddKpiWithThresholdValues(IDispatch* milestone) {
  VARIANT value;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  HRESULT got = Invoke(milestone, u"KPIFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> kpis = ObjectOf(got, value);
  got = kpis ? Invoke(kpis.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> kpi = ObjectOf(got, value);
  if (!Step("AddItem KPI", kpi ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(kpi.get(), u"KPIDefinitionId", DISPATCH_PROPERTYPUT, {NumberArg(1)}, nullptr);
  VARIANT text = TextArg(u"Defects closed by Beta");
  if (SUCCEEDED(got)) got = Invoke(kpi.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  if (SUCCEEDED(got)) got = Invoke(kpi.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post KPI", got)) return false;

  got = Invoke(kpi.get(), u"ThresholdValueFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> values = ObjectOf(got, value);
  if (!Step("ThresholdValueFactory", values ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const struct {
    int day;
    double target;
  } thresholds[] = {{10, 50}, {20, 80}};
  for (const auto& threshold : thresholds) {
    got = Invoke(values.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
    CComPtr<IDispatch> added = ObjectOf(got, value);
    if (!added && SUCCEEDED(got)) got = E_FAIL;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_DATE;
    number.date = TodayPlus(threshold.day);
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"DueDate", DISPATCH_PROPERTYPUT, {number}, nullptr);
    number.vt = VT_R8;
    number.dblVal = threshold.target;
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"TargetValue", DISPATCH_PROPERTYPUT, {number}, nullptr);
    number.dblVal = 5;
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"Tolerance", DISPATCH_PROPERTYPUT, {number}, nullptr);
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
    if (FAILED(got)) break;
  }
  if (!Step("Post threshold values", got)) return false;

  // Each threshold value: its day in days from today, its target and its
  // tolerance.
  VARIANT all = TextArg(u"");
  got = Invoke(values.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> items = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (items) got = Invoke(items.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(items.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> item = ObjectOf(got, value);
    VARIANT fields[3];
    for (VARIANT& field : fields) VariantInit(&field);
    const char16_t* names[] = {u"DueDate", u"TargetValue", u"Tolerance"};
    for (int f = 0; f < 3 && item && SUCCEEDED(got); ++f) {
      got = Invoke(item.get(), names[f], DISPATCH_PROPERTYGET, {}, &fields[f]);
    }
    const bool typed = fields[0].vt == VT_DATE && fields[1].vt == VT_R8 && fields[2].vt == VT_R8;
    if (SUCCEEDED(got) && typed) {
      char line[96];
      std::snprintf(line, sizeof line, "in %ld days, target %g, tolerance %g",
                    static_cast<long>(fields[0].date - TodayPlus(0) + 0.5), fields[1].dblVal, fields[2].dblVal);
      std::printf("    %-20s %s\n", "threshold value", line);
    } else if (SUCCEEDED(got)) {
      got = E_FAIL;
    }
    for (VARIANT& field : fields) VariantClear(&field);
  }
  if (!Step("threshold value list", got)) return false;
  VARIANT has;
  VariantInit(&has);
  got = Invoke(milestone, u"HasKPIs", DISPATCH_PROPERTYGET, {}, &has);
  return Step("HasKPIs", SUCCEEDED(got) && has.vt == VT_BOOL && has.boolVal != VARIANT_FALSE ? S_OK : E_FAIL);
}

bool LinkDefectToRequirement(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> bugs = ObjectOf(got, value);
  if (!Step("BugFactory for links", bugs ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT summary = TextArg(u"Sign-in page rejects a valid password");
  got = Invoke(bugs.get(), u"AddItem", DISPATCH_METHOD, {summary}, &value);
  VariantClear(&summary);
  CComPtr<IDispatch> defect = ObjectOf(got, value);
  if (FAILED(got)) {
    // Without the add grant the client refuses before anything is sent:
    // the project's first defect takes the new one's place.
    std::printf("%-28s refused %s\n", "AddItem by summary", ErrorText(got).c_str());
    got = Invoke(bugs.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value);
    defect = ObjectOf(got, value);
    if (!Step("Item 1 (first defect)", defect ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  } else if (!Step("AddItem by summary", defect ? S_OK : E_FAIL)) {
    return false;
  }
  VARIANT id;
  Invoke(defect.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
  VariantChangeType(&id, &id, 0, VT_I4);
  const long defectId = id.vt == VT_I4 ? id.lVal : 0;

  got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> requirements = ObjectOf(got, value);
  got = requirements ? Invoke(requirements.get(), u"Filter", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> filter = ObjectOf(got, value);
  if (!Step("Filter of requirements", filter ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT field = TextArg(u"RQ_REQ_NAME");
  VARIANT condition = TextArg(u"\"Sign-in from the sample session\"");
  got = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, condition}, nullptr);
  VariantClear(&field);
  VariantClear(&condition);
  if (SUCCEEDED(got)) got = Invoke(filter.get(), u"NewList", DISPATCH_METHOD, {}, &value);
  CComPtr<IDispatch> found = ObjectOf(got, value);
  got = found ? Invoke(found.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> requirement = ObjectOf(got, value);
  if (!Step("requirement Sign-in", requirement ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(requirement.get(), u"BugLinkFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> links = ObjectOf(got, value);
  if (!Step("BugLinkFactory", links ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_DISPATCH;
  target.pdispVal = defect.get();  // borrowed for the call
  got = Invoke(links.get(), u"AddItem", DISPATCH_METHOD, {target}, &value);
  CComPtr<IDispatch> link = ObjectOf(got, value);
  if (FAILED(got)) {
    std::printf("%-28s refused %s\n", "AddItem link", ErrorText(got).c_str());
  } else {
    if (!Step("AddItem link", link ? S_OK : E_FAIL)) return false;
    VARIANT requirementId;
    Invoke(requirement.get(), u"ID", DISPATCH_PROPERTYGET, {}, &requirementId);
    VariantChangeType(&requirementId, &requirementId, 0, VT_I4);
    std::printf("    %-20s %ld to requirement %ld\n", "defect linked", defectId,
                requirementId.vt == VT_I4 ? static_cast<long>(requirementId.lVal) : 0L);
  }

  VARIANT pattern = TextArg(u"sign-in password");
  got = Invoke(bugs.get(), u"FindSimilarBugs", DISPATCH_METHOD, {pattern, NumberArg(50)}, &value);
  VariantClear(&pattern);
  CComPtr<IDispatch> similar = ObjectOf(got, value);
  if (!Step("FindSimilarBugs", similar ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const auto count = [](IDispatch* list) {
    VARIANT read;
    long items = 0;
    if (SUCCEEDED(Invoke(list, u"Count", DISPATCH_PROPERTYGET, {}, &read)) &&
        SUCCEEDED(VariantChangeType(&read, &read, 0, VT_I4))) {
      items = read.lVal;
    }
    VariantClear(&read);
    return items;
  };
  const auto text = [](IDispatch* object, const char16_t* member, std::vector<VARIANT> args = {}) {
    VARIANT read;
    std::string out;
    const HRESULT hr = Invoke(object, member, DISPATCH_PROPERTYGET, args, &read);
    for (VARIANT& arg : args) VariantClear(&arg);
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&read, &read, 0, VT_BSTR))) {
      out = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return out;
  };
  for (long i = 1, n = count(similar.get()); i <= n; ++i) {
    CComPtr<IDispatch> item = ObjectOf(Invoke(similar.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    std::printf("    %-20s %s, %s%%\n", "similar defect", item ? text(item.get(), u"ID").c_str() : "?",
                text(similar.get(), u"Ratio", {NumberArg(i)}).c_str());
  }

  VARIANT all = TextArg(u"");
  got = Invoke(bugs.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(got, value);
  if (!Step("NewList of defects", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  for (long i = 1, n = count(list.get()); i <= n; ++i) {
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    if (!item) continue;
    std::printf("    %-20s %s | %s | %s\n", "defect list", text(item.get(), u"ID").c_str(),
                text(item.get(), u"Status").c_str(), text(item.get(), u"Summary").c_str());
  }
  return true;
}

// A defect's status changed twice and its field history read back, newest
// first: the server records every posted change in its audit trail. The
// status ends as it began, so the project is the same for the next run.
bool ChangeStatusAndPrintHistory(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> bugs = ObjectOf(got, value);
  got = bugs ? Invoke(bugs.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(4)}, &value) : got;
  CComPtr<IDispatch> defect = ObjectOf(got, value);
  if (!Step("defect 4 for history", defect ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  for (const char16_t* status : {u"Fixed", u"Closed"}) {
    VARIANT name = TextArg(u"BG_STATUS");
    VARIANT content = TextArg(status);
    HRESULT changed = Invoke(defect.get(), u"Field", DISPATCH_PROPERTYPUT, {name, content}, nullptr);
    VariantClear(&name);
    VariantClear(&content);
    if (SUCCEEDED(changed)) changed = Invoke(defect.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
    if (!Step(("status " + qv::text::Utf16ToUtf8(status)).c_str(), changed)) return false;
  }
  got = Invoke(defect.get(), u"History", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> history = ObjectOf(got, value);
  VARIANT all = TextArg(u"");
  got = history ? Invoke(history.get(), u"NewList", DISPATCH_METHOD, {all}, &value) : got;
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(got, value);
  if (!Step("History NewList", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The two changes just made; earlier runs of the session made more.
  for (LONG i = 1; i <= 2; ++i) {
    got = Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> record = ObjectOf(got, value);
    if (!Step("history record", record ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
    VARIANT field;
    VARIANT before;
    VARIANT after;
    Invoke(record.get(), u"FieldName", DISPATCH_PROPERTYGET, {}, &field);
    Invoke(record.get(), u"OldValue", DISPATCH_PROPERTYGET, {}, &before);
    Invoke(record.get(), u"NewValue", DISPATCH_PROPERTYGET, {}, &after);
    const auto text = [](const VARIANT& v) {
      return v.vt == VT_BSTR && v.bstrVal ? qv::text::Utf16ToUtf8(v.bstrVal) : std::string();
    };
    std::printf("    %-20s %s %s -> %s\n", "history", text(field).c_str(), text(before).c_str(),
                text(after).c_str());
    VariantClear(&field);
    VariantClear(&before);
    VariantClear(&after);
  }
  return true;
}

// The rich content of the requirement Export: its document written (the
// pictures asked for first, none yet), a picture put into the project's
// rich-content folder beside the document's Reports folder, saved to the
// server as the requirement's one picture, removed here and loaded back.
bool SaveAndLoadRichContent(IQvConnection* connection) {
  VARIANT value;
  // The pictures are kept in the project's file area.
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "rich content");
    return true;
  }
  HRESULT got = Invoke(connection, u"ReqFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> requirements = ObjectOf(got, value);
  got = requirements ? Invoke(requirements.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(5)}, &value) : got;
  CComPtr<IDispatch> requirement = ObjectOf(got, value);
  if (!Step("Item 5 for rich content", requirement ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT type = TextArg(u"REQ");
  got = Invoke(requirement.get(), u"GenerateRichContentHTMLDocument", DISPATCH_METHOD, {type, NumberArg(5)}, &value);
  if (!Step("GenerateRichContentHTMLDocument", SUCCEEDED(got) && value.vt == VT_BSTR ? S_OK : FAILED(got) ? got : E_FAIL)) {
    VariantClear(&type);
    return false;
  }
  const std::filesystem::path document = qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal));
  VariantClear(&value);
  std::printf("    %-20s %s\n", "rich content page", document.filename().string().c_str());
  // Bytes that do not compress, as a picture's do.
  std::string picture(2048, '\0');
  unsigned state = 12345;
  for (char& byte : picture) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  const std::filesystem::path folder = document.parent_path().parent_path();
  const std::filesystem::path file = folder / "diagram.png";
  std::ofstream(file, std::ios::binary) << picture;
  VARIANT names = TextArg(u"diagram.png");
  got = Invoke(requirement.get(), u"SaveRichContent", DISPATCH_METHOD, {type, NumberArg(5), names}, nullptr);
  VariantClear(&names);
  if (!Step("SaveRichContent", got)) {
    VariantClear(&type);
    return false;
  }
  std::filesystem::remove(file);
  got = Invoke(requirement.get(), u"LoadRichContent", DISPATCH_METHOD,
               {type, NumberArg(5), NumberArg(-1), NumberArg(-1)}, nullptr);
  VariantClear(&type);
  if (!Step("LoadRichContent", got)) return false;
  std::ifstream back(file, std::ios::binary);
  const std::string loaded((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  std::printf("    %-20s %s, %zu bytes%s\n", "rich content picture", file.filename().string().c_str(), loaded.size(),
              loaded == picture ? ", as saved" : ", changed");
  return true;
}

bool Session(IQvConnection* connection, const std::string& user, const std::string& password,
             const std::string& domain, const std::string& project) {
  PrintText("ServerName", &IQvConnection::get_ServerName, connection);
  PrintText("ServerAddress", &IQvConnection::get_ServerAddress, connection);

  if (!Step("Login", connection->Login(Text(user), Text(password)))) return false;
  PrintText("UserName", &IQvConnection::get_UserName, connection);

  CComPtr<IList> domains;
  if (!Step("DomainsList", connection->get_DomainsList(&domains))) return false;
  PrintNames(domains.get());
  CComPtr<IList> projects;
  if (!Step(("ProjectsListEx " + domain).c_str(), connection->get_ProjectsListEx(Text(domain), &projects)))
    return false;
  PrintNames(projects.get());

  if (!Step(("Connect " + domain + " " + project).c_str(), connection->Connect(Text(domain), Text(project))))
    return false;
  VARIANT_BOOL open = VARIANT_FALSE;
  connection->get_ProjectConnected(&open);
  std::printf("    %-20s %s\n", "ProjectConnected", open ? "true" : "false");
  PrintText("DomainName", &IQvConnection::get_DomainName, connection);
  PrintText("ProjectName", &IQvConnection::get_ProjectName, connection);
  PrintText("DBName", &IQvConnection::get_DBName, connection);
  // The project's customization, loaded when the project opened.
  {
    VARIANT value;
    CComPtr<IDispatch> customization =
        ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
    VARIANT version;
    VariantInit(&version);
    if (customization && SUCCEEDED(Invoke(customization.get(), u"Version", DISPATCH_PROPERTYGET, {}, &version)) &&
        version.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "customization version",
                  qv::text::Utf16ToUtf8(qv::BstrView(version.bstrVal)).c_str());
    }
    VariantClear(&version);
  }
  if (!ListUsersAndGroups(connection)) return false;
  if (!AddDefect(connection)) return false;
  if (!AddRequirement(connection)) return false;
  if (!ListRequirementTree(connection)) return false;
  if (!TraceRequirements(connection)) return false;
  if (!PrintDefectFields(connection)) return false;
  if (!AddCustomizationListValue(connection)) return false;
  if (!PrintRbtThresholds(connection)) return false;
  if (!ListCustomizationTypes(connection)) return false;
  if (!FillStepText(connection)) return false;
  if (!PrintProjectFingerprint(connection)) return false;
  if (!AddDefectField(connection, domain, project)) return false;

  // A server request the object model has no member of its own for goes by
  // name through the generic call.
  CComPtr<IQvConnection5> connection5;
  if (!Step("query IQvConnection5",
            connection->QueryInterface(IQvConnection5::kIid, reinterpret_cast<void**>(&connection5)))) {
    return false;
  }
  Text changed;
  if (!Step("GenericOneParamCall", connection5->GenericOneParamCall(Text("GetLastChangeTimeRequest"), Text(""),
                                                                    changed.Out()))) {
    return false;
  }
  std::printf("    %-20s %s\n", "last change", changed.Utf8().c_str());
  if (!ListOpenDefects(connection)) return false;
  // Requirement 2 until the defect's own object offers its attachments.
  if (!AttachNote(connection, u"BugFactory", 1, "defect 1")) return false;
  if (!AddAndListFolderTests(connection)) return false;
  if (!AddStepsWithParameter(connection)) return false;
  if (!MarkFirstAlertRead(connection)) return false;
  if (!ListEntityFolders(connection)) return false;
  if (!MoveAndFindEntityFolder(connection)) return false;
  if (!SaveAndLoadRepositoryFolder(connection)) return false;
  if (!AddTestSetWithCondition(connection)) return false;
  CComPtr<IDispatch> smoke, smokeInstance;
  if (!AddTestsToSmoke(connection, smoke, smokeInstance)) return false;
  CComPtr<IDispatch> smokeRun;
  if (!RunSmoke(smokeInstance.get(), smokeRun)) return false;
  if (!UploadAndDownloadResult(connection, smokeRun.get())) return false;
  if (!StartSmoke(smoke.get(), smokeInstance.get())) return false;
  if (!AddLibraryTree(connection)) return false;
  CComPtr<IDispatch> library;
  if (!CaptureLibraryBaseline(connection, library)) return false;
  if (!CompareAndShareLibrary(connection, library.get())) return false;
  if (!WalkSubjectTreeAndConvert(connection)) return false;
  if (!AddHostGroup(connection)) return false;
  if (!CheckOutAndInTest(connection)) return false;
  if (!CoverRequirementWithTest(connection)) return false;
  if (!AddConfigurationAndCover(connection)) return false;
  if (!RelateTestAssets(connection)) return false;
  if (!GraphDefectsByStatus(connection)) return false;
  if (!UploadAndDownloadResource(connection)) return false;
  if (!LinkDefectToRequirement(connection)) return false;
  if (!ChangeStatusAndPrintHistory(connection)) return false;
  if (!AddReleaseWithCycle(connection)) return false;
  CComPtr<IDispatch> milestone;
  if (!AddMilestoneAndScopeItem(connection, milestone)) return false;
  if (!AddKpiWithThresholdValues(milestone.get())) return false;
  CComPtr<IDispatch> graph;
  if (!FileAnalysisItem(connection, graph)) return false;
  CComPtr<IDispatch> page;
  if (!LayOutDashboardPage(connection, graph.get(), page)) return false;
  if (!QueryAnalysisReport(connection, graph.get())) return false;
  if (!GenerateDashboardReport(connection, page.get())) return false;
  CComPtr<IDispatch> login;
  if (!AddAndListComponent(connection, &login)) return false;
  if (!AddStepsAndPrintStepTable(login.get())) return false;
  if (!AddComponentWithParameter(connection)) return false;
  if (!ListApplicationAreas(connection)) return false;
  if (!ListFlowParametersAndAddIteration(connection)) return false;
  if (!BuildFlowTest(connection)) return false;
  if (!SaveAndLoadRichContent(connection)) return false;
  if (!ListBPModels(connection)) return false;
  // The open session as a cookie another client can take over with
  // InitConnectionWithCookies. It opens the session: print its size only.
  Text cookie;
  if (!Step("ApplicativeSessionCookie", connection5->get_ApplicativeSessionCookie(cookie.Out()))) return false;
  std::printf("    %-20s %zu characters\n", "cookie", cookie.Utf8().size());

  return Step("Disconnect", connection->Disconnect()) && Step("Logout", connection->Logout());
}

// The client ini file beside the library that serves the class; empty when
// the class names no library.
std::string ClientIniOf(REFCLSID clsid) {
  const std::u16string key = u"CLSID\\" + qv::GuidToU16String(clsid) + u"\\InprocServer32";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char16_t path[4096] = {};
  DWORD size = sizeof path - sizeof path[0];
  DWORD type = 0;
  const LSTATUS read = RegQueryValueExW(h, u"", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(h);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  const std::string library = qv::text::Utf16ToUtf8(path);
  const std::size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + "Orvalis-Platform-Client.ini";
}

// OutProcVuvAzad=1 in the client ini file for as long as it lives, then the
// value the file had (or none) again. The library reads the file when it
// loads.
class OutOfProcessSetting {
 public:
  explicit OutOfProcessSetting(std::string ini) : ini_(std::move(ini)) {
    char value[64] = {};
    GetPrivateProfileStringA(kSection, kKey, kNone, value, sizeof value, ini_.c_str());
    previous_ = value;
    set_ = WritePrivateProfileStringA(kSection, kKey, "1", ini_.c_str()) != 0;
  }
  ~OutOfProcessSetting() {
    if (!set_) return;
    WritePrivateProfileStringA(kSection, kKey, previous_ == kNone ? nullptr : previous_.c_str(), ini_.c_str());
  }
  OutOfProcessSetting(const OutOfProcessSetting&) = delete;
  OutOfProcessSetting& operator=(const OutOfProcessSetting&) = delete;
  bool set() const { return set_; }

 private:
  static constexpr const char* kSection = "Orvalis-Platform-Configuration";
  static constexpr const char* kKey = "OutProcVuvAzad";
  static constexpr const char* kNone = "\x01none";
  std::string ini_;
  std::string previous_;
  bool set_ = false;
};

// The client ini file of the library the session will load: the one being
// registered, else the registered one.
std::string ClientIni(const std::vector<std::string>& libraries) {
  for (const std::string& library : libraries) {
    const std::size_t slash = library.rfind('/');
    if (library.substr(slash == std::string::npos ? 0 : slash + 1) == "libZephClient.so")
      return library.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Orvalis-Platform-Client.ini";
  }
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid)) ? ClientIniOf(clsid) : std::string();
}

int Run(const std::string& server, const std::string& user, const std::string& password,
        const std::string& domain, const std::string& project) {
  CLSID clsid{};
  if (!Step("find ReRezIre80.QvConnection", CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid))) return 1;
  CComPtr<IQvConnection> connection;
  if (!Step("create QvConnection", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IQvConnection::kIid,
                                                    reinterpret_cast<void**>(&connection)))) {
    return 1;
  }

  if (!Step("InitConnectionEx", connection->InitConnectionEx(Text(server)))) return 1;
  const bool done = Session(connection.get(), user, password, domain, project);
  // A bound connection lets go of the server only when told to.
  if (!Step("ReleaseConnection", connection->ReleaseConnection()) || !done) return 1;
  std::printf("session done\n");
  return 0;
}

}  // namespace

int RunSessionDemo(int argc, char** argv) {
  std::vector<std::string> libraries;
  std::vector<std::string> args;
  bool outOfProcess = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--register" && i + 1 < argc) {
      libraries.push_back(argv[++i]);
    } else if (arg == "--out-of-process") {
      outOfProcess = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 5) {
    std::fprintf(stderr,
                 "usage: session_demo [--register LIBRARY]... [--out-of-process] SERVER-URL USER PASSWORD DOMAIN "
                 "PROJECT\n");
    return 2;
  }
  // Each step shows up as it happens, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (FAILED(CoInitialize(nullptr))) return 1;
  int rc = 0;
  std::optional<OutOfProcessSetting> setting;
  if (outOfProcess) {
    // Before anything loads the library, registration included: it reads
    // the file as it loads.
    const std::string ini = ClientIni(libraries);
    if (!ini.empty()) setting.emplace(ini);
    if (!Step("transport out of process", setting && setting->set() ? S_OK : E_FAIL)) rc = 1;
  }
  if (rc == 0) {
    for (const std::string& library : libraries)
      if (!RegisterServer(library)) rc = 1;
  }
  if (rc == 0) rc = Run(args[0], args[1], args[2], args[3], args[4]);
  setting.reset();
  CoUninitialize();
  return rc;
}

// Step "session and customization": log in, open the project and read its
// customization (users, groups, fields, lists, types, the RBT thresholds);
// commit a new defect field and reconnect to see it; a server request by
// name; the account's alerts; the session cookie. The last step closes the
// session again.
#include <unistd.h>

#include <cstdlib>

#include "platform/com/progid.h"
#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// A part of the project's customization (its fields, types, RBT set-up),
// printed as a step; null when there is none.
CComPtr<IDispatch> CustomizationPart(IQvConnection* connection, const char16_t* part, const char* what) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!customization) {
    Step(what, E_FAIL);
    return nullptr;
  }
  return ObjectStep(what, customization.get(), part);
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
  CComPtr<IDispatch> users = ObjectStep("Users", customization.get(), u"Users");
  if (!users) return false;
  printNames("user", Invoke(users.get(), u"Users", DISPATCH_PROPERTYGET, {}, &value), value);
  CComPtr<IDispatch> groups = ObjectStep("UsersGroups", customization.get(), u"UsersGroups");
  if (!groups) return false;
  printNames("group", Invoke(groups.get(), u"Groups", DISPATCH_PROPERTYGET, {}, &value), value);
  CComPtr<IList> names;
  if (!Step("UserGroupsList", connection->get_UserGroupsList(&names))) return false;
  PrintNames(names.get());
  CComPtr<IDispatch> policy = ObjectStep("PolicyStatus", connection, u"PolicyStatus");
  if (!policy) return false;
  if (SUCCEEDED(Invoke(policy.get(), u"IsUpToDate", DISPATCH_PROPERTYGET, {}, &value)) && value.vt == VT_BOOL) {
    std::printf("    %-20s %s\n", "policy up to date", value.boolVal ? "true" : "false");
  }
  VariantClear(&value);
  return true;
}

// The defect fields as the project's customization defines them: each
// field's label, data type code and whether a defect must fill it.
bool PrintDefectFields(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> fields = CustomizationPart(connection, u"Fields", "customization Fields");
  if (!fields) return false;
  VARIANT table = TextArg(u"BUG");
  CComPtr<IDispatch> list = ObjectStep("Fields BUG", fields.get(), u"Fields", DISPATCH_PROPERTYGET, {table});
  VariantClear(&table);
  if (!list) return false;
  long count = 0;
  if (!Step("Count", CountOf(list.get(), count))) return false;
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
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

// The project's customization lists, changed in memory and committed
// alone: a value added to a list gets the server's node number without a
// reload of the customization.
bool AddCustomizationListValue(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> customization =
      ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("Customization", customization ? S_OK : E_FAIL)) return false;
  CComPtr<IDispatch> lists = ObjectStep("Lists", customization.get(), u"Lists");
  if (!lists) return false;
  VARIANT name = TextArg(u"Bug Status");
  CComPtr<IDispatch> list = ObjectStep("List Bug Status", lists.get(), u"List", DISPATCH_PROPERTYGET, {name});
  VariantClear(&name);
  if (!list) return false;
  CComPtr<IDispatch> root = ObjectOf(Invoke(list.get(), u"RootNode", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!root) return Step("RootNode", E_FAIL);
  // A name of this run's own, so that runs against one server never meet.
  const std::u16string text = u"Deferred " + qv::text::Utf8ToUtf16(std::to_string(getpid()));
  VARIANT child = TextArg(text.c_str());
  CComPtr<IDispatch> node = ObjectStep("AddChild", root.get(), u"AddChild", DISPATCH_METHOD, {child});
  VariantClear(&child);
  if (!node) return false;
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
    VARIANT index = NumberArg(i);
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
  CComPtr<IDispatch> types = CustomizationPart(connection, u"Types", "Types");
  if (!types) return false;
  VARIANT requirements = NumberArg(0);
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
  CComPtr<IDispatch> rbt = CustomizationPart(connection, u"RBT", "RBT");
  if (!rbt) return false;
  std::string thresholds;
  for (LONG level = 1; level <= 3; ++level) {
    VARIANT index = NumberArg(level);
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

// A user-defined field added to defects and committed with the project's
// customization: after reconnecting, the customization the project loads
// again has the field under its new label.
bool AddDefectField(IQvConnection* connection, const std::string& domain, const std::string& project) {
  std::u16string column;
  {
    VARIANT value;
    // The customization itself commits the new field.
    CComPtr<IDispatch> customization =
        ObjectOf(Invoke(connection, u"Customization", DISPATCH_PROPERTYGET, {}, &value), value);
    const HRESULT got =
        customization ? Invoke(customization.get(), u"Fields", DISPATCH_PROPERTYGET, {}, &value) : E_FAIL;
    CComPtr<IDispatch> fields = ObjectOf(got, value);
    if (!Step("customization Fields", fields ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
    VARIANT table = TextArg(u"BUG");
    CComPtr<IDispatch> field =
        ObjectStep("AddActiveField BUG", fields.get(), u"AddActiveField", DISPATCH_METHOD, {table});
    VariantClear(&table);
    if (!field) return false;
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
  CComPtr<IDispatch> fields = CustomizationPart(connection, u"Fields", "customization Fields");
  if (!fields) return false;
  VARIANT table = TextArg(u"BUG");
  VARIANT name = TextArg(column.c_str());
  CComPtr<IDispatch> field = ObjectStep("Field BUG", fields.get(), u"Field", DISPATCH_PROPERTYGET, {table, name});
  VariantClear(&table);
  VariantClear(&name);
  if (!field) return false;
  if (!Step("UserLabel", Invoke(field.get(), u"UserLabel", DISPATCH_PROPERTYGET, {}, &value))) return false;
  std::printf("    %-20s %s %s\n", "new defect field", qv::text::Utf16ToUtf8(column).c_str(),
              TextOf(value).c_str());
  VariantClear(&value);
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
    VARIANT kept = BoolArg(false);
    const HRESULT listed = Invoke(manager.get(), u"AlertList", DISPATCH_PROPERTYGET, {all, kept}, &value);
    VariantClear(&all);
    CComPtr<IDispatch> list = ObjectOf(listed, value);
    if (!Step("AlertList", list ? S_OK : FAILED(listed) ? listed : E_FAIL)) return nullptr;
    return list;
  };
  // Prints the alerts; the first unread one, else the first one.
  const auto print = [](IDispatch* list) -> CComPtr<IDispatch> {
    VARIANT value;
    long count = 0;
    CountOf(list, count);
    CComPtr<IDispatch> chosen;
    bool chosenUnread = false;
    for (long i = 1; i <= count; ++i) {
      VARIANT index = NumberArg(i);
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
                  TextOf(description).c_str());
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
  VARIANT read = BoolArg(false);
  // S_FALSE: no open object of the alert's entity was told.
  if (!Step("Unread = false", Invoke(alert.get(), u"Unread", DISPATCH_PROPERTYPUT, {read}, nullptr))) return false;
  // Marking it read dropped the kept manager: a new one loads afresh.
  list = alerts();
  if (!list) return false;
  print(list.get());
  return true;
}

}  // namespace

bool SessionAndCustomization(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  const std::string& domain = session.domain;
  const std::string& project = session.project;
  PrintText("ServerName", &IQvConnection::get_ServerName, connection);
  PrintText("ServerAddress", &IQvConnection::get_ServerAddress, connection);

  if (!Step("Login", connection->Login(Text(session.user), Text(session.password)))) return false;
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
  if (!MarkFirstAlertRead(connection)) return false;
  // The open session as a cookie another client can take over with
  // InitConnectionWithCookies. It opens the session: print its size only.
  Text cookie;
  if (!Step("ApplicativeSessionCookie", connection5->get_ApplicativeSessionCookie(cookie.Out()))) return false;
  std::printf("    %-20s %zu characters\n", "cookie", cookie.Utf8().size());
  return true;
}

bool CloseSession(const SessionArgs& session) {
  return Step("Disconnect", session.connection->Disconnect()) && Step("Logout", session.connection->Logout());
}


}  // namespace sample

// Step "requirements": a requirement added below the root, the tree and its
// status counts, a trace made and removed, tests covering requirements
// (with a test configuration), and a requirement's rich content saved and
// loaded back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// A new requirement below the root, posted, with the status the server
// keeps for its type and the type's name.
bool AddRequirement(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> factory = ObjectStep("ReqFactory", connection, u"ReqFactory");
  if (!factory) return false;
  VARIANT none = NullArg();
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
  CComPtr<IDispatch> factory = ObjectStep("ReqFactory", connection, u"ReqFactory");
  if (!factory) return false;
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
  CComPtr<IDispatch> factory = ObjectStep("ReqFactory", connection, u"ReqFactory");
  if (!factory) return false;
  CComPtr<IDispatch> requirement =
      ObjectOf(Invoke(factory.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value), value);
  if (!Step("Item requirement 2", requirement ? S_OK : E_FAIL)) return false;
  // Direction 1: the traces from this requirement to others.
  CComPtr<IDispatch> traces =
      ObjectStep("ReqTraceFactory", requirement.get(), u"ReqTraceFactory", DISPATCH_PROPERTYGET, {NumberArg(1)});
  if (!traces) return false;
  CComPtr<IDispatch> trace = ObjectStep("AddItem trace", traces.get(), u"AddItem", DISPATCH_METHOD, {NumberArg(3)});
  if (!trace) return false;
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

// The test Sign in covers the requirement "Export a report to a
// spreadsheet": the test's coverage is listed (each row's requirement and
// the status of what covers it), and the requirement, told its new count
// by the cover's answer, shows its status and COVER_COUNT.
bool CoverRequirementWithTest(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> tests = ObjectStep("TestFactory", connection, u"TestFactory");
  if (!tests) return false;
  CComPtr<IDispatch> test = ObjectStep("Item 1 (Sign in)", tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)});
  if (!test) return false;
  CComPtr<IDispatch> requirements = ObjectStep("ReqFactory", connection, u"ReqFactory");
  if (!requirements) return false;
  CComPtr<IDispatch> requirement =
      ObjectStep("Item 5 (Export)", requirements.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(5)});
  if (!requirement) return false;
  VARIANT none;
  VariantInit(&none);
  if (!Step("CoverRequirementEx", Invoke(test.get(), u"CoverRequirementEx", DISPATCH_METHOD,
                                         {NumberArg(5), none, NumberArg(0)}, nullptr))) {
    return false;
  }
  CComPtr<IDispatch> coverage = ObjectStep("CoverageFactory", test.get(), u"CoverageFactory");
  if (!coverage) return false;
  VARIANT noFilter = TextArg(u"");
  CComPtr<IDispatch> rows = ObjectStep("NewList of coverage", coverage.get(), u"NewList", DISPATCH_METHOD, {noFilter});
  VariantClear(&noFilter);
  if (!rows) return false;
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
  long count = 0;
  if (!Step("Count", CountOf(rows.get(), count))) return false;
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
  CComPtr<IDispatch> configurations = ObjectStep("TestConfigFactory", test.get(), u"TestConfigFactory");
  if (!configurations) return false;
  VARIANT none = NullArg();
  CComPtr<IDispatch> configuration =
      ObjectStep("AddItem configuration", configurations.get(), u"AddItem", DISPATCH_METHOD, {none});
  if (!configuration) return false;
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

}  // namespace

bool Requirements(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  return AddRequirement(connection) && ListRequirementTree(connection) && TraceRequirements(connection) &&
         CoverRequirementWithTest(connection) && AddConfigurationAndCover(connection) &&
         SaveAndLoadRichContent(connection);
}

}  // namespace sample

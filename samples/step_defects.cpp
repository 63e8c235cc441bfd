// Step "defects and attachments": a defect added where the account may, the
// open defects through a filter, a note attached to a defect, a defect
// linked to a requirement and similar defects found, a status history, and
// a folder of notes saved to the project's repository and loaded back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files/path_conversion.h"
#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// A new defect, posted empty. Whether the user may add one is the
// project's to say: a user whose groups lack the add grant is refused
// before anything is sent, which is no failure of the session; a site
// administrator adds it.
bool AddDefect(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> factory = ObjectStep("BugFactory", connection, u"BugFactory");
  if (!factory) return false;
  VARIANT none = NullArg();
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

// The open defects of the project: the defect factory's filter object,
// set on a field as a user writes the condition, lists the defects it
// selects; each one's fields are read from the list's items.
bool ListOpenDefects(IQvConnection* connection) {
  VARIANT value;
  const HRESULT got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> factory = ObjectOf(got, value);
  // The getter's own error when it failed; E_FAIL when it answered no object.
  if (!Step("BugFactory", factory ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> filter = ObjectStep("Filter", factory.get(), u"Filter");
  if (!filter) return false;
  VARIANT field = TextArg(u"BG_STATUS");
  VARIANT condition = TextArg(u"Open");
  const HRESULT set = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, condition}, nullptr);
  VariantClear(&field);
  VariantClear(&condition);
  if (!Step("Filter BG_STATUS = Open", set)) return false;
  CComPtr<IDispatch> list = ObjectStep("NewList", filter.get(), u"NewList", DISPATCH_METHOD);
  if (!list) return false;
  long count = 0;
  if (!Step("Count", CountOf(list.get(), count))) return false;
  std::printf("    %-20s %ld\n", "open defects", count);
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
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
                TextOf(summary).c_str());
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
  CComPtr<IDispatch> owner = ObjectStep(label.c_str(), factory.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(id)});
  if (!owner) return false;
  CComPtr<IDispatch> attachments = ObjectStep("Attachments", owner.get(), u"Attachments");
  if (!attachments) return false;

  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-attachment-XXXXXX").string();
  if (!Step("attachment folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const std::string note = "Seen again on build 2.1.\nSteps: log in with an empty password.\n";
  std::ofstream(folder / "notes.txt", std::ios::binary) << note;
  // A path as the object model writes it: a drive and backslashes.
  const std::u16string path = u"C:" + qv::sys::ToServerPath(qv::text::Utf8ToUtf16((folder / "notes.txt").string()));
  VARIANT item = ArrayArg({TextArg(path.c_str()), NumberArg(1), TextArg(u"Notes of the sample session")});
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
              TextOf(name).c_str(), count,
              label.c_str());
  VariantClear(&name);
  return true;
}

// A defect made on the server from its summary, linked to the requirement
// the session added (the first of that name), the defects whose texts are
// similar to a text with their similarity, and every defect of the project
// with its status and summary.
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
  CComPtr<IDispatch> links = ObjectStep("BugLinkFactory", requirement.get(), u"BugLinkFactory");
  if (!links) return false;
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
  CComPtr<IDispatch> similar =
      ObjectStep("FindSimilarBugs", bugs.get(), u"FindSimilarBugs", DISPATCH_METHOD, {pattern, NumberArg(50)});
  VariantClear(&pattern);
  if (!similar) return false;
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
  CComPtr<IDispatch> list = ObjectStep("NewList of defects", bugs.get(), u"NewList", DISPATCH_METHOD, {all});
  VariantClear(&all);
  if (!list) return false;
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
    CComPtr<IDispatch> record = ObjectStep("history record", list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)});
    if (!record) return false;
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
    VARIANT synchronize = BoolArg(true);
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

}  // namespace

bool DefectsAndAttachments(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  return AddDefect(connection) && ListOpenDefects(connection) &&
         AttachNote(connection, u"BugFactory", 1, "defect 1") && LinkDefectToRequirement(connection) &&
         ChangeStatusAndPrintHistory(connection) && SaveAndLoadRepositoryFolder(connection);
}

}  // namespace sample

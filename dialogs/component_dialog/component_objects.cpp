/*
 * Reads and changes component folders and components by late-bound calls that start from the
 * connection's factories. A folder is fetched by its id, and its own factories then list or add
 * what lies below it. Results are copied into plain ComponentEntry values, so callers hold no
 * automation objects. Nothing is cached here: each call looks its folder up anew. An unknown
 * folder is an ordinary outcome that the functions answer by returning early, while errors from
 * the object model pass through to the caller.
 */
#include "dialogs/component_dialog/component_objects.h"

#include <array>

#include "dialogs/dialect/text_routines.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/filter_quote.h"
#include "shared/text/string_routines.h"

namespace qv::dialogs {

using qv::flatapi::CallMethod;
using qv::flatapi::GetObjectProperty;
using qv::flatapi::GetProperty;
using qv::flatapi::PutProperty;
using qv::flatapi::Variant;

namespace {

// Folders have no script flag and no status, so these stay false and empty.
ComponentEntry FolderEntryOf(IDispatch* folder) {
  return {static_cast<int32_t>(GetProperty(folder, u"ID").AsInt()), GetProperty(folder, u"Name").AsText(), false, {}};
}

// The factory's folder of that id, or an empty value when it has none.
Variant FolderItem(IDispatch* connection, int32_t folder_id) {
  const Variant folders = GetObjectProperty(connection, u"ComponentFolderFactory");
  Variant folder = CallMethod(folders.AsObject(), u"Item", {Variant::Int(folder_id)});
  // A value that is no object and a null object both become the empty value, so callers need to
  // test IsEmpty alone.
  if (!folder.IsObject() || folder.AsObject() == nullptr) return {};
  return folder;
}

void AddListed(const Variant& list, std::vector<ComponentEntry>& components) {
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  // Item counts from 1: a list of three is read as 1, 2, 3, and an empty list reads nothing.
  for (long i = 1; i <= count; ++i) {
    const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    IDispatch* component = item.AsObject();
    const Variant status = GetProperty(component, u"Field", {Variant::Text("CO_STATUS")});
    // Entries are appended, so whatever the caller already had in the vector stays. A missing
    // status becomes an empty string.
    components.push_back({static_cast<int32_t>(GetProperty(component, u"ID").AsInt()),
                          GetProperty(component, u"Name").AsText(), GetProperty(component, u"HasScript").AsBool(),
                          status.IsEmpty() ? std::string() : status.AsText()});
  }
}

}  // namespace

ComponentEntry RootComponentFolder(IDispatch* connection) {
  const Variant folders = GetObjectProperty(connection, u"ComponentFolderFactory");
  const Variant root = GetObjectProperty(folders.AsObject(), u"Root");
  return FolderEntryOf(root.AsObject());
}

// Appends to `children` without clearing it. When a call fails half way, the entries added so far
// remain.
bool ChildComponentFolders(IDispatch* connection, int32_t folder_id, std::vector<ComponentEntry>& children) {
  const Variant folder = FolderItem(connection, folder_id);
  if (folder.IsEmpty()) return false;
  const Variant factory = GetObjectProperty(folder.AsObject(), u"ComponentFolderFactory");
  const Variant list = CallMethod(factory.AsObject(), u"NewList", {Variant::Text("")});
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant child = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    children.push_back(FolderEntryOf(child.AsObject()));
  }
  return true;
}

void FolderComponents(IDispatch* connection, int32_t folder_id, const std::string& filter_text,
                      std::vector<ComponentEntry>& components) {
  const Variant folder = FolderItem(connection, folder_id);
  if (folder.IsEmpty()) return;
  const Variant factory = GetObjectProperty(folder.AsObject(), u"ComponentFactory");
  // The unfiltered list comes straight from the folder's factory; only a filter text needs a
  // filter object.
  if (filter_text.empty()) {
    AddListed(CallMethod(factory.AsObject(), u"NewList", {Variant::Text("")}), components);
    return;
  }
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  PutProperty(filter.AsObject(), u"Text", Variant::Text(filter_text));
  if (NeedsOrderByName(filter_text))
    PutProperty(filter.AsObject(), u"Order", Variant::Int(1), {Variant::Text("CO_NAME")});
  AddListed(CallMethod(filter.AsObject(), u"NewList"), components);
}

// The parent's own folder factory makes the item, which is what places the new folder below that
// parent.
bool AddComponentFolder(IDispatch* connection, int32_t parent_id, const std::string& name, ComponentEntry& added) {
  const Variant parent = FolderItem(connection, parent_id);
  if (parent.IsEmpty()) return false;
  const Variant factory = GetObjectProperty(parent.AsObject(), u"ComponentFolderFactory");
  VARIANT none;
  VariantInit(&none);
  // AddItem is given an explicit Null, which differs from the Empty that VariantInit leaves. It
  // owns no memory, so nothing has to be cleared afterwards.
  none.vt = VT_NULL;
  const std::array<VARIANT, 1> args{none};
  const Variant folder = qv::flatapi::Invoke(factory.AsObject(), u"AddItem", DISPATCH_METHOD, args);
  // The name must be set before Post stores the folder. The entry is read back only after that, so
  // a failing Post leaves `added` unchanged.
  PutProperty(folder.AsObject(), u"Field", Variant::Text(name), {Variant::Text("FC_NAME")});
  CallMethod(folder.AsObject(), u"Post");
  added = FolderEntryOf(folder.AsObject());
  return true;
}

bool NeedsOrderByName(std::string_view filter_text) {
  // PosDBCS gives 0 when the word is absent. It is a plain search in the lower-cased text, so
  // "SortOrder" anywhere in it counts, even inside a value.
  return qv::shared::PosDBCS("sortorder", qv::shared::LowerCaseDBCS(filter_text)) == 0;
}

// For "WEB; ;API" the blank middle part is dropped, and WEB and API, each quoted, are joined by
// one " OR ". A key of blanks alone gives an empty condition.
std::string ScriptTypeCondition(std::string_view types) {
  std::vector<std::string> parts;
  qv::shared::SplitString(types, ";", parts);
  std::string condition;
  for (const std::string& part : parts) {
    // An empty part restricts nothing, as an empty condition does.
    const std::string type = TrimBoth(part);
    if (type.empty()) continue;
    if (!condition.empty()) condition += " OR ";
    // Keys come from the host: each is read as one script type, whatever
    // it holds.
    condition += qv::shared::QuoteFilterText(type);
  }
  return condition;
}

// The filter serves only to let the object model compose the text; no list is fetched here. The
// text can then go to FolderComponents, which puts it on the filter of a folder's own factory.
std::string ComponentTypeFilterText(IDispatch* connection, const std::string& condition) {
  const Variant factory = GetObjectProperty(connection, u"ComponentFactory");
  const Variant filter = GetProperty(factory.AsObject(), u"Filter");
  if (!filter.IsObject() || filter.AsObject() == nullptr) return {};
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(condition), {Variant::Text("CO_SCRIPT_TYPE")});
  return GetProperty(filter.AsObject(), u"Text").AsText();
}

bool IsComponentNameValid(IDispatch* connection, const std::string& name, std::string& error) {
  const Variant factory = GetObjectProperty(connection, u"ComponentFactory");
  const Variant text = Variant::Text(name);
  BSTR reason = nullptr;
  std::array<VARIANT, 2> args{};
  // The array holds the raw value of `text`, so `text` has to live until Invoke has returned.
  args[0] = text.Raw();
  VariantInit(&args[1]);
  // Passed by reference: the object model may store a new string in `reason`, which this function
  // then owns and must free.
  args[1].vt = VT_BSTR | VT_BYREF;
  args[1].pbstrVal = &reason;
  bool valid = false;
  try {
    valid = qv::flatapi::Invoke(factory.AsObject(), u"IsComponentNameValid", DISPATCH_METHOD, args).AsBool();
  } catch (...) {
    // A call can store a reason and still fail, so the string is freed before the exception goes
    // on.
    SysFreeString(reason);
    throw;
  }
  // The length is taken from the BSTR itself, not from the first null character; a null reason
  // gives an empty text.
  error = reason ? qv::text::Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason))) : std::string();
  SysFreeString(reason);
  return valid;
}

bool LiveComponentNamed(IDispatch* connection, int32_t folder_id, const std::string& name) {
  const Variant factory = GetObjectProperty(connection, u"ComponentFactory");
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  // This factory covers the whole connection, so the folder id has to narrow the search. All three
  // conditions go on one filter: name, folder and not obsolete. An obsolete component therefore
  // does not block reuse of its name.
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(qv::shared::QuoteFilterText(name)), {Variant::Text("CO_NAME")});
  PutProperty(filter.AsObject(), u"Filter", Variant::Text(std::to_string(folder_id)), {Variant::Text("CO_FOLDER_ID")});
  PutProperty(filter.AsObject(), u"Filter", Variant::Text("\"N\""), {Variant::Text("CO_IS_OBSOLETE")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  return GetProperty(list.AsObject(), u"Count").AsInt() > 0;
}

bool MayAddComponentFolders(IDispatch* connection) {
  const Variant permission = GetObjectProperty(connection, u"ActionPermission");
  // The right is asked for by user name, taken from the same connection. A failure is thrown, not
  // answered with false; PrepareComponentDialog turns it into "not allowed".
  const std::string user = GetProperty(connection, u"UserName").AsText();
  return GetProperty(permission.AsObject(), u"ActionEnabled",
                     {Variant::Text("ac_add_componentfolder"), Variant::Text(user)})
      .AsBool();
}

}  // namespace qv::dialogs

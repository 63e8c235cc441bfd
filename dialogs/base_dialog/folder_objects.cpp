/*
 * Works on the test-plan folder tree by calling the object model by name through IDispatch. Each
 * folder function looks its folder up afresh by id, then follows properties and lists from there.
 * The objects on the way stay in local Variants while their bare pointers are in use. Failed calls
 * raise to the caller, except in ItemLockState, which turns them into an answer.
 */
#include "dialogs/base_dialog/folder_objects.h"

#include <algorithm>

#include "flatapi/late_binding/late_call.h"
#include "platform/text/case.h"
#include "shared/text/filter_quote.h"

namespace qv::dialogs {

using qv::flatapi::CallMethod;
using qv::flatapi::GetObjectProperty;
using qv::flatapi::GetProperty;
using qv::flatapi::PutProperty;
using qv::flatapi::Variant;

Variant HeldConnection(QvApi& api) {
  QvVariant held{};
  api.GetQvConnection(&held);
  // `held` starts zeroed, so a call that fills in nothing also ends here with an empty value.
  if (held.vt != 9 /* an automation object */ || held.value.object == nullptr) return {};
  auto* object = static_cast<IDispatch*>(held.value.object);
  // The Variant is made before the Release, so the object still has an owner when the handed-over
  // reference is dropped.
  Variant connection = Variant::Object(object);
  object->Release();  // the copy the library handed over
  return connection;
}

namespace {

Variant FolderById(IDispatch* connection, int32_t folder_id) {
  const Variant tree = GetObjectProperty(connection, u"TreeManager");
  return GetObjectProperty(tree.AsObject(), u"NodeById", {Variant::Int(folder_id)});
}

}  // namespace

std::vector<FolderEntry> FolderChildren(IDispatch* connection, int32_t folder_id) {
  const Variant folder = FolderById(connection, folder_id);
  CallMethod(folder.AsObject(), u"Refresh");
  const Variant list = CallMethod(folder.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  std::vector<FolderEntry> children;
  // The object model's lists count from 1: with a count of 3, items 1, 2 and 3 are read, and a
  // count of 0 gives an empty result.
  for (long i = 1; i <= count; ++i) {
    const Variant child = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    children.push_back({static_cast<int32_t>(GetProperty(child.AsObject(), u"NodeID").AsInt()),
                        GetProperty(child.AsObject(), u"Name").AsText()});
  }
  // Names that differ only in case compare as equal, and the stable sort keeps them in the order
  // the list gave.
  std::stable_sort(children.begin(), children.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return qv::text::CompareNoCase(a.name, b.name) < 0;
  });
  return children;
}

void ForEachFolderTest(IDispatch* connection, int32_t folder_id, const std::vector<std::string>& type_keys,
                       const std::function<void(IDispatch* test)>& add) {
  const Variant folder = FolderById(connection, folder_id);
  const Variant factory = GetObjectProperty(folder.AsObject(), u"TestFactory");
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  // With no keys the type condition is left unset, so tests of every type are listed.
  if (!type_keys.empty()) {
    // Keys come from the host: each is quoted so that it is read as one
    // type, whatever it holds.
    std::string condition;
    // Two keys give the quoted first, OR, then the quoted second; the empty check keeps OR from
    // leading the condition.
    for (const std::string& key : type_keys) {
      if (!condition.empty()) condition += " OR ";
      condition += qv::shared::QuoteFilterText(key);
    }
    PutProperty(filter.AsObject(), u"Filter", Variant::Text(condition), {Variant::Text("TS_TYPE")});
  }
  // Type and order have to be set before NewList, which builds the list from the filter as it then
  // stands.
  PutProperty(filter.AsObject(), u"Order", Variant::Int(1), {Variant::Text("TS_NAME")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant test = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    // The pointer is held by this pass's local Variant; an `add` that keeps it longer needs its
    // own reference. An exception from `add` ends the walk.
    add(test.AsObject());
  }
}

FolderEntry AddChildFolder(IDispatch* connection, int32_t parent_id, const std::string& name) {
  const Variant folder = FolderById(connection, parent_id);
  // The subject folder is itself the tree node that adds children.
  const Variant added = CallMethod(folder.AsObject(), u"AddNode", {Variant::Text(name)});
  // Id and name are read back from the new node, so the caller gets the name as stored, not as
  // asked for.
  return {static_cast<int32_t>(GetProperty(added.AsObject(), u"NodeID").AsInt()),
          GetProperty(added.AsObject(), u"Name").AsText()};
}

int ItemLockState(IDispatch* item, IDispatch* connection) {
  try {
    const Variant vcs = GetProperty(item, u"VCS");
    if (!vcs.IsObject() || vcs.AsObject() == nullptr) return 4;
    const bool locked = GetProperty(vcs.AsObject(), u"IsLocked").AsBool();
    const bool checked_out = GetProperty(vcs.AsObject(), u"IsCheckedOut").AsBool();
    if (locked && checked_out) {
      const std::string by = GetProperty(vcs.AsObject(), u"LockedBy").AsText();
      const std::string user = GetProperty(connection, u"UserName").AsText();
      // The names are compared exactly, so a difference in case counts as another user.
      return by == user ? 3 : 2;
    }
    if (locked) return 1;
    return checked_out ? 2 : 4;
  } catch (...) {
    // An item whose state cannot be read gets the unknown picture, so it does not stop a caller
    // that is filling a list.
    return 4;
  }
}

bool UserMayDo(IDispatch* connection, const std::string& action) {
  const Variant permission = GetObjectProperty(connection, u"ActionPermission");
  const std::string user = GetProperty(connection, u"UserName").AsText();
  // A failed call raises here and is not reported as a refusal.
  return CallMethod(permission.AsObject(), u"ActionEnabled", {Variant::Text(action), Variant::Text(user)}).AsBool();
}

}  // namespace qv::dialogs

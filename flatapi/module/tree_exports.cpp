// The subject-tree exports: a host walks the test plan's folders by plain
// node ids, reads and changes a folder's name and description, adds,
// deletes and finds folders; and reads a property of a test field. No node
// is kept here: every call looks its node up again by id or path, so an id
// stays good as long as its folder exists on the server.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/frame/messages.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/tree_calls.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/paths/path_tag.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Serves folder calls by asking the held connection's TreeManager for a node, then reading its
// properties or setting them and calling Post; in legacy mode the call goes to legacy_calls
// instead. The calls are linked by the current list in ProcessState: QvAPI_TreeGetNumberOfChildren
// stores a node's children there, QvAPI_TreeGetChild picks from them by index, and
// QvAPI_TreeGetNodeAttribute searches them before it asks for the node by id. A host must
// therefore count before it fetches children. Field properties take one of two ways: a query on
// SYSTEM_FIELD up to version 920, the connection's field list above it.
constexpr int kLastFreeSqlVersion = 920;
// A node attribute's buffer holds 255 bytes, a field property's 1023.
constexpr std::size_t kAttributeChars = 254;
// Both limits leave out the NUL that CopyCut adds: 1022 bytes of text and the NUL make the 1023 of
// the buffer.
constexpr std::size_t kPropertyChars = 1022;
// The object model's code for a node it cannot reach by its path (a
// folder another user made since the parent was last read).
constexpr HRESULT kNodeNotReached = static_cast<HRESULT>(0x800403FF);

// Hosts pass these codes as plain numbers, so the values must not change. All four can be read,
// but only the name and the description can be set.
constexpr long kAttributeName = 0;
constexpr long kAttributeId = 1;
constexpr long kAttributeDescription = 2;
constexpr long kAttributeKind = 3;

// The form of std::equal that takes both ends makes texts of different length unequal and keeps it
// from reading past the shorter one. The casts are needed because std::tolower is undefined for
// negative values, which a plain char above 127 may have.
bool SameNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

Variant TreeManager(IDispatch* connection) { return GetObjectProperty(connection, u"TreeManager"); }

// The manager is a temporary that lives until the end of this statement, so the pointer from
// AsObject is used while its Variant still exists. Keeping that pointer in a variable of its own
// would outlast the Variant.
Variant NodeById(IDispatch* connection, long id) {
  return GetObjectProperty(TreeManager(connection).AsObject(), u"NodeById", {Variant::Int(id)});
}

long NodeId(const Variant& node) { return GetProperty(node.AsObject(), u"NodeID").AsInt(); }

// The name of the subject tree's root as the tree lists it.
std::string RootName(const Variant& manager) {
  // The name is read from the tree and not fixed in the code. Item counts from 1, so this takes
  // the first root listed.
  const Variant roots = GetObjectProperty(manager.AsObject(), u"RootList", {Variant::Int(1)});
  return GetProperty(roots.AsObject(), u"Item", {Variant::Int(1)}).AsText();
}

// TreeRoot is asked by name and not by position, which is why callers run RootName on the same
// manager first.
long RootId(const Variant& manager, const std::string& root_name) {
  return NodeId(GetObjectProperty(manager.AsObject(), u"TreeRoot", {Variant::Text(root_name)}));
}

// The node of that id among the children last counted, when it is there.
Variant NodeFromCurrentList(long node_id) {
  // An empty Variant means "not found here" and is no error: QvAPI_TreeGetNodeAttribute then asks
  // NodeById. That holds for no list, a list without the id and a list that cannot be read as
  // folders.
  const CComPtr<IDispatch> list = ProcessState::Instance().CurrentList();
  if (!list) return Variant();
  try {
    const long count = GetProperty(list.get(), u"Count").AsInt();
    // Each child costs two calls on the object model, one for the item and one for its id. An id
    // missing from a list of 50 children costs 101 calls with the count, before the lookup by id
    // even starts.
    for (long item = 1; item <= count; ++item) {
      Variant node = GetProperty(list.get(), u"Item", {Variant::Int(item)});
      if (node.IsObject() && NodeId(node) == node_id) return node;
    }
  } catch (const qv::shared::Exception&) {
    // The list may hold other entities than folders: the lookup by id
    // below answers instead.
  }
  return Variant();
}

// The cases are values of the node's own Attribute property, not the kAttribute codes above, which
// happen to use the same 0 to 3. A 2 gives "C"; a 7 gives an empty text, with which
// QvAPI_TreeGetNodeAttribute still succeeds.
std::string KindLetter(long attribute) {
  switch (attribute) {
    case 0: return "S";
    case 1: return "R";
    case 2: return "C";
    case 3: return "A";
    default: return "";
  }
}

// The property names the field statement may carry: SYSTEM_FIELD's
// columns. A host's text is never spliced into the statement as a name.
constexpr std::array<std::string_view, 43> kSystemFieldColumns = {
    "SF_COLUMN_NAME",         "SF_COLUMN_TYPE",           "SF_TABLE_NAME",            "SF_EDIT_MASK",
    "SF_EDIT_STYLE",          "SF_FIELD_SIZE",            "SF_IS_SYSTEM",             "SF_IS_ACTIVE",
    "SF_IS_TO_SUM",           "SF_ROOT_ID",               "SF_USER_LABEL",            "SF_USER_COLUMN_TYPE",
    "SF_IS_BY_CODE",          "SF_REFERENCE_TABLE",       "SF_REFERENCE_NAME_COLUMN", "SF_IS_CANFILTER",
    "SF_CAN_GROUP",           "SF_IS_CUSTOMIZABLE",       "SF_IS_EDIT",               "SF_IS_HISTORY",
    "SF_IS_KEEP_VALUE",       "SF_IS_KEY",                "SF_IS_MAIL",               "SF_IS_REQUIRED",
    "SF_IS_VERIFY",           "SF_IS_SEARCHABLE",         "SF_IS_MULTIVALUE",         "SF_IS_VIRTUAL",
    "SF_KEY_ORDER",           "SF_GRANT_MODIFY",          "SF_OWNER_SENSIBLE",        "SF_IS_VISIBLE_IN_NEW_BUG",
    "SF_IS_TRANSITION_LOGIC", "SF_IS_VISIBLE_FOR_GROUPS", "SF_IS_UNDER_VCS",          "IS_TEMPLATE",
    "NEW",                    "SF_IS_CROSS_SUBTYPE",      "SF_IS_SUPPORTS_HISTORY",   "SF_IS_SUPPORTS_REQUIRED",
    "IS_TRANSIENT",           "SF_OUT_SANITIZATION",      "SF_SUPPORTS_DATAHIDING",
};

// The column as SYSTEM_FIELD spells it; empty when it is none of them.
std::string_view SystemFieldColumn(std::string_view property) {
  // The table's spelling is returned, not the host's: "sf_is_active" comes back as "SF_IS_ACTIVE".
  // Callers may thus put the result into a statement and compare it exactly. The view points into
  // a constant table, so it stays valid after the host's text is gone.
  for (const std::string_view column : kSystemFieldColumns)
    if (SameNoCase(column, property)) return column;
  return {};
}

// Above version 920 only these fields are answered, and only for their label and their active
// flag.
constexpr std::string_view kServedFields[] = {"TS_SUBJECT",    "TS_USER_HR_01", "TS_USER_HR_02", "TS_USER_HR_03",
                                              "TS_USER_HR_04", "TS_USER_HR_05", "TS_USER_HR_06"};

// Both the field and the property must match: "ts_subject" with "SF_USER_LABEL" passes,
// "TS_SUBJECT" with "SF_FIELD_SIZE" does not. FieldPropertyAbove920 relies on this check, since it
// answers whatever is not the label with the active flag. A third property let through here needs
// a branch of its own there.
bool ServedAbove920(std::string_view field, std::string_view property) {
  if (!SameNoCase(property, "SF_USER_LABEL") && !SameNoCase(property, "SF_IS_ACTIVE")) return false;
  return std::any_of(std::begin(kServedFields), std::end(kServedFields),
                     [&](std::string_view served) { return SameNoCase(served, field); });
}

// The buffer must have room for `most` bytes and one more. std::string::copy writes no NUL, so it
// is added by hand, behind the text really copied and not at `most`, because the cut text may be
// shorter.
void CopyCut(char* buffer, std::string_view text, std::size_t most) {
  const std::string cut = qv::shared::LeftStrDBCS(text, most);
  cut.copy(buffer, cut.size());
  buffer[cut.size()] = '\0';
}

std::int32_t FieldPropertyUpTo920(const char* field_name, const char* property_name, char* value) {
  ProcessState::Instance().ClearLastErrorText();
  // Emptied before the first check, so a refused name or a lost connection leaves an empty text
  // and not the answer of an earlier call.
  if (value) value[0] = '\0';
  const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
  if (!connection) return kResultNoConnection;
  const std::string_view field = CallerText(field_name);
  const std::string_view property = CallerText(property_name);
  // The property names a column and the field goes in as a literal, so a
  // host's text cannot change what the statement reads.
  const std::string_view column = SystemFieldColumn(property);
  if (column.empty()) {
    SetTranslatedError("Illegal property or field name");
    return kResultFailed;
  }
  // For the property "sf_user_label" the statement selects SF_USER_LABEL from the one table, and
  // the field name serves only as the value compared.
  const Variant records = RunSql(connection.get(), " SELECT " + std::string(column) +
                                                       " FROM SYSTEM_FIELD WHERE SF_COLUMN_NAME = " + SqlLiteral(field));
  // No record means that the field is unknown. The host gets the same message as for an unknown
  // property, so it cannot tell from the text which of its two names was wrong.
  if (RecordCount(records) <= 0) {
    SetTranslatedError("Illegal property or field name");
    return kResultFailed;
  }
  std::string text = FieldAt(records, 0, std::string(column).c_str()).AsText();
  // A field with this prefix is reported as inactive whatever its record holds. The exact
  // comparison of the column works for any case the host typed, because SystemFieldColumn has
  // already replaced its spelling.
  if (field.starts_with("TS_USER_HR_") && column == "SF_IS_ACTIVE") text = "N";
  if (value) CopyCut(value, text, kPropertyChars);
  return kResultOk;
}

std::int32_t FieldPropertyAbove920(IDispatch* connection, std::string_view field, std::string_view property,
                                   char* value) {
  const bool label = SameNoCase(property, "SF_USER_LABEL");
  const Variant fields = GetObjectProperty(connection, u"Fields", {Variant::Text("TEST")});
  const long count = GetProperty(fields.AsObject(), u"Count").AsInt();
  // The fields are searched one by one for the name, in any case, and the first match answers.
  // Item counts from 1, so the loop includes `count` itself.
  for (long item = 1; item <= count; ++item) {
    const Variant candidate = GetProperty(fields.AsObject(), u"Item", {Variant::Int(item)});
    if (!SameNoCase(GetProperty(candidate.AsObject(), u"Name").AsText(), field)) continue;
    const Variant description = GetObjectProperty(candidate.AsObject(), u"Property");
    // The active flag goes out as "True" or "False" here, while FieldPropertyUpTo920 hands on the
    // column's own text or "N". A host that serves both kinds of server has to understand both
    // forms.
    const std::string text = label ? GetProperty(description.AsObject(), u"UserLabel").AsText()
                                   : (GetProperty(description.AsObject(), u"IsActive").AsBool() ? "True" : "False");
    if (value) CopyCut(value, text, kPropertyChars);
    return kResultOk;
  }
  // Reached when no field of the list has the name, or when the list is empty. The stored text
  // names the question asked, label or active flag, and not the export.
  ProcessState::Instance().SetLastErrorText(
      UnclassifiedErrorText(label ? "GetTestFieldUserLabel" : "GetTestFieldIsActive"));
  return kResultFailed;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

// Only legacy mode creates a root. Otherwise the answer is a failure with its message, no
// connection is looked for and root_id is not written.
int32_t QvAPI_TreeCreateRoot(const char* root_name, int32_t* root_id) {
  return RunGuarded("QvAPI_TreeCreateRoot", [&]() -> int32_t {
    // The legacy server takes a number where the host hands a text; the
    // text's number goes on (0 when it holds none), never its address.
    if (Legacy()) return legacy_calls::TreeCreateRoot(std::atoi(std::string(CallerText(root_name)).c_str()), root_id);
    SetTranslatedError("QvAPI_TreeCreateRoot is not supported");
    return kResultFailed;
  });
}

int32_t QvAPI_TreeChanged() {
  return RunGuarded("QvAPI_TreeChanged", []() -> int32_t {
    if (Legacy()) return legacy_calls::TreeChanged();
    SetTranslatedError("QvAPI_TreeChanged is not supported");
    return kResultFailed;
  });
}

int32_t QvAPI_TreeGetRoot(int32_t* root_id) {
  return RunEntity(
      "QvAPI_TreeGetRoot", [&] { return legacy_calls::TreeGetRoot(root_id); },
      [&](IDispatch* connection) -> int32_t {
        const Variant manager = TreeManager(connection);
        SetOut(root_id, RootId(manager, RootName(manager)));
        return kResultOk;
      });
}

int32_t QvAPI_GetCategoryTreeRoot(const char* category, int32_t* root_id) {
  return RunEntity(
      "QvAPI_GetCategoryTreeRoot", [&] { return legacy_calls::GetCategoryTreeRoot(category, root_id); },
      [&](IDispatch* connection) -> int32_t {
        const Variant manager = TreeManager(connection);
        const std::string root = RootName(manager);
        const std::string_view asked = CallerText(category);
        // Two names are accepted, in any case: the root's name as the tree gives it and the column
        // name TS_SUBJECT. The root's name must therefore be read before the category can be
        // judged. A refused category leaves root_id as it was.
        if (!SameNoCase(asked, root) && !SameNoCase(asked, "TS_SUBJECT")) {
          SetTranslatedError("Only SUBJECT category is supported");
          return kResultFailed;
        }
        SetOut(root_id, RootId(manager, root));
        return kResultOk;
      });
}

int32_t QvAPI_TreeGetNumberOfChildren(int32_t node_id, int32_t* count) {
  constexpr char kName[] = "QvAPI_TreeGetNumberOfChildren";
  if (Legacy()) return RunGuarded(kName, [&] { return legacy_calls::TreeGetNumberOfChildren(node_id, count); });
  return RunGuarded(kName, [&]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    // Zero goes out first, so a host that ignores the result code walks no children after a
    // failure.
    SetOut(count, 0);
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    const Variant node = NodeById(connection.get(), node_id);
    // Refresh has to come before NewList, so that the list is made from the refreshed node.
    CallMethod(node.AsObject(), u"Refresh");
    const Variant children = CallMethod(node.AsObject(), u"NewList");
    // From here on QvAPI_TreeGetChild serves this list, and the one held before is replaced. A
    // host that counts the children of a child in the middle of its walk loses the outer list: it
    // must collect the ids of one level first, or count that level again.
    state.SetCurrentList(children.AsObject());
    SetOut(count, GetProperty(children.AsObject(), u"Count").AsInt());
    return kResultOk;
  });
}

int32_t QvAPI_TreeGetChild(int32_t node_id, int32_t index, int32_t* child_id) {
  return RunEntity(
      "QvAPI_TreeGetChild", [&] { return legacy_calls::TreeGetChild(node_id, index, child_id); },
      [&](IDispatch*) -> int32_t {
        // The children are those last counted, whichever node was asked.
        const CComPtr<IDispatch> children = ProcessState::Instance().CurrentList();
        // The test for a missing list must stand first, because the count is asked from it. With
        // three children the indexes 0 to 2 pass, while -1 and 3 fail.
        if (!children || index < 0 || index >= GetProperty(children.get(), u"Count").AsInt()) return kResultFailed;
        // Hosts count from 0 and Item from 1, so index 0 takes item 1.
        SetOut(child_id, NodeId(GetProperty(children.get(), u"Item", {Variant::Int(index + 1L)})));
        return kResultOk;
      });
}

int32_t QvAPI_TreeGetNodeAttribute(int32_t node_id, int32_t attribute, char* value) {
  constexpr char kName[] = "QvAPI_TreeGetNodeAttribute";
  if (Legacy()) return RunGuarded(kName, [&] { return legacy_calls::TreeGetNodeAttribute(node_id, attribute, value); });
  return RunGuarded(kName, [&]() -> int32_t {
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    if (value) value[0] = '\0';
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    // The children last counted come first, which spares the lookup by id for a host that reads
    // attributes while it walks. The values are then those the listed node holds.
    Variant node = NodeFromCurrentList(node_id);
    if (!node.IsObject()) node = NodeById(connection.get(), node_id);
    std::string text;
    switch (attribute) {
      case kAttributeName: text = GetProperty(node.AsObject(), u"Name").AsText(); break;
      case kAttributeId: text = std::to_string(NodeId(node)); break;
      case kAttributeDescription: text = GetProperty(node.AsObject(), u"Description").AsText(); break;
      case kAttributeKind: text = KindLetter(GetProperty(node.AsObject(), u"Attribute").AsInt()); break;
      // An unknown code fails only after the node was found, and the host's buffer stays empty.
      default: return kResultFailed;
    }
    if (value) CopyCut(value, text, kAttributeChars);
    return kResultOk;
  });
}

int32_t QvAPI_TreeSetNodeAttribute(int32_t node_id, int32_t attribute, const char* value) {
  return RunEntity(
      "QvAPI_TreeSetNodeAttribute", [&] { return legacy_calls::TreeSetNodeAttribute(node_id, attribute, value); },
      [&](IDispatch* connection) -> int32_t {
        const Variant node = NodeById(connection, node_id);
        // The id and the kind can be read but not set; asking for either fails before anything on
        // the node is changed.
        if (attribute != kAttributeName && attribute != kAttributeDescription) return kResultFailed;
        PutProperty(node.AsObject(), attribute == kAttributeName ? u"Name" : u"Description",
                    Variant::Text(CallerText(value)));
        // The new value is first put on the node and goes out with Post, so Post must stay behind
        // PutProperty.
        CallMethod(node.AsObject(), u"Post");
        return kResultOk;
      });
}

int32_t QvAPI_TreeAddNode(int32_t father_id, const char* name, const char* description, int32_t* id) {
  return RunEntity(
      "QvAPI_TreeAddNode", [&] { return legacy_calls::TreeAddNode(father_id, name, description, id); },
      [&](IDispatch* connection) -> int32_t {
        const Variant father = NodeById(connection, father_id);
        const Variant node = CallMethod(father.AsObject(), u"AddNode", {Variant::Text(CallerText(name))});
        PutProperty(node.AsObject(), u"Description", Variant::Text(CallerText(description)));
        CallMethod(node.AsObject(), u"Post");
        // The id is handed out last, so the host receives one only when the adding, the
        // description and Post have all gone through.
        SetOut(id, NodeId(node));
        return kResultOk;
      });
}

int32_t QvAPI_TreeGetSubjectIdFromPath(const char* path, int32_t* subject_id) {
  return RunEntity(
      "QvAPI_TreeGetSubjectIdFromPath", [&] { return legacy_calls::TreeGetSubjectIdFromPath(path, subject_id); },
      [&](IDispatch* connection) -> int32_t {
        const std::string folder = StripPathTag(CallerText(path));
        const Variant manager = TreeManager(connection);
        const auto by_path = [&](const std::string& text) {
          return GetObjectProperty(manager.AsObject(), u"NodeByPath", {Variant::Text(text)});
        };
        try {
          SetOut(subject_id, NodeId(by_path(folder)));
        } catch (const AutomationError& failure) {
          // A folder made since its parent was read: read the parent again
          // and look once more. Any other failure is the host's to see (a
          // missing folder must not read as the id 0 with success).
          if (failure.Code() != kNodeNotReached) throw;
          // For "Subject\A\B" the last backslash is at 9, so the parent read again is "Subject\A".
          const std::size_t last = folder.rfind('\\');
          const Variant parent = by_path(last == std::string::npos ? std::string() : folder.substr(0, last));
          CallMethod(parent.AsObject(), u"Refresh");
          // This second lookup stands outside the try block's reach: if the folder is still not
          // found, the failure goes to the host and there is no third attempt.
          SetOut(subject_id, NodeId(by_path(folder)));
        }
        return kResultOk;
      });
}

int32_t QvAPI_TreeDeleteNode(int32_t node_id, int32_t only_when_empty) {
  constexpr char kName[] = "QvAPI_TreeDeleteNode";
  // The limit itself is still served: 920 deletes, 921 answers as deprecated. Legacy mode is
  // excluded first, so its calls go on whatever the version says.
  if (!Legacy() && ApiVersion() > kLastFreeSqlVersion) return Deprecated(kName);
  return RunEntity(
      kName, [&] { return legacy_calls::TreeDeleteNode(node_id, only_when_empty); },
      [&](IDispatch* connection) -> int32_t {
        const Variant node = NodeById(connection, node_id);
        if (only_when_empty != 0) {
          // Subfolders are checked on the node before the query for tests is sent. With
          // only_when_empty at 0 both checks are skipped and the folder is removed with no look at
          // its contents.
          if (GetProperty(node.AsObject(), u"Count").AsInt() > 0) return kResultFailed;
          // The folder's tests are counted on a list of its own: the host's
          // list (children it is walking, say) stays as it was.
          const Variant tests =
              RunSql(connection, " SELECT TS_TEST_ID FROM TEST WHERE TS_SUBJECT = " + SqlInteger(node_id));
          if (RecordCount(tests) > 0) return kResultFailed;
        }
        // A node is removed through its father and by name, not by id, so both are read from the
        // node before the call.
        const Variant father = GetObjectProperty(node.AsObject(), u"Father");
        CallMethod(father.AsObject(), u"RemoveSubjectNode",
                   {GetProperty(node.AsObject(), u"Name"), Variant::Bool(false)});
        return kResultOk;
      });
}

int32_t QvAPI_GetFieldProperty(const char* field_name, const char* property_name, char* value) {
  constexpr char kName[] = "QvAPI_GetFieldProperty";
  // Legacy mode is asked again inside, because one guarded frame serves both the legacy server and
  // the versions up to 920.
  if (Legacy() || ApiVersion() <= kLastFreeSqlVersion) {
    return RunGuarded(kName, [&]() -> int32_t {
      if (Legacy()) return legacy_calls::GetFieldProperty(field_name, property_name, value);
      return FieldPropertyUpTo920(field_name, property_name, value);
    });
  }
  // The names are judged before the connection is looked for, so a property not served above 920
  // is answered as deprecated even when nothing is connected.
  if (!ServedAbove920(CallerText(field_name), CallerText(property_name))) return Deprecated(kName, true);
  return RunGuarded(kName, [&]() -> int32_t {
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (!connection) return kResultNoConnection;
    return FieldPropertyAbove920(connection.get(), CallerText(field_name), CallerText(property_name), value);
  });
}

// From here on each export only passes its own name to DoesNothing. The arguments are left unnamed
// and go nowhere, so counts and text buffers stay as the host had them.
int32_t QvAPI_TreeMoveNodeID(int32_t, int32_t) { return DoesNothing("QvAPI_TreeMoveNodeID"); }
int32_t QvAPI_TreeMoveNodePath(const char*, const char*) { return DoesNothing("QvAPI_TreeMoveNodePath"); }
int32_t QvAPI_HGroupExists(const char*) { return DoesNothing("QvAPI_HGroupExists"); }
int32_t QvAPI_DeleteHGroup(const char*) { return DoesNothing("QvAPI_DeleteHGroup"); }
int32_t QvAPI_CreateHGroup(const char*) { return DoesNothing("QvAPI_CreateHGroup"); }
int32_t QvAPI_CreateHGroupList(const char*, int32_t*) { return DoesNothing("QvAPI_CreateHGroupList"); }
int32_t QvAPI_HGroupListMove(int32_t, char*) { return DoesNothing("QvAPI_HGroupListMove"); }
int32_t QvAPI_HostExists(const char*) { return DoesNothing("QvAPI_HostExists"); }
int32_t QvAPI_DeleteHost(const char*) { return DoesNothing("QvAPI_DeleteHost"); }
int32_t QvAPI_CreateHost(const char*, const char*, const char*) { return DoesNothing("QvAPI_CreateHost"); }
int32_t QvAPI_CreateHostList(const char*, int32_t*) { return DoesNothing("QvAPI_CreateHostList"); }
int32_t QvAPI_HostListMove(int32_t, char*, char*) { return DoesNothing("QvAPI_HostListMove"); }
int32_t QvAPI_AddHostToGroup(const char*, const char*) { return DoesNothing("QvAPI_AddHostToGroup"); }
int32_t QvAPI_DeleteHostFromGroup(const char*, const char*) { return DoesNothing("QvAPI_DeleteHostFromGroup"); }
int32_t QvAPI_DeleteHostFromAllGroups(const char*) { return DoesNothing("QvAPI_DeleteHostFromAllGroups"); }
int32_t QvAPI_CreateHostInGroupList(const char*, int32_t*) { return DoesNothing("QvAPI_CreateHostInGroupList"); }
int32_t QvAPI_HostInGroupListMove(int32_t, char*) { return DoesNothing("QvAPI_HostInGroupListMove"); }
int32_t QvAPI_HostInGroupExists(const char*, const char*) { return DoesNothing("QvAPI_HostInGroupExists"); }
int32_t QvAPI_GetHostDescription(const char*, char*) { return DoesNothing("QvAPI_GetHostDescription"); }
int32_t QvAPI_GetHostRexServer(const char*, char*) { return DoesNothing("QvAPI_GetHostRexServer"); }

}  // extern "C"

/*
 * Turns the host's text for a test set into its identifier. TestSetIdFromText asks the cache first
 * and needs no connection on a hit; otherwise Lookup asks the server, and a found identifier is
 * stored under the same text. Lookup takes one of three ways: by name through a filter on servers
 * below 800, through DefaultTestSetName for a bare name, or through the test-set tree for a text
 * with a folder. DefaultTestSetName also serves on its own and chooses between the two default
 * names by asking whether the marked one exists.
 */
#include "flatapi/lookups/test_set_lookup.h"

#include "flatapi/caches/api_caches.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "shared/text/filter_quote.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {

// The one failure code that Lookup answers by refreshing the parent node; the cast is needed
// because the value does not fit a signed HRESULT unconverted.
constexpr HRESULT kNodeNotFound = static_cast<HRESULT>(0x800403FFu);

std::u16string Wide(std::string_view text) { return qv::text::Utf8ToUtf16(text); }

// The filter text that selects exactly this name: quoted, so that a
// quote, " OR " or a wildcard in the name is part of the name.
Variant NameCondition(std::string_view name) {
  return Variant::Text(qv::text::Utf16ToUtf8(qv::shared::QuoteFilterText(Wide(name))));
}

// The factory's test sets named `name` exactly.
Variant NamedList(IDispatch* factory, std::string_view name) {
  const Variant filter = GetObjectProperty(factory, u"Filter");
  // The condition is set on the CY_CYCLE column of this one filter object, and NewList must follow
  // on the same object to make use of it.
  PutProperty(filter.AsObject(), u"Filter", NameCondition(name), {Variant::Text("CY_CYCLE")});
  return CallMethod(filter.AsObject(), u"NewList");
}

// The ID of the first item whose Name is `name` (case-sensitive), -1.
long FindByName(IDispatch* list, std::string_view name) {
  const long count = GetProperty(list, u"Count").AsInt();
  CallLog().Log("List count = " + std::to_string(count));
  // Items of an object model list are numbered from 1, so the last one is at count itself.
  for (long i = 1; i <= count; ++i) {
    const Variant item = GetObjectProperty(list, u"Item", {Variant::Int(i)});
    if (GetProperty(item.AsObject(), u"Name").AsText() == name) {
      CallLog().Log("Test cycle found.");
      return GetProperty(item.AsObject(), u"ID").AsInt();
    }
  }
  return -1;
}

bool HasMarkedDefault(IDispatch* connection, int version) {
  // Above 920 the question goes through the factory's filter, otherwise through a statement; in
  // both, one match is enough.
  if (version > 920) {
    const Variant factory = GetObjectProperty(connection, u"TestSetFactory");
    const Variant list = NamedList(factory.AsObject(), kMarkedDefaultTestSetName);
    return GetProperty(list.AsObject(), u"Count").AsInt() >= 1;
  }
  const Variant records =
      RunSql(connection, std::string("SELECT CY_CYCLE FROM CYCLE WHERE CY_CYCLE = ") + SqlLiteral(kMarkedDefaultTestSetName));
  return RecordCount(records) >= 1;
}

long Lookup(IDispatch* connection, int version, std::string_view text) {
  // Below 800 the whole text is the name, with no folder split off, and the first match answers.
  if (version < 800) {
    const Variant factory = GetObjectProperty(connection, u"TestSetFactory");
    const Variant list = NamedList(factory.AsObject(), text);
    if (GetProperty(list.AsObject(), u"Count").AsInt() < 1) return -1;
    const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(1)});
    return GetProperty(item.AsObject(), u"Field", {Variant::Text("CY_CYCLE_ID")}).AsInt();
  }
  // The last backslash divides the text: "Root\A\B" gives the folder "Root\A" and the name "B".
  // That folder is not plain "Root", so it is looked up in the tree.
  const std::size_t slash = text.rfind('\\');
  if (slash == std::string_view::npos) {
    const DefaultName found = DefaultTestSetName();
    // A bare name can only mean the default test set, whose identifier is 0; any other bare name
    // is not found, and the server is not searched for it.
    return found.named && found.name == text ? 0 : -1;
  }
  const std::string folder(text.substr(0, slash));
  const std::string name(text.substr(slash + 1));
  const Variant tree = GetObjectProperty(connection, u"TestSetTreeManager");
  Variant list;
  if (folder != "Unattached" && folder != "Root") {
    CallLog().Log("The cycle " + std::string(text) + " is NOT inside unattached. TSPath = " + folder +
                  ". TSName = " + name);
    try {
      const Variant node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text(folder)});
      const Variant factory = GetObjectProperty(node.AsObject(), u"TestSetFactory");
      list = NamedList(factory.AsObject(), name);
    } catch (const AutomationError& failure) {
      // Any other failure is passed on to TestSetIdFromText, which logs it and answers -1.
      if (failure.Code() != kNodeNotFound) throw;
      const std::size_t up = folder.rfind('\\');
      // For the folder "Root\A\B" the parent is "Root\A"; a folder without a backslash has the
      // empty path as its parent.
      const std::string parent = up == std::string::npos ? std::string() : folder.substr(0, up);
      CallLog().Log("Node not found - trying to refresh parent node. ParentPath = " + parent);
      const Variant parent_node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text(parent)});
      CallMethod(parent_node.AsObject(), u"Refresh");
      // The node is asked for again after its parent was refreshed. If it is still missing, the
      // exception leaves Lookup, so there is only one retry.
      const Variant node = GetObjectProperty(tree.AsObject(), u"NodeByPath", {Variant::Text(folder)});
      const Variant factory = GetObjectProperty(node.AsObject(), u"TestSetFactory");
      // This list is not narrowed to the name; FindByName below picks the item out of it.
      list = CallMethod(factory.AsObject(), u"NewList", {Variant::Text("")});
    }
  } else {
    CallLog().Log("The cycle " + std::string(text) + " is inside unattached");
    const Variant node = GetObjectProperty(tree.AsObject(), u"Unattached");
    const Variant factory = GetObjectProperty(node.AsObject(), u"TestSetFactory");
    list = CallMethod(factory.AsObject(), u"NewList", {Variant::Text("[unattached]")});
  }
  long id = FindByName(list.AsObject(), name);
  // The list may be older than the test set, so it is refreshed and searched once more before -1
  // is given.
  if (id == -1) {
    CallMethod(list.AsObject(), u"Refresh");
    id = FindByName(list.AsObject(), name);
  }
  return id;
}

}  // namespace

DefaultName DefaultTestSetName() {
  ProcessState& state = ProcessState::Instance();
  const int version = state.ServerVersion();
  const CComPtr<IDispatch> connection = state.HeldConnection();
  DefaultName answer;
  // Above 920 no name is given without a connection, so this must come before the name is set.
  if (version > 920 && !connection) {
    answer.result = 1;
    return answer;
  }
  answer.named = true;
  answer.name = kDefaultTestSetName;
  // Up to 920, legacy mode answers "default" with result 0 whether or not a connection is held.
  if (version <= 920 && state.LegacyMode()) return answer;
  // Only versions up to 920 can get here without a connection, so the answer carries the name
  // "default" together with result 1.
  if (!connection) {
    answer.result = 1;
    return answer;
  }
  try {
    if (HasMarkedDefault(connection.get(), version)) answer.name = kMarkedDefaultTestSetName;
  } catch (const std::exception&) {
    // The project's own default test set.
  }
  return answer;
}

long TestSetIdFromText(std::string_view text) {
  CallLog().LogStarted(u"get_cycle_id");
  CallLog().Log("cycle string = " + std::string(text));
  NameValueCache& cache = ApiCaches::Instance().testSetIds;
  // The cache must be created before the Find and Store calls below.
  cache.Create();
  long id = -1;
  if (const std::optional<std::string> cached = cache.Find(text)) {
    try {
      id = std::stol(*cached);
      CallLog().Log("Found in cache. Result = " + *cached);
      CallLog().LogEnded(u"get_cycle_id");
      return id;
    } catch (const std::exception&) {
      id = -1;  // not a number: asked again
    }
  }
  try {
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    if (!connection) throw qv::shared::Exception("No connection.");
    id = Lookup(connection.get(), ProcessState::Instance().ServerVersion(), text);
    // Only found identifiers are stored, 0 among them. A miss is asked again on the next call, so
    // a test set created in the meantime can be found.
    if (id != -1) {
      CallLog().Log("The cycle " + std::string(text) + " has id = " + std::to_string(id));
      cache.Store(text, std::to_string(id));
    }
  } catch (const std::exception& failure) {
    CallLog().LogError(Wide("Exception inside get_cycle_id. Error string = " + std::string(failure.what())));
  }
  CallLog().LogEnded(u"get_cycle_id");
  return id;
}

}  // namespace qv::flatapi

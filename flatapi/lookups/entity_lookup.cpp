/*
 * Resolves the host's texts into objects and facts of the session by late-bound property calls on
 * the held connection. AttachmentsOf matches the kind, parses the key and walks from a factory or
 * the tree manager to the item's Attachments. The connection is fetched on each call and kept in a
 * smart pointer for the length of the walk.
 */
#include "flatapi/lookups/entity_lookup.h"

#include <charconv>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"

namespace qv::flatapi {
namespace {

// Takes the whole text or nothing: "12" and "-12" read, while "", "12x", "+12", " 12" and an
// overflowing number give false. After false `value` may still have changed ("12x" leaves 12), so
// callers must not use it.
bool Number(std::string_view text, long& value) {
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && stop == text.data() + text.size();
}

Variant ItemOf(IDispatch* connection, const char16_t* factory_name, long key) {
  const Variant factory = GetObjectProperty(connection, factory_name);
  return GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(key)});
}

}  // namespace

void AttachmentsOf(std::string_view kind, std::string_view key, Variant& factory) {
  // Emptied first, so an early return or a raised failure never leaves the caller's old factory in
  // place.
  factory = Variant();
  const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
  if (!connection) return;
  const std::string lower = qv::shared::LowerCaseDBCS(kind);
  const struct {
    const char* kind;
    const char16_t* factory;
  } kFactories[] = {{"bug", u"BugFactory"}, {"req", u"ReqFactory"}, {"test", u"TestFactory"}, {"run", u"RunFactory"}};
  for (const auto& known : kFactories) {
    if (lower != known.kind) continue;
    long id = 0;
    if (!Number(key, id)) return;
    const Variant item = ItemOf(connection.get(), known.factory, id);
    factory = GetObjectProperty(item.AsObject(), u"Attachments");
    return;
  }
  if (lower == "all_lists") {
    long id = 0;
    if (!Number(key, id)) return;
    const Variant tree = GetObjectProperty(connection.get(), u"TreeManager");
    const Variant node = GetObjectProperty(tree.AsObject(), u"NodeById", {Variant::Int(id)});
    factory = GetObjectProperty(node.AsObject(), u"Attachments");
    return;
  }
  if (lower == "testcycl") {
    // Splits at the first tilde: "12~3" gives set 12 and instance 3, while "1~2~3" is refused
    // because "2~3" is not a number.
    const std::size_t tilde = key.find('~');
    long set = 0;
    long instance = 0;
    if (tilde == std::string_view::npos || !Number(key.substr(0, tilde), set) ||
        !Number(key.substr(tilde + 1), instance)) {
      return;
    }
    const Variant test_set = ItemOf(connection.get(), u"TestSetFactory", set);
    const Variant instances = GetObjectProperty(test_set.AsObject(), u"TSTestFactory");
    const Variant item = GetObjectProperty(instances.AsObject(), u"Item", {Variant::Int(instance)});
    factory = GetObjectProperty(item.AsObject(), u"Attachments");
  }
}

std::string SessionUserName() {
  ProcessState& state = ProcessState::Instance();
  if (state.LegacyMode()) return LegacyBackEnd::Instance().UserName();
  const CComPtr<IDispatch> connection = state.HeldConnection();
  if (!connection) return {};
  return GetProperty(connection.get(), u"UserName").AsText();
}

bool HasVersionControl(const Variant& entity) {
  try {
    const Variant vcs = GetProperty(entity.AsObject(), u"VCS");
    // A property that yields a null object counts as no version control, just like one that
    // raises.
    return vcs.IsObject() && vcs.AsObject() != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv::flatapi

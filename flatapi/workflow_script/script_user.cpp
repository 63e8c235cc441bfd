/*
 * Answers a workflow script's questions about named lists and the logged-in user through
 * late-bound property reads that start at the connection's customization object. Each public query
 * tests the connection first and returns an empty answer without one, so the helpers use it
 * untested. Only the connection is kept between calls; the chain of objects is walked again for
 * every query.
 */
#include "flatapi/workflow_script/script_user.h"

#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {

using metadata::Check;

namespace {

CComPtr<IDispatch> CustomizationOf(IQvConnection* connection) {
  CComPtr<IDispatch> customization;
  Check(connection->get_Customization(&customization));
  // A success code with a null object goes to Check as E_POINTER, the same route a failed call
  // takes.
  if (!customization) Check(E_POINTER);
  return customization;
}

}  // namespace

CComPtr<ISysTreeNode> TScriptLists::List(std::string_view name) const {
  if (!connection_ || name.empty()) return nullptr;
  const CComPtr<IDispatch> customization = CustomizationOf(connection_.get());
  const CComPtr<IDispatch> lists(GetObjectProperty(customization.get(), u"Lists").AsObject());
  const CComPtr<IDispatch> list(GetObjectProperty(lists.get(), u"List", {Variant::Text(name)}).AsObject());
  const CComPtr<IDispatch> root(GetObjectProperty(list.get(), u"RootNode").AsObject());
  return metadata::RequiredFaceOf<ISysTreeNode>(root.get());
}

// Needs a connection: the public queries return early before they get here without one.
CComPtr<IDispatch> TScriptUser::LoggedInUser() const {
  const CComPtr<IDispatch> customization = CustomizationOf(connection_.get());
  return CComPtr<IDispatch>(GetObjectProperty(customization.get(), u"LoggedInUser").AsObject());
}

std::string TScriptUser::UserName() const {
  if (!connection_) return {};
  return GetProperty(LoggedInUser().get(), u"Name").AsText();
}

std::string TScriptUser::FullName() const {
  if (!connection_) return {};
  return GetProperty(LoggedInUser().get(), u"FullName").AsText();
}

bool TScriptUser::IsInGroup(std::string_view group) const {
  if (!connection_) return false;
  return GetProperty(LoggedInUser().get(), u"In_Group", {Variant::Text(group)}).AsBool();
}

}  // namespace qv::flatapi

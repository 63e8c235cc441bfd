/*
 * Gives the tests typed access to one project's customization over a connection that is opened on
 * first use and then kept. The users, lists and modules are reached through that cached object, so
 * a test calls Customization() first; until it succeeds, User and BugStatus return null.
 */
#include "tests/client/entities/customization/session/session_fixture.h"

#include "platform/automation/bstr.h"

namespace qv::testing {

VariantArg::VariantArg(LONG number) {
  VariantInit(&value_);
  value_.vt = VT_I4;
  value_.lVal = number;
}

// The string allocated here belongs to value_ and is freed by the destructor. The VARIANT
// conversion copies only the pointer, so such a copy must not outlive this object or be cleared
// itself.
VariantArg::VariantArg(std::u16string_view text) {
  VariantInit(&value_);
  value_.vt = VT_BSTR;
  value_.bstrVal = qv::AllocBstr(text);
}

VariantArg::~VariantArg() { VariantClear(&value_); }

CustomizationSession::CustomizationSession() {
  // The highest bit of a mask digit is the lowest group: "8" is group 0, "1" is group 3. Derived
  // fixtures run their constructors later and can replace this mask.
  project_.SetAccountGroupMask(u"8");
  project_.Customization().SetSection(u"Modules", u"m1", gateway::ModulesData(ModuleRows()));
}

const std::vector<gateway::PermissionRow>& CustomizationSession::ModuleRows() {
  static const std::vector<gateway::PermissionRow> rows = {
      {{u"MD_ID", u"1"}, {u"MD_NAME", u"Defects"}, {u"MD_VISIBLE", u"8"}, {u"MD_ORDER", u"1"}}};
  return rows;
}

CComPtr<ICustomization> CustomizationSession::Customization() {
  // Only success is cached; after a failure the next call opens a connection again.
  if (customization_) return customization_;
  connection_ = Opened();
  if (!connection_) return customization_;
  CComPtr<IDispatch> object;
  EXPECT_EQ(connection_->get_Customization(&object), S_OK);
  if (object) {
    EXPECT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_)), S_OK);
  }
  return customization_;
}

CComPtr<ICustomizationUser2> CustomizationSession::User(std::u16string_view name) {
  const auto users = Section<ICustomizationUsers3>(&ICustomization::get_Users, IID_ICustomizationUsers3);
  CComPtr<ICustomizationUser2> user;
  if (!users) return user;
  CComPtr<IDispatch> object;
  EXPECT_EQ(users->get_User(Bstr(name), &object), S_OK);
  if (object) object->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&user));
  return user;
}

CComPtr<ICustomizationList2> CustomizationSession::BugStatus() {
  const auto lists = Section<ICustomizationLists>(&ICustomization::get_Lists, IID_ICustomizationLists);
  CComPtr<ICustomizationList2> list;
  if (!lists) return list;
  CComPtr<IDispatch> object;
  EXPECT_EQ(lists->get_List(VariantArg(u"Bug Status"), &object), S_OK);
  if (object) object->QueryInterface(IID_ICustomizationList2, reinterpret_cast<void**>(&list));
  return list;
}

CComPtr<ICustomizationListNode3> CustomizationSession::NodeNamed(ICustomizationList2* list, std::u16string_view name) {
  CComPtr<IDispatch> found;
  EXPECT_EQ(list->Find(VariantArg(name), &found), S_OK) << std::string(name.begin(), name.end());
  return NodeOf(found.get());
}

CComPtr<ICustomizationListNode3> NodeOf(IDispatch* object) {
  CComPtr<ICustomizationListNode3> node;
  if (object) object->QueryInterface(IID_ICustomizationListNode3, reinterpret_cast<void**>(&node));
  return node;
}

// Needs an earlier successful Customization(), since the pointer is used without a null check.
bool CustomizationSession::IsChanged() {
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(customization_->get_IsChanged(&changed), S_OK);
  return changed != VARIANT_FALSE;
}

std::pair<unsigned, std::u16string> ProductFailure(HRESULT hr) {
  const Failure failure = Took(hr);
  const auto code = static_cast<unsigned>(failure.hr);
  // 0x800413EC gives 5100, its low half; a code outside 0x8004xxxx, such as 0x80004005, is
  // returned whole.
  return {(code & 0xFFFF0000u) == 0x80040000u ? code & 0xFFFFu : code, failure.description};
}

}  // namespace qv::testing

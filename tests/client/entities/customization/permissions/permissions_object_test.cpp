// The automation face of the permissions: one group's grants read and
// written, the writes reaching the checks and the change texts, and the
// transition rules of a field for a group.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/core/records/frec.h"
#include "client/idl/customization_permissions.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/permissions/permissions_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::gateway::PermissionSections;
using qv::testing::LoadedCustomization;
using qv::testing::PermissionMakers;
using qv::testing::PermissionSession;

// 0x80040000 is a failure HRESULT of the interface-specific facility, and the product's own number
// goes in the low word: 1421 is 0x58D, so the result is 0x8004058D. The sum does not fit a signed
// 32-bit value, hence the unsigned arithmetic and the cast.
constexpr HRESULT ProductCode(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

// Groups 0 "Admins", 1 "Dev", 2 "Guests", 3 "QA"; the user is in QA.
PermissionSections Grants() {
  // A grant mask gives each group one bit, counted from the left of the digit: 8 is group 0, 4 is
  // group 1, 2 is group 2 and 1 is group 3. A mask of 5 therefore holds groups 1 and 3.
  PermissionSections sections;
  // For deletion BUG uses two masks at once: group 1 is in the grant mask (4) and group 3 in the
  // owner mask (1), so groups 1, 3 and 2 give granted, owner-only and none. TEST carries only its
  // name, which covers the case of a table without masks.
  sections.tables = {
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_GRANT_ADD", u"8"}, {u"TB_GRANT_MODIFY", u"4"}, {u"TB_GRANT_DELETE", u"4"},
       {u"TB_OWNER_SENSIBLE_DELETE", u"1"}, {u"TB_OWNER_FIELD_NAME", u"BG_DETECTED_BY"}, {u"TB_AUDIT_ADD", u""},
       {u"TB_AUDIT_DELETE", u"y"}},
      {{u"TB_TABLE_NAME", u"TEST"}},
  };
  // Group 0 may modify the field outright and group 3, the user's own, only as the owner. No
  // transition rules are served with it, so its rule sets start empty.
  sections.fields = {
      {{u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"8"},
       {u"SF_OWNER_SENSIBLE", u"1"}, {u"SF_IS_TRANSITION_LOGIC", u"Y"}},
  };
  return sections;
}

// A VT_I4 variant owns nothing, so the result can be passed as a temporary without VariantClear.
VARIANT Id(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// Members are destroyed in reverse order, so the customization goes before the server it reads
// from, the session it is bound to and the section makers. Keep the declaration order when adding
// members.
class PermissionsObject : public ::testing::Test {
 protected:
  PermissionsObject() {
    session_.OpenCustomization();
    for (const auto& [id, name] : {std::pair<LONG, const char16_t*>{0, u"Admins"}, {1, u"Dev"}, {2, u"Guests"},
                                   {3, u"QA"}}) {
      session_.Groups().Group(id, name);
    }
    // The sections must be on the server before the next line, because LoadedCustomization loads
    // in the foreground inside its constructor.
    qv::gateway::ServePermissionSections(server_, Grants());
    customization_ = std::make_unique<LoadedCustomization>(server_, session_.link);
    CComPtr<IDispatch> object;
    EXPECT_EQ(customization_->core->GetSection(u"Tables", u"Permissions", &object), S_OK);
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed query only leaves
    // face_ null. That is why every test begins by asserting it.
    if (object) object->QueryInterface(IID_ICustomizationPermissionsDual, reinterpret_cast<void**>(&face_));
    permissions_ = customization_->Permissions();
  }
  // The fixture keeps ownership of the string and frees it in the destructor; callers must not
  // free it. Growth of the vector moves only the pointers, so strings handed out earlier stay
  // valid.
  BSTR Table(const char16_t* name) {
    names_.emplace_back(qv::AllocBstr(name));
    return names_.back();
  }
  ~PermissionsObject() override {
    for (BSTR name : names_) SysFreeString(name);
  }

  PermissionMakers makers_;
  PermissionSession session_{{u"alice", u"1", false}};
  qv::gateway::CustomizationServer server_;
  std::unique_ptr<LoadedCustomization> customization_;
  // face_ and permissions_ reach the same permissions: tests write through the first and check the
  // effect through the second.
  CComPtr<ICustomizationPermissionsDual> face_;
  std::shared_ptr<qv::customization::CCustomizationPermissions> permissions_;
  std::vector<BSTR> names_;
};

TEST_F(PermissionsObject, TableGrantsOfAGroup) {
  ASSERT_TRUE(face_);
  // Starts as the opposite of the first expected answer, so a getter that left its output
  // untouched would fail the test.
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(face_->get_CanAddItem(Table(u"BUG"), Id(3), &can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(face_->get_CanAddItem(Table(u"BUG"), Id(0), &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(face_->get_CanAddItem(Table(u"TEST"), Id(0), &can), S_FALSE);  // no mask
  EXPECT_EQ(can, VARIANT_FALSE);
  // S_FALSE is a success code, so a SUCCEEDED check would not notice that nothing was written. The
  // comparison has to be exact.
  EXPECT_EQ(face_->put_CanAddItem(Table(u"TEST"), Id(0), VARIANT_TRUE), S_FALSE);
  EXPECT_EQ(face_->get_CanModifyItem(Table(u"BUG"), Id(1), &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  // An id the project's groups do not know.
  EXPECT_EQ(face_->get_CanAddItem(Table(u"BUG"), Id(7), &can), ProductCode(1480));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"The specified user group does not exist.");

  struct Case {
    LONG group;
    LONG expected;
  };
  // The value combines the grant mask 4 and the owner mask 1: group 1 is in the first, group 3 in
  // the second, group 2 in neither.
  for (const Case& c : {Case{1, kFieldModifyGranted}, Case{3, kFieldModifyOwnerOnly}, Case{2, kFieldModifyNone}}) {
    LONG value = -1;
    EXPECT_EQ(face_->get_CanRemoveItem(Table(u"BUG"), Id(c.group), &value), S_OK);
    EXPECT_EQ(value, c.expected) << c.group;
  }
  LONG value = -1;
  EXPECT_EQ(face_->get_CanRemoveItem(Table(u"TEST"), Id(1), &value), S_FALSE);
}

TEST_F(PermissionsObject, WrittenGrantsReachTheChecksAndTheChangeText) {
  ASSERT_TRUE(face_);
  // The user is in group 3 alone and the add mask is 8, group 0. The write below turns it into 9,
  // and the same check then passes without a reload.
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"BUG")), ProductCode(1421));
  ASSERT_EQ(face_->put_CanAddItem(Table(u"BUG"), Id(3), VARIANT_TRUE), S_OK);
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"BUG")), S_OK);

  // A value outside the grant values changes neither mask.
  EXPECT_EQ(face_->put_CanRemoveItem(Table(u"BUG"), Id(2), 3), ProductCode(5105));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"The parameter value is not in the predefined value set.");
  EXPECT_EQ(permissions_->TableProperty(CBstr(u"BUG"), u"TB_GRANT_DELETE").Str(), u"4");
  ASSERT_EQ(face_->put_CanRemoveItem(Table(u"BUG"), Id(3), kFieldModifyGranted), S_OK);
  // 4 with group 3's bit added is 5, so group 1 keeps its grant.
  EXPECT_EQ(permissions_->TableProperty(CBstr(u"BUG"), u"TB_GRANT_DELETE").Str(), u"5");
  // The owner-only bit of the group is cleared, and the mask keeps a digit.
  EXPECT_EQ(permissions_->TableProperty(CBstr(u"BUG"), u"TB_OWNER_SENSIBLE_DELETE").Str(), u"0");

  // An empty audit flag reads as false and a lower-case "y" as true, while the setter writes an
  // upper-case "Y", as the change text below shows.
  VARIANT_BOOL audited = VARIANT_TRUE;
  EXPECT_EQ(face_->get_AuditAddItem(Table(u"BUG"), &audited), S_OK);
  EXPECT_EQ(audited, VARIANT_FALSE);
  EXPECT_EQ(face_->get_AuditRemoveItem(Table(u"BUG"), &audited), S_OK);
  EXPECT_EQ(audited, VARIANT_TRUE);
  ASSERT_EQ(face_->put_AuditAddItem(Table(u"BUG"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(face_->put_AuditAddItem(Table(u"NOT_SENT"), VARIANT_TRUE), S_FALSE);

  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(permissions_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  CBstr text;
  ASSERT_EQ(permissions_->GetChanges(text), S_OK);
  CFrec row(text);
  ASSERT_EQ(row.ReadRecord(), 1);
  EXPECT_EQ(row.Get(u"TB_TABLE_NAME").Str(), u"BUG");
  // The loaded 8 plus group 3's bit 1.
  EXPECT_EQ(row.Get(u"TB_GRANT_ADD").Str(), u"9");
  EXPECT_EQ(row.Get(u"TB_AUDIT_ADD").Str(), u"Y");
  EXPECT_NE(row.ReadRecord(), 1);  // TEST did not change
}

TEST_F(PermissionsObject, AFieldGrantWithoutItsFieldObjectChangesNothing) {
  ASSERT_TRUE(face_);
  VARIANT field;
  VariantInit(&field);
  field.vt = VT_BSTR;
  field.bstrVal = qv::AllocBstr(u"BG_SUMMARY");
  LONG value = -1;
  ASSERT_EQ(face_->get_CanModifyField(Table(u"BUG"), field, Id(3), &value), S_OK);
  EXPECT_EQ(value, kFieldModifyOwnerOnly);
  // The customization here has no fields collection to carry the change.
  EXPECT_TRUE(FAILED(face_->put_CanModifyField(Table(u"BUG"), field, Id(3), kFieldModifyGranted)));
  // The grant is read again because a failed write must not leave the mask changed ahead of the
  // field: group 3 is still owner-only.
  ASSERT_EQ(face_->get_CanModifyField(Table(u"BUG"), field, Id(3), &value), S_OK);
  EXPECT_EQ(value, kFieldModifyOwnerOnly);
  EXPECT_EQ(face_->put_CanModifyField(Table(u"BUG"), field, Id(3), 7), ProductCode(5105));
  VariantClear(&field);
  VARIANT_BOOL owners = VARIANT_FALSE;
  // BUG's row names an owner field and TEST's does not. For TEST the answer is a plain S_OK with
  // false, unlike the grant getters, which return S_FALSE for a missing mask.
  EXPECT_EQ(face_->get_CanUseOwnerSensible(Table(u"BUG"), &owners), S_OK);
  EXPECT_EQ(owners, VARIANT_TRUE);
  EXPECT_EQ(face_->get_CanUseOwnerSensible(Table(u"TEST"), &owners), S_OK);
  EXPECT_EQ(owners, VARIANT_FALSE);
}

TEST_F(PermissionsObject, TransitionRulesOfAFieldForAGroup) {
  ASSERT_TRUE(face_);
  VARIANT field;
  VariantInit(&field);
  field.vt = VT_BSTR;
  field.bstrVal = qv::AllocBstr(u"BG_SUMMARY");
  CComPtr<IDispatch> first;
  ASSERT_EQ(face_->get_TransitionRules(Table(u"BUG"), field, Id(3), &first), S_OK);
  CComPtr<IDispatch> second;
  ASSERT_EQ(face_->get_TransitionRules(Table(u"BUG"), field, Id(3), &second), S_OK);
  EXPECT_EQ(first.get(), second.get());  // made once, then kept
  VariantClear(&field);

  CComPtr<ICustomizationTransitionRules> rules;
  ASSERT_EQ(first->QueryInterface(IID_ICustomizationTransitionRules, reinterpret_cast<void**>(&rules)), S_OK);
  LONG count = -1;
  ASSERT_EQ(rules->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // A set without rules allows nothing to the group; a new rule ($ANY to
  // $ANY) allows every move.
  EXPECT_EQ(permissions_->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_SUMMARY"), CBstr(u"a"), CBstr(u"b"),
                                              false),
            ProductCode(1300));  // owner-sensible, and no item: refused before the rules
  CComPtr<IDispatch> added;
  ASSERT_EQ(rules->AddTransitionRule(&added), S_OK);
  CComPtr<ICustomizationTransitionRule> rule;
  ASSERT_EQ(added->QueryInterface(IID_ICustomizationTransitionRule, reinterpret_cast<void**>(&rule)), S_OK);
  // The string is freed right after the call and the value is read back later, so the rule must
  // hold its own copy.
  BSTR source = qv::AllocBstr(u"New");
  ASSERT_EQ(rule->put_SourceValue(source), S_OK);
  SysFreeString(source);
  CComPtr<IDispatch> again;
  // Rule indexes start at 1, so with one rule in the set 2 is already out of range.
  EXPECT_EQ(rules->get_TransitionRule(2, &again), E_INVALIDARG);
  ASSERT_EQ(rules->get_TransitionRule(1, &again), S_OK);
  CComPtr<ICustomizationTransitionRule> read;
  ASSERT_EQ(again->QueryInterface(IID_ICustomizationTransitionRule, reinterpret_cast<void**>(&read)), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(read->get_SourceValue(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"New");
  SysFreeString(text);

  CBstr changes;
  ASSERT_EQ(permissions_->GetRulesChanges(changes), S_OK);
  CFrec record(changes);
  ASSERT_EQ(record.ReadRecord(), 1);
  // Only the source was set; the destination keeps the $ANY a new rule starts with.
  EXPECT_EQ(record.Get(u"TR_RULES").Str(), u"New,$ANY");
  EXPECT_EQ(record.Get(u"TR_GROUP_ID").Str(), u"3");

  // Removal by the rule object, then of something that is no rule.
  VARIANT byObject;
  VariantInit(&byObject);
  byObject.vt = VT_DISPATCH;
  // The pointer is borrowed without AddRef, so byObject must not be passed to VariantClear: that
  // would release a reference which added still owns.
  byObject.pdispVal = added.get();
  ASSERT_EQ(rules->RemoveTransitionRule(byObject), S_OK);
  ASSERT_EQ(rules->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // An empty variant names no rule, and the call still succeeds.
  VARIANT nothing;
  VariantInit(&nothing);
  EXPECT_EQ(rules->RemoveTransitionRule(nothing), S_OK);
  CComPtr<IDispatch> group;
  ASSERT_EQ(rules->get_Group(&group), S_OK);
  EXPECT_EQ(session_.Groups().IdOf(group.get()), 3);
}

// A group made on the client and not committed yet has a negative ID,
// which no mask can hold: every grant setter refuses it, table and field
// alike, and nothing changes.
TEST_F(PermissionsObject, ANewGroupsNegativeIdIsRefusedAndNothingChanges) {
  ASSERT_TRUE(face_);
  // The group is made known to the project first; otherwise the calls could fail with 1480 for an
  // unknown group and never reach the refusal tested here.
  session_.Groups().Group(-2, u"New");
  VARIANT field;
  VariantInit(&field);
  field.vt = VT_BSTR;
  field.bstrVal = qv::AllocBstr(u"BG_SUMMARY");
  VARIANT_BOOL can = VARIANT_TRUE;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
  };
  // The lambdas hold field and can by reference, so field may be cleared only after the loop has
  // run.
  const Case cases[] = {
      {"put CanAddItem", [&] { return face_->put_CanAddItem(Table(u"BUG"), Id(-2), VARIANT_TRUE); }},
      {"put CanModifyItem", [&] { return face_->put_CanModifyItem(Table(u"BUG"), Id(-2), VARIANT_TRUE); }},
      {"get CanModifyItem", [&] { return face_->get_CanModifyItem(Table(u"BUG"), Id(-2), &can); }},
      {"put CanRemoveItem", [&] { return face_->put_CanRemoveItem(Table(u"BUG"), Id(-2), kFieldModifyGranted); }},
      {"put CanModifyField",
       [&] { return face_->put_CanModifyField(Table(u"BUG"), field, Id(-2), kFieldModifyGranted); }},
      {"put IsVisibleInNewBug",
       [&] { return face_->put_IsVisibleInNewBug(Table(u"BUG"), field, Id(-2), VARIANT_TRUE); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), ProductCode(1002)) << c.what;
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"The parameter value is not in the predefined value set.")
        << c.what;
  }
  // can started as true, so the refused getter has reset its output as well as returning an error.
  EXPECT_EQ(can, VARIANT_FALSE);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(permissions_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  // The masks as loaded.
  const std::pair<const char16_t*, const char16_t*> tableMasks[] = {
      {u"TB_GRANT_ADD", u"8"}, {u"TB_GRANT_MODIFY", u"4"}, {u"TB_GRANT_DELETE", u"4"},
      {u"TB_OWNER_SENSIBLE_DELETE", u"1"}};
  for (const auto& [column, mask] : tableMasks) {
    EXPECT_EQ(permissions_->TableProperty(CBstr(u"BUG"), column).Str(), mask) << qv::text::Utf16ToUtf8(column);
  }
  // The visibility mask was never served and must still be empty: a refused write may not create
  // it.
  const std::pair<const char16_t*, const char16_t*> fieldMasks[] = {
      {u"SF_GRANT_MODIFY", u"8"}, {u"SF_OWNER_SENSIBLE", u"1"}, {u"SF_IS_VISIBLE_IN_NEW_BUG", u""}};
  for (const auto& [column, mask] : fieldMasks) {
    EXPECT_EQ(permissions_->FieldProperty(CBstr(u"BG_SUMMARY"), column).Str(), mask) << qv::text::Utf16ToUtf8(column);
  }
  VariantClear(&field);
}

}  // namespace

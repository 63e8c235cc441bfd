// The permission checks over the project's tables, fields and transition
// rules, loaded as the server sends them; the checks refuse before the
// first load, and a table the server sent no row for has no mask.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/section_data.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/permissions/fields_entity.h"
#include "tests/client/entities/customization/permissions/permissions_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/type_records.h"

namespace {

using qv::gateway::PermissionSections;
using qv::testing::CFieldsEntity;
using qv::testing::LoadedCustomization;
using qv::testing::PermissionMakers;
using qv::testing::PermissionSession;
using qv::testing::SessionUser;

// Product codes sit above 0x80040000: 1300 is 0x514, so kNoPermission is 0x80040514.
constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }
constexpr HRESULT kNoPermission = Product(1300);
constexpr HRESULT kKeyField = Product(1303);
constexpr HRESULT kTransition = Product(1306);
constexpr HRESULT kNoAdd = Product(1421);
constexpr HRESULT kNoRemove = Product(1422);

// Groups: 0 "8", 1 "4", 3 "1" (the user's, unless a case says otherwise).
PermissionSections Project() {
  // The base project of these tests. For BUG, group 0 may add, group 3 modify and group 1 delete,
  // while group 3 may delete just the items whose BG_DETECTED_BY is the user. TEST has no grants
  // at all, which is not the same as a mask that refuses. REQ's label differs from BUG's in letter
  // case alone, which the search by label relies on.
  PermissionSections sections;
  sections.tables = {
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defects"}, {u"TB_GRANT_ADD", u"8"},
       {u"TB_GRANT_MODIFY", u"1"}, {u"TB_GRANT_DELETE", u"4"}, {u"TB_OWNER_SENSIBLE_DELETE", u"1"},
       {u"TB_OWNER_FIELD_NAME", u"BG_DETECTED_BY"}},
      {{u"TB_TABLE_NAME", u"TEST"}, {u"TB_USER_LABEL", u"Tests"}},
      {{u"TB_TABLE_NAME", u"REQ"}, {u"TB_USER_LABEL", u"defects"}, {u"TB_GRANT_ADD", u"1"},
       {u"TB_GRANT_DELETE", u"1"}},
  };
  // Each field shows one case: a key, a plain grant, owner-sensible fields and fields under
  // transition logic. "5" is 0101, groups 1 and 3. BG_STATUS has transition logic but no rule set
  // below, while BG_PRIORITY has a set with no rules in it; the checks treat the two differently.
  sections.fields = {
      {{u"SF_COLUMN_NAME", u"BG_BUG_ID"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_IS_KEY", u"Y"},
       {u"SF_GRANT_MODIFY", u"8"}},
      {{u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"1"}},
      {{u"SF_COLUMN_NAME", u"BG_STATUS"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"8"},
       {u"SF_OWNER_SENSIBLE", u"1"}, {u"SF_IS_TRANSITION_LOGIC", u"Y"}},
      {{u"SF_COLUMN_NAME", u"BG_DETECTED_BY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"8"},
       {u"SF_OWNER_SENSIBLE", u"1"}},
      {{u"SF_COLUMN_NAME", u"BG_SEVERITY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"5"},
       {u"SF_IS_TRANSITION_LOGIC", u"y"}},
      {{u"SF_COLUMN_NAME", u"BG_PRIORITY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"1"},
       {u"SF_IS_TRANSITION_LOGIC", u"Y"}},
  };
  // Group 3 moves the severity along its rules, and the priority not at
  // all; group 1 only from anything to "Closed".
  sections.rules = {
      {{u"TR_TABLE_NAME", u"BUG"}, {u"TR_FIELD_NAME", u"BG_SEVERITY"}, {u"TR_GROUP_ID", u"3"},
       {u"TR_RULES", u"Low,High\r\nHigh,$ANY"}},
      {{u"TR_TABLE_NAME", u"BUG"}, {u"TR_FIELD_NAME", u"BG_SEVERITY"}, {u"TR_GROUP_ID", u"1"},
       {u"TR_RULES", u"$ANY,Closed"}},
      {{u"TR_TABLE_NAME", u"BUG"}, {u"TR_FIELD_NAME", u"BG_PRIORITY"}, {u"TR_GROUP_ID", u"3"}, {u"TR_RULES", u""}},
  };
  return sections;
}

// Load builds a whole session for one user and may be called many times in a test. The server
// lives as long as the fixture, so a test can change what it serves and load again.
class PermissionChecks : public ::testing::Test {
 protected:
  // The ASSERTs inside return from Load, not from the test, which is why callers that loop wrap
  // the call in ASSERT_NO_FATAL_FAILURE.
  void Load(const SessionUser& user, const PermissionSections& sections = Project(),
            LoadedCustomization::Made made = LoadedCustomization::Made::kLoaded) {
    // The session before goes first: the project store and the installed
    // services are the process's.
    permissions_.reset();
    // The customization was built on the session's link, so it is let go before the session.
    customization_.reset();
    session_.reset();
    session_ = std::make_unique<PermissionSession>(user);
    ASSERT_NO_FATAL_FAILURE(session_->OpenCustomization());
    qv::gateway::ServePermissionSections(server_, sections);
    // The sections must already be served here, since making the customization with kLoaded loads
    // them.
    customization_ = std::make_unique<LoadedCustomization>(server_, session_->link, made);
    permissions_ = customization_->Permissions();
    ASSERT_NE(permissions_, nullptr);
  }

  PermissionMakers makers_;
  qv::gateway::CustomizationServer server_;
  std::unique_ptr<PermissionSession> session_;
  std::unique_ptr<LoadedCustomization> customization_;
  std::shared_ptr<qv::customization::CCustomizationPermissions> permissions_;
};

TEST_F(PermissionChecks, RefuseEverythingBeforeTheFirstLoad) {
  // An administrator is refused too: before a load the checks answer without looking at the user's
  // rights.
  for (const bool administrator : {false, true}) {
    PermissionSession session({u"alice", u"F", administrator});
    LoadedCustomization unloaded(server_, session.link, LoadedCustomization::Made::kUnloaded);
    const auto permissions = unloaded.Permissions();
    ASSERT_NE(permissions, nullptr);
    EXPECT_EQ(permissions->CheckCanAddItem(CBstr(u"BUG")), kNoAdd);
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
    // A refused modify of an item carries the code of a refused add, 1421.
    EXPECT_EQ(permissions->CheckCanModifyItem(CBstr(u"BUG")), kNoAdd);
    // COMPARISONS can be removed by all once a project is loaded, but not before.
    EXPECT_EQ(permissions->CheckCanRemoveItem(CBstr(u"COMPARISONS")), kNoRemove);
    EXPECT_EQ(permissions->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_SUMMARY"), CBstr(u"a"),
                                               CBstr(u"b"), false),
              kNoPermission);
    // "F" is 1111, groups 0 to 3, so the false answer does not come from a missing group.
    EXPECT_FALSE(permissions->IsModifyItemGranted(CBstr(u"BUG"), CBstr(u"F")));
  }
}

TEST_F(PermissionChecks, ItemChecksFollowTheTableMasks) {
  struct Case {
    const char16_t* groups;
    bool administrator;
    char check;  // a add, m modify, r remove
    const char16_t* table;
    HRESULT expected;
  };
  // A grant holds when the user's mask and the table's share a bit: user "1" is 0001 and BUG's add
  // mask "8" is 1000, so nothing is shared and the add is refused. A table without the mask
  // answers S_FALSE, which callers must keep apart from both S_OK and a refusal. Administrators
  // and, for removal alone, group 0 pass before the masks are read, so even NOT_SENT gives them
  // S_OK.
  const Case cases[] = {
      {u"1", false, 'a', u"BUG", kNoAdd},        // disjoint masks
      {u"1", true, 'a', u"BUG", S_OK},           // the administrator's pass
      {u"1", false, 'a', u"REQ", S_OK},
      {u"1", false, 'a', u"TEST", S_FALSE},      // no mask: not a refusal
      {u"1", false, 'a', u"NOT_SENT", S_FALSE},  // a table the server left out has no mask
      {u"1", false, 'm', u"NOT_SENT", S_FALSE},
      {u"1", false, 'r', u"NOT_SENT", S_FALSE},
      {u"1", false, 'm', u"BUG", S_OK},
      {u"1", false, 'm', u"REQ", S_FALSE},
      {u"8", false, 'a', u"REQ", kNoAdd},        // group 0 has no pass for adding
      {u"1", false, 'r', u"COMPARISONS", S_OK},  // always removable, although not sent
      {u"1", false, 'r', u"comparisons", S_FALSE},  // no pass: a table without a row
      {u"8", false, 'r', u"BUG", S_OK},          // group 0 removes everything
      {u"8", false, 'r', u"NOT_SENT", S_OK},
      {u"1", false, 'r', u"REQ", S_OK},
      {u"1", false, 'r', u"TEST", S_FALSE},
      {u"1", false, 'r', u"BUG", kNoRemove},     // owner-sensible, but no item to judge
      {u"2", false, 'r', u"BUG", kNoRemove},     // neither grant
      {u"1", true, 'r', u"NOT_SENT", S_OK},
  };
  for (const Case& c : cases) {
    // The user's groups belong to the session, so each case needs a new one.
    ASSERT_NO_FATAL_FAILURE(Load({u"alice", c.groups, c.administrator}));
    const CBstr table(c.table);
    const HRESULT hr = c.check == 'a'   ? permissions_->CheckCanAddItem(table)
                       : c.check == 'm' ? permissions_->CheckCanModifyItem(table)
                                        : permissions_->CheckCanRemoveItem(table);
    EXPECT_EQ(hr, c.expected) << c.check << " " << qv::text::Utf16ToUtf8(c.table) << " as "
                              << qv::text::Utf16ToUtf8(c.groups) << (c.administrator ? " admin" : "");
  }
}

TEST_F(PermissionChecks, OwnerSensibleRemovalAsksTheItemsOwner) {
  Load({u"alice", u"1", false});
  struct Case {
    const char16_t* owner;
    HRESULT expected;
  };
  // Group 3 lacks the plain delete grant on BUG, so the owner decides. The owner's name is
  // compared with letter case ignored, "ALICE" matching alice, and an empty owner matches no one.
  for (const Case& c : {Case{u"ALICE", S_OK}, Case{u"bob", kNoRemove}, Case{u"", kNoRemove}}) {
    const auto item = CFieldsEntity::Make({{u"BG_DETECTED_BY", c.owner}});
    EXPECT_EQ(permissions_->CheckCanRemoveItemOf(item.get(), CBstr(u"BUG")), c.expected);
  }
  // An item that cannot tell its owner stops the check with its error.
  const auto broken = CFieldsEntity::Make({});
  // 1308 is what the entity itself answers for a field it does not hold; the check passes it on
  // rather than turning it into a refusal.
  EXPECT_EQ(permissions_->CheckCanRemoveItemOf(broken.get(), CBstr(u"BUG")), Product(1308));
}

TEST_F(PermissionChecks, FieldChecks) {
  struct Case {
    const char16_t* groups;
    bool administrator;
    const char16_t* field;
    const char16_t* owner;  // the item's BG_DETECTED_BY; null: no item
    bool isVirtual;
    const char16_t* from;
    const char16_t* to;
    HRESULT expected;
  };
  // The cases show which rule wins. A key field is refused first, before the administrator's pass
  // or a new item can help. A field without a row is open. Next come the group grant and then, for
  // an owner-sensible field, the item's owner. A change the grants allow must still follow the
  // transition rules of the user's groups, unless the user is an administrator.
  const Case cases[] = {
      {u"1", false, u"BG_BUG_ID", nullptr, false, u"1", u"2", kKeyField},
      {u"1", true, u"BG_BUG_ID", nullptr, false, u"1", u"2", kKeyField},  // not even the administrator
      {u"1", false, u"BG_BUG_ID", u"bob", true, u"", u"2", kKeyField},    // not even on a new item
      {u"1", false, u"BG_NO_ROW", nullptr, false, u"a", u"b", S_OK},       // no row: open to all
      {u"1", false, u"BG_SUMMARY", nullptr, false, u"a", u"b", S_OK},
      {u"2", false, u"BG_SUMMARY", nullptr, false, u"a", u"b", kNoPermission},
      {u"2", true, u"BG_SUMMARY", nullptr, false, u"a", u"b", S_OK},
      {u"2", false, u"BG_SUMMARY", u"bob", true, u"a", u"b", S_OK},        // a new item
      // Owner-sensible: the owner may, another user may not.
      {u"1", false, u"BG_STATUS", u"Alice", false, u"Open", u"Fixed", S_OK},
      {u"1", false, u"BG_STATUS", u"bob", false, u"Open", u"Fixed", kNoPermission},
      {u"1", false, u"BG_STATUS", nullptr, false, u"Open", u"Fixed", kNoPermission},
      // An item with no owner yet may be claimed through its owner field.
      {u"1", false, u"BG_DETECTED_BY", u"", false, u"", u"alice", S_OK},
      {u"1", false, u"BG_DETECTED_BY", u"bob", false, u"bob", u"alice", kNoPermission},
      // Transition rules of group 3 (and group 1 for "5" users).
      {u"1", false, u"BG_SEVERITY", nullptr, false, u"Low", u"High", S_OK},
      {u"1", false, u"BG_SEVERITY", nullptr, false, u"low", u"HIGH", S_OK},
      {u"1", false, u"BG_SEVERITY", nullptr, false, u"Low", u"Urgent", kTransition},
      {u"1", false, u"BG_SEVERITY", nullptr, false, u"High", u"Urgent", S_OK},  // "$ANY" destination
      {u"1", false, u"BG_SEVERITY", nullptr, false, u"", u"Urgent", S_OK},      // nothing to move from
      {u"5", false, u"BG_SEVERITY", nullptr, false, u"Medium", u"Closed", S_OK},  // group 1's "$ANY" source
      {u"4", false, u"BG_SEVERITY", nullptr, false, u"Medium", u"High", kTransition},
      {u"1", false, u"BG_PRIORITY", nullptr, false, u"1", u"2", kTransition},  // a set without rules
      {u"1", false, u"BG_PRIORITY", nullptr, false, u"", u"2", kTransition},
      {u"1", true, u"BG_PRIORITY", nullptr, false, u"1", u"2", S_OK},
  };
  // For Low to Urgent, group 3 has "Low,High" and "High,$ANY"; neither starts at Low and ends at
  // Urgent, hence 1306. User "5" is in groups 1 and 3, and one matching rule of either is enough:
  // Medium to Closed passes by group 1's "$ANY,Closed". An empty old value passes where the set
  // has rules, but BG_PRIORITY's empty set refuses even that. BG_STATUS has no set for group 3, so
  // its owner may move it freely.
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Load({u"alice", c.groups, c.administrator}));
    CComPtr<IDispatch> item;
    // A case with a null owner runs without an item, which an owner-sensible field refuses because
    // there is no owner to compare.
    if (c.owner) item = CFieldsEntity::Make({{u"BG_DETECTED_BY", c.owner}}, c.isVirtual);
    EXPECT_EQ(permissions_->CheckCanModifyField(item.get(), CBstr(u"BUG"), CBstr(c.field), CBstr(c.from),
                                                CBstr(c.to), false),
              c.expected)
        << qv::text::Utf16ToUtf8(c.field) << " " << qv::text::Utf16ToUtf8(c.from) << "->" << qv::text::Utf16ToUtf8(c.to) << " groups "
        << qv::text::Utf16ToUtf8(c.groups);
  }
}

TEST_F(PermissionChecks, ErrorsCarryTheirMessages) {
  // The administrator comes first because the key field's refusal holds for that user too; the
  // transition and removal errors need a plain user, as an administrator would pass both.
  Load({u"alice", u"1", true});
  EXPECT_EQ(permissions_->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_BUG_ID"), CBstr(u"1"), CBstr(u"2"),
                                              false),
            kKeyField);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Key field cannot be modified.");
  Load({u"alice", u"1", false});
  EXPECT_EQ(permissions_->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_SEVERITY"), CBstr(u"Low"),
                                              CBstr(u"Urgent"), false),
            kTransition);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Field value violates transition rules.");
  EXPECT_EQ(permissions_->CheckCanRemoveItem(CBstr(u"BUG")), kNoRemove);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
}

TEST_F(PermissionChecks, AReloadReplacesOnlyTheTablesItCarries) {
  Load({u"alice", u"1", false});
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"BUG")), kNoAdd);
  // The server now grants group 3 and no longer describes TEST; "Fields"
  // does not change.
  PermissionSections changed = Project();
  // "9" is 1001, groups 0 and 3, so alice gains the add grant. The row replaces BUG's old one, and
  // TEST and REQ are left out.
  changed.tables = {{{u"TB_TABLE_NAME", u"BUG"}, {u"TB_GRANT_ADD", u"9"}}};
  qv::gateway::ServePermissionSections(server_, changed);
  ASSERT_EQ(customization_->core->Load(), S_OK);
  const auto sent = server_.SentSections().back();
  // The fields were served again with the same content, so the reload fetched "Tables" alone.
  EXPECT_EQ(sent, std::vector<std::u16string>{u"Tables"});
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"BUG")), S_OK);
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"TEST")), S_FALSE);
  // The key field is still refused: a section that was not sent again keeps what it loaded before.
  EXPECT_EQ(permissions_->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_BUG_ID"), CBstr(u"1"), CBstr(u"2"),
                                              false),
            kKeyField);
}

TEST_F(PermissionChecks, TableQuestions) {
  // The label questions go through the service, which is made only with kWithService.
  Load({u"alice", u"1", false}, Project(), LoadedCustomization::Made::kWithService);
  // "3" is 0011, groups 2 and 3, and shares group 3 with BUG's modify mask "1"; "8" is group 0
  // alone and shares nothing. This question has a plain yes or no, so a table without a mask gives
  // false where the item check gives S_FALSE.
  EXPECT_TRUE(permissions_->IsModifyItemGranted(CBstr(u"bug"), CBstr(u"3")));
  EXPECT_FALSE(permissions_->IsModifyItemGranted(CBstr(u"BUG"), CBstr(u"8")));
  EXPECT_FALSE(permissions_->IsModifyItemGranted(CBstr(u"TEST"), CBstr(u"F")));  // no mask, no grant

  const auto service = customization_->service;
  ASSERT_TRUE(service);
  CBstr text;
  EXPECT_EQ(service->GetTableUserLabel(CBstr(u"bug"), text), S_OK);
  EXPECT_EQ(text.Str(), u"Defects");
  EXPECT_EQ(service->GetTableUserLabel(CBstr(u"NOT_SENT"), text), S_FALSE);
  // The text still held "Defects" from the call before, so a miss clears it.
  EXPECT_EQ(text.Str(), u"");
  // The first table in table order, letter case ignored.
  EXPECT_EQ(service->FindTableByUserLabel(CBstr(u"DEFECTS"), text), S_OK);
  // BUG's "Defects" and REQ's "defects" both match, and BUG comes first.
  EXPECT_EQ(text.Str(), u"BUG");
  EXPECT_EQ(service->FindTableByUserLabel(CBstr(u"Nothing"), text), S_FALSE);

  std::shared_ptr<ICustomizationPermissions> checks;
  ASSERT_EQ(service->Permissions(checks), S_OK);
  // The service hands out the very object the project uses, not a second one. The cast makes both
  // sides pointers to the same interface, since a base's address may differ from the object's.
  EXPECT_EQ(checks.get(), static_cast<ICustomizationPermissions*>(permissions_.get()));
}

TEST_F(PermissionChecks, AGroupsFieldRightByNameOrId) {
  Load({u"alice", u"1", false});
  // The name "QA" can be resolved only once the group is registered.
  session_->Groups().Group(3, u"QA");
  struct Case {
    const char16_t* field;
    LONG expected;
  };
  // Group 3 is in BG_SUMMARY's modify mask "1". BG_STATUS grants modify to group 0, "8", and to
  // owners in group 3. BG_BUG_ID grants group 0 alone and nothing to owners.
  for (const Case& c : {Case{u"BG_SUMMARY", kFieldModifyGranted}, Case{u"BG_STATUS", kFieldModifyOwnerOnly},
                        Case{u"BG_BUG_ID", kFieldModifyNone}}) {
    VARIANT field;
    VariantInit(&field);
    field.vt = VT_BSTR;
    field.bstrVal = qv::AllocBstr(c.field);
    VARIANT group;
    VariantInit(&group);
    group.vt = VT_BSTR;
    group.bstrVal = qv::AllocBstr(u"QA");
    LONG value = -1;
    EXPECT_EQ(permissions_->CanModifyField(CBstr(u"BUG"), field, group, &value), S_OK);
    EXPECT_EQ(value, c.expected);
    // Frees the name before the same variant is reused for a number, which would overwrite the
    // string pointer.
    VariantClear(&group);
    group.vt = VT_I4;
    group.lVal = 3;
    EXPECT_EQ(permissions_->CanModifyField(CBstr(u"BUG"), field, group, &value), S_OK);
    EXPECT_EQ(value, c.expected);
    VariantClear(&field);
  }
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_BSTR;
  unknown.bstrVal = qv::AllocBstr(u"BG_NOPE");
  VARIANT group;
  VariantInit(&group);
  group.vt = VT_I4;
  group.lVal = 3;
  LONG value = -1;
  // An unknown field is an error here, whereas the check of a field change lets a field without a
  // row pass.
  EXPECT_EQ(permissions_->CanModifyField(CBstr(u"BUG"), unknown, group, &value), Product(1308));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid field name < BG_NOPE >.");
  VariantClear(&unknown);
}

TEST_F(PermissionChecks, ChangedRuleSetsAreWrittenBack) {
  Load({u"alice", u"1", false});
  // Starts at the opposite of the expected answer, so a call that writes nothing cannot pass.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(permissions_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  CBstr text;
  ASSERT_EQ(permissions_->GetRulesChanges(text), S_OK);
  EXPECT_EQ(text.Str(), u"");

  // A new set made on demand, then kept; an edited rule of a loaded set.
  const auto made = permissions_->TransitionRules(CBstr(u"bug"), CBstr(u"bg_status"), 1);
  // The names are matched with letter case ignored, so the second call finds the set the first one
  // made instead of making another.
  EXPECT_EQ(permissions_->TransitionRules(CBstr(u"BUG"), CBstr(u"BG_STATUS"), 1), made);
  // A new rule starts as "$ANY,$ANY", as the record below shows.
  made->AddRule();
  // The key is the field and the group number. Rules count from 1, so rule 2 is "High,$ANY" and
  // becomes "High,Closed".
  permissions_->FindRules(CBstr(u"BG_SEVERITY,3"))->Rule(2)->SetDestinationValue(CBstr(u"Closed"));
  ASSERT_EQ(permissions_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(permissions_->GetRulesChanges(text), S_OK);
  CFrec records(text);
  std::vector<std::vector<std::u16string>> seen;
  while (records.ReadRecord() == 1) {
    std::vector<std::u16string> record;
    for (int i = 0; i < records.GetCount(); ++i) record.push_back(records.GetNameAt(i).Str() + u"=" + records.GetValueAt(i).Str());
    seen.push_back(record);
  }
  // Only the two touched sets are written, each with all its rules: the unchanged "Low,High" goes
  // along. Rules are joined with a bare line feed although they were loaded with a carriage return
  // before it. The severity's set comes first even though the status's was made first.
  const std::vector<std::vector<std::u16string>> expected = {
      {u"TR_TABLE_NAME=BUG", u"TR_RULES=Low,High\nHigh,Closed", u"TR_FIELD_NAME=BG_SEVERITY", u"TR_GROUP_ID=3"},
      {u"TR_TABLE_NAME=BUG", u"TR_RULES=$ANY,$ANY", u"TR_FIELD_NAME=BG_STATUS", u"TR_GROUP_ID=1"},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(PermissionChecks, AnItemsOwnerIsTheOwnerFieldOfItsTable) {
  Load({u"alice", u"1", false});
  // The item gives just a type number; this table turns 2 into BUG and 3 into REQ, and the table's
  // row then names the owner field.
  qv::testing::FixedTypeTable types({qv::testing::TypeRecord(2, u"BUG", u"BG_BUG_ID"),
                                     qv::testing::TypeRecord(3, u"REQ", u"RQ_REQ_ID")});
  // The installed table is a local object, so the previous one has to be put back before the test
  // returns. The code up to that point uses EXPECT alone, because an ASSERT would leave early and
  // skip the restore.
  IObjectTypeTable* previous = SetObjectTypeTable(&types);
  struct Case {
    LONG type;
    HRESULT expected;
    const char16_t* owner;
  };
  // BUG names its owner field; REQ names none; type 9 is no known table.
  for (const Case& c : {Case{2, S_OK, u"bob"}, Case{3, S_OK, u""}, Case{9, S_OK, u""}}) {
    const auto item = CFieldsEntity::Make({{u"BG_DETECTED_BY", u"bob"}}, false, c.type);
    // The old text shows that an item without a known owner field clears the result and still
    // answers S_OK.
    CBstr owner(u"stale");
    EXPECT_EQ(permissions_->GetOwner(item.get(), owner), c.expected);
    EXPECT_EQ(owner.Str(), c.owner);
  }
  CBstr owner;
  EXPECT_EQ(permissions_->GetOwner(nullptr, owner), E_POINTER);
  SetObjectTypeTable(previous);
}

// A reload replaces the tables while other threads check: each check
// answers by the tables before or the tables after, and none reads tables
// a reload already let go (the sanitizers' part).
TEST_F(PermissionChecks, ChecksDuringReloadsAnswerByALoadedTable) {
  Load({u"alice", u"1", false});
  // Two loads that differ in both tables: in the first BUG's add grant and
  // BG_SUMMARY's modify grant are group 3's, in the second neither.
  const auto answer = [](const char16_t* grant) {
    CFrec record;
    record.Add(u"Tables", qv::customization::WriteSectionText(
                              CBstr(grant), CBstr(qv::gateway::TablesData(
                                                {{{u"TB_TABLE_NAME", u"BUG"}, {u"TB_GRANT_ADD", grant}}}))));
    record.Add(u"Fields", qv::customization::WriteSectionText(
                              CBstr(grant), CBstr(qv::gateway::PermissionFieldsData(
                                                {{{u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_TABLE_NAME", u"BUG"},
                                                  {u"SF_GRANT_MODIFY", grant}}}))));
    return record.WriteText();
  };
  const CBstr granted = answer(u"1");
  const CBstr refused = answer(u"8");
  ASSERT_EQ(permissions_->RefreshFromAnswer(granted), S_OK);
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> checkers;
  for (int t = 0; t < 4; ++t) {
    // The threads use the test's locals by reference, so they must be joined before those go out
    // of scope.
    checkers.emplace_back([&] {
      while (!done.load()) {
        const HRESULT add = permissions_->CheckCanAddItem(CBstr(u"BUG"));
        const HRESULT field = permissions_->CheckCanModifyField(nullptr, CBstr(u"BUG"), CBstr(u"BG_SUMMARY"),
                                                                CBstr(u"a"), CBstr(u"b"), false);
        // The two answers are judged apart, not as a pair: a reload may fall between the calls, so
        // the add may follow one load and the field check the next.
        if ((add != S_OK && add != kNoAdd) || (field != S_OK && field != kNoPermission)) ++unexpected;
        qv::testing::TakeThreadErrorDescription();
      }
    });
  }
  // Odd turns load the granting answer and the last turn is 199, so the loop ends on it and the
  // final check can expect S_OK.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(permissions_->RefreshFromAnswer(i % 2 ? granted : refused), S_OK);
  done.store(true);
  for (std::thread& checker : checkers) checker.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(permissions_->CheckCanAddItem(CBstr(u"BUG")), S_OK);
}

}  // namespace

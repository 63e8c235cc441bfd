// What the user's session and project decide about an entity's fields: a
// workflow script's put, memo fields kept as HTML, a test's subject as
// loaded, related data read by name, code and index, and the roots of list
// fields; and the entity's dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/framework/entity_object/base_field_object.h"
#include "platform/system/debug_output.h"
#include "tests/client/framework/entity_object/entity_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// Each case makes one put through the entity's automation face. The trusted argument or workflow
// mode is enough to get past error 1300, while the disabling parameter changes only whose
// permissions are asked about.
TEST_F(EntityTest, AWorkflowPutIsJudgedByTheWorkflowsPermissionsOnlyWhereTheyApply) {
  struct Case {
    bool trusted;
    bool workflowMode;
    bool disabled;  // DISABLE_WORKFLOW_PERMISSIONS
    unsigned error;
    bool asWorkflow;
  };
  // With both flags off the put fails with 1300. In workflow mode the parameter turns the last
  // column to false, as in the fourth row, but a trusted put stays a workflow's even then, as in
  // the fifth.
  const Case cases[] = {
      {false, false, false, 1300, false}, {true, false, false, 0, true}, {false, true, false, 0, true},
      {false, true, true, 0, false},      {true, true, true, 0, true},
  };
  // Being managed, the field refuses an ordinary put with 1304, so a put that succeeds below shows
  // the exemption at work.
  services.managed.insert(u"BG_SUMMARY");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.trusted << c.workflowMode << c.disabled);
    services.workflowMode = c.workflowMode;
    // The services outlive each case, so the parameter and the recorded checks are cleared. A
    // leftover check would break the one-element comparison below.
    services.paramsYes.clear();
    if (c.disabled) services.paramsYes.insert(u"DISABLE_WORKFLOW_PERMISSIONS");
    services.asWorkflowChecks.clear();
    // The automation object shares ownership of the entity, which lets the test go on reading the
    // same entity directly.
    std::shared_ptr<CQvBaseField> entity(Make().release());
    CComPtr<IDispatch> object;
    ASSERT_EQ(CBaseFieldObject::Create(entity, &object), S_OK);
    CComPtr<_IBaseField> face;
    ASSERT_EQ(object->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face)), S_OK);
    VARIANT value;
    VariantInit(&value);
    CBstr(u"Hang").CopyToVariant(&value);
    const HRESULT hr = face->_put_Field(CBstr(u"BG_SUMMARY"), value, c.trusted ? VARIANT_TRUE : VARIANT_FALSE);
    // The variant owns its string, so it is cleared before the checks, where a failed assertion or
    // the continue would leave the round early.
    VariantClear(&value);
    if (c.error) {
      EXPECT_EQ(Error(hr),
                std::make_pair(c.error, std::u16string(u"You do not have the required permissions to execute this action.")));
      EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"Crash");
      continue;
    }
    // A managed field is open to a workflow's put, and the customization is
    // told whose permissions judge it.
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), u"Hang");
    // Comparing with a one-element vector also proves that the put asked the customization exactly
    // once.
    EXPECT_EQ(services.asWorkflowChecks, std::vector<bool>{c.asWorkflow});
    // The exemption went with that put alone.
    EXPECT_EQ(Error(Put(*entity, u"BG_SUMMARY", u"Other")).first, 1304u);
  }
}

TEST_F(EntityTest, MemoFieldsKeptAsHtmlReadAndPutAsPlainText) {
  group0.push_back(u"BG_DESCRIPTION");
  services.properties[u"BG_DESCRIPTION"][u"SF_COLUMN_TYPE"] = u"memo";
  // A char column beside the memo one shows that the conversion goes by column type, even with the
  // HTML setting on.
  services.properties[u"BG_STATUS"][u"SF_COLUMN_TYPE"] = u"char";
  services.htmlMemo = true;
  auto entity = Make();
  entity->SetLoadedFieldValue(u"BG_DESCRIPTION", u"<html><body>one<br />two</body></html>");
  EXPECT_EQ(Text(*entity, u"BG_DESCRIPTION").Str(), u"one\r\ntwo");
  // The same text put back is no change.
  ASSERT_EQ(Put(*entity, u"BG_DESCRIPTION", u"one\r\ntwo"), S_OK);
  EXPECT_FALSE(entity->AnyModified());

  // The put escapes the less-than sign and turns the line break into a br tag inside the html and
  // body wrapper. Reading reverses both steps.
  ASSERT_EQ(Put(*entity, u"BG_DESCRIPTION", u"a < b\r\nc"), S_OK);
  CBstr stored;
  int group = 0;
  // This gives the stored form, whereas Text gives the converted one.
  ASSERT_EQ(entity->GetValueAndGroup(u"BG_DESCRIPTION", stored, group), 1);
  EXPECT_EQ(stored.Str(), u"<html><body>a &lt; b<br />c</body></html>");
  EXPECT_EQ(Text(*entity, u"BG_DESCRIPTION").Str(), u"a < b\r\nc");
  // Other columns keep their text as it is.
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"<b>x</b>"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"<b>x</b>");

  // The conversion happens at reading time: with the setting off, the same stored value comes back
  // with its markup.
  services.htmlMemo = false;
  EXPECT_EQ(Text(*entity, u"BG_DESCRIPTION").Str(), u"<html><body>a &lt; b<br />c</body></html>");
}

TEST_F(EntityTest, ATestsSubjectKeptAsANodeRecordReadsAsLoadedAsItsFirstName) {
  type.tableName = u"TEST";
  group0 = {u"TS_SUBJECT", u"TS_NAME"};
  services.groupRecords[0] = u"{TS_NAME:first}";
  // In the first case the name before the colon, 1234, is the loaded reading. Text that is not a
  // record, empty text included, passes through unchanged.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"{1234:Subject\\Tools}", u"1234"}, {u"Subject", u"Subject"}, {u"", u""}};
  for (const auto& [kept, asLoaded] : cases) {
    auto entity = Make();
    entity->SetLoadedFieldValue(u"TS_SUBJECT", kept);
    VARIANT value;
    // The last argument, false, asks for the loaded value instead of the current one.
    ASSERT_EQ(entity->GetFieldValue(u"TS_SUBJECT", &value, nullptr, false), S_OK);
    EXPECT_EQ(CBstr::FromVariant(value), asLoaded);
    VariantClear(&value);
    // The current value is the text itself.
    EXPECT_EQ(Text(*entity, u"TS_SUBJECT").Str(), kept);
  }
}

TEST_F(EntityTest, ANameThatIsNoFieldIsLookedUpInTheRelatedData) {
  auto entity = Make();
  CBstr text;
  EXPECT_EQ(entity->GetFieldStringOrRelated(u"BG_SUMMARY", text), S_OK);
  EXPECT_EQ(text.Str(), u"Crash");
  // With no related record set up, the lookup gives E_NOTIMPL and empties the text left by the
  // previous read.
  EXPECT_EQ(entity->GetFieldStringOrRelated(u"BG_LINKED", text), E_NOTIMPL);
  EXPECT_TRUE(text.IsEmpty());

  // Once the record exists, three outcomes differ: a name with a value gives S_OK whatever its
  // case, a name with an empty value gives S_FALSE, and an absent name is error 1308.
  services.relatedData[17] = u"{BG_LINKED:3,BG_EMPTY:}";
  EXPECT_EQ(entity->GetFieldStringOrRelated(u"bg_linked", text), S_OK);
  EXPECT_EQ(text.Str(), u"3");
  EXPECT_EQ(entity->GetFieldStringOrRelated(u"BG_EMPTY", text), S_FALSE);
  EXPECT_EQ(Error(entity->GetFieldStringOrRelated(u"BG_NONE", text)).first, 1308u);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(EntityTest, RelatedDataIsReadByCodeByIndexOrAllIndexesTogether) {
  services.relatedData[9] = u"{ID:12}";
  services.indexedRelatedData[{9, 0}] = u"{LN_BUG_ID:3}";
  services.indexedRelatedData[{9, 2}] = u"{LN_BUG_ID:5}";
  // The entry under index -1 answers the read of all indexes. Since it exists, the E_INVALIDARG
  // case below shows that GetRelatedDataAt refuses -1 itself and does not merely find nothing.
  services.indexedRelatedData[{9, -1}] = u"{LN_BUG_ID:3}{LN_BUG_ID:5}";
  auto entity = Make();
  enum Read { kByCode, kAt, kAll };
  struct Case {
    Read read;
    LONG code, index;
    HRESULT result;
    const char16_t* text;
  } const cases[] = {
      {kByCode, 9, 0, S_OK, u"{ID:12}"},
      {kByCode, 4, 0, S_FALSE, u""},
      {kAt, 9, 0, S_OK, u"{LN_BUG_ID:3}"},
      {kAt, 9, 2, S_OK, u"{LN_BUG_ID:5}"},
      {kAt, 9, 1, S_FALSE, u""},
      {kAt, 4, 0, S_FALSE, u""},
      {kAt, 9, -1, E_INVALIDARG, u""},  // all indexes are read through GetRelatedDataAll
      {kAll, 9, 0, S_OK, u"{LN_BUG_ID:3}{LN_BUG_ID:5}"},
      {kAll, 4, 0, S_FALSE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "read " << c.read << " code " << c.code << " index " << c.index);
    // The text starts filled so that a read without a result must empty it, not just leave it
    // alone.
    CBstr text(u"left over");
    const HRESULT hr = c.read == kByCode ? entity->GetRelatedData(c.code, text)
                       : c.read == kAt   ? entity->GetRelatedDataAt(c.code, c.index, text)
                                         : entity->GetRelatedDataAll(c.code, text);
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(text.Str(), c.text);
  }
}

TEST_F(EntityTest, ADumpNamesTheEntitysOwnClass) {
  struct CDumpedDefect : CQvBaseField {
    using CQvBaseField::CQvBaseField;
  };
  CDumpedDefect derived(type, services);
  // The capture has to be in place before the first dump, and it collects one text for each of the
  // two.
  const qv::sys::DebugOutputCapture output;
  Make()->DebugDump();
  derived.DebugDump();
  const std::vector<std::string> texts = output.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "<CBase><![CDATA[CQvBaseField]]></CBase>\r\n");
  // Only the end of the name is compared, because the name of a class local to a function may
  // carry its enclosing scope.
  EXPECT_NE(texts[1].find("CDumpedDefect]]></CBase>"), std::string::npos) << texts[1];
}

TEST_F(EntityTest, RootOverridesStartFromTheMetadataAndReplaceOneFieldsRoot) {
  services.properties[u"BG_STATUS"][u"SF_ROOT_ID"] = u"5";
  services.properties[u"BG_SUMMARY"][u"SF_ROOT_ID"] = u"3";
  VARIANT nine;
  VariantInit(&nine);
  nine.vt = VT_I4;
  nine.lVal = 9;
  IDispatch* made = NewPropertyObject(u"NodeID", nine);
  CComPtr<IDispatch> node(made);
  // The smart pointer took its own reference, so the one that came with the new object is given
  // back here to avoid a leak.
  made->Release();
  services.treeNodes[9] = node.get();
  auto entity = Make();
  // The root set before the metadata's are read leaves the others in force.
  ASSERT_EQ(entity->_SetRoot_(u"bg_status", node.get()), S_OK);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  // The last prepared put carries root 9, the node's NodeID, instead of the metadata's 5. The root
  // was set under a lower-case name, so field names match whatever their case.
  EXPECT_EQ(services.prepared.back().root, 9);
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Hang"), S_OK);
  EXPECT_EQ(services.prepared.back().root, 3);

  IDispatch* root = nullptr;
  ASSERT_EQ(entity->_GetRoot_(u"BG_STATUS", &root), S_OK);
  EXPECT_EQ(root, node.get());
  // _GetRoot_ hands the caller a reference, which must be released.
  root->Release();
  // A field without a root is a success with a null pointer. The variable still holds the old
  // address, so the null must have been written by the call.
  ASSERT_EQ(entity->_GetRoot_(u"BG_SMALL", &root), S_OK);
  EXPECT_EQ(root, nullptr);

  ASSERT_EQ(entity->_RestoreRoot_(u"BG_STATUS"), S_OK);
  // Puts to this field alternate between Open and Closed, so each one after the first really
  // changes the value.
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Closed"), S_OK);
  EXPECT_EQ(services.prepared.back().root, 5);
  // Taken away, the field has no root for this entity until restored.
  ASSERT_EQ(entity->_SetRoot_(u"BG_STATUS", nullptr), S_OK);
  ASSERT_EQ(entity->_GetRoot_(u"BG_STATUS", &root), S_OK);
  EXPECT_EQ(root, nullptr);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open"), S_OK);
  // Root -1 means none: a null override hides the metadata's 5 instead of falling back to it, and
  // only the restore below brings it back.
  EXPECT_EQ(services.prepared.back().root, -1);
  ASSERT_EQ(entity->_RestoreRoot_(u"BG_STATUS"), S_OK);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Closed"), S_OK);
  EXPECT_EQ(services.prepared.back().root, 5);
}

}  // namespace
}  // namespace qv::testing

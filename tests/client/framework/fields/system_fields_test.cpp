// The project's field metadata as the store makes it from the
// customization's rows: property reads, read-only columns, data types and
// field roots.
#include <gtest/gtest.h>

#include "client/core/factories/tree_manager_creators.h"
#include "client/framework/fields/system_fields.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldRow;
using qv::testing::FieldsSession;

using qv::testing::kInvalidType;
// The root look-up answers this code when SF_ROOT_ID is a text that is no number, such as x12. A
// missing or zero id is no error and gives S_FALSE.
constexpr HRESULT kInvalidRoot = 0x80040519;      // 1305

// What a customization list (RootNode) or a tree manager (NodeById)
// answers: the node object, or the failure the test sets; the arguments it
// was asked with are kept.
struct NodeAnswer {
  CComPtr<IDispatch> node{new qv::testing::ScriptedObject()};
  HRESULT answer = S_OK;
  std::vector<LONG> asked;
};

// An object whose one property `property` answers from `state`.
CComPtr<IDispatch> NodeSource(const std::u16string& property, std::shared_ptr<NodeAnswer> state) {
  // The lambda holds the shared state, so a test can change `answer` after the object is made and
  // the next call follows it.
  auto* object = new qv::testing::ScriptedObject();
  object->members[property] = [state](const std::vector<VARIANT>& args, VARIANT* result) {
    // Kept before the failure is returned, so refused requests are counted as well. The arguments
    // must be VT_I4, as lVal is read without a look at the type.
    for (const VARIANT& arg : args) state->asked.push_back(arg.lVal);
    if (FAILED(state->answer)) return state->answer;
    result->vt = VT_DISPATCH;
    // The result owns the pointer it carries, so it needs a reference of its own; the receiver's
    // VariantClear or release would otherwise take the one held by the state.
    result->pdispVal = state->node.get();
    state->node->AddRef();
    return S_OK;
  };
  return CComPtr<IDispatch>(object);
}

class SystemFieldsTest : public ::testing::Test {
 protected:
  FieldsSession session;
};

TEST_F(SystemFieldsTest, TheStoreMakesItFromTheCustomizationRows) {
  auto withReference = Field(u"BG_PROJECT", u"BUG", {{u"SF_REFERENCE_TABLE", u"PROJECTS"}});
  // Field makes 43 texts; this last one is read as SF_REFERENCE_ID_COLUMN, and a row without it
  // answers empty for that property, as BG_STATUS does below.
  withReference.push_back(CBstr(u"PRJ_ID"));  // the optional 44th text
  session.customization->rows = {
      Field(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Old"}}),
      withReference,
      Field(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}}),  // a later row replaces
  };
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  EXPECT_EQ(session.project->SystemFields(session.link), fields);
  EXPECT_EQ(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_USER_LABEL")).Str(), u"Status");
  EXPECT_EQ(fields->GetFieldProperty(CBstr(u"BG_PROJECT"), CBstr(u"SF_REFERENCE_ID_COLUMN")).Str(), u"PRJ_ID");
  EXPECT_EQ(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_REFERENCE_ID_COLUMN")).Str(), u"");
  std::vector<CBstr> names;
  fields->GetTableFields(CBstr(), names);
  ASSERT_EQ(names.size(), 2u);  // the replaced row keeps its place
  // Three rows give two names. BG_STATUS comes first because its first row did, though its label
  // is that of the third row.
  EXPECT_EQ(names[0].Str(), u"BG_STATUS");
  // The store's own questions reach the same metadata.
  EXPECT_EQ(session.project->SystemFields(session.link)->FieldProperty(CBstr(u"bg_status"), CBstr(u"sf_table_name")).Str(),
            u"BUG");
}

TEST_F(SystemFieldsTest, NoMetadataWithoutRowsAndAFailedReadIsTriedAgain) {
  session.customization->readResult = E_ACCESSDENIED;
  EXPECT_FALSE(session.Metadata());  // the read failure is raised and the store keeps none
  session.customization->readResult = S_OK;
  // The failed read left nothing kept, so the same project reads the rows again and succeeds.
  EXPECT_TRUE(session.Metadata());

  // A customization that cannot give rows gives no metadata.
  auto plain = std::make_shared<qv::testing::FakeCustomization>();
  session.maker->customization = plain;
  // A second project, because session.project already holds metadata and would answer with that
  // whatever the customization is now.
  CProjectData other(CBstr(u""));
  EXPECT_FALSE(other.SystemFields(session.link));
}

TEST_F(SystemFieldsTest, PropertiesIgnoreCaseAndUnknownsReadEmpty) {
  session.customization->rows = {Field(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}})};
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  struct Case {
    const char16_t* column;
    const char16_t* property;
    const char16_t* expected;
  } cases[] = {
      {u"BG_STATUS", u"SF_USER_LABEL", u"Status"},
      {u"bg_status", u"sf_user_label", u"Status"},
      {u"Bg_Status", u"SF_TABLE_NAME", u"BUG"},
      {u"BG_STATUS", u"SF_NO_SUCH_PROPERTY", u""},
      {u"BG_NOTHING", u"SF_USER_LABEL", u""},
      {u"", u"SF_USER_LABEL", u""},
      {u"BG_STATUS", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields->GetFieldProperty(CBstr(c.column), CBstr(c.property)).Str(), c.expected)
        << std::string(c.column, c.column + std::char_traits<char16_t>::length(c.column));
    // No handler is registered here, so the raw read must agree with the normal one in every case,
    // empty answers included.
    EXPECT_EQ(fields->GetRawFieldProperty(CBstr(c.column), CBstr(c.property)).Str(), c.expected);
  }
  EXPECT_TRUE(fields->IsFieldKnown(CBstr(u"bg_status")));
  EXPECT_FALSE(fields->IsFieldKnown(CBstr(u"BG_NOTHING")));
  EXPECT_FALSE(fields->IsFieldKnown(CBstr()));
  // The type pointer is empty for an unknown column, so it is tested before typeNumber is read.
  // BUG is type 2.
  ASSERT_TRUE(fields->GetFieldEntityType(CBstr(u"BG_STATUS")));
  EXPECT_EQ(fields->GetFieldEntityType(CBstr(u"BG_STATUS"))->typeNumber, 2);
  EXPECT_FALSE(fields->GetFieldEntityType(CBstr(u"BG_NOTHING")));
}

TEST_F(SystemFieldsTest, ReadOnlyColumns) {
  session.customization->rows = {Field(u"BG_BUG_ID", u"BUG", {{u"SF_IS_KEY", u"y"}}),
                                 Field(u"BG_STATUS", u"BUG")};
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  // Only two columns have rows; the others are judged by name, in any case. skipKeyTest lifts the
  // rule for key columns, so BG_BUG_ID becomes writable. A name rule needs something in front:
  // BG_ATTACHMENT is read-only and ATTACHMENT is not. _VC_ at the start of _VC_NAME does not
  // count, but the second one in _VC_X_VC_Y, at index 5, does.
  struct Case {
    const char16_t* column;
    bool skipKeyTest;
    bool readOnly;
  } cases[] = {
      {u"BG_BUG_ID", false, true},        {u"BG_BUG_ID", true, false},
      {u"BG_STATUS", false, false},       {u"BG_ATTACHMENT", false, true},
      {u"bg_bug_ver_stamp", false, true}, {u"TS_STEPS", false, true},
      {u"rq_req_path", false, true},      {u"RQ_NO_OF_SONS", false, true},
      {u"TS_VC_USER_NAME", false, true},  {u"_VC_NAME", false, false},
      {u"_VC_X_VC_Y", false, true},       {u"ASR_OWNER_ID", false, true},
      {u"uas_owner_type", false, true},   {u"ARI_OWNER_TYPE", false, true},
      {u"ATTACHMENT", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields->IsReadOnlyField(CBstr(c.column), c.skipKeyTest), c.readOnly ? VARIANT_TRUE : VARIANT_FALSE)
        << std::string(c.column, c.column + std::char_traits<char16_t>::length(c.column));
  }
}

TEST_F(SystemFieldsTest, DataTypes) {
  session.customization->rows = {
      Field(u"F_CHAR", u"BUG"),
      FieldRow({{u"SF_COLUMN_NAME", u"F_NUMBER"}, {u"SF_COLUMN_TYPE", u"NUMBER"}}),
      FieldRow({{u"SF_COLUMN_NAME", u"F_DATETIME"}, {u"SF_COLUMN_TYPE", u"datetime"}}),
      FieldRow({{u"SF_COLUMN_NAME", u"F_USER_DATE"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u"date"}}),
      FieldRow({{u"SF_COLUMN_NAME", u"F_MEMO_USER"}, {u"SF_COLUMN_TYPE", u"memo"}, {u"SF_USER_COLUMN_TYPE", u"date"}}),
      Field(u"F_SUBJECT", u"BUG", {{u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"5"}}),
      Field(u"F_TREE", u"BUG", {{u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"77"}}),
      Field(u"F_ROOT_ZERO", u"BUG", {{u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"0"}}),
      Field(u"F_USERS", u"BUG", {{u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"5"}, {u"SF_EDIT_STYLE", u"usercombo"}}),
      Field(u"F_RELEASE", u"BUG", {{u"SF_EDIT_STYLE", u"ReleaseCycleMultiTreeCombo"}}),
      Field(u"F_OTHER_STYLE", u"BUG", {{u"SF_EDIT_STYLE", u"ListCombo"}}),
      Field(u"AL_FATHER_ID", u"ALL_LISTS", {{u"SF_EDIT_STYLE", u"AppComponentEntityCombo"}}),
      Field(u"F_APP", u"BUG", {{u"SF_EDIT_STYLE", u"AppComponentEntityCombo"}}),
      FieldRow({{u"SF_COLUMN_NAME", u"F_BAD"}, {u"SF_COLUMN_TYPE", u"blob"}}),
  };
  // The subject root's id decides between two tree types: with SF_IS_BY_CODE set, root 5 makes
  // F_SUBJECT a subject node and 77 makes F_TREE a plain tree node, while 0 counts as no root and
  // leaves a string.
  session.project->SubjectId = 5;
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  // The edit style goes before the root: F_USERS has root 5 as well but is a user list. A style
  // without a type of its own, ListCombo, leaves the column type. SF_USER_COLUMN_TYPE turns a char
  // column into a date but not a memo one. AL_FATHER_ID is a subject node although its style makes
  // F_APP an application component.
  struct Case {
    const char16_t* column;
    LONG type;
  } cases[] = {
      {u"F_CHAR", QvOLE_STRING},    {u"F_NUMBER", QvOLE_LONG},     {u"F_DATETIME", QvOLE_DATETIME},
      {u"F_USER_DATE", QvOLE_DATE}, {u"F_MEMO_USER", QvOLE_MEMO},  {u"F_SUBJECT", QvOLE_SUBJECT_TREENODE},
      {u"F_TREE", QvOLE_TREENODE},  {u"F_ROOT_ZERO", QvOLE_STRING}, {u"F_USERS", QvOLE_USER_LIST},
      {u"F_RELEASE", QvOLE_RELEASECYCLE_MULTI_TREENODE},            {u"F_OTHER_STYLE", QvOLE_STRING},
      {u"AL_FATHER_ID", QvOLE_SUBJECT_TREENODE},                    {u"F_APP", QvOLE_APPLICATION_COMPONENT_ENTITY},
  };
  for (const Case& c : cases) {
    LONG type = -1;
    EXPECT_EQ(fields->GetFieldDataType(CBstr(c.column), &type), S_OK);
    EXPECT_EQ(type, c.type) << std::string(c.column, c.column + std::char_traits<char16_t>::length(c.column));
  }
  LONG type = -1;
  EXPECT_EQ(fields->GetFieldDataType(CBstr(u"F_BAD"), &type), kInvalidType);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid field type definition.");
  EXPECT_EQ(fields->GetFieldDataType(CBstr(u"NO_SUCH_FIELD"), &type), kInvalidType);
  EXPECT_EQ(fields->GetFieldDataType(CBstr(u"F_CHAR"), nullptr), E_POINTER);

  EXPECT_TRUE(CSystemFields::IsTreeNodeType(QvOLE_SUBJECT_TREENODE));
  EXPECT_FALSE(CSystemFields::IsTreeNodeType(QvOLE_USER_LIST));
  EXPECT_TRUE(CSystemFields::IsReleaseTreeType(QvOLE_TEST_CLASS));
  EXPECT_FALSE(CSystemFields::IsReleaseTreeType(QvOLE_TREENODE));
  EXPECT_TRUE(CSystemFields::IsStringType(QvOLE_ENCRYPTED_STRING_EX));
  EXPECT_FALSE(CSystemFields::IsStringType(QvOLE_DATE));
}

TEST_F(SystemFieldsTest, FieldRoots) {
  auto list = std::make_shared<NodeAnswer>();
  // Only list 77 exists, so the look-up of 78 finds nothing; that is S_FALSE and an empty root,
  // not an error.
  session.customization->lists[77] = NodeSource(u"RootNode", list);
  session.customization->rows = {
      Field(u"F_NO_ROOT", u"BUG"),
      Field(u"F_BAD_ROOT", u"BUG", {{u"SF_ROOT_ID", u"x12"}}),
      Field(u"F_ZERO_ROOT", u"BUG", {{u"SF_ROOT_ID", u"  0"}}),
      Field(u"F_LIST", u"BUG", {{u"SF_ROOT_ID", u" 77"}}),
      Field(u"F_GONE_LIST", u"BUG", {{u"SF_ROOT_ID", u"78"}}),
      Field(u"F_TREE_COMBO", u"BUG", {{u"SF_EDIT_STYLE", u"TreeCombo"}}),
  };
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  // Blanks in front of an id are skipped: " 77" finds list 77 and "  0" is zero. TreeCombo marks a
  // column as a tree combo but gives it no root.
  struct Case {
    const char16_t* column;
    HRESULT result;
    IDispatch* root;
  } cases[] = {
      {u"F_NO_ROOT", S_FALSE, nullptr},  {u"F_TREE_COMBO", S_FALSE, nullptr}, {u"F_BAD_ROOT", kInvalidRoot, nullptr},
      {u"F_ZERO_ROOT", S_FALSE, nullptr}, {u"F_LIST", S_OK, list->node.get()}, {u"F_GONE_LIST", S_FALSE, nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IDispatch> root;
    EXPECT_EQ(fields->GetFieldRoot(CBstr(c.column), session.link, &root), c.result)
        << std::string(c.column, c.column + std::char_traits<char16_t>::length(c.column));
    EXPECT_EQ(root.get(), c.root);
  }
  CComPtr<IDispatch> root;
  // Asked again so that the description read next belongs to this failure and not to a later case
  // of the table.
  fields->GetFieldRoot(CBstr(u"F_BAD_ROOT"), session.link, &root);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid system tree root node.");
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"F_LIST"), session.link, nullptr), E_POINTER);
  EXPECT_TRUE(fields->IsTreeComboField(CBstr(u"f_tree_combo")));
  EXPECT_FALSE(fields->IsTreeComboField(CBstr(u"F_LIST")));
}

TEST_F(SystemFieldsTest, SubjectTreeRoots) {
  auto answers = std::make_shared<NodeAnswer>();
  CComPtr<IDispatch> manager = NodeSource(u"NodeById", answers);
  // The creator holds `manager` by reference, and each made pointer gets its own reference because
  // the caller releases it.
  RegisterTreeManagerCreator(u"CTreeManager", [&manager](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
    *made = manager.get();
    manager->AddRef();
    return S_OK;
  });
  // Runs on an early return from ASSERT_TRUE too, and before `manager` is destroyed, since locals
  // go in reverse order; the registered creator does not outlive the pointer it uses.
  struct Unregister {
    ~Unregister() { RegisterTreeManagerCreator(u"CTreeManager", {}); }
  } unregister;
  session.customization->rows = {Field(u"F_SUBJECT", u"BUG", {{u"SF_ROOT_ID", u"2"}}),
                                 Field(u"F_FOLDER", u"BUG", {{u"SF_ROOT_ID", u"-1000"}})};
  const auto fields = session.Metadata();
  ASSERT_TRUE(fields);
  CComPtr<IDispatch> root;
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"F_SUBJECT"), session.link, &root), S_OK);
  EXPECT_EQ(root.get(), answers->node.get());
  root = nullptr;
  answers->answer = static_cast<HRESULT>(0x800403FF);  // 1023: no such node
  // Code 1023 from the tree manager is turned into S_FALSE: a folder that is gone means no root,
  // not a failed call.
  EXPECT_EQ(fields->GetFieldRoot(CBstr(u"F_FOLDER"), session.link, &root), S_FALSE);
  EXPECT_FALSE(root);
  // Both ids, 2 and -1000, went to the tree manager and not to a customization list, and each was
  // asked for once.
  EXPECT_EQ(answers->asked, (std::vector<LONG>{2, -1000}));
}

}  // namespace

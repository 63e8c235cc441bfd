// The field metadata over the real object model at the loopback gateway:
// the sample project's defect, test and requirement fields as its
// customization describes them, its requirement types, and its entities in
// the project store, reached through the object model's interfaces.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "client/idl/entity_base.h"
#include "client/idl/tree_node.h"
#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/rw_field_metadata.h"
#include "flatapi/field_metadata/value_to_text.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"
#include "shared/text/translate.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/customization/types_fixture.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::flatapi {
namespace {

using gateway::SampleFieldRow;

class Recorder : public TQvProviderObserver {
 public:
  void FieldChanged(TQvDataProvider&, int index) override { told.push_back(index); }
  std::vector<int> told;
};

class FieldMetadataAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    // A cache folder of this program's own: other test programs on the
    // machine open projects of the same name, and the local copy of the
    // customization they keep must not be the one this project's reads.
    static const qv::testing::ScratchFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // The sample's fields, with a test's planning field, a label that only
    // holds the planning prefix further in, a defect field whose label
    // begins with it, and the requirement's status (of the Functional
    // type) and comment (of no type).
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    const customization::SectionRow user = {{u"SF_USER_COLUMN_TYPE", u"char"}};
    fields.push_back(SampleFieldRow(u"TEST", u"TS_USER_01", u"Plan: Priority", u"char", u"40", user));
    fields.push_back(SampleFieldRow(u"TEST", u"TS_USER_02", u"Review Plan: Due", u"char", u"40", user));
    fields.push_back(SampleFieldRow(u"BUG", u"BG_USER_03", u"Plan: Build", u"char", u"40", user));
    fields.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_STATUS", u"Status", u"char", u"70", {{u"SF_IS_SYSTEM", u"Y"}}));
    fields.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_COMMENT", u"Comments", u"memo", u"0", {{u"SF_IS_SYSTEM", u"Y"}}));
    // The test's folder by its node id, as a project keeps it: a field of
    // the subject tree.
    for (customization::SectionRow& row : fields) {
      bool subject = false;
      for (const auto& [name, value] : row) subject = subject || (name == u"SF_COLUMN_NAME" && value == u"TS_SUBJECT");
      if (subject) row.push_back({u"SF_IS_BY_CODE", u"Y"});
    }
    // A digest of these rows alone: the local copy of a section is kept
    // by its digest, across test programs.
    gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9a4");
    // The subject tree's root, as the project names it.
    project_.SetSessionEntry(u"SubjectId", u"2");
    // The factory's type lookups go by the type's name, while a
    // requirement's TypeId is the number its row keeps: the Functional type
    // is named by its number here, so that requirement 2 (of type 3) finds
    // it. Its priority, a field the project's store does not keep, is left
    // out: the factory cannot list a type whose field the project lacks.
    std::vector<gateway::FixtureReqType> types = gateway::SampleReqTypes();
    for (gateway::FixtureReqType& type : types) {
      if (type.id != u"3") continue;
      type.name = u"3";
      std::erase_if(type.fields, [](const gateway::FixtureTypedField& f) { return f.column == u"RQ_REQ_PRIORITY"; });
    }
    project_.Customization().SetSection(u"Types", u"7d21f144", gateway::TypesData(types, gateway::SampleSubtypes()));
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&connection_)), S_OK);
  }
  void TearDown() override { qv::shared::SetDictionaryLookup(nullptr); }

  CComPtr<IDispatch> Object(IDispatch* from, const char16_t* name, std::initializer_list<Variant> index = {}) {
    return CComPtr<IDispatch>(GetObjectProperty(from, name, index).AsObject());
  }
  CComPtr<IList> FieldsOf(IDispatch* factory) {
    CComPtr<IList> list;
    const CComPtr<IDispatch> fields = Object(factory, u"Fields");
    fields->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list));
    return list;
  }
  // A provider of a factory's entities, its fields loaded, standing on one.
  std::unique_ptr<TQvDataProvider> Provider(const char16_t* factoryName, int collection, long entityId,
                                            std::unique_ptr<TQvFieldsMetaData> list = nullptr) {
    auto provider = std::make_unique<TQvDataProvider>(list ? std::move(list) : std::make_unique<TQvFieldsMetaData>());
    const CComPtr<IDispatch> factory = Object(connection_.get(), factoryName);
    provider->SetFactory(factory.get());
    provider->SetCollectionType(collection);
    provider->MetaData().LoadFields(FieldsOf(factory.get()).get(), true);
    for (int i = 0; i < provider->MetaData().Count(); ++i) provider->MetaData().Items(i)->SetProvider(provider.get());
    if (entityId > 0) provider->SetCurrentEntity(Object(factory.get(), u"Item", {Variant::Int(entityId)}).get());
    return provider;
  }
  static bool EntityRequired(IDispatch* entity, const char* field) {
    CComPtr<_IBaseField> face;
    entity->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face));
    VARIANT_BOOL required = VARIANT_FALSE;
    EXPECT_EQ(face->_GetRequired_(qv::testing::Bstr(qv::text::Utf8ToUtf16(field)), &required), S_OK);
    return required != VARIANT_FALSE;
  }
  static long EntityRoot(IDispatch* entity, const char* field) {
    CComPtr<_IBaseField> face;
    entity->QueryInterface(_IBaseField::kIid, reinterpret_cast<void**>(&face));
    CComPtr<IDispatch> root;
    EXPECT_EQ(face->_GetRoot_(qv::testing::Bstr(qv::text::Utf8ToUtf16(field)), &root), S_OK);
    return root ? GetProperty(root.get(), u"NodeID").AsInt() : -1;
  }
  CComPtr<ISysTreeNode> SubjectNode(const char16_t* path) {
    const CComPtr<IDispatch> tree = Object(connection_.get(), u"TreeManager");
    CComPtr<ISysTreeNode> node;
    Object(tree.get(), u"NodeByPath", {Variant::Text(qv::text::Utf16ToUtf8(path))})
        ->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&node));
    return node;
  }
  std::u16string StoredText(const char16_t* sql) {
    std::u16string text;
    entities_.Update([&](gateway::ProjectStore& store) {
      const auto answer = store.RunStatement(sql);
      if (!answer.rows.empty() && !answer.rows[0].empty()) text = answer.rows[0][0];
    });
    return text;
  }
  std::size_t Requests() { return gateway_.Log().Requests().size(); }

  gateway::SampleDefects entities_{gateway_};
  CComPtr<IDispatch> connection_;
};

TEST_F(FieldMetadataAtTheGateway, DefectFieldsCarryTheCustomizationsDescription) {
  const auto provider = Provider(u"BugFactory", 1, 0);
  const TQvFieldsMetaData& list = provider->MetaData();
  LONG count = 0;
  ASSERT_EQ(FieldsOf(Object(connection_.get(), u"BugFactory").get())->get_Count(&count), S_OK);
  EXPECT_EQ(list.Count(), count);
  struct Case {
    const char* name;
    const char* label;
    long size;
    bool system, key, editable, modifiable, active, required, canFilter;
  } cases[] = {
      {"BG_BUG_ID", "Defect ID", 0, true, true, false, false, true, false, true},
      {"BG_SUMMARY", "Summary", 255, true, false, true, true, true, true, true},
      // The description's size of -1 (no limit) reads 0.
      {"BG_DESCRIPTION", "Description", 0, true, false, true, false, true, false, false},
      // User fields: editable, changed only by the administrators; one no
      // longer in use shows no label.
      {"BG_USER_02", "", 40, false, false, true, false, false, false, true},
      // Not a test's field: its label stays as read.
      {"BG_USER_03", "Plan: Build", 40, false, false, true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TQvFieldMetaData* item = list.Find(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Label(), c.label);
    EXPECT_EQ(item->FieldSize(), c.size);
    EXPECT_EQ(item->IsSystem(), c.system);
    EXPECT_EQ(item->IsKey(), c.key);
    EXPECT_EQ(item->Editable(), c.editable);
    EXPECT_EQ(item->Modifiable(), c.modifiable);
    EXPECT_EQ(item->IsActive(), c.active);
    EXPECT_EQ(item->ActiveInType(), c.active);
    EXPECT_EQ(item->IsVisible(), c.active);
    EXPECT_EQ(item->IsRequired(), c.required);
    EXPECT_EQ(item->CanFilter(), c.canFilter);
    EXPECT_FALSE(item->Calculated());
    EXPECT_EQ(item->Index(), [&] {
      for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i) == item) return i;
      return -1;
    }());
  }
  // Names in any case; a name not in the list gives none.
  EXPECT_EQ(list.Find("bg_summary"), list.Find("BG_SUMMARY"));
  EXPECT_EQ(list.Find("BG_NO_SUCH_FIELD"), nullptr);
}

TEST_F(FieldMetadataAtTheGateway, ATestsPlanningLabelShowsTheTranslatedPrefix) {
  qv::shared::SetDictionaryLookup([](std::string_view text) -> std::string {
    return text == "Plan: " ? std::string("Planung: ") : std::string(text);
  });
  const auto provider = Provider(u"TestFactory", 3, 0);
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {
      {"TS_USER_01", "Planung: Priority"},
      {"TS_USER_02", "Review Plan: Due"},
      {"TS_NAME", "Test Name"},
  };
  for (const Case& c : cases) {
    const TQvFieldMetaData* item = provider->MetaData().Find(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->Label(), c.label) << c.name;
  }
}

TEST_F(FieldMetadataAtTheGateway, ARequirementShowsTheMarkForAFieldItsTypeLeavesOutAndNeverWritesIt) {
  const auto provider = Provider(u"ReqFactory", TQvDataProvider::kRequirements, 2);
  TQvFieldsMetaData& list = provider->MetaData();
  TQvFieldMetaData* comment = list.Find("RQ_REQ_COMMENT");
  TQvFieldMetaData* status = list.Find("RQ_REQ_STATUS");
  ASSERT_TRUE(comment && status);
  EXPECT_EQ(ValueToText(comment->GetValue().Raw(), false), "-----");
  EXPECT_EQ(ValueToText(status->GetValue().Raw(), false), "Passed");
  EXPECT_EQ(comment->GetValueText(), "-----");
  // Already editing (locked), so that a write would be all there is to send.
  provider->SetEditState(TQvDataProvider::kEditing);
  const CComPtr<IDispatch> entity = provider->CurrentEntity();
  CComPtr<IBaseField> fields;
  ASSERT_EQ(entity->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)), S_OK);
  for (const bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal put" : "public put");
    comment->SetInternalPut(internal);
    const std::size_t before = Requests();
    ASSERT_TRUE(comment->SetValue(Variant::Text("-----")));
    EXPECT_TRUE(comment->Posted());
    VARIANT_BOOL modified = VARIANT_TRUE;
    ASSERT_EQ(fields->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
    // Nothing to post (S_FALSE), and nothing sent.
    EXPECT_TRUE(SUCCEEDED(fields->Post()));
    EXPECT_EQ(Requests(), before);
  }
  EXPECT_EQ(StoredText(u"SELECT RQ_REQ_COMMENT FROM REQ WHERE RQ_REQ_ID = 2"), u"");
}

TEST_F(FieldMetadataAtTheGateway, AWorkflowListFollowsTheRequirementsType) {
  const auto provider = Provider(u"ReqFactory", TQvDataProvider::kRequirements, 2, std::make_unique<TRWFieldsMetaData>());
  auto& list = dynamic_cast<TRWFieldsMetaData&>(provider->MetaData());
  list.ApplyEntityType("", provider->Factory(), provider->CurrentEntity().get());
  EXPECT_TRUE(list.Typed());
  EXPECT_TRUE(list.Find("RQ_REQ_STATUS")->ActiveInType());
  EXPECT_FALSE(list.Find("RQ_REQ_COMMENT")->ActiveInType());
  EXPECT_FALSE(list.Find("RQ_REQ_NAME")->Required());
  // Out of the type, a field cannot be changed.
  EXPECT_TRUE(list.Find("RQ_REQ_COMMENT")->IsReadOnly());
  // By the type's name given as text, the same.
  list.Find("RQ_REQ_COMMENT")->SetActiveInType(true);
  list.ApplyEntityType("3", provider->Factory(), nullptr);
  EXPECT_FALSE(list.Find("RQ_REQ_COMMENT")->ActiveInType());
}

TEST_F(FieldMetadataAtTheGateway, OverridesReachTheEntityAndResetRestoresItsDefaults) {
  const auto provider = Provider(u"BugFactory", 1, 1);
  const CComPtr<IDispatch> defect = provider->CurrentEntity();
  TQvFieldMetaData* summary = provider->MetaData().Find("BG_SUMMARY");
  ASSERT_TRUE(summary);
  ASSERT_TRUE(summary->IsRequired());
  ASSERT_TRUE(EntityRequired(defect.get(), "BG_SUMMARY"));
  // Hidden, a required field is no longer required, here and on the entity.
  summary->SetVisible(false);
  EXPECT_FALSE(summary->IsRequired());
  EXPECT_FALSE(EntityRequired(defect.get(), "BG_SUMMARY"));
  summary->Reset();
  EXPECT_TRUE(summary->IsVisible());
  EXPECT_TRUE(summary->IsRequired());
  EXPECT_TRUE(EntityRequired(defect.get(), "BG_SUMMARY"));
  summary->SetRequired(false);
  EXPECT_FALSE(EntityRequired(defect.get(), "BG_SUMMARY"));
  EXPECT_EQ(summary->Changes() & TQvFieldMetaData::kRequiredChanged, TQvFieldMetaData::kRequiredChanged);
  summary->Reset();
  EXPECT_TRUE(EntityRequired(defect.get(), "BG_SUMMARY"));

  // A list root: set, taken away, and restored.
  TQvFieldMetaData* status = provider->MetaData().Find("BG_STATUS");
  ASSERT_TRUE(status);
  const long metadataRoot = EntityRoot(defect.get(), "BG_STATUS");
  const CComPtr<ISysTreeNode> account = SubjectNode(u"Subject\\Account");
  ASSERT_TRUE(account);
  status->SetRoot(account.get());
  EXPECT_EQ(status->Root(), account.get());
  EXPECT_EQ(EntityRoot(defect.get(), "BG_STATUS"), 3);
  status->SetRoot(nullptr);
  EXPECT_EQ(status->Root(), nullptr);
  EXPECT_EQ(EntityRoot(defect.get(), "BG_STATUS"), -1);
  status->Reset();
  EXPECT_EQ(EntityRoot(defect.get(), "BG_STATUS"), metadataRoot);
}

TEST_F(FieldMetadataAtTheGateway, TheSubjectFieldsRootStaysTheProjects) {
  const auto provider = Provider(u"TestFactory", 3, 1);
  TQvFieldMetaData* subject = provider->MetaData().Find("TS_SUBJECT");
  ASSERT_TRUE(subject);
  ASSERT_EQ(subject->FieldType(), TQvFieldMetaData::kSubjectTreeType);
  ISysTreeNode* before = subject->Root();
  const long entityRoot = EntityRoot(provider->CurrentEntity().get(), "TS_SUBJECT");
  const CComPtr<ISysTreeNode> account = SubjectNode(u"Subject\\Account");
  subject->SetRoot(account.get());
  subject->SetRoot(nullptr);
  EXPECT_EQ(subject->Root(), before);
  EXPECT_EQ(EntityRoot(provider->CurrentEntity().get(), "TS_SUBJECT"), entityRoot);
}

TEST_F(FieldMetadataAtTheGateway, ObjectValuesReadAsTheirNamesPathsAndIds) {
  // A list of the object model holding two folders of the subject tree.
  CComPtr<IList> children;
  ASSERT_EQ(CoCreateInstance(CLSID_List, nullptr, CLSCTX_INPROC_SERVER, IList::kIid, reinterpret_cast<void**>(&children)),
            S_OK);
  for (const char16_t* path : {u"Subject\\Account", u"Subject\\Catalog"}) {
    const Variant node = Variant::Object(SubjectNode(path).get());
    ASSERT_EQ(children->Add(node.Raw()), S_OK);
  }
  const CComPtr<ISysTreeNode> account = SubjectNode(u"Subject\\Account");
  const CComPtr<IDispatch> test = Object(Object(connection_.get(), u"TestFactory").get(), u"Item", {Variant::Int(1)});
  struct Case {
    const char* name;
    Variant value;
    std::string shortText, longText;
  } cases[] = {
      {"two tree nodes", Variant::Object(children.get()), "Account;Catalog", "3;4"},
      {"a tree node", Variant::Object(account.get()), "Account", "Subject\\Account"},
      {"a test", Variant::Object(test.get()), "Sign in", "Sign in"},
      {"another object", Variant::Object(connection_.get()), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueToText(c.value.Raw(), false), c.shortText) << c.name;
    EXPECT_EQ(ValueToText(c.value.Raw(), true), c.longText) << c.name;
  }
}

TEST_F(FieldMetadataAtTheGateway, ReadOnlyFollowsTheFieldTheProviderAndItsHook) {
  const auto provider = Provider(u"BugFactory", 1, 1);
  TQvFieldMetaData* summary = provider->MetaData().Find("BG_SUMMARY");
  TQvFieldMetaData* id = provider->MetaData().Find("BG_BUG_ID");
  ASSERT_TRUE(summary && id);
  EXPECT_FALSE(summary->IsReadOnly());
  EXPECT_TRUE(id->IsReadOnly());
  summary->SetReadOnly(true);
  EXPECT_TRUE(summary->IsReadOnly());
  summary->Reset();
  EXPECT_FALSE(summary->IsReadOnly());
  summary->SetInfoReadOnly(true);
  EXPECT_TRUE(summary->IsReadOnly());
  summary->SetInfoReadOnly(false);
  bool entityReadOnly = true;
  provider->SetReadOnlyHook([&](TQvDataProvider&, IDispatch* entity, bool& readOnly) {
    EXPECT_EQ(entity, provider->CurrentEntity().get());
    readOnly = entityReadOnly;
  });
  EXPECT_TRUE(summary->IsReadOnly());
  entityReadOnly = false;
  provider->SetReadOnly(true);
  EXPECT_TRUE(summary->IsReadOnly());
  provider->SetReadOnly(false);
  summary->OnGetValue = [](TQvDataProvider*, IDispatch*, Variant&, TQvFieldMetaData&) {};
  EXPECT_TRUE(summary->IsReadOnly());
  summary->OnGetValue = nullptr;
  summary->SetProvider(nullptr);
  EXPECT_TRUE(summary->IsReadOnly());
}

TEST_F(FieldMetadataAtTheGateway, CalculatedValuesComeFromTheirHandlerAndFailuresReadEmpty) {
  const auto provider = Provider(u"BugFactory", 1, 1);
  TQvFieldsMetaData& list = provider->MetaData();
  const int fields = list.Count();
  list.AddCalculated({{"CALC_TITLE", "Title", 3,
                       [](TQvDataProvider*, IDispatch* entity, Variant& value, TQvFieldMetaData&) {
                         value = Variant::Text("#" + GetProperty(entity, u"Field", {Variant::Text("BG_SUMMARY")}).AsText());
                       }},
                      {"CALC_BROKEN", "Broken", 3,
                       [](TQvDataProvider*, IDispatch*, Variant&, TQvFieldMetaData&) {
                         throw AutomationError(E_FAIL, "cannot compute");
                       }}});
  ASSERT_EQ(list.Count(), fields + 2);
  TQvFieldMetaData* title = list.Items(fields);
  TQvFieldMetaData* broken = list.Items(fields + 1);
  title->SetProvider(provider.get());
  broken->SetProvider(provider.get());
  EXPECT_EQ(title->Index(), fields);
  EXPECT_EQ(title->GetValueText(), "#Login page accepts an empty password");
  EXPECT_TRUE(title->ValueLoaded());
  EXPECT_EQ(broken->GetValueText(), "");
  EXPECT_FALSE(broken->ValueLoaded());
  EXPECT_THROW(broken->GetValue(), AutomationError);
  // Without an entity a field reads nothing.
  provider->SetCurrentEntity(nullptr);
  EXPECT_TRUE(list.Find("BG_STATUS")->GetValue().IsEmpty());
  EXPECT_FALSE(list.Find("BG_STATUS")->ValueLoaded());
}

// End to end: the defect's value set through the metadata, posted by the
// entity, is the project store's.
TEST_F(FieldMetadataAtTheGateway, AValueSetAndPostedReachesTheProjectStore) {
  const auto provider = Provider(u"BugFactory", 1, 1);
  Recorder recorder;
  provider->AddObserver(&recorder);
  TQvFieldMetaData* summary = provider->MetaData().Find("BG_SUMMARY");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->GetValueText(), "Login page accepts an empty password");
  int changes = 0;
  summary->OnChange = [&](TQvFieldMetaData& sender) {
    EXPECT_EQ(&sender, summary);
    ++changes;
  };
  ASSERT_TRUE(summary->SetValue(Variant::Text("Login page accepts a blank password")));
  EXPECT_EQ(provider->EditState(), TQvDataProvider::kEditing);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(recorder.told, std::vector<int>{summary->Index()});
  EXPECT_TRUE(summary->Posted());
  EXPECT_TRUE(summary->ValueLoaded());
  CComPtr<IBaseField> defect;
  ASSERT_EQ(provider->CurrentEntity()->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&defect)), S_OK);
  ASSERT_EQ(defect->Post(), S_OK);
  EXPECT_EQ(StoredText(u"SELECT BG_SUMMARY FROM BUG WHERE BG_BUG_ID = 1"), u"Login page accepts a blank password");
  EXPECT_FALSE(CallsOf(u"PostBug").empty());
  // The entity's refusal of a value raises to the caller.
  TQvFieldMetaData* id = provider->MetaData().Find("BG_BUG_ID");
  EXPECT_THROW(id->SetValue(Variant::Int(99)), AutomationError);
}

}  // namespace
}  // namespace qv::flatapi

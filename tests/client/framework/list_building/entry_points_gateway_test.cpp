// The list entry points every factory class carries, over the classes of
// one table of rows: each answers the ancestors' and the grouped list's
// faces, only the test-set class answers the children lists, and only the
// classes bound to a parent make a factory for one; the others make none
// and keep nothing of the attempt. And the ancestors' request, which names
// the factory's fields only when it fetches some and never a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_faces.h"
#include "platform/com/module_lock.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/entity_ids.h"

namespace qv::testing {
namespace {

class EntryPointsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requests_->ServeAncestors(gateway_, {{u"REQ", u"RQ_FATHER_ID"}});
  }
  static std::vector<std::u16string> EntryNames(const std::u16string& text) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    std::vector<std::u16string> names;
    for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
    return names;
  }
  static CFactoryTemplateCore& CoreOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> self;
    EXPECT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
    return self->Core();
  }
  static bool Answers(IUnknown* object, REFIID iid) {
    CComPtr<IUnknown> face;
    return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&face))) && face;
  }
};

struct EntryClass {
  const char16_t* name;
  const char16_t* table;
  bool childrenLists;
  bool boundToParent;
};

TEST_F(EntryPointsAtTheGateway, OnlyTheClassesBoundToAParentMakeAFactoryForOne) {
  const std::vector<EntryClass> classes{
      {u"CTestSetFactory", u"CYCLE", true, true},
      {u"CComparisonNodeFactory", u"COMPARISON_NODES", false, false},
      {u"CComparisonFactory", u"COMPARISONS", false, false},
      {u"CChangeFactory", u"CHANGE", false, false},
      {u"CChangeEntryFactory", u"CHANGE_ENTRY", false, false},
      {u"CStepFactory", u"STEP", false, false},
      {u"CBPStepFactory", u"STEP", false, false},
      {u"CUserAssetFactory", u"USER_ASSETS", false, false},
      {u"CAssetRepositoryItemFactory", u"ASSET_REPOSITORY_ITEMS", false, false},
      {u"CBaselineFactory", u"BASELINES", false, false},
      {u"CBaselineRootFactory", u"BASELINE_ROOTS", false, false},
      {u"CAuditRecordFactory", u"AUDIT_LOG", false, false},
      {u"CAuditPropertyFactory", u"AUDIT_PROPERTIES", false, false},
      {u"CAttachmentFactory", u"CROS_REF", false, false},
      {u"CAnalysisSegmentFactory", u"ANALYSIS_SEGMENTS", false, false},
      {u"CAnalysisItemFactory", u"ANALYSIS_ITEMS", false, false},
      {u"CAnalysisItemFileFactory", u"ANALYSIS_ITEM_FILES", false, false},
      {u"CPublicEntityKeyFactory", u"PUBLIC_ENTITY_KEYS", false, false},
      {u"CAnalysisItemFolderFactory", u"ANALYSIS_ITEM_FOLDERS", false, false},
  };
  // The parent: a requirement of the gateway's tree.
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(requirements->get_Item(Key(2), &parent), S_OK);
  CComPtr<_IBaseFieldInternal2> parentEntity;
  ASSERT_EQ(parent->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&parentEntity)), S_OK);
  CBstr parentKey;
  ASSERT_EQ(parentEntity->get_KeyString(parentKey.BstrOut()), S_OK);
  parentKey.CommitBstrOut();
  ASSERT_FALSE(parentKey.IsEmpty());

  for (const EntryClass& entry : classes) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(entry.name));
    CComPtr<IBaseFactory3> factory = Bound(entry.name);
    ASSERT_TRUE(factory);
    CFactoryTemplateCore& core = CoreOf(factory.get());
    EXPECT_EQ(core.TableName(), entry.table);
    EXPECT_TRUE(Answers(factory.get(), _ISupportGetAncestors::kIid));
    EXPECT_TRUE(Answers(factory.get(), IBaseFactoryInternal2::kIid));
    EXPECT_EQ(core.Row().Has(kChildrenListsFace), entry.childrenLists);

    const LONG before = qv::com::ModuleLockCount();
    IDispatch* made = reinterpret_cast<IDispatch*>(&core);
    ASSERT_EQ(core.CreateFactoryForParent(parent.get(), &made), entry.boundToParent ? S_OK : E_NOTIMPL);
    if (entry.boundToParent) {
      ASSERT_TRUE(made);
      CFactoryTemplateCore& child = CoreOf(made);
      EXPECT_EQ(child.Row().name, entry.name);
      EXPECT_EQ(child.GetOwnerTypeCode(), 7);
      CBstr owner;
      child.GetOwnerKeyText(owner);
      EXPECT_EQ(owner, parentKey);
      made->Release();
    } else {
      EXPECT_EQ(made, nullptr);
    }
    // Nothing of the new factory outlives the call but what the caller got.
    EXPECT_EQ(qv::com::ModuleLockCount(), before);

    // What is no entity has no factory, and there is nowhere to put one.
    EXPECT_EQ(core.CreateFactoryForParent(nullptr, &made), E_NOTIMPL);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(core.CreateFactoryForParent(requirements.get(), &made), E_NOTIMPL);
    EXPECT_EQ(core.CreateFactoryForParent(parent.get(), nullptr), E_POINTER);
  }
}

TEST_F(EntryPointsAtTheGateway, TheAncestorsRequestNamesItsFieldsOnlyWhenTheFactoryFetchesSome) {
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<_ISupportGetAncestors> ancestors;
  ASSERT_EQ(requirements->QueryInterface(_ISupportGetAncestors::kIid, reinterpret_cast<void**>(&ancestors)), S_OK);
  CFactoryTemplateCore& core = CoreOf(requirements.get());
  const CBstr fields = core.GetDefaultFieldsText();
  ASSERT_FALSE(fields.IsEmpty());

  struct Case {
    bool withFields;
    std::vector<std::u16string> entries;
  };
  for (const Case& c : {Case{true, {u"IDS", u"FIELDS", u"ID", u"TABLE_NAME"}}, Case{false, {u"IDS", u"TABLE_NAME", u"ID"}}}) {
    SCOPED_TRACE(c.withFields ? "with fields" : "without fields");
    if (!c.withFields) {
      // Every field of the default level moved to the next one.
      std::u16string names = fields.Str() + u",";
      for (std::size_t at = names.find(u','); at != std::u16string::npos; at = names.find(u',')) {
        ASSERT_EQ(core.SetFieldGroupOfField(CBstr(names.substr(0, at)), 1), S_OK);
        names.erase(0, at + 1);
      }
      ASSERT_TRUE(core.GetDefaultFieldsText().IsEmpty());
    }
    const std::size_t before = Sent(u"GetAncestors").size();
    CComPtr<IDispatch> chain;
    ASSERT_EQ(ancestors->GetAncestors(CBstr(u"3"), &chain), S_OK);
    CComPtr<IList> chainList;
    ASSERT_EQ(chain->QueryInterface(IList::kIid, reinterpret_cast<void**>(&chainList)), S_OK);
    EXPECT_EQ(IdsOf(chainList.get()), (std::vector<LONG>{1, 2}));
    const std::vector<std::u16string> sent = Sent(u"GetAncestors");
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(EntryNames(sent.back()), c.entries);
    EXPECT_EQ(EntryOf(sent.back(), u"ID"), u"3");
  }
  // A null id is sent as the empty one.
  CComPtr<IDispatch> none;
  ancestors->GetAncestors(nullptr, &none);
  EXPECT_EQ(EntryOf(Sent(u"GetAncestors").back(), u"ID"), u"");
  EXPECT_EQ(EntryNames(Sent(u"GetAncestors").back()), (std::vector<std::u16string>{u"IDS", u"TABLE_NAME", u"ID"}));
}

}  // namespace
}  // namespace qv::testing

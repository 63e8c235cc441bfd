// The list entry points every factory class carries, over the classes of
// one table of rows: each answers the ancestors' and the grouped list's
// faces, only the test-set class answers the children lists, and only the
// classes bound to a parent make a factory for one; the others make none
// and keep nothing of the attempt.
#include <gtest/gtest.h>

#include <vector>

#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_faces.h"
#include "platform/com/module_lock.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"

namespace qv::testing {
namespace {

class EntryPointsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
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

}  // namespace
}  // namespace qv::testing
